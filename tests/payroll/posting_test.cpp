// The posting of update transactions on a small company built for each
// test: the code files of the demo company, and the employees and
// transactions each test adds.
#include <gtest/gtest.h>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "payroll/post_history.h"
#include "tests/payroll/posting_fixture.h"
#include "tests/support/tool_run.h"

namespace {

// Employees, transaction headers and lines are added to a newly built company, posted in this
// process, and then read back field by field. A header's own figures go into the employee's
// totals, while its lines go into the pay type, deduction, work compensation, union and history
// records. The posting status kept on headers and lines shows how far a run came, and a later run
// goes on from there. Where cases are posted one by one in a shared company, each has its own
// header date, posts that date alone, and measures shared totals as a difference. Cases that fill
// a history file rebuild the company first.
const int32_t kPayDay = day_number(2026, 12, 18);

// Record numbers of the demo's code files.
constexpr int kPayRegular = 1, kPayOvertime = 2, kPaySalary = 4, kPayCommission = 5, kPaySick = 6,
              kPayTips = 9, kPayPiece = 11;
constexpr int kDedFederal = 1, kDedUnionDues = 7;
// Lines name these records by code and the totals are read by record number, so a line with union
// 7 is looked for in record 5, and one with "8810" in record 1.
constexpr int32_t kWorkComp8810 = 1, kWorkComp5403 = 2, kUnion7 = 5;
// Cost centers and jobs share one file: "ADMIN" is its record 1 and "J1001" its record 5.
constexpr int32_t kCostAdmin = 1, kJob1001 = 5;

// Makes the field lists that the tests hand to add_line, with defaults that match the demo's code
// records, so that a test states just what differs.
class Posting : public PostingCompany {
 protected:
  // An hourly employee paid |rate| an hour under the regular pay type.
  int32_t hourly(const char* number, double rate) {
    // Type 1 with the regular pay type makes kFieldRegularPayRate a rate for one hour. For the
    // salaried and commissioned types further down the same field holds the pay of a whole period.
    return add_employee(number, 1,
                        {{kFieldRegularPayType, kPayRegular},
                         {kFieldRegularPayRate, rate},
                         {kFieldWorkCompCode, "8810"},
                         {kFieldCostCenter, "ADMIN"}});
  }
  // The entries of |more| go after the defaults. Tests name a field again there, such as the work
  // date or the rate kind, and rely on the later entry winning.
  std::vector<Set> earning(int pay_type, double hours, double rate,
                           const std::vector<Set>& more = {}) {
    // Rate kind "Y" makes the line worth hours times rate. The work date is three days before
    // kPayDay whatever the header's date, so lines left at the default fall on one date and count
    // together when days worked are found. The casts are needed because a brace list refuses to
    // turn a non-constant int into the double that Set takes.
    std::vector<Set> fields = {{kFieldLineCode, static_cast<double>(pay_type)},
                               {kFieldLineHours, hours},
                               {kFieldLineRate, rate},
                               {kFieldLineRateKind, "Y"},
                               {kFieldLineWorkComp, "8810"},
                               {kFieldLineCostCenter, "ADMIN"},
                               {kFieldLineWorkDate, static_cast<double>(kPayDay - 3)}};
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  }
  // The year-to-date figures lie in a block that starts at kFieldYtdHours, and the offset picks
  // one of them. The same offsets serve the month and quarter blocks.
  double ytd_income(int32_t employee) {
    return number(kFileEmployeeMaster, employee, kFieldYtdHours + kPeriodOffsetIncome);
  }
  // The year-to-date amount of an owner's earnings history, all records.
  double earned_history(int owner_file, int32_t owner) {
    double sum = 0;
    // A job's chain can hold a record for each cost center, so reading the first record alone
    // could miss part of the amount.
    for (int32_t r : history_chain(owner_file, owner, false)) {
      sum += number(kFileEarningsHistory, r, kFieldEarningsHistoryYtdHours + kTotalsOffsetAmount);
    }
    return sum;
  }
  // A deduction line carries a plain amount, with no hours, rate or work date. With the cost
  // center given, it needs one history record of the employee and one of the cost center.
  std::vector<Set> deduction(int code, double amount, const std::vector<Set>& more = {}) {
    std::vector<Set> fields = {{kFieldLineCode, static_cast<double>(code)},
                               {kFieldLineDeductionAmount, amount},
                               {kFieldLineCostCenter, "ADMIN"}};
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  }
};

// The figures agree with each other: 40 hours at 20 are 800, less the deduction of 96 leaves the
// deposit of 704. The company starts with zero totals, so each total read back must equal what
// this one header brought.
TEST_F(Posting, AHeaderPostsIntoEveryTotal) {
  const int32_t e = hourly("000001", 20);
  const int32_t h = add_header(e, kPayDay,
                               {{kFieldHeaderRegularHours, 40},
                                {kFieldHeaderIncome, 800},
                                {kFieldHeaderDeposit, 704},
                                {kFieldHeaderWeeks, 1},
                                {kFieldHeaderDays, 5}});
  const int32_t l = add_line(h, false, earning(kPayRegular, 40, 20, {{kFieldLineUnion, 7}}));
  const int32_t d = add_line(h, true, deduction(kDedFederal, 96));
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_EQ(run.count, 1);

  EXPECT_EQ(whole(kFileTransactionHeaders, h, kFieldPostingStatus), kHeaderPosted);
  // Both lines must reach the same last stage, the deduction too, although it names no union.
  EXPECT_EQ(whole(kFileTransactionLines, l, kFieldPostingStatus), kStageUnion);
  EXPECT_EQ(whole(kFileTransactionLines, d, kFieldPostingStatus), kStageUnion);
  // One run adds to the month, the quarter and the year alike. The work compensation wages of 800
  // come from the line, 40 times 20, and the other five figures from the header.
  for (int base : {kFieldMtdHours, kFieldQtdHours, kFieldYtdHours}) {
    EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, base + kPeriodOffsetHours), 40);
    EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, base + kPeriodOffsetDays), 5);
    EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, base + kPeriodOffsetWeeks), 1);
    EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, base + kPeriodOffsetWcWages), 800);
    EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, base + kPeriodOffsetDeposit), 704);
    EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, base + kPeriodOffsetIncome), 800);
  }
  EXPECT_EQ(whole(kFileEmployeeMaster, e, kFieldLastPaidDate), kPayDay);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayRegular, kFieldPayTypeYtdHours), 40);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayRegular, kFieldPayTypeYtdHours + kTotalsOffsetDays),
                   5);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayRegular, kFieldPayTypeYtdHours + kTotalsOffsetWeeks),
                   1);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayRegular, kFieldPayTypeYtdHours + kTotalsOffsetAmount),
                   800);
  EXPECT_DOUBLE_EQ(number(kFileDeductionCodes, kDedFederal, kFieldDeductionYtdAmount), 96);
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kWorkComp8810, kFieldCodeYtdPay), 800);
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kWorkComp8810, kFieldCodeYtdWcWages), 800);
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kWorkComp8810, kFieldCodeYtdHours), 40);
  // All 40 hours lie on one work date. That is over 24, so they count as 40 / 8 = 5 days and not
  // as one.
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kWorkComp8810, kFieldCodeYtdHours + kCodeOffsetDays),
                   5);
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kUnion7, kFieldCodeYtdPay), 800);
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kUnion7, kFieldCodeYtdHours + kCodeOffsetDays), 5);

  const std::vector<int32_t> earned = history_chain(kFileEmployeeMaster, e, false);
  ASSERT_EQ(earned.size(), 1u);
  EXPECT_DOUBLE_EQ(number(kFileEarningsHistory, earned[0], kFieldEarningsHistoryYtdHours), 40);
  EXPECT_DOUBLE_EQ(
      number(kFileEarningsHistory, earned[0], kFieldEarningsHistoryYtdHours + kTotalsOffsetWeeks),
      1);
  EXPECT_DOUBLE_EQ(
      number(kFileEarningsHistory, earned[0], kFieldEarningsHistoryYtdHours + kTotalsOffsetAmount),
      800);
  const std::vector<int32_t> deducted = history_chain(kFileEmployeeMaster, e, true);
  ASSERT_EQ(deducted.size(), 1u);
  EXPECT_DOUBLE_EQ(number(kFileDeductionHistory, deducted[0], kFieldDeductionHistoryYtd), 96);
  // The line names no job, so beside the employee only the cost center owns history, one record
  // for the earning and one for the deduction.
  EXPECT_EQ(history_chain(kFileCostCenterJob, kCostAdmin, false).size(), 1u);
  EXPECT_EQ(history_chain(kFileCostCenterJob, kCostAdmin, true).size(), 1u);
  EXPECT_EQ(check(true), "");
}

