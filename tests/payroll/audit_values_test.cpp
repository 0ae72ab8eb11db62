/*
 * Checks the payroll audit's arithmetic with worked numbers: the minimum wage test, line amounts,
 * pay categories, deduction rows and the printing of hours. The form of hours and the number of
 * decimals come from the global control_record, not from arguments, so tests that depend on them
 * set it with use() first. Where hours are stored as hours.minutes, 40.30 means 40:30, or 40.5
 * hours; otherwise it is a plain decimal.
 */
#include "payroll/audit_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/control_record.h"
#include "payroll/report_hours.h"

namespace {

// control_record is global and outlives a test, so it is copied before and put back after each
// one; use() may then change it freely.
class AuditFigures : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = control_record; }
  void TearDown() override { control_record = saved_; }
  void use(int stored_hmm, int shown_hmm, int rate_decimals = 2) {
    control_record.hours_stored_hmm = stored_hmm;
    control_record.hours_shown_hmm = shown_hmm;
    control_record.amount_decimals = rate_decimals;
    control_record.total_decimals = 2;
    control_record.units_decimals = 2;
  }
  ControlRecord saved_;
};

struct MinimumCase {
  const char* what;
  int hmm;
  int rate_decimals;
  double regular, overtime, premium, gross, minimum;
  bool below;
};

// The rate is rounded to the company's decimals before it meets the minimum: 2.47 is not below
// 2.4695, but 2.4691 at four decimals is. As decimal hours 40.30 give 2.48, above 2.475. With 0
// hours the answer is false whatever the gross.
const MinimumCase kMinimumCases[] = {
    {"no hours, no test", 0, 2, 0, 0, 0, 100, 7.25, false},
    {"no hours and no pay", 1, 2, 0, 0, 0, 0, 7.25, false},
    // 100.00 for 40:30 is 2.4691 an hour; 2.47 at two decimals.
    {"40:30 read as 40.5 hours", 1, 2, 40.30, 0, 0, 100, 2.475, true},
    {"40.30 decimal hours", 0, 2, 40.30, 0, 0, 100, 2.475, false},
    {"rounded before the comparison", 1, 2, 40.30, 0, 0, 100, 2.4695, false},
    {"more rate decimals", 1, 4, 40.30, 0, 0, 100, 2.4695, true},
    {"the three hours added in hours.minutes", 1, 2, 20.45, 19.45, 0, 100, 2.475, true},
    {"the three hours added decimally", 0, 2, 20, 10, 10.5, 100, 2.475, true},
    {"at the minimum is not below", 0, 2, 40, 0, 0, 290, 7.25, false},
    {"7.245 rounds up to the minimum", 0, 2, 40, 0, 0, 289.80, 7.25, false},
    {"7.24 is below", 0, 2, 40, 0, 0, 289.60, 7.25, true},
};

TEST_F(AuditFigures, BelowMinimumTakesTheRateInTheCompanysForms) {
  for (const MinimumCase& c : kMinimumCases) {
    use(c.hmm, 0, c.rate_decimals);
    EXPECT_EQ(below_minimum(c.regular, c.overtime, c.premium, c.gross, c.minimum), c.below)
        << c.what;
  }
}

struct AmountCase {
  int hmm;
  double hours, rate;
  bool by_hours;
  double units, unit_rate, expected;
};

TEST_F(AuditFigures, EarningsLineAmountRoundsEachPartAndTheSum) {
  // With by_hours false the rate is the amount itself: 8 hours at 40 give 40.00, not 320. Units
  // are multiplied by their own rate and added, so a line without hours can still have an amount.
  const AmountCase cases[] = {
      {0, 40, 15.255, true, 0, 0, 610.20},
      {1, 7.30, 10, true, 0, 0, 75.00},
      {0, 7.30, 10, true, 0, 0, 73.00},
      {0, 8, 40, false, 0, 0, 40.00},
      {0, 0, 0, false, 100, 2.5, 250.00},
      // 15.0075 and 0.9999 round to 15.01 and 1.00 before they are added.
      {0, 1.5, 10.005, true, 3, 0.3333, 16.01},
  };
  for (const AmountCase& c : cases) {
    use(c.hmm, 0);
    EXPECT_DOUBLE_EQ(earnings_line_amount(c.hours, c.rate, c.by_hours, c.units, c.unit_rate),
                     c.expected)
        << c.hours << " x " << c.rate;
  }
}

// A special pay type goes to category 3 in place of the one from its kind; leave S, V or O adds 4,
// 5 or 6, and 7 closes each list. Kind 5 falls in category 0, like kind 0.
TEST_F(AuditFigures, CategoriesOfAPayType) {
  struct Case {
    int kind;
    bool special;
    char leave;
    std::vector<int> expected;
  } const cases[] = {
      {0, false, ' ', {0, 7}},    {1, false, 'S', {1, 4, 7}}, {2, false, 'V', {2, 5, 7}},
      {5, false, 'O', {0, 6, 7}}, {1, true, ' ', {3, 7}},     {2, true, 'S', {3, 4, 7}},
  };
  for (const Case& c : cases) {
    int out[3] = {-1, -1, -1};
    const int n = earnings_categories(c.kind, c.special, c.leave, out);
    EXPECT_EQ(std::vector<int>(out, out + n), c.expected) << c.kind << " " << c.leave;
  }
}

