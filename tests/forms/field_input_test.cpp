/*
 * Tests field input at two depths: single values handed straight to the store and check functions,
 * and whole sections edited by keystrokes that a scripted terminal plays back. The fixture builds
 * a format table in memory, points the global screen_formats at it and binds its fields to members
 * of its own, so a test works through a table entry and reads the outcome from a plain variable.
 * The screen, the message cache and the run context are global as well, and the constructor sets
 * them up before each test. It does not set current_field, so store, check and advance calls need
 * that pointed at a field first, while a section run starts from the position it is given.
 */
#include "forms/field_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "forms/field_check.h"
#include "screen/console.h"
#include "screen/field_display.h"
#include "screen/screen_format.h"
#include "services/run_context.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vntest_screen.h"
#include "text/calendar.h"
#include "text/work_text.h"

namespace {

using namespace vnkey;

constexpr int kSection = 1;
constexpr int kMandatorySection = 2;
constexpr int kPrintSection = 3;
constexpr int kColumn = 20;

// A number names a field only together with its section: kText is the ten-character text of
// section 1 and also the mandatory five-character text of section 2, each bound to its own
// variable.
enum Number {
  kText = 1,
  kAmount,
  kCount,
  kByte,
  kLetter,
  kDate,
  kShown,
  kRight,
  kFixed,
  kLong,
  kRanged,
  kNamed,
};

// Mode 'I' makes an optional input field, 'M' one that must be filled and ' ' one that is only
// displayed. For the D and F fields `format` is the number of decimals.
FieldDefinition field_definition(int number, char type, int width, int format = 0, char mode = 'I') {
  FieldDefinition s;
  s.data_number = number;
  s.type = type;
  s.width = width;
  s.format = format;
  s.input_mode = mode;
  return s;
}

// Section 1: text, amount (9 wide, 2 decimals), count, byte, a letter that
// must be A, B or C, a date, a display-only text; section 2: a mandatory
// text and an optional one; section 3: fields for the other stores and
// checks.
class FieldInput : public ::testing::Test {
 protected:
  FieldInput() : console_(make_terminal_station()), swap_(&terminal_) {
    // Nine bytes take in the terminating zero after the eight characters. The year matters to the
    // date tests: "1225" typed without one becomes 12/25/26.
    std::memcpy(station_record.bytes + kStationDate, "12/24/26", 9);
    reset_screen();
    clear_message_cache();
    cache_message(kMsgInvalidEntry, "Invalid Entry");
    run_context = RunContext{};
    std::strcpy(run_context.prefix, "VNPY");
    std::strcpy(run_context.company, "01");
    saved_ = screen_formats.table;
    clear_bound_variables(screen_formats.bound);

    add(make_entry(kSection, kKindArea, 4, 0));
    add(make_text_entry(kSection, 5, 2, "Name", false));
    add(make_field_entry(kSection, 5, kColumn, field_definition(kText, 'T', 10)));
    add(make_field_entry(kSection, 6, kColumn, field_definition(kAmount, 'D', 9, 2)));
    add(make_field_entry(kSection, 7, kColumn, field_definition(kCount, 'I', 6)));
    FieldDefinition shown = field_definition(kShown, 'T', 5, 0, ' ');
    add(make_field_entry(kSection, 8, kColumn, shown));
    add(make_field_entry(kSection, 9, kColumn, field_definition(kByte, 'Y', 3)));
    FieldDefinition letter = field_definition(kLetter, 'T', 1);
    letter.check = 'Y';
    add(make_field_entry(kSection, 10, kColumn, letter));
    add(make_field_entry(kSection, 11, kColumn, field_definition(kDate, 'J', 8)));
    // The check is given no data number, only the section, row and column of the letter field, so
    // the two entries must move together.
    add(make_list_check(kSection, 10, kColumn, 'S', 3, "A|B|C"));

    add(make_entry(kMandatorySection, kKindArea, 14, 0));
    add(make_field_entry(kMandatorySection, 14, kColumn, field_definition(kText, 'T', 5, 0, 'M')));
    add(make_field_entry(kMandatorySection, 15, kColumn, field_definition(kRight, 'T', 5)));

    add(make_entry(kPrintSection, kKindArea, 16, 0));
    FieldDefinition right = field_definition(kRight, 'T', 6);
    right.alignment = 'R';
    add(make_field_entry(kPrintSection, 16, kColumn, right));
    add(make_field_entry(kPrintSection, 17, kColumn, field_definition(kFixed, 'F', 10, 2)));
    add(make_field_entry(kPrintSection, 18, kColumn, field_definition(kLong, 'L', 8)));
    FieldDefinition ranged = field_definition(kRanged, 'I', 4);
    ranged.check = 'Y';
    add(make_field_entry(kPrintSection, 19, kColumn, ranged));
    FieldDefinition named = field_definition(kNamed, 'T', 3);
    named.check = 'Y';
    add(make_field_entry(kPrintSection, 20, kColumn, named));
    FieldDefinition date = field_definition(kDate, 'J', 8);
    date.check = 'Y';
    add(make_field_entry(kPrintSection, 21, kColumn, date));
    add(make_range_check(kPrintSection, 19, kColumn, 'F', "10", "20", kRanged));
    add(make_range_check(kPrintSection, 20, kColumn, 'F', "B", "D", kNamed));
    FormatEntry end;
    fill_end_marker(end);
    table_.push_back(end);
    // The address is taken after the last push_back, because a growing vector can move its entries
    // and leave the global pointer behind.
    screen_formats.table = table_.data();

    bind(kSection, kText, text_);
    bind(kSection, kAmount, &amount_);
    bind(kSection, kCount, &count_);
    bind(kSection, kShown, shown_);
    bind(kSection, kByte, &byte_);
    bind(kSection, kLetter, letter_);
    bind(kSection, kDate, &date_);
    bind(kMandatorySection, kText, must_);
    bind(kMandatorySection, kRight, optional_);
    bind(kPrintSection, kRight, right_);
    bind(kPrintSection, kFixed, &fixed_);
    bind(kPrintSection, kLong, &long_);
    bind(kPrintSection, kRanged, &ranged_);
    bind(kPrintSection, kNamed, named_);
    bind(kPrintSection, kDate, &checked_date_);
    std::strcpy(shown_, "info");
    // The letter starts on a listed value, since advancing off a letter outside the list gives -2,
    // as AdvanceAndLastField shows with "Z".
    std::strcpy(letter_, "A");
  }
  // The body runs before the members are destroyed, so the globals stop pointing at table_ and the
  // bound variables while these still exist.
  ~FieldInput() override {
    screen_formats.table = saved_;
    clear_bound_variables(screen_formats.bound);
    clear_message_cache();
  }