// Both end days belong to the range. A header is taken when its date is in range, it is postable
// and its status is short of posted.
TEST_F(Posting, OnlyPostableHeadersOfTheRangeNotYetPostedArePosted) {
  struct Case {
    const char* name;
    int day;       // from the pay day
    int postable;  // field 277
    int status;    // field 278 before the run
    bool lines_posted;
    // This differs from lines_posted in the last case alone. There the status says that the
    // employee's totals are in already, so the run posts the lines but must leave the year-to-date
    // income at 0.
    bool totals_posted;
  } const cases[] = {
      {"in range", 0, 1, kHeaderNew, true, true},
      {"first day of the range", -1, 1, kHeaderNew, true, true},
      {"last day of the range", 1, 1, kHeaderNew, true, true},
      {"before the range", -2, 1, kHeaderNew, false, false},
      {"after the range", 2, 1, kHeaderNew, false, false},
      {"not postable", 0, 0, kHeaderNew, false, false},
      {"posted already", 0, 1, kHeaderPosted, false, false},
      {"totals posted already", 0, 1, kHeaderTotalsPosted, true, false},
  };
  struct Made {
    int32_t employee, header, line;
  };
  std::vector<Made> made;
  int n = 0;
  for (const Case& c : cases) {
    // One digit after five zeros makes a six-character number, which holds for up to nine cases.
    const std::string number = "00000" + std::to_string(++n);
    const int32_t e = hourly(number.c_str(), 20);
    // The postable flag and the status are given here because add_header by itself makes a
    // postable header.
    const int32_t h = add_header(e, kPayDay + c.day,
                                 {{kFieldHeaderIncome, 160},
                                  {kFieldHeaderPostable, static_cast<double>(c.postable)},
                                  {kFieldPostingStatus, static_cast<double>(c.status)}});
    made.push_back({e, h, add_line(h, false, earning(kPayRegular, 8, 20))});
  }
  RunOutcome run = post(kPayDay - 1, kPayDay + 1);
  ASSERT_EQ(run.status, 0) << run.shown;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A header that is passed over must keep the status it started with, so the expected value for
    // it is the case's own and not kHeaderNew.
    EXPECT_EQ(whole(kFileTransactionHeaders, made[i].header, kFieldPostingStatus),
              c.lines_posted ? kHeaderPosted : c.status)
        << c.name;
    EXPECT_EQ(whole(kFileTransactionLines, made[i].line, kFieldPostingStatus),
              c.lines_posted ? kStageUnion : 0)
        << c.name;
    EXPECT_DOUBLE_EQ(ytd_income(made[i].employee), c.totals_posted ? 160 : 0) << c.name;
    EXPECT_EQ(history_chain(kFileEmployeeMaster, made[i].employee, false).size(),
              c.lines_posted ? 1u : 0u)
        << c.name;
  }
  // Counted are the three new headers in the range and the one whose totals were done before,
  // since this run finishes it. Headers passed over do not count.
  EXPECT_EQ(run.count, 4);
  EXPECT_EQ(check(), "");
}

