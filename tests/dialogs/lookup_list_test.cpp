/*
 * Runs lookup_list against a hand-built screen table and checks that a look-up which cannot start
 * returns 45 and leaves the field's text alone. The fixture points the global screen_formats.table
 * at its own entries and fills the message cache, so the expected reasons come from memory. The
 * test then takes two fields through both modes and reads the outcome from the message row.
 */
#include "dialogs/lookup_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/run_context.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vntest_screen.h"

namespace {

constexpr int kSection = 4;
constexpr int kRow = 6;
constexpr int kColumn = 30;

// Failures of a look-up that cannot run: nothing is shown in mode 0, the
// reason in mode 1; the field's text is left alone either way.
class LookupListFailures : public ::testing::Test {
 protected:
  // The look-up entry shares row 7 and column 30 with the second field, so field 1 has a look-up
  // and field 0, on row 6, has none.
  LookupListFailures() : console_(make_terminal_station()) {
    reset_screen();
    clear_message_cache();
    cache_message(36, "No look-up for this field %s");
    cache_message(12, "File is not open %s");
    run_context = RunContext{};
    std::strcpy(run_context.prefix, "VNPY");
    std::strcpy(run_context.company, "01");
    saved_ = screen_formats.table;
    FieldDefinition field_definition;
    field_definition.data_number = 1;
    field_definition.width = 6;
    table_.push_back(make_field_entry(kSection, kRow, kColumn, field_definition));
    table_.push_back(make_field_entry(kSection, kRow + 1, kColumn, field_definition));
    FormatEntry lookup = make_entry(kSection, kKindLookup, kRow + 1, kColumn);
    set_entry_be16(lookup, kLookupKeyNumber, 16);
    set_entry_be16(lookup, kLookupShownNumber, 17);
    set_entry_byte(lookup, kLookupDataLetter, 1);
    set_entry_byte(lookup, kLookupIndexLetter, 2);
    table_.push_back(lookup);
    FormatEntry end;
    fill_end_marker(end);
    table_.push_back(end);
    // The pointer is taken after the last push_back, since growing the vector can move its
    // storage.
    screen_formats.table = table_.data();
  }
  ~LookupListFailures() override {
    // The global pointer is put back before table_ is destroyed, so it does not outlive the
    // entries.
    screen_formats.table = saved_;
    clear_message_cache();
  }

  ScriptedConsole console_;
  FormatEntry* saved_;
  std::vector<FormatEntry> table_;
};

TEST_F(LookupListFailures, EachReasonInItsMode) {
  const struct {
    const char* name;
    int field;
    int mode;
    const char* message;
  } cases[] = {
      {"no list, asked", 0, 0, ""},
      {"no list, run", 0, 1, ":152/36 -No look-up for this field"},
      {"file not open, asked", 1, 0, ""},
      {"file not open, run", 1, 1, ":152/12 -File is not open"},
  };
  for (const auto& c : cases) {
    // A message still pending from the case before would keep the next one off the screen.
    message_pending = false;
    clear_line(kMessageRow);
    char text[kEditBufferSize] = "000007";
    EXPECT_EQ(lookup_list(&table_[c.field], text, c.mode), 45) << c.name;
    EXPECT_STREQ(text, "000007") << c.name;
    EXPECT_NE(screen_row(kMessageRow).find(c.message), std::string::npos)
        << c.name << ": " << screen_row(kMessageRow);
    // Searching for an empty string succeeds in any row, so the silent cases need this separate
    // check for a blank row.
    if (c.message[0] == '\0') {
      EXPECT_EQ(screen_row(kMessageRow), "") << c.name;
    }
    EXPECT_EQ(video_state.current_window, 0) << c.name;
  }
}

}  // namespace