  void add(const FormatEntry& e) { table_.push_back(e); }
  // A helper returning void, because ASSERT_EQ cannot be used directly in a constructor. A failure
  // leaves only this call; the constructor goes on with the next binding.
  void bind(int section, int number, void* address) {
    ASSERT_EQ(bind_field('S', section, number, address), 0) << number;
  }
  // Returns a pointer into table_, valid until an entry is added, or nullptr when the section has
  // no field of that number.
  FormatEntry* field(int section, int number) {
    for (FormatEntry& e : table_) {
      if (entry_section(e) == section && entry_kind(e) == kKindField &&
          entry_data_number(e) == number) {
        return &e;
      }
    }
    return nullptr;
  }
  // Points current_field at the field and passes a writable copy of the text, which must fit
  // kEditBufferSize with its terminator. Returns the store's own result: 0 for stored, -1 for
  // refused.
  int store(int section, int number, const char* text) {
    current_field = field(section, number);
    std::strcpy(buffer_, text);
    return store_field_text(section, buffer_);
  }
  // Plays `keys` through one input of the section. Keys and pictures of an earlier run are dropped
  // first, so that refused() speaks only of this one. `position` goes both ways: it chooses the
  // starting field and can come back changed for the next run.
  int run(int section, const std::string& keys, int* position) {
    terminal_.keys.clear();
    terminal_.pictures.clear();
    terminal_.push(keys);
    return input_section(section, 1, position);
  }
  // The runs that ask this go on to an accepted value after the refusal, so it depends on the
  // pictures kept during the run and not on the last screen alone.
  bool refused() const { return terminal_.showed(kMessageRow, "Invalid Entry"); }