// A code without a record must not stop the run or hold back the line. The line still goes to the
// employee, the work compensation code, the union and the history, and only the totals of the
// missing code are left out.
TEST_F(Posting, LinesWithoutCodeRecordsPostAllButTheCodeTotals) {
  const int32_t e = hourly("000001", 20);
  const int32_t h = add_header(e, kPayDay, {{kFieldHeaderIncome, 360}});
  // No pay type 0; pay type 40 is a free record; 99 lies beyond the file.
  std::vector<int32_t> lines;
  for (int code : {0, 40, 99}) {
    lines.push_back(add_line(
        h, false,
        earning(code, 6, 20, {{kFieldLineUnion, 7}, {kFieldLineCode, static_cast<double>(code)}})));
  }
  // Deduction code 50 has no record either, so the deduction side takes the same path as the three
  // earnings lines.
  const int32_t d = add_line(h, true, deduction(50, 12));
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_EQ(whole(kFileTransactionHeaders, h, kFieldPostingStatus), kHeaderPosted);
  for (int32_t l : lines)
    EXPECT_EQ(whole(kFileTransactionLines, l, kFieldPostingStatus), kStageUnion);
  EXPECT_EQ(whole(kFileTransactionLines, d, kFieldPostingStatus), kStageUnion);
  // Three lines of 6 hours at 20 make 3 * 120 = 360, the income given on the header.
  EXPECT_DOUBLE_EQ(ytd_income(e), 360);
  EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, kFieldYtdHours + kPeriodOffsetWcWages), 360);
  // History is kept by the code number on the line, so 0, 40 and 99 get a record each even though
  // none of them is on file.
  EXPECT_EQ(history_chain(kFileEmployeeMaster, e, false).size(), 3u);
  EXPECT_EQ(history_chain(kFileEmployeeMaster, e, true).size(), 1u);
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kWorkComp8810, kFieldCodeYtdPay), 360);
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kUnion7, kFieldCodeYtdPay), 360);
  // None of the pay types on file may take the stray amounts, as could happen if a failed lookup
  // left an earlier record in use.
  for (int32_t p = 1; p <= 11; ++p) {
    EXPECT_DOUBLE_EQ(number(kFilePayTypes, p, kFieldPayTypeYtdHours + kTotalsOffsetAmount), 0) << p;
  }
  EXPECT_EQ(check(), "");
}

// Hours are summed for each work date within a header. Up to 24 hours on a date are one day, and
// more are divided by 8 and brought to whole days. So 20 and 10 hours on one date are 30 / 8 =
// 3.75, counted as 4, while 24 hours still give 1.
TEST_F(Posting, DaysWorkedCountEachDateOfACodeOnceAHeader) {
  struct Work {
    double hours;
    // Days from the header's date to the line's work date.
    int day;
  };
  struct Case {
    const char* name;
    std::vector<Work> lines;
    double days;
  } const cases[] = {
      {"two dates of 8 hours", {{8, 0}, {8, 1}}, 2},
      {"40 hours on one date", {{40, 0}}, 5},
      {"20 hours on one date", {{20, 0}}, 1},
      {"two lines of one date", {{8, 0}, {8, 0}}, 1},
      {"30 hours on one date", {{20, 0}, {10, 0}}, 4},
      {"24 hours on one date", {{24, 0}}, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The date uses n before the next line raises it. Steps of ten days let post(date, date) take
    // just this case's header and keep the work dates of the cases apart.
    const int32_t date = kPayDay + 10 * n;
    const int32_t e = hourly(("00000" + std::to_string(++n)).c_str(), 10);
    const int32_t h = add_header(e, date);
    for (const Work& w : c.lines) {
      add_line(
          h, false,
          earning(kPayRegular, w.hours, 10,
                  {{kFieldLineUnion, 7}, {kFieldLineWorkDate, static_cast<double>(date + w.day)}}));
    }
    const int day_field = kFieldCodeMtdHours + kCodeOffsetDays;
    // All cases add to the same work compensation and union records, so what the earlier ones left
    // there has to be taken off.
    const double wc_before = number(kFileWorkCompUnion, kWorkComp8810, day_field);
    const double union_before = number(kFileWorkCompUnion, kUnion7, day_field);
    RunOutcome run = post(date, date);
    ASSERT_EQ(run.status, 0) << run.shown;
    EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kWorkComp8810, day_field) - wc_before, c.days)
        << c.name;
    EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kUnion7, day_field) - union_before, c.days)
        << c.name;
  }
}

