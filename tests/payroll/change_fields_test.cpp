// The change values list, its default bounds, the checks of a change line
// and the arithmetic of a change, without a company: the code files are not
// open, so every code they would have to hold is refused.
#include "payroll/change_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "payroll/change_apply.h"
#include "payroll/control_record.h"
#include "text/calendar.h"

namespace {

// Gives each test a default control record and the bounds computed from it. The record is global,
// so the one found is kept and put back. SetUp must reset it before calling set_change_defaults,
// which takes it as input.
class ChangeFields : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = control_record;
    control_record = ControlRecord{};
    set_change_defaults(run_, control_record);
  }
  void TearDown() override { control_record = saved_; }

  // Checks `text` on line 1 for `entry`: the result and the line as stored.
  int check(int entry, const char* text, std::string* stored = nullptr) {
    run_.lines[1].entry = entry;
    std::strcpy(run_.lines[1].text, text);
    // An accepted line has its text rewritten into the stored form, which is why the text is read
    // back after the call. The result is 0 or a message number.
    const int r = check_change_line(run_, 1, ChangeCheckFiles{});
    if (stored != nullptr) *stored = run_.lines[1].text;
    return r;
  }

  ChangeRun run_;
  ControlRecord saved_;
};

TEST_F(ChangeFields, TheListHoldsEightyEntriesInSixPages) {
  EXPECT_EQ(change_entry(1).field, 16);
  EXPECT_EQ(change_entry(44).field, 73);
  EXPECT_STREQ(change_entry(13).label, "Pension Plan?     ");
  EXPECT_EQ(change_entry(80).field, 337);
  // A number past the list yields field 0. The loop below shows that no entry from 1 to 80 does,
  // so 0 cannot be mistaken for a real entry.
  EXPECT_EQ(change_entry(81).field, 0);
  EXPECT_EQ(change_page_first(6), 71);
  EXPECT_EQ(change_page_last(6), 80);
  EXPECT_EQ(change_next_page(6), 1);
  for (int n = 1; n <= kChangeEntries; ++n) EXPECT_NE(change_entry(n).field, 0) << n;
}

TEST_F(ChangeFields, DefaultBoundsByType) {
  const struct {
    int entry;
    double low, high;
  } cases[] = {
      {9, 0, kLastDay},  // a date: the calendar's last day, not 12/31/99
      {15, 0, 32767},          {19, 0, 255},     {80, 0, 6}, {44, -999999999.99, 999999999.99},
      {55, -9999.99, 9999.99}, {25, 0, 8784.99},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(run_.fields[c.entry].bound_low, c.low) << c.entry;
    EXPECT_DOUBLE_EQ(run_.fields[c.entry].bound_high, c.high) << c.entry;
    EXPECT_DOUBLE_EQ(run_.fields[c.entry].select_high, c.high) << c.entry;
  }
  EXPECT_STREQ(run_.fields[2].select_high_text, std::string(25, 'z').c_str());
  EXPECT_STREQ(run_.fields[2].select_low_text, std::string(25, ' ').c_str());
  // The bounds are computed inside set_change_defaults, so a changed flag needs a new call. With
  // minutes stored after the point, the highest fraction is .59 instead of .99.
  control_record.hours_stored_hmm = 1;
  set_change_defaults(run_, control_record);
  EXPECT_DOUBLE_EQ(run_.fields[25].bound_high, 8784.59);
}

