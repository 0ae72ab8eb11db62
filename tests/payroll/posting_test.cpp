// The posting of update transactions on a small company built for each
// test: the code files of the demo company, and the employees and
// transactions each test adds.
#include <gtest/gtest.h>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "tests/payroll/posting_fixture.h"

namespace {

const int32_t kPayDay = day_number(2026, 12, 18);

// Record numbers of the demo's code files.
constexpr int kPayRegular = 1, kPayOvertime = 2, kPaySalary = 4, kPayCommission = 5, kPaySick = 6,
              kPayTips = 9, kPayPiece = 11;
constexpr int kDedFederal = 1, kDedUnionDues = 7;
constexpr int32_t kWorkComp8810 = 1, kWorkComp5403 = 2, kUnion7 = 5;
constexpr int32_t kCostAdmin = 1, kJob1001 = 5;

class Posting : public PostingCompany {
 protected:
  // An hourly employee paid |rate| an hour under the regular pay type.
  int32_t hourly(const char* number, double rate) {
    return add_employee(number, 1,
                        {{kFieldRegularPayType, kPayRegular},
                         {kFieldRegularPayRate, rate},
                         {kFieldWorkCompCode, "8810"},
                         {kFieldCostCenter, "ADMIN"}});
  }
  std::vector<Set> earning(int pay_type, double hours, double rate,
                           const std::vector<Set>& more = {}) {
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
  std::vector<Set> deduction(int code, double amount, const std::vector<Set>& more = {}) {
    std::vector<Set> fields = {{kFieldLineCode, static_cast<double>(code)},
                               {kFieldLineDeductionAmount, amount},
                               {kFieldLineCostCenter, "ADMIN"}};
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  }
};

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
  EXPECT_EQ(whole(kFileTransactionLines, l, kFieldPostingStatus), kStageUnion);
  EXPECT_EQ(whole(kFileTransactionLines, d, kFieldPostingStatus), kStageUnion);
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
  EXPECT_EQ(history_chain(kFileCostCenterJob, kCostAdmin, false).size(), 1u);
  EXPECT_EQ(history_chain(kFileCostCenterJob, kCostAdmin, true).size(), 1u);
  EXPECT_EQ(check(true), "");
}

}  // namespace