// Two values are found for a line: what it pays, and the wages that work compensation is reckoned
// on. They part on overtime, which work compensation values at the regular hourly rate, but never
// above what the line paid.
TEST_F(Posting, LineAndWorkCompensationAmounts) {
  struct Case {
    const char* name;
    int type;           // employee type
    int regular;        // regular pay type
    // Pay for one hour with an hourly employee, otherwise for the period of 80 regular hours set
    // below. So 800 gives 800 / 80 = 10 an hour, and 3000 gives 37.50.
    double per_period;  // regular rate
    int pay_type;       // of the line
    double hours;
    double rate;
    // With "Y" the rate is multiplied by the hours. With "N" it is an amount in itself, so a line
    // of 0 hours at 500 with 10 units at 2 comes to 500 + 20 = 520.
    const char* by_hours;  // field 287
    double units, unit_rate;
    // Two overtime hours at 15 pay 30, but count 2 * 10 = 20 for work compensation. At a rate of 5
    // they pay 10, and the 20 is cut to that. The commissioned employee's two hours count 2 *
    // 37.50 = 75 of the 120 paid.
    double line_amount, wc_amount;
  } const cases[] = {
      {"salaried overtime", 2, kPaySalary, 800, kPayOvertime, 2, 15, "Y", 0, 0, 30, 20},
      {"salaried overtime cut to the pay", 2, kPaySalary, 800, kPayOvertime, 2, 5, "Y", 0, 0, 10,
       10},
      {"hourly overtime", 1, kPayRegular, 20, kPayOvertime, 2, 30, "Y", 0, 0, 60, 40},
      {"commissioned, kind 0", 4, kPayCommission, 3000, kPayRegular, 0, 500, "N", 10, 2, 520, 520},
      {"commissioned, kind 5", 4, kPayCommission, 3000, kPayCommission, 0, 900, "N", 0, 0, 900,
       900},
      {"commissioned overtime", 4, kPayCommission, 3000, kPayOvertime, 2, 60, "Y", 0, 0, 120, 75},
      {"units added to both", 1, kPayRegular, 20, kPayRegular, 4, 20, "Y", 3, 1.5, 84.5, 84.5},
  };
  int n = 0;
  for (const Case& c : cases) {
    const int32_t date = kPayDay + n;
    const int32_t e = add_employee(("00000" + std::to_string(++n)).c_str(), c.type,
                                   {{kFieldRegularPayType, static_cast<double>(c.regular)},
                                    {kFieldRegularPayRate, c.per_period},
                                    {kFieldRegularHours, 80}});
    const int32_t h = add_header(e, date);
    add_line(h, false,
             earning(c.pay_type, c.hours, c.rate,
                     {{kFieldLineRateKind, c.by_hours},
                      {kFieldLineUnits, c.units},
                      {kFieldLineUnitRate, c.unit_rate}}));
    const int amount_field = kFieldPayTypeYtdHours + kTotalsOffsetAmount;
    // Several cases pay under the same pay type, so its total is compared before and after. The
    // employee is new in each case, and its wages can be read as they stand.
    const double paid_before = number(kFilePayTypes, c.pay_type, amount_field);
    RunOutcome run = post(date, date);
    ASSERT_EQ(run.status, 0) << run.shown;
    EXPECT_DOUBLE_EQ(number(kFilePayTypes, c.pay_type, amount_field) - paid_before, c.line_amount)
        << c.name;
    EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, kFieldYtdHours + kPeriodOffsetWcWages),
                     c.wc_amount)
        << c.name;
  }
}

// The statuses left by the first run must keep the second from adding anything. Comparing the
// whole files also finds changes in fields that no test reads, such as indexes or chain links.
TEST_F(Posting, ASecondRunPostsNothing) {
  const int32_t e = hourly("000001", 20);
  for (int k = 0; k < 2; ++k) {
    const int32_t h = add_header(e, kPayDay + k, {{kFieldHeaderIncome, 800}});
    add_line(h, false, earning(kPayRegular, 40, 20, {{kFieldLineUnion, 7}}));
    add_line(h, true, deduction(kDedFederal, 96));
  }
  RunOutcome first = post();
  ASSERT_EQ(first.status, 0) << first.shown;
  EXPECT_EQ(first.count, 2);
  const auto after_first = file_bytes();
  RunOutcome second = post();
  ASSERT_EQ(second.status, 0) << second.shown;
  EXPECT_EQ(second.count, 0);
  // The comparison stands inside EXPECT_TRUE so that a failure prints this message and not the
  // bytes of the files.
  EXPECT_TRUE(file_bytes() == after_first) << "the second run changed the files";
}

