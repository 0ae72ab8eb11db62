#include "payroll/quick_field_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "payroll/payroll_files.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"

namespace {

struct Line {
  int row;
  char mode;
};

struct TableCase {
  const char* name;
  int console;
  std::vector<Line> lines;
  int entry_console;       // whose entry is written
  std::vector<int> bytes;  // bytes 1 to 10 of that entry
};

const TableCase kTableCases[] = {
    {"key line and edits",
     3,
     {{1, 'V'}, {2, 'E'}, {47, 'E'}, {52, 'V'}},
     3,
     {-1, 2, 47, -52, 0, 0, 0, 0, 0, 0}},
    {"all ten lines",
     31,
     {{2, 'V'},
      {87, 'E'},
      {86, 'E'},
      {85, 'V'},
      {3, 'E'},
      {4, 'E'},
      {5, 'E'},
      {6, 'V'},
      {7, 'E'},
      {8, 'E'}},
     31,
     {-2, 87, 86, -85, 3, 4, 5, -6, 7, 8}},
    {"console 32 and above share console 0",
     40,
     {{1, 'V'}, {15, 'E'}},
     0,
     {-1, 15, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"console 0", 0, {{2, 'V'}}, 0, {-2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(QuickFieldLinesTable, EntriesHoldListNumbersNegatedForViewLines) {
  for (const TableCase& c : kTableCases) {
    uint8_t table[kFieldLinesTableSize];
    std::memset(table, 0x5A, sizeof table);
    QuickFieldLines field_lines;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      field_lines.field_line_rows[i + 1] = static_cast<int8_t>(c.lines[i].row);
      field_lines.field_line_modes[i + 1] = c.lines[i].mode;
    }
    field_lines_to_table(field_lines, c.console, table);
    const uint8_t* entry = table + c.entry_console * kFieldLinesEntrySize;
    EXPECT_EQ(entry[0], 0x5A) << c.name << ": byte 0 is not used";
    for (int k = 1; k <= kFieldLines; ++k) {
      EXPECT_EQ(static_cast<int8_t>(entry[k]), c.bytes[static_cast<size_t>(k - 1)])
          << c.name << " line " << k;
    }
    for (int other = 0; other < kFieldLinesConsoles; ++other) {
      if (other == c.entry_console) continue;
      for (int b = 0; b < kFieldLinesEntrySize; ++b) {
        ASSERT_EQ(table[other * kFieldLinesEntrySize + b], 0x5A) << c.name << ": console " << other;
      }
    }
    QuickFieldLines back;
    ASSERT_TRUE(field_lines_from_table(table, c.console, &back)) << c.name;
    EXPECT_EQ(field_line_count(back), static_cast<int>(c.lines.size())) << c.name;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(back.field_line_rows[i + 1], c.lines[i].row) << c.name << " line " << i + 1;
      EXPECT_EQ(back.field_line_modes[i + 1], c.lines[i].mode) << c.name << " line " << i + 1;
    }
    for (size_t k = c.lines.size() + 1; k <= kFieldLines; ++k) {
      EXPECT_EQ(back.field_line_rows[k], 0) << c.name;
      EXPECT_EQ(back.field_line_modes[k], kModeNone) << c.name;
    }
  }
}

TEST(QuickFieldLinesTable, AConsoleWithoutLinesHasNone) {
  uint8_t table[kFieldLinesTableSize] = {};
  table[5 * kFieldLinesEntrySize + 2] = 7;  // a line after an empty first line counts for nothing
  QuickFieldLines field_lines;
  EXPECT_FALSE(field_lines_from_table(table, 5, &field_lines));
  EXPECT_EQ(field_line_count(field_lines), 0);
}

TEST(QuickFieldLinesTable, ALineOfNumberZeroEndsTheList) {
  uint8_t table[kFieldLinesTableSize] = {};
  QuickFieldLines field_lines;
  field_lines.field_line_rows[1] = 1;
  field_lines.field_line_modes[1] = kModeView;
  field_lines.field_line_rows[2] = 0;
  field_lines.field_line_rows[3] = 9;  // after the end: not stored
  field_lines.field_line_modes[3] = kModeEdit;
  field_lines_to_table(field_lines, 2, table);
  EXPECT_EQ(table[2 * kFieldLinesEntrySize + 3], 0);
  QuickFieldLines back;
  ASSERT_TRUE(field_lines_from_table(table, 2, &back));
  EXPECT_EQ(field_line_count(back), 1);
}

class SettingsFile : public PayrollFiles {
 protected:
  void SetUp() override {
    PayrollFiles::SetUp();
    FileRequest requests[] = {{kFileSettings, 0, 0, &settings_}, {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
  }
  int settings_ = -1;
};

// Saving one console's lines keeps what other consoles stored meanwhile.
TEST_F(SettingsFile, SavingStoresOnlyTheConsolesOwnEntry) {
  QuickFieldLines mine;
  mine.field_line_rows[1] = 2;
  mine.field_line_modes[1] = kModeView;
  mine.field_line_rows[2] = 47;
  mine.field_line_modes[2] = kModeEdit;
  QuickFieldLines theirs;
  theirs.field_line_rows[1] = 1;
  theirs.field_line_modes[1] = kModeView;
  ASSERT_EQ(save_field_lines(settings_, 7, theirs), 0) << shown();
  ASSERT_EQ(save_field_lines(settings_, 30, mine), 0) << shown();
  ASSERT_EQ(save_field_lines(settings_, 40, mine), 0) << shown();

  uint8_t table[kFieldLinesTableSize];
  ASSERT_EQ(read_field_lines_table(settings_, table), 0) << shown();
  struct {
    int console;
    int lines;
    int first;
  } const expected[] = {{7, 1, 1}, {30, 2, 2}, {0, 2, 2}, {45, 2, 2}};
  for (const auto& e : expected) {
    QuickFieldLines back;
    ASSERT_TRUE(field_lines_from_table(table, e.console, &back)) << "console " << e.console;
    EXPECT_EQ(field_line_count(back), e.lines) << "console " << e.console;
    EXPECT_EQ(back.field_line_rows[1], e.first) << "console " << e.console;
  }
  QuickFieldLines none;
  EXPECT_FALSE(field_lines_from_table(table, 8, &none));
  // Every field of the table is stored, the last byte of console 31 too.
  QuickFieldLines last;
  last.field_line_rows[1] = 1;
  last.field_line_modes[1] = kModeView;
  for (int k = 2; k <= kFieldLines; ++k) {
    last.field_line_rows[k] = static_cast<int8_t>(k + 10);
    last.field_line_modes[k] = kModeEdit;
  }
  ASSERT_EQ(save_field_lines(settings_, 31, last), 0) << shown();
  ASSERT_EQ(read_field_lines_table(settings_, table), 0) << shown();
  EXPECT_EQ(table[kFieldLinesTableSize - 1], 20);
  EXPECT_EQ(check(), "");
}

}  // namespace
