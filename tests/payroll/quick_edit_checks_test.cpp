/*
 * Tests the checks and the rate calculation behind the quick edit directly, without a terminal.
 * The fixture opens the files and reads one employee. Each test then puts field values into that
 * current record, calls the function under test and compares its result, or the record's fields,
 * with a table or fixed figures. No test issues kOpPut, so the edits stay in the record being
 * worked on. The order is read, put, call, because the functions take their values from the
 * record.
 */
#include "payroll/quick_edit_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dialogs/message.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_edit_fields.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"

namespace {

// Employees of the demo company: 1 is paid by the hour, 2 a salary.
constexpr int32_t kHourlyEmployee = 1;
constexpr int32_t kSalariedEmployee = 2;

class QuickEditChecks : public PayrollFiles {
 protected:
  void SetUp() override {
    PayrollFiles::SetUp();
    // The handles land directly in the members the checks are given; the row with the null pointer
    // ends the list.
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &employee_.handle},
                              {kFilePayTypes, 0, 0, &files_.pay_types},
                              {kFileWorkCompUnionIndex, 0, 0, &files_.code_index},
                              {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
    // A fatal failure here keeps the test body from running, so tests that do no read of their own
    // can rely on employee 1 being current.
    ASSERT_TRUE(read(kHourlyEmployee));
  }
  // Makes another employee current and keeps employee_.record_no in step with it. Reading again
  // also gives each rate case a fresh start.
  bool read(int32_t record_no) {
    employee_.record_no = record_no;
    int32_t n = record_no;
    return record_op(2, n, employee_.handle, kOpGet) == 0;
  }
  EmployeeRecord employee_;
  CheckFiles files_;
};

struct ValueCase {
  int list_no;
  int32_t whole;     // for whole-number fields
  const char* text;  // for text fields (null: a whole number)
  // 0 when the value is accepted, otherwise the number of the message the caller should show.
  int expected;
};

const ValueCase kValueCases[] = {
    {kListEmployeeType, 1, nullptr, 0},
    {kListEmployeeType, 4, nullptr, 0},
    {kListEmployeeType, 5, nullptr, kMsgInvalidEntry},
    {kListEmployeeType, 0, nullptr, kMsgInvalidEntry},
    {kListUnionNumber, 0, nullptr, 0},
    {kListUnionNumber, 7, nullptr, 0},
    {kListUnionNumber, 31, nullptr, 0},
    {kListUnionNumber, 8, nullptr, kMsgInvalidEntry},
    {kListPayPeriodStartDay, 0, nullptr, 0},
    {kListPayPeriodStartDay, 6, nullptr, 0},
    {kListPayPeriodStartDay, 7, nullptr, kMsgInvalidEntry},
    {kListRegularPayType, 0, nullptr, 0},
    {kListRegularPayType, 1, nullptr, 0},
    {kListOvertimePayType, 11, nullptr, 0},
    {kListPremiumPayType, 12, nullptr, kMsgInvalidEntry},    // a free place of the file
    {kListOther1PayType, 30000, nullptr, kMsgInvalidEntry},  // beyond the end of the file
    {kListOther2PayType, -1, nullptr, kMsgInvalidEntry},
    {kListWorkCompCode, 0, "", 0},
    {kListWorkCompCode, 0, "8810", 0},
    {kListWorkCompCode, 0, "9015", 0},
    {kListWorkCompCode, 0, "8811", kMsgInvalidEntry},
    {kListWorkCompCode, 0, "~~~007", kMsgInvalidEntry},  // a union's key is no code
    {kListWorkCompCode, 0, "~~~", kMsgInvalidEntry},
    {18, 200, nullptr, 0},  // federal exemptions: any byte
};

TEST_F(QuickEditChecks, ValuesAreCheckedByListNumber) {
  for (const ValueCase& c : kValueCases) {
    // The check goes by list number but the put needs the field number, so the entry translates
    // one into the other.
    const EmployeeFieldInfo& e = field_list_entry(c.list_no);
    if (c.text != nullptr) {
      ASSERT_EQ(put_text_field(employee_.handle, 2, e.field, c.text), 0);
    } else {
      ASSERT_EQ(put_whole_field(employee_.handle, 2, e.field, c.whole), 0);
    }
    EXPECT_EQ(check_entry_value(c.list_no, employee_, files_), c.expected)
        << "list number " << c.list_no << " value " << (c.text ? c.text : std::to_string(c.whole));
  }
  EXPECT_EQ(shown(), "") << "checks leave the reporting to the caller";
}

TEST_F(QuickEditChecks, HourlyPayTypesAreInUseAndMarked) {
  // Covers zero, a negative number, a free place and a number past the end of the file: each must
  // give false rather than fail.
  struct {
    int32_t pay_type;
    bool hourly;
  } const cases[] = {{0, false}, {1, true},   {2, true},      {3, true},  {4, false},
                     {5, false}, {12, false}, {30000, false}, {-3, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_hourly_pay_type(c.pay_type, files_.pay_types), c.hourly) << c.pay_type;
  }
}

// The expected rates are 1.5 and 2 times the new one: 12.345 gives 18.5175, rounded to 18.52, and
// 24.69. Where a rate does not follow, its 0 is not compared.
struct RateCase {
  const char* name;
  int32_t employee;
  double old_rate;
  double new_rate;
  bool overtime_follows;
  bool premium_follows;
  double overtime;  // expected, when it follows
  double premium;
};

const RateCase kRateCases[] = {
    {"hourly, raised", kHourlyEmployee, 10.00, 12.00, true, true, 18.00, 24.00},
    {"hourly, rounded to the amount decimals", kHourlyEmployee, 10.00, 12.345, true, true, 18.52,
     24.69},
    {"hourly, unchanged", kHourlyEmployee, 12.00, 12.00, false, false, 0, 0},
    {"salaried", kSalariedEmployee, 3000.00, 3100.00, false, false, 0, 0},
};

TEST_F(QuickEditChecks, OvertimeAndPremiumFollowTheRegularRateOfHourlyPay) {
  ControlRecord saved = control_record;
  control_record.amount_decimals = 2;
  for (const RateCase& c : kRateCases) {
    ASSERT_TRUE(read(c.employee)) << c.name;
    // Taken before the call, since a rate that does not follow must still equal this value
    // afterwards.
    const double overtime_before = employee_number(employee_, kFieldOvertimePayRate);
    const double premium_before = employee_number(employee_, kFieldPremiumPayRate);
    // The new rate has to be in the record first: follow_regular_rate is handed only the old one.
    EXPECT_EQ(put_number_field(employee_.handle, 2, kFieldRegularPayRate, c.new_rate), kFopOk);
    // A copy, because the call changes it and the table is constant.
    double old_rate = c.old_rate;
    FollowedRates followed = follow_regular_rate(employee_, old_rate, files_);
    EXPECT_EQ(followed.overtime, c.overtime_follows) << c.name;
    EXPECT_EQ(followed.premium, c.premium_follows) << c.name;
    EXPECT_NEAR(employee_number(employee_, kFieldOvertimePayRate),
                c.overtime_follows ? c.overtime : overtime_before, 1e-9)
        << c.name;
    EXPECT_NEAR(employee_number(employee_, kFieldPremiumPayRate),
                c.premium_follows ? c.premium : premium_before, 1e-9)
        << c.name;
    if (c.overtime_follows) {
      // The old rate moves up to the new one exactly, so 12.345 stays unrounded here although the
      // overtime rate is rounded.
      EXPECT_EQ(old_rate, c.new_rate) << c.name;
    }
  }
  control_record = saved;
}

TEST_F(QuickEditChecks, OnlyHourlyFollowersChange) {
  ControlRecord saved = control_record;
  control_record.amount_decimals = 2;
  EXPECT_EQ(put_whole_field(employee_.handle, 2, kFieldPremiumPayType, 4),
            kFopOk);  // a salary type
  // 99 differs from the 40 that doubling 20 would give, so an unwanted change shows. Overtime
  // still follows, to 30.
  EXPECT_EQ(put_number_field(employee_.handle, 2, kFieldPremiumPayRate, 99.0), kFopOk);
  EXPECT_EQ(put_number_field(employee_.handle, 2, kFieldRegularPayRate, 20.0), kFopOk);
  double old_rate = 10.0;
  FollowedRates followed = follow_regular_rate(employee_, old_rate, files_);
  EXPECT_TRUE(followed.overtime);
  EXPECT_FALSE(followed.premium);
  EXPECT_NEAR(employee_number(employee_, kFieldOvertimePayRate), 30.0, 1e-9);
  EXPECT_NEAR(employee_number(employee_, kFieldPremiumPayRate), 99.0, 1e-9);
  control_record = saved;
}

}  // namespace