// The records a header may need are counted before its first line is posted. A full file therefore
// stops the run with no line half done, and the same header can be taken up again later.
TEST_F(Posting, HistoryRoomIsCheckedBeforeAnyLineIsPosted) {
  // One earnings line with a job needs three earnings history records
  // (employee, job, cost center), one deduction line two deduction history
  // records (employee, cost center).
  struct Case {
    const char* name;
    // Free records left in the deduction history (room16) and in the earnings history (room17).
    // The header needs 2 and 3 of them.
    int32_t room16, room17;
    int message;  // 0: posted
    const char* file;
  } const cases[] = {
      {"room exactly", 2, 3, 0, nullptr},
      {"one earnings record short", 2, 2, 286, "VNPY0117.DAT"},
      {"one deduction record short", 1, 3, 285, "VNPY0116.DAT"},
  };
  for (const Case& c : cases) {
    // The fill of one case would spoil the next, so each gets a new company. The framework has
    // already called SetUp once and will call TearDown at the end, so this order keeps the calls
    // in pairs.
    TearDown();
    SetUp();
    const int32_t e = hourly("000001", 20);
    const int32_t h = add_header(e, kPayDay, {{kFieldHeaderIncome, 800}});
    const int32_t l = add_line(h, false, earning(kPayRegular, 40, 20, {{kFieldLineJob, "J1001"}}));
    const int32_t d = add_line(h, true, deduction(kDedFederal, 96));
    // The room is set last, once the header and its lines are in place, so that nothing added
    // afterwards can use it up.
    leave_history_room(true, c.room16);
    leave_history_room(false, c.room17);
    RunOutcome run = post();
    EXPECT_EQ(run.status, c.message) << c.name << "\n" << run.shown;
    if (c.message == 0) {
      EXPECT_EQ(whole(kFileTransactionHeaders, h, kFieldPostingStatus), kHeaderPosted) << c.name;
      continue;
    }
    EXPECT_NE(run.shown.find(c.file), std::string::npos) << c.name << "\n" << run.shown;
    // The employee's totals are posted ahead of the room check, so the header stops between new
    // and posted. This status is what keeps the next run from adding those totals again.
    EXPECT_EQ(whole(kFileTransactionHeaders, h, kFieldPostingStatus), kHeaderTotalsPosted)
        << c.name;
    EXPECT_EQ(whole(kFileTransactionLines, l, kFieldPostingStatus), 0) << c.name;
    EXPECT_EQ(whole(kFileTransactionLines, d, kFieldPostingStatus), 0) << c.name;
    EXPECT_TRUE(history_chain(kFileEmployeeMaster, e, false).empty()) << c.name;
    EXPECT_DOUBLE_EQ(ytd_income(e), 800) << c.name;
    EXPECT_EQ(check(), "") << c.name;

    // Once there is room the next run goes on with the header, its totals
    // not posted again.
    free_history_room(c.message == 285, 1);
    RunOutcome again = post();
    ASSERT_EQ(again.status, 0) << c.name << "\n" << again.shown;
    EXPECT_EQ(whole(kFileTransactionHeaders, h, kFieldPostingStatus), kHeaderPosted) << c.name;
    // Still 800: a run that started the header over would have made it 1600.
    EXPECT_DOUBLE_EQ(ytd_income(e), 800) << c.name;
    EXPECT_EQ(history_chain(kFileEmployeeMaster, e, false).size(), 1u) << c.name;
    EXPECT_EQ(history_chain(kFileCostCenterJob, kJob1001, false).size(), 1u) << c.name;
    EXPECT_EQ(check(), "") << c.name;
  }
}