  ScriptedConsole console_;
  SnapshotTerminal terminal_;
  // Declared after terminal_, whose address it holds, so it is destroyed first, while the terminal
  // still exists.
  TerminalSwap swap_;
  FormatEntry* saved_;
  std::vector<FormatEntry> table_;
  char buffer_[kEditBufferSize] = {};
  // Text variables have the field's width plus one for the terminator, because a stored text is
  // padded to the full width: "ab" in this field becomes "ab" and eight blanks.
  char text_[11] = {};
  double amount_ = 0;
  int16_t count_ = 0;
  char shown_[6] = {};
  uint8_t byte_ = 0;
  char letter_[2] = {};
  double date_ = 0;
  char must_[6] = {};
  char optional_[6] = {};
  char right_[7] = {};
  double fixed_ = 0;
  int32_t long_ = 0;
  int16_t ranged_ = 0;
  char named_[4] = {};
  double checked_date_ = 0;
};

// The limits come from different places. An amount nine wide with two decimals keeps a place for
// the sign, so 99999.99 passes and 100000.00 is refused although it has nine characters. The count
// and the byte stop at the range of their variables, -32768 to 32767 and 0 to 255. The F field
// refuses 214748.37 although it is no longer than 214748.36, so there the value decides and not
// the width.
TEST_F(FieldInput, StoreAcceptsOnlyValuesOfTheFieldsTypeAndBounds) {
  const struct {
    int section;
    int number;
    const char* text;
    int result;
  } cases[] = {
      {kSection, kAmount, "99999.99", 0},
      {kSection, kAmount, "100000.00", -1},
      {kSection, kAmount, "-99999.99", 0},
      {kSection, kAmount, "-100000", -1},
      {kSection, kAmount, "abc", -1},
      {kSection, kCount, "12.5", -1},
      {kSection, kCount, "40000", -1},
      {kSection, kCount, "-32768", 0},
      {kSection, kCount, "32767", 0},
      {kSection, kCount, "32768", -1},
      {kSection, kByte, "-1", -1},
      {kSection, kByte, "255", 0},
      {kSection, kByte, "256", -1},
      {kSection, kByte, "2.5", -1},
      {kSection, kLetter, "B", 0},
      {kSection, kLetter, "D", -1},
      {kPrintSection, kFixed, "214748.36", 0},
      {kPrintSection, kFixed, "214748.37", -1},
      {kPrintSection, kFixed, "-214748.36", 0},
      {kPrintSection, kLong, "123456789", 0},
      {kPrintSection, kRanged, "15", 0},
      {kPrintSection, kRanged, "25", -1},
      {kPrintSection, kRanged, "9", -1},
      {kPrintSection, kNamed, "C", 0},
      {kPrintSection, kNamed, "E", -1},
      {kPrintSection, kDate, "12/25/26", 0},
      {kPrintSection, kDate, "13/45/26", -1},
      // A number must be wholly a number; the calculator's separators are.
      {kSection, kAmount, "1,500.50", 0},
      {kSection, kAmount, "1.2.3", -1},
      {kSection, kAmount, "12/12/97", -1},
      {kSection, kAmount, "12a", -1},
      {kSection, kAmount, "1e2", -1},
      {kSection, kCount, "1e2", -1},
      {kSection, kByte, "7x", -1},
      {kPrintSection, kLong, "12a", -1},
      // An impossible date is refused; only a blank entry clears a date,
      // and not on a field whose check wants one.
      {kSection, kDate, "13/45/26", -1},
      {kSection, kDate, "134599", -1},
      {kSection, kDate, "023024", -1},
      {kSection, kDate, "abcdef", -1},
      {kSection, kDate, "1/2/3", -1},
      {kSection, kDate, "", 0},
      {kSection, kDate, "00/00/00", 0},
      {kPrintSection, kDate, "", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store(c.section, c.number, c.text), c.result) << c.number << " '" << c.text << "'";
  }
}

// Covers the form a value takes once stored: rounding to the field's decimals (12.345 becomes
// 12.35), blank padding on the right, or on the left for alignment 'R', and dates as numbers.
TEST_F(FieldInput, StoreConvertsIntoTheBoundVariable) {
  ASSERT_EQ(store(kSection, kAmount, "12.345"), 0);
  EXPECT_DOUBLE_EQ(amount_, 12.35);
  ASSERT_EQ(store(kSection, kCount, "-42"), 0);
  EXPECT_EQ(count_, -42);
  ASSERT_EQ(store(kSection, kByte, "200"), 0);
  EXPECT_EQ(byte_, 200);
  ASSERT_EQ(store(kSection, kText, "ab"), 0);
  EXPECT_STREQ(text_, "ab        ");
  ASSERT_EQ(store(kPrintSection, kRight, "ab"), 0);
  EXPECT_STREQ(right_, "    ab");
  ASSERT_EQ(store(kSection, kDate, "12/25/26"), 0);
  EXPECT_EQ(date_, static_cast<double>(text_to_date("12/25/26")));
  ASSERT_EQ(store(kSection, kDate, "1225"), 0);
  EXPECT_EQ(date_, static_cast<double>(text_to_date("12/25/26")));
  // The refused date leaves the one stored before it, while the blank entry that follows is
  // accepted and clears the date to 0.
  ASSERT_EQ(store(kSection, kDate, "13/45/26"), -1);
  EXPECT_EQ(date_, static_cast<double>(text_to_date("12/25/26")));
  ASSERT_EQ(store(kSection, kDate, "  "), 0);
  EXPECT_EQ(date_, 0);
  ASSERT_EQ(store(kPrintSection, kLong, "-7"), 0);
  EXPECT_EQ(long_, -7);
}

TEST_F(FieldInput, FailedStoreLeavesTheVariable) {
  // A start value other than zero, so that clearing the variable would be noticed as well as
  // overwriting it.
  amount_ = 5;
  EXPECT_EQ(store(kSection, kAmount, "100000.00"), -1);
  EXPECT_EQ(amount_, 5);
}

// Calls the check without a store. "00/00/00" counts as no date: the field with check 'Y' refuses
// it, and the one without the flag lets it pass.
TEST_F(FieldInput, CheckOfADateFieldRefusesNoDate) {
  current_field = field(kPrintSection, kDate);
  char text[kEditBufferSize] = "00/00/00";
  EXPECT_EQ(check_field_value(kPrintSection, text), -1);
  std::strcpy(text, "12/25/26");
  EXPECT_EQ(check_field_value(kPrintSection, text), 0);
  current_field = field(kSection, kDate);
  std::strcpy(text, "00/00/00");
  EXPECT_EQ(check_field_value(kSection, text), 0) << "no check flag";
}

// Here the second argument of display_field is an edit code instead of a screen row, and the
// result is read from work_text. Code -9 gives 1234.5 the parentheses that kPrintParentheses gives
// -1234.5, and -8 shows -1234.5 as kPrintParentheses shows 1234.5.
TEST_F(FieldInput, PrintEditCodesOfANegativeAmount) {
  FieldDefinition s = field_definition(kAmount, 'D', 10, 2, ' ');
  s.style = 'D';
  FormatEntry e = make_field_entry(kPrintSection, 0, 0, s);
  const struct {
    int code;
    double value;
    const char* text;
  } cases[] = {
      {kPrintKeepSign, -1234.5, " 1234.50-"},
      {kPrintCredit, -1234.5, " 1234.50CR"},
      {kPrintParentheses, -1234.5, "(1234.50)"},
      {kPrintNoSign, -1234.5, " 1234.50"},
      {kPrintParentheses, 1234.5, " 1234.50 "},
      {-9, 1234.5, "(1234.50)"},
      {-8, -1234.5, " 1234.50 "},
  };
  double value = 0;
  // The entry goes in before the end marker, which must stay last. The insertion can move the
  // whole table, so the global pointer is set again and the field is looked up only afterwards.
  table_.insert(table_.end() - 1, e);
  screen_formats.table = table_.data();
  ASSERT_EQ(bind_field('S', kPrintSection, kAmount, &value), 0);
  FormatEntry* bound = field(kPrintSection, kAmount);
  for (const auto& c : cases) {
    // The display reads the variable through its binding on each call, so a new value needs no new
    // bind.
    value = c.value;
    ASSERT_EQ(display_field(bound, c.code, 0), 0);
    EXPECT_STREQ(work_text, c.text) << c.code << " " << c.value;
  }
  ASSERT_EQ(display_field(bound, kDisplayPrintWidth, 0), 0);
  EXPECT_STREQ(work_text, "XXXXXXXXXX");
}

// Rule 'D' shows a zero as 0.00, 'Z' blanks it but shows 3 as 3.00, and 'N' leaves the screen
// alone.
TEST_F(FieldInput, ScreenDisplayFollowsTheDisplayRule) {
  amount_ = 0;
  FormatEntry* e = field(kSection, kAmount);
  const struct {
    char rule;
    double value;
    const char* shown;
  } cases[] = {{'D', 0, "    0.00"}, {'Z', 0, ""}, {'Z', 3, "    3.00"}, {'N', 3, "untouched"}};
  for (const auto& c : cases) {
    e->bytes[kFieldDisplayRule] = static_cast<uint8_t>(c.rule);
    amount_ = c.value;
    // Nine letters fill the whole width of the field, so the display must either replace them all
    // or, under 'N', leave them all.
    put_text(6, kColumn, 0, "untouched");
    ASSERT_EQ(display_field(e, 6, kColumn), 0);
    // The row can be shorter than kColumn when the field is blank; the min keeps substr from
    // throwing and yields an empty string.
    EXPECT_EQ(screen_row(6).substr(std::min<size_t>(kColumn, screen_row(6).size())), c.shown)
        << c.rule;
  }
}

// Six answers serve six input fields, and Return on the last one ends the section without a
// semicolon. The display-only field between count and byte takes no keys.
TEST_F(FieldInput, EditingWalksTheSectionAndStoresEachField) {
  int position = 0;
  std::string keys = "Smith" + kReturn + "12.5" + kReturn + "7" + kReturn + "9" + kReturn + "B" +
                     kReturn + "1225" + kReturn;
  EXPECT_EQ(run(kSection, keys, &position), 0) << terminal_.dump_all();
  EXPECT_STREQ(text_, "Smith     ");
  EXPECT_DOUBLE_EQ(amount_, 12.5);
  EXPECT_EQ(count_, 7);
  EXPECT_EQ(byte_, 9);
  EXPECT_STREQ(letter_, "B");
  EXPECT_EQ(date_, static_cast<double>(text_to_date("12/25/26")));
  EXPECT_EQ(screen_row(6).substr(kColumn), "   12.50");
  EXPECT_EQ(screen_row(11).substr(kColumn), "12/25/26");
  EXPECT_EQ(screen_row(8), "") << "display-only field is skipped and not drawn";
}

TEST_F(FieldInput, RefusedValuesStayOnTheField) {
  int position = 0;
  // Down leaves the text field for the amount. After the refusal the cursor is still there, and
  // typing 99999.99 replaces the refused text instead of adding to it.
  std::string keys = kDown + "100000.00" + kReturn + "99999.99" + kReturn + ";" + kReturn;
  EXPECT_EQ(run(kSection, keys, &position), 0) << terminal_.dump_all();
  EXPECT_TRUE(refused()) << terminal_.dump_all();
  EXPECT_DOUBLE_EQ(amount_, 99999.99);
}

TEST_F(FieldInput, CheckListRefusesAndAccepts) {
  // Positions count input fields from 0 and leave out the display-only one: text 0, amount 1,
  // count 2, byte 3, letter 4.
  int position = 4;
  EXPECT_EQ(run(kSection, "D" + kReturn + "B" + kReturn + ";" + kReturn, &position), 0)
      << terminal_.dump_all();
  EXPECT_TRUE(refused());
  EXPECT_STREQ(letter_, "B");
}

TEST_F(FieldInput, SemicolonAndNumberSkipsFieldsWithoutStoring) {
  int position = 0;
  // "keep" has no padding, so even storing the same text again would show, as it would add six
  // blanks.
  std::strcpy(text_, "keep");
  std::string keys = ";3" + kReturn + "8" + kReturn + ";" + kReturn;
  EXPECT_EQ(run(kSection, keys, &position), 0) << terminal_.dump_all();
  EXPECT_STREQ(text_, "keep");
  EXPECT_EQ(amount_, 0);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(byte_, 8) << "three input fields on from the first is the byte field";
}

TEST_F(FieldInput, AtSignActsAsSemicolon) {
  int position = 0;
  EXPECT_EQ(run(kSection, "@2" + kReturn + "3" + kReturn + "@" + kReturn, &position), 0);
  EXPECT_EQ(count_, 3);
}

// Nine steps are more than the section has fields, which ends the input with 0 and is not refused.
TEST_F(FieldInput, SkippingPastTheEndFinishes) {
  int position = 0;
  EXPECT_EQ(run(kSection, ";9" + kReturn, &position), 0) << terminal_.dump_all();
}

TEST_F(FieldInput, SemicolonAloneEndsTheSection) {
  int position = 0;
  EXPECT_EQ(run(kSection, "Jones" + kReturn + ";" + kReturn, &position), 0);
  EXPECT_STREQ(text_, "Jones     ");
  EXPECT_EQ(amount_, 0);
}

// Leaving backwards returns 45 and sets the position to kStartAtLastField. The second run gets the
// same variable and so opens on the date, where one answer finishes the section.
TEST_F(FieldInput, UpOnTheFirstFieldBacksOutAndReentryStartsAtTheLast) {
  int position = 0;
  EXPECT_EQ(run(kSection, kUp, &position), 45);
  EXPECT_EQ(position, kStartAtLastField);
  EXPECT_EQ(run(kSection, "1231" + kReturn, &position), 0) << terminal_.dump_all();
  EXPECT_EQ(date_, static_cast<double>(text_to_date("12/31/26")));
  EXPECT_STREQ(text_, "");
}

// After A, 1 and 2 the cursor is on the byte. Up stores the 3 and passes the display-only field to
// the count, and Tab goes on to the amount. There 4 replaces 1, then 5 replaces 2, and the
// semicolon ends on the byte.
TEST_F(FieldInput, UpAndTabStepBackOverDisplayOnlyFields) {
  int position = 0;
  std::string keys = "A" + kReturn + "1" + kReturn + "2" + kReturn + "3" + kUp + kTab + "4" +
                     kReturn + "5" + kReturn + ";" + kReturn;
  EXPECT_EQ(run(kSection, keys, &position), 0) << terminal_.dump_all();
  EXPECT_EQ(byte_, 3) << "up keeps and stores the text typed";
  EXPECT_EQ(amount_, 4) << "Tab at the start goes back to the amount";
  EXPECT_EQ(count_, 5);
}

// The first Down is refused because the field is blank. Once "ab" is in, the second Down leaves
// the last field and ends the section.
TEST_F(FieldInput, MandatoryFieldLeftBlankStays) {
  int position = 0;
  std::string keys = kDown + "ab" + kReturn + kDown;
  EXPECT_EQ(run(kMandatorySection, keys, &position), 0) << terminal_.dump_all();
  EXPECT_TRUE(refused());
  EXPECT_STREQ(must_, "ab   ");
}

TEST_F(FieldInput, MandatoryFieldRefusesTheSemicolon) {
  int position = 0;
  EXPECT_EQ(run(kMandatorySection, ";" + kReturn + "x" + kReturn + ";" + kReturn, &position), 0);
  EXPECT_TRUE(refused());
  EXPECT_STREQ(must_, "x    ");
}

TEST_F(FieldInput, FinishingStopsAtALaterMandatoryField) {
  FormatEntry* e = field(kSection, kCount);
  // Changes the fixture's own table entry, so it lasts for this test only. Without it the first
  // semicolon would end the section and the 6 would never be read.
  e->bytes[kFieldInputMode] = 'M';
  int position = 0;
  EXPECT_EQ(run(kSection, ";" + kReturn + "6" + kReturn + ";" + kReturn, &position), 0)
      << terminal_.dump_all();
  EXPECT_EQ(count_, 6);
}

// advance_field moves current_field forward by `count` input fields. It gives -1 when too few are
// left, as with 5 steps from the byte, which has two after it, and -2 when the field it leaves
// holds a value its check refuses; the count is then 0.
TEST_F(FieldInput, AdvanceAndLastField) {
  current_field = field(kSection, kText);
  int count = 2;
  EXPECT_EQ(advance_field(kSection, &count), 0);
  EXPECT_EQ(current_field, field(kSection, kCount));
  count = 1;
  EXPECT_EQ(advance_field(kSection, &count), 0);
  EXPECT_EQ(current_field, field(kSection, kByte)) << "display-only field passed";
  count = 5;
  EXPECT_EQ(advance_field(kSection, &count), -1);
  current_field = field(kSection, kText);
  go_to_last_field(kSection);
  EXPECT_EQ(current_field, field(kSection, kDate));
  current_field = field(kSection, kLetter);
  std::strcpy(letter_, "Z");
  count = 1;
  EXPECT_EQ(advance_field(kSection, &count), -2);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(is_input_field(field(kSection, kText)));
  EXPECT_FALSE(is_input_field(field(kSection, kShown)));
}

TEST_F(FieldInput, PositionSkipsAhead) {
  int position = 2;
  EXPECT_EQ(run(kSection, "4" + kReturn + ";" + kReturn, &position), 0);
  EXPECT_EQ(count_, 4);
}

}  // namespace