// Accepted text comes back in a fixed form: "  10" for entry 44 loses its leading blanks and gains
// two decimals, "AB" for entry 29 moves to the right, and an empty date becomes 00/00/00. "+300"
// fails because the operand itself must fit 0 to 255, while "/0" passes and is left to the
// arithmetic.
TEST_F(ChangeFields, LinesAreCheckedAndStoredByType) {
  const struct {
    int entry;
    const char* typed;
    int result;
    const char* stored;  // when accepted
  } cases[] = {
      {44, "*1.05", 0, "*1.05         "},
      {44, "  10", 0, "10.00        "},
      {44, "/0", 0, "/0.00         "},
      {44, "*abc", kMsgInvalidEntry, ""},
      {44, "abc", kMsgInvalidEntry, ""},
      {55, "100000", kMsgInvalidEntry, ""},
      {55, "9999", 0, "9999.00   "},
      {19, "+10", 0, "+10 "},
      {19, "+300", kMsgInvalidEntry, ""},
      {19, "--3", kMsgInvalidEntry, ""},
      {80, "7", kMsgInvalidEntry, ""},
      {79, "-3", kMsgInvalidEntry, ""},
      {79, "0", 0, "0  "},
      {79, "7", kMsgInvalidEntry, ""},  // no union record: the code index is not open
      {13, "y", 0, "Y"},
      {13, "n", 0, "N"},
      {13, "x", kMsgInvalidEntry, ""},
      {21, "", 0, "      "},
      {21, "~~~007", kMsgInvalidEntry, ""},
      {20, "C100", kMsgInvalidEntry, ""},
      {29, "AB", 0, "  AB"},
      {2, "Smith", 0, "Smith                    "},
      {9, "-3", 0, "-3       "},
      {9, "12.25.26", 0, "12.25.26"},
      {9, "02.30.26", kMsgInvalidEntry, ""},
      {9, "", 0, "00/00/00"},
      {47, "+8.5", 0, "+   8.5000 "},
      {47, "+8:30", kMsgInvalidEntry, ""},
  };
  for (const auto& c : cases) {
    std::string stored;
    EXPECT_EQ(check(c.entry, c.typed, &stored), c.result) << c.entry << " '" << c.typed << "'";
    if (c.result == 0) {
      EXPECT_EQ(stored, c.stored) << c.entry << " '" << c.typed << "'";
    }
  }
  // The "+8.5" row set this value, and it must still be there after the refused "+8:30" that
  // follows it.
  EXPECT_DOUBLE_EQ(run_.fields[47].hours_value, 8.5);
}

TEST_F(ChangeFields, HoursAndMinutesAreTakenWhenTheCompanyKeepsThem) {
  control_record.hours_stored_hmm = 1;
  control_record.hours_shown_hmm = 1;
  set_change_defaults(run_, control_record);
  std::string stored;
  ASSERT_EQ(check(47, "+8:30", &stored), 0);
  // 8:30 is kept as 8.30, hours before the point and minutes after it, not as 8.5.
  EXPECT_DOUBLE_EQ(run_.fields[47].hours_value, 8.30);
  EXPECT_EQ(stored, "+     8:30 ");
  // In that form this would be 8784.60, just past the high bound of 8784.59.
  EXPECT_EQ(check(47, "8784:60"), kMsgInvalidEntry);
}

// A result outside the bounds is replaced by the nearer one: 250 + 10 gives 260 and becomes 255, 2
// - 3 gives -1 and becomes 0. Division by zero returns the current value, 12.34. With round off,
// 7.625 keeps its three decimals although decimals is 0.
TEST_F(ChangeFields, ArithmeticIsRoundedAndHeldWithinTheBounds) {
  const struct {
    double current;
    char op;
    double operand;
    bool round;
    int decimals;
    double low, high, want;
  } cases[] = {
      {10.00, '*', 1.05, true, 2, -1e9, 1e9, 10.50},
      {12.34, '/', 0, true, 2, -1e9, 1e9, 12.34},
      {250, '+', 10, true, 0, 0, 255, 255},
      {2, '-', 3, true, 0, 0, 255, 0},
      {10, '/', 3, true, 2, -1e9, 1e9, 3.33},
      {7.5, '+', 0.125, false, 0, 0, 8784.99, 7.625},
      {36600, '+', 40000, true, 0, 0, kLastDay, kLastDay},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(changed_value(c.current, c.op, c.operand, c.round, c.decimals, c.low, c.high),
                     c.want)
        << c.current << c.op << c.operand;
  }
}

}  // namespace