// A run stopped by a full history file can be finished after the file is enlarged in place,
// without entering anything again. The message has to name the file and the command for this.
TEST_F(Posting, AHistoryFileEnlargedWithTheDataToolTakesTheRunThatFoundItFull) {
  struct Case {
    const char* name;
    bool deduction;  // the history file left without room
    int message;
    const char* file;
  } const cases[] = {
      {"deduction history full", true, kMsgDeductionHistoryFull, "VNPY0116.DAT"},
      {"earnings history full", false, kMsgEarningsHistoryFull, "VNPY0117.DAT"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    std::vector<int32_t> employees, headers;
    // Two headers of the same date: the run stops at the first, and the second run has to finish
    // that one and then post the other.
    for (const char* number : {"000001", "000002"}) {
      employees.push_back(hourly(number, 20));
      headers.push_back(add_header(employees.back(), kPayDay, {{kFieldHeaderIncome, 800}}));
      add_line(headers.back(), false, earning(kPayRegular, 40, 20, {{kFieldLineJob, "J1001"}}));
      add_line(headers.back(), true, deduction(kDedFederal, 96));
    }
    leave_history_room(c.deduction, 0);
    const RunOutcome full = post();
    ASSERT_EQ(full.status, c.message) << c.name << "\n" << full.shown;
    EXPECT_NE(full.shown.find(c.file), std::string::npos) << c.name << "\n" << full.shown;
    EXPECT_NE(full.shown.find("enlarge DIR FILE PLACES"), std::string::npos)
        << c.name << ": the message names the command\n"
        << full.shown;
    EXPECT_EQ(whole(kFileTransactionHeaders, headers[0], kFieldPostingStatus), kHeaderTotalsPosted)
        << c.name;

    // The two headers count at most 2 * 3 = 6 earnings or 2 * 2 = 4 deduction history records,
    // which fits in the 10 places asked for.
    const ToolRun enlarged = run_vndata("enlarge '" + dir_.string() + "' " + c.file + " 10");
    ASSERT_EQ(enlarged.status, 0) << c.name << "\n" << enlarged.out;
    EXPECT_EQ(check(), "") << c.name;

    const RunOutcome again = post();
    ASSERT_EQ(again.status, 0) << c.name << "\n" << again.shown;
    // The header that was interrupted counts in the run that completes it, so both are in this
    // number.
    EXPECT_EQ(again.count, 2) << c.name;
    for (size_t i = 0; i < headers.size(); ++i) {
      EXPECT_EQ(whole(kFileTransactionHeaders, headers[i], kFieldPostingStatus), kHeaderPosted)
          << c.name << " " << i;
      EXPECT_DOUBLE_EQ(ytd_income(employees[i]), 800) << c.name << " " << i;
      EXPECT_EQ(history_chain(kFileEmployeeMaster, employees[i], false).size(), 1u) << c.name;
      EXPECT_EQ(history_chain(kFileEmployeeMaster, employees[i], true).size(), 1u) << c.name;
    }
    // Both employees' lines have the same pay type, job, cost center and work compensation code,
    // so they share the job's one record.
    EXPECT_EQ(history_chain(kFileCostCenterJob, kJob1001, false).size(), 1u) << c.name;
    EXPECT_EQ(check(), "") << c.name;
  }
}

// The count is made before any record exists, so it cannot see that the record made for the first
// line will also serve the second. It may ask for too much, but never for too little.
TEST_F(Posting, TwoLinesOfOneNewHistoryRecordAreCountedTwice) {
  const int32_t e = hourly("000001", 20);
  const int32_t h = add_header(e, kPayDay);
  add_line(h, false, earning(kPayRegular, 8, 20));
  add_line(h, false, earning(kPayRegular, 8, 20));
  // The two lines need one record of the employee and one of the cost
  // center, but count four.
  leave_history_room(false, 3);
  EXPECT_EQ(post().status, 286);
  // This brings the room from 3 to the 4 that are counted, though only two records are then used.
  free_history_room(false, 1);
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_EQ(history_chain(kFileEmployeeMaster, e, false).size(), 1u);
}

TEST_F(Posting, HistoryRecordsAreAddedInKeyOrderAndFoundAgain) {
  const int32_t e = hourly("000001", 20);
  // Codes 1 and 6 are there beforehand, which leaves a gap for code 2 and an open end for code 9.
  for (int code : {kPayRegular, kPaySick}) {
    add_history(kFileEmployeeMaster, e, false,
                {{kFieldEarningsHistoryPayType, static_cast<double>(code)},
                 {kFieldHistoryCostCenter, "ADMIN"},
                 {kFieldHistoryWorkComp, "8810"}});
  }
  const int32_t h = add_header(e, kPayDay);
  // The lines cover an insert in the middle, a match and an append. The default cost center and
  // work compensation code equal those of the seeded records, so the sick line must find its
  // record and not add another.
  for (int code : {kPayOvertime, kPaySick, kPayTips}) {
    add_line(h, false, earning(code, 2, 30, {{kFieldLineCode, static_cast<double>(code)}}));
  }
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  std::vector<int> codes;
  for (int32_t r : history_chain(kFileEmployeeMaster, e, false)) {
    codes.push_back(whole(kFileEarningsHistory, r, kFieldEarningsHistoryPayType));
  }
  // The chain must read 1, 2, 6, 9. A second 6 would mean that the existing record was missed, and
  // another order that a record was linked in the wrong place.
  EXPECT_EQ(codes, (std::vector<int>{kPayRegular, kPayOvertime, kPaySick, kPayTips}));
  EXPECT_EQ(check(), "");
}

// The employee's history always takes the line. The job and the cost center take it each on its
// own account, so a missing or unsuitable one does not hold back the other or the line.
TEST_F(Posting, JobAndCostCenterOwnTheLineHistory) {
  struct Case {
    const char* name;
    const char* job;
    // Any value but 0 keeps the line out of the job's history, even when the job is on file.
    int job_cost_link;  // field 404
    const char* cost_center;
    bool job_history, cost_center_history;
  } const cases[] = {
      {"job and cost center", "J1001", 0, "ADMIN", true, true},
      {"linked to job cost", "J1001", 5, "ADMIN", false, true},
      {"no job", "", 0, "ADMIN", false, true},
      {"a job code's beginning", "J100", 0, "ADMIN", false, true},
      {"unknown cost center", "J1001", 0, "NOWHERE", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const int32_t date = kPayDay + n;
    const int32_t e = hourly(("00000" + std::to_string(++n)).c_str(), 20);
    const int32_t h = add_header(e, date);
    const int32_t l =
        add_line(h, false,
                 earning(kPayRegular, 8, 20,
                         {{kFieldLineJob, c.job},
                          {kFieldLineJobCostLink, static_cast<double>(c.job_cost_link)},
                          {kFieldLineCostCenter, c.cost_center}}));
    // The owners are shared by all cases, so only the growth over this run tells whether the line
    // of 8 * 20 = 160 reached them.
    const double job_before = earned_history(kFileCostCenterJob, kJob1001);
    const double center_before = earned_history(kFileCostCenterJob, kCostAdmin);
    RunOutcome run = post(date, date);
    ASSERT_EQ(run.status, 0) << run.shown;
    EXPECT_DOUBLE_EQ(earned_history(kFileCostCenterJob, kJob1001) - job_before,
                     c.job_history ? 160 : 0)
        << c.name;
    EXPECT_DOUBLE_EQ(earned_history(kFileCostCenterJob, kCostAdmin) - center_before,
                     c.cost_center_history ? 160 : 0)
        << c.name;
    EXPECT_DOUBLE_EQ(earned_history(kFileEmployeeMaster, e), 160) << c.name;
    EXPECT_EQ(whole(kFileTransactionLines, l, kFieldPostingStatus), kStageUnion) << c.name;
  }
  // The job's chain keeps the cost center in its keys, the cost center's
  // does not.
  EXPECT_EQ(history_chain(kFileCostCenterJob, kJob1001, false).size(), 2u);
  // The job's two records are for "ADMIN" and "NOWHERE". Here the four cases with cost center
  // "ADMIN" fall on one record, whatever job they name.
  EXPECT_EQ(history_chain(kFileCostCenterJob, kCostAdmin, false).size(), 1u);
  EXPECT_EQ(check(), "");
}

// With this option 7.30 means 7 hours 30 minutes. Money, days and weeks must be worked out from
// 7.5, while stored hours keep the 7.30 form.
TEST_F(Posting, HoursInHoursMinutesFormAreMadeDecimalBeforeTheyAreDivided) {
  // Record 0 is the control record, so the option holds for the whole company and has to be set
  // before posting.
  change(kFileEmployeeMaster, 0, {{kFieldHoursStoredHmm, 1}});
  const int32_t e = hourly("000001", 10);
  // 7:30 of regular pay, and 7.5 hours carried by the units of piece work.
  const int32_t h =
      add_header(e, kPayDay, {{kFieldHeaderRegularHours, 7.30}, {kFieldHeaderWeeks, 1}});
  add_line(h, false, earning(kPayRegular, 7.30, 10));
  add_line(h, false,
           earning(kPayPiece, 0, 0,
                   {{kFieldLineRateKind, "N"}, {kFieldLineUnits, 7.5}, {kFieldLineUnitRate, 10}}));
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  const std::vector<int32_t> history = history_chain(kFileEmployeeMaster, e, false);
  ASSERT_EQ(history.size(), 2u);
  // The chain is in key order, so regular pay (code 1) comes before piece work (code 11).
  const int regular = history[0];
  const int ytd = kFieldEarningsHistoryYtdHours;
  EXPECT_DOUBLE_EQ(number(kFileEarningsHistory, regular, ytd), 7.30);
  // 7.5 hours at 10 are 75. Multiplying the stored 7.30 would give 73.
  EXPECT_DOUBLE_EQ(number(kFileEarningsHistory, regular, ytd + kTotalsOffsetAmount), 75);
  // 7.5 of the header's 7.5 hours, not of 7.30: the whole week.
  EXPECT_DOUBLE_EQ(number(kFileEarningsHistory, regular, ytd + kTotalsOffsetWeeks), 1);
  EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, kFieldYtdHours), 7.30);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayRegular, kFieldPayTypeYtdHours + kTotalsOffsetDays),
                   0.94);
  // Piece work: 7.5 decimal hours are 0.94 days of 8 hours and 0.19 weeks
  // of 40, where dividing the units in their stored form (7.30 / 8, 7.30 /
  // 40) would give 0.91 and 0.18; its hours totals take them as 7:30.
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayPiece, kFieldPayTypeYtdHours + kTotalsOffsetDays),
                   0.94);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayPiece, kFieldPayTypeYtdHours + kTotalsOffsetWeeks),
                   0.19);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayPiece, kFieldPayTypeYtdHours), 7.30);
  // The units were entered as 7.5 decimal hours and are turned into 7:30 for the hours total.
  EXPECT_DOUBLE_EQ(number(kFileEarningsHistory, history[1], ytd), 7.30);
}

