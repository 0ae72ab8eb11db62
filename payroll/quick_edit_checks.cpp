/*
 * Judges one edited value in the employee record buffer and recomputes the rates that depend on
 * the regular rate. check_entry_value picks the rule by list number, reads the value through that
 * list entry's field and only returns a message number. Work compensation and union checks end in
 * the same index look-up, while pay type checks probe the pay type file. follow_regular_rate is a
 * separate step that writes into the record buffer and relies on the caller keeping old_rate from
 * call to call.
 */
#include "payroll/quick_edit_checks.h"

#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "payroll/code_keys.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_edit_fields.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "records/record_probe.h"
#include "text/number_text.h"

namespace {

constexpr int kLowestEmployeeType = 1;
constexpr int kHighestEmployeeType = 4;
constexpr int kLastWeekday = 6;
constexpr double kOvertimeFactor = 1.5;
constexpr double kPremiumFactor = 2.0;
constexpr char kHourlyMark[] = "Y";

// Waits while another station holds the record; true when it is in use.
bool pay_type_in_use(int32_t pay_type, int pay_types) {
  // Numbers of 0 or less and a file that is not open (handle -1) count as not in use, so the file
  // is not probed for them.
  if (pay_type <= 0 || pay_types < 0) return false;
  int state = probe_record(pay_types, pay_type);
  while (state == kRecordLockedElsewhere) state = probe_record(pay_types, pay_type);
  return state == kRecordUsed;
}

bool code_key_exists(const char* code, int code_index) {
  if (code_index < 0) return false;
  // Exactly kWorkCompKeyLength bytes are copied, so the caller must supply at least that many.
  // This is why check_work_comp_code pads its text first.
  uint8_t key[kMaxKeyLength] = {};
  std::memcpy(key, code, kWorkCompKeyLength);
  return find_key(key, kWorkCompKeyLength, kFindEqual, code_index).found();
}

int refused(bool accepted) { return accepted ? 0 : kMsgInvalidEntry; }

}  // namespace

int check_work_comp_code(const std::string& code, int code_index) {
  if (code.find_first_not_of(' ') == std::string::npos) return 0;
  // Both kinds of record share one index, so a code starting with the union mark could otherwise
  // match a union record and be accepted.
  if (is_union_key(code.c_str())) return kMsgInvalidEntry;
  std::string key = code;
  // Short codes are filled with blanks to the key length and longer ones are cut to it.
  key.resize(kWorkCompKeyLength, ' ');
  return refused(code_key_exists(key.c_str(), code_index));
}

int check_union_number(int32_t number, int code_index) {
  if (number == 0) return 0;
  char key[kUnionKeySize];
  union_key(number, key);
  return refused(code_key_exists(key, code_index));
}

bool is_hourly_pay_type(int32_t pay_type, int pay_types) {
  if (!pay_type_in_use(pay_type, pay_types)) return false;
  int32_t n = pay_type;
  // A failed read counts as not hourly, so no rate is derived from it.
  if (record_op(kEmployeeGroup, n, pay_types, kOpGet) != 0) return false;
  std::string hourly;
  if (get_text_field(pay_types, kEmployeeGroup, kFieldPayTypeHourly, &hourly) != 0) return false;
  return hourly == kHourlyMark;
}

int check_entry_value(int list_no, const EmployeeRecord& employee, const CheckFiles& files) {
  const int field = field_list_entry(list_no).field;
  switch (list_no) {
    case kListEmployeeType: {
      int32_t type = employee_whole(employee, field);
      return refused(type >= kLowestEmployeeType && type <= kHighestEmployeeType);
    }
    case kListWorkCompCode:
      return check_work_comp_code(employee_text(employee, field), files.code_index);
    case kListRegularPayType:
    case kListOvertimePayType:
    case kListPremiumPayType:
    case kListOther1PayType:
    case kListOther2PayType: {
      int32_t pay_type = employee_whole(employee, field);
      // Zero means no pay type and needs no file. A negative number goes on and is refused.
      if (pay_type == 0) return 0;
      return refused(pay_type_in_use(pay_type, files.pay_types));
    }
    case kListUnionNumber:
      return check_union_number(employee_whole(employee, field), files.code_index);
    case kListPayPeriodStartDay: {
      int32_t day = employee_whole(employee, field);
      return refused(day >= 0 && day <= kLastWeekday);
    }
    default:
      return 0;
  }
}

FollowedRates follow_regular_rate(const EmployeeRecord& employee, double& old_rate,
                                  const CheckFiles& files) {
  return follow_regular_rate(
      employee, old_rate,
      [&files](int32_t pay_type) { return is_hourly_pay_type(pay_type, files.pay_types); },
      FollowedRates{});
}

FollowedRates follow_regular_rate(const EmployeeRecord& employee, double& old_rate,
                                  const std::function<bool(int32_t)>& hourly,
                                  const FollowedRates& kept) {
  FollowedRates followed;
  // Leaving here keeps old_rate as it was, so the change is still noticed if the regular pay type
  // is hourly at a later call.
  if (!hourly(employee_whole(employee, kFieldRegularPayType))) return followed;
  double rate = employee_number(employee, kFieldRegularPayRate);
  if (rate == old_rate) return followed;
  // Stored before the followers are worked out, so a second call with the same rate does nothing
  // and an overtime or premium rate typed in between survives.
  old_rate = rate;
  struct {
    int type_field;
    int rate_field;
    double factor;
    bool kept;
    bool* changed;
  } const followers[] = {
      {kFieldOvertimePayType, kFieldOvertimePayRate, kOvertimeFactor, kept.overtime,
       &followed.overtime},
      {kFieldPremiumPayType, kFieldPremiumPayRate, kPremiumFactor, kept.premium, &followed.premium},
  };
  for (const auto& f : followers) {
    if (f.kept || !hourly(employee_whole(employee, f.type_field))) continue;
    // A regular rate of 10.50 gives 15.75 for overtime and 21.00 for premium at two decimals.
    double value = rate * f.factor;
    round_decimal(value, control_record.amount_decimals, kRoundNearest);
    // A missing field is shown.
    (void)put_number_field(employee.handle, kEmployeeGroup, f.rate_field, value);
    *f.changed = true;
  }
  return followed;
}