TEST_F(AuditFigures, CategoriesAddHoursInTheStoredForm) {
  // In hours.minutes 1.30 and 2.45 make 4:15, so the total is 4.15; a decimal sum would be 3.75.
  use(1, 1);
  AuditTotals totals;
  const int categories[] = {0, kAuditCategoryAll};
  add_to_categories(totals, categories, 2, 1.30, 10.005, 1.005);
  add_to_categories(totals, categories, 2, 2.45, 10.005, 1.005);
  EXPECT_DOUBLE_EQ(totals.category_hours[0], 4.15);
  EXPECT_DOUBLE_EQ(totals.category_hours[kAuditCategoryAll], 4.15);
  // Each addition is rounded: 10.01 twice.
  EXPECT_DOUBLE_EQ(totals.category_amount[0], 20.02);
  EXPECT_DOUBLE_EQ(totals.category_units[0], 2.02);
  EXPECT_EQ(totals.category_amount[1], 0);
}

// Kinds 1 to 3 go to fixed[kind - 1], even when a state is given, and kind 4 to the state's
// unemployment row. Kind 0 goes to its state, else its local code, else other.
TEST_F(AuditFigures, DeductionsGoToTheRowOfTheirTaxKind) {
  use(0, 0);
  AuditTotals t;
  add_deduction_by_kind(t, 1, 0, 0, 10, 0);
  add_deduction_by_kind(t, 2, 0, 0, 6.2, 6.2);
  add_deduction_by_kind(t, 3, 5, 0, 1.45, 0);
  add_deduction_by_kind(t, 4, 12, 0, 0.6, 0);
  add_deduction_by_kind(t, 0, 12, 0, 4, 0);
  add_deduction_by_kind(t, 0, 0, 3, 1, 0);
  add_deduction_by_kind(t, 0, 7, 3, 2, 0);
  add_deduction_by_kind(t, 0, 0, 0, 0.333, 0.111);
  add_deduction_by_kind(t, 0, 0, 0, 0.333, 0);
  // State unemployment without a state has no row.
  add_deduction_by_kind(t, 4, 0, 0, 99, 99);
  EXPECT_DOUBLE_EQ(t.fixed[0].amount, 10);
  EXPECT_DOUBLE_EQ(t.fixed[1].second, 6.2);
  EXPECT_DOUBLE_EQ(t.fixed[2].amount, 1.45);
  EXPECT_DOUBLE_EQ(t.unemployment[12].amount, 0.6);
  EXPECT_DOUBLE_EQ(t.state[12].amount, 4);
  EXPECT_DOUBLE_EQ(t.local[3].amount, 1);
  // A deduction with both a state and a local code counts once.
  EXPECT_DOUBLE_EQ(t.state[7].amount, 2);
  // "Other" is not rounded.
  EXPECT_DOUBLE_EQ(t.other.amount, 0.666);
  EXPECT_DOUBLE_EQ(t.other.second, 0.111);
  EXPECT_EQ(t.unemployment[0].amount, 0);
}

TEST_F(AuditFigures, TakenOffTheGrossOnlyWhenSwitchedOn) {
  AuditControls c;
  c.listed_codes[3] = 8;
  EXPECT_FALSE(taken_off_gross(c, 8));
  c.gross_deductions = true;
  EXPECT_TRUE(taken_off_gross(c, 8));
  EXPECT_FALSE(taken_off_gross(c, 7));
  // The empty places of the list hold 0, which is no code.
  EXPECT_FALSE(taken_off_gross(c, 0));
}

TEST_F(AuditFigures, ReportHoursInEveryForm) {
  // The last place of the width is for the sign, a minus after the figure or a blank, and zero
  // gets the blank. Decimal hours print with four decimals, so 40.30 stored as hours.minutes
  // becomes 40.5000.
  struct Case {
    int stored, shown;
    double value;
    int width;
    const char* expected;
  } const cases[] = {
      {0, 0, 7.5, 12, "     7.5000 "},
      {0, 1, 7.5, 12, "       7:30 "},
      {1, 1, 40.30, 12, "      40:30 "},
      {1, 0, 40.30, 12, "    40.5000 "},
      {0, 0, -2.25, 12, "     2.2500-"},
      {1, 1, -0.45, 13, "        0:45-"},
      {0, 0, 0, 12, "     0.0000 "},
      // Totals of a large company pass 32767 hours.
      {1, 1, 100000.15, 13, "   100000:15 "},
  };
  for (const Case& c : cases) {
    use(c.stored, c.shown);
    char text[40];
    format_report_hours(text, c.value, c.width);
    EXPECT_EQ(std::string(text), c.expected) << c.value;
  }
}

}  // namespace