// 3 units at 2.55 are 7.65 of money, added with the totals' two decimals;
// with the days' one decimal they would be 7.70.
TEST_F(Posting, UnitsCarryingHoursTakeTheAmountOfTheUnitsAtTheTotalsDecimals) {
  // A setting for days alone. It must not reach the amount, which is worked out beside the days
  // for units of this kind.
  change(kFileEmployeeMaster, 0, {{kFieldDaysDecimals, 1}});
  const int32_t e = hourly("000001", 10);
  const int32_t h = add_header(e, kPayDay);
  // Rate kind "N" with a rate of 0 adds nothing of its own, so the whole amount is units times
  // unit rate.
  add_line(h, false,
           earning(kPayPiece, 0, 0,
                   {{kFieldLineRateKind, "N"}, {kFieldLineUnits, 3}, {kFieldLineUnitRate, 2.55}}));
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayPiece, kFieldPayTypeYtdHours + kTotalsOffsetAmount),
                   7.65);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayPiece, kFieldPayTypeYtdHours + kTotalsOffsetUnits), 0)
      << "units that carry hours are not counted as units";
}

// The header and line start in the state of a run that ended after the code totals and before the
// history. That stage is skipped now, but the pay type still has to be read, because it alone
// tells that the 6 units are hours.
TEST_F(Posting, ARepeatedHeaderReadsThePayTypeOfALineWhoseCodeTotalsAreDone) {
  const int32_t e = hourly("000001", 10);
  const int32_t h = add_header(e, kPayDay, {{kFieldPostingStatus, kHeaderTotalsPosted}});
  const int32_t l = add_line(h, false,
                             earning(kPayPiece, 0, 0,
                                     {{kFieldLineRateKind, "N"},
                                      {kFieldLineUnits, 6},
                                      {kFieldLineUnitRate, 10},
                                      {kFieldPostingStatus, kStageCodeTotals}}));
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_EQ(whole(kFileTransactionLines, l, kFieldPostingStatus), kStageUnion);
  const std::vector<int32_t> history = history_chain(kFileEmployeeMaster, e, false);
  ASSERT_EQ(history.size(), 1u);
  const int ytd = kFieldEarningsHistoryYtdHours;
  EXPECT_DOUBLE_EQ(number(kFileEarningsHistory, history[0], ytd), 6) << "the units are its hours";
  EXPECT_DOUBLE_EQ(number(kFileEarningsHistory, history[0], ytd + kTotalsOffsetUnits), 0);
  EXPECT_DOUBLE_EQ(number(kFilePayTypes, kPayPiece, kFieldPayTypeYtdHours + kTotalsOffsetAmount), 0)
      << "the code totals were done before";
}

// The 520 lines count as needing 2 * 520 = 1040 history records, far beyond the 64 places of the
// usual company.
class ManyLines : public Posting {
 protected:
  DemoOptions company() const override {
    DemoOptions options = Posting::company();
    // Room for the lines, and for the history records they are counted as
    // needing (two for each line, though they share two).
    options.capacity = 1100;
    return options;
  }
};

TEST_F(ManyLines, MoreThanFiveHundredDaysOfOneHeaderAreAllCounted) {
  const int32_t e = hourly("000001", 10);
  const int32_t h = add_header(e, kPayDay);
  std::vector<std::vector<Set>> lines;
  // The work dates run from 600 to 81 days before the pay day, none of them twice, so each line of
  // 8 hours must add one day.
  for (int d = 0; d < 520; ++d) {
    // Writing 600.0 makes the whole sum a double, which the brace list needs, as it does not
    // accept a non-constant int here.
    lines.push_back(earning(kPayRegular, 8, 10, {{kFieldLineWorkDate, kPayDay - 600.0 + d}}));
  }
  add_lines(h, false, lines);
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kWorkComp8810, kFieldCodeYtdHours + kCodeOffsetDays),
                   520);
}

// Sick pay also counts its hours as leave used. Both deductions name union 7, so a union total
// that took every deduction would show 12 + 20 = 32 and not 12.
TEST_F(Posting, LeaveHoursAndCollectedDeductions) {
  const int32_t e = hourly("000001", 10);
  const int32_t h = add_header(e, kPayDay);
  add_line(h, false, earning(kPaySick, 8, 10));
  add_line(h, true, deduction(kDedUnionDues, 12, {{kFieldLineUnion, 7}}));
  add_line(h, true, deduction(kDedFederal, 20, {{kFieldLineUnion, 7}}));
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_DOUBLE_EQ(number(kFileEmployeeMaster, e, kFieldSickUsed), 8);
  // The union record collects its own deduction code only.
  EXPECT_DOUBLE_EQ(number(kFileWorkCompUnion, kUnion7, kFieldCodeYtdHours + kCodeOffsetDeduction),
                   12);
  EXPECT_DOUBLE_EQ(number(kFileDeductionCodes, kDedUnionDues, kFieldDeductionYtdAmount), 12);
  EXPECT_EQ(history_chain(kFileEmployeeMaster, e, true).size(), 2u);
  EXPECT_EQ(check(), "");
}

TEST_F(Posting, AHeaderWhoseEmployeeIsNotOnFileIsLeftAndCounted) {
  const int32_t e = hourly("000001", 10);
  const int32_t h = add_header(e, kPayDay);
  add_line(h, false, earning(kPayRegular, 8, 10));
  // The header points to employee record 30, which was never added. Its date comes after the good
  // header's and it lies within the range, so it is passed over for its employee alone.
  const int32_t other = add_header(e, kPayDay + 1, {{kFieldHeaderEmployee, 30}});
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  // A missing employee does not end the run: the status stays 0, and the header is left new and
  // counted apart from those posted.
  EXPECT_EQ(run.count, 1);
  EXPECT_EQ(run.no_employee, 1);
  EXPECT_EQ(whole(kFileTransactionHeaders, other, kFieldPostingStatus), kHeaderNew);
}

}  // namespace

namespace {

TEST_F(DemoPosting, EveryPendingHeaderOfTheDemoIsPosted) {
  RunOutcome run = post();
  ASSERT_EQ(run.status, 0) << run.shown;
  // Guards the next comparison, which would also hold if the demo had no headers and the run
  // posted none.
  EXPECT_GT(run.count, 30);
  // The control record's count takes in every header on file, so equality means that none was
  // passed over.
  EXPECT_EQ(run.count, whole(kFileTransactionHeaders, 0, kFieldRecordCount));
  // The check is made without the totals first, so that a failure tells damaged records from
  // totals that do not add up.
  EXPECT_EQ(check(), "");
  EXPECT_EQ(check(true), "");
}

}  // namespace
