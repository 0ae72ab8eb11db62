/*
 * Works out the audit's earnings figures and adds earnings and deductions to the report's totals.
 * The category numbers that earnings_categories writes are the subscripts add_to_categories uses,
 * with its return value as their count. Decimals and the stored form of hours come from the shared
 * control_record, so it must be filled before these calculations run.
 */
#include "payroll/audit_values.h"

#include <cstdint>
#include <string>

#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/hours.h"
#include "payroll/record_fields.h"
#include "records/record_op.h"
#include "text/number_text.h"

namespace {

constexpr int kListedCodeStep = 2;  // a code and its second value
constexpr int kFirstLeaveCategory = 4;
constexpr int kSpecialCategory = 3;
constexpr int kHighestPayKind = 2;
constexpr int kTaxKindUnemployment = 4;

// Rounding after each addition keeps small binary errors from piling up over a long report.
void add_rounded(double& sum, double value, int decimals) {
  sum += value;
  round_decimal(sum, decimals, kRoundNearest);
}

void add_rounded(AuditAmounts& sums, double amount, double second, int decimals) {
  add_rounded(sums.amount, amount, decimals);
  add_rounded(sums.second, second, decimals);
}

}  // namespace

Status read_audit_controls(int handle, AuditControls& controls) {
  int32_t record_no = 0;
  Status r = record_op(kControlGroup, record_no, handle, kOpGet);
  if (r != 0) return r;
  RecordFields c(handle, kControlGroup);
  // Filled apart and copied only when every field was read, so a failed read leaves the caller's
  // controls unchanged.
  AuditControls loaded;
  loaded.minimum_wage = c.number(kFieldMinimumWage);
  loaded.gross_deductions = c.text_is(kFieldGrossDeductionsFlag, "Y");
  for (int k = 0; k < kAuditListedCodes; ++k)
    loaded.listed_codes[k] = c.whole(kFieldGrossDeductionFirst + kListedCodeStep * k);
  if (c.error != 0) return c.error;
  controls = loaded;
  return kOk;
}

bool below_minimum(double regular, double overtime, double premium, double gross, double minimum) {
  const int hm = control_record.hours_stored_hmm;
  double total = add_hours(add_hours(add_hours(0, regular, hm), overtime, hm), premium, hm);
  if (hm != 0) total = hours_to_decimal(total);
  // Without hours there is no rate to judge and nothing to divide by. Otherwise, at two decimals,
  // 200.00 over 40 hours gives 5.00, which is below a minimum of 5.25 but not below 5.00.
  if (total == 0) return false;
  double rate = gross / total;
  round_decimal(rate, control_record.amount_decimals, kRoundNearest);
  return rate < minimum;
}

// The rate is a price per hour when by_hours is set, otherwise the amount itself. Both parts are
// rounded before they are added: at two decimals 7.5 hours at 10.333 give 77.50, and 3 units at
// 0.25 add 0.75, for 78.25.
double earnings_line_amount(double hours, double rate, bool by_hours, double units,
                            double unit_rate) {
  const int decimals = control_record.total_decimals;
  if (control_record.hours_stored_hmm != 0) hours = hours_to_decimal(hours);
  double amount = by_hours ? hours * rate : rate;
  round_decimal(amount, decimals, kRoundNearest);
  double unit_amount = units * unit_rate;
  round_decimal(unit_amount, decimals, kRoundNearest);
  amount += unit_amount;
  round_decimal(amount, decimals, kRoundNearest);
  return amount;
}

bool taken_off_gross(const AuditControls& controls, int code) {
  // Code 0 is refused first, so it cannot match a listed place that holds 0.
  if (!controls.gross_deductions || code == 0) return false;
  for (int listed : controls.listed_codes)
    if (listed == code) return true;
  return false;
}

// Pay kind 1 with leave kind V gives categories 1, 5 and 7 and returns 3. A special line takes
// category 3 in place of its pay kind, and a pay kind outside 0-2 counts as 0.
int earnings_categories(int pay_kind, bool special, char leave_kind, int out[3]) {
  int n = 0;
  if (special) {
    out[n++] = kSpecialCategory;
  } else {
    out[n++] = pay_kind >= 0 && pay_kind <= kHighestPayKind ? pay_kind : 0;
  }
  const char leave[] = {'S', 'V', 'O'};
  for (int k = 0; k < 3; ++k)
    if (leave_kind == leave[k]) out[n++] = kFirstLeaveCategory + k;
  out[n++] = kAuditCategoryAll;
  return n;
}

void add_to_categories(AuditTotals& totals, const int* categories, int count, double hours,
                       double amount, double units) {
  for (int k = 0; k < count; ++k) {
    const int c = categories[k];
    totals.category_hours[c] =
        add_hours(totals.category_hours[c], hours, control_record.hours_stored_hmm);
    add_rounded(totals.category_amount[c], amount, control_record.total_decimals);
    add_rounded(totals.category_units[c], units, control_record.units_decimals);
  }
}

// Adds a deduction to one group at most, the tax kind deciding before the codes: kind 2 with state
// 12 goes to fixed[1], kind 4 with state 12 to unemployment[12], and kind 0 with state 12 to
// state[12].
void add_deduction_by_kind(AuditTotals& totals, int tax_kind, int state, int local, double amount,
                           double second) {
  const int decimals = control_record.total_decimals;
  if (tax_kind == 0 && state == 0 && local == 0) {
    totals.other.amount += amount;
    totals.other.second += second;
    return;
  }
  const bool state_code = state > 0 && state < kAuditTaxCodes;
  const bool local_code = local > 0 && local < kAuditTaxCodes;
  if (tax_kind >= 1 && tax_kind <= kAuditFixedKinds) {
    add_rounded(totals.fixed[tax_kind - 1], amount, second, decimals);
  } else if (tax_kind == kTaxKindUnemployment && state_code) {
    add_rounded(totals.unemployment[state], amount, second, decimals);
  } else if (tax_kind == 0 && state_code) {
    // A code with both a state and a local code counts once, as state tax.
    add_rounded(totals.state[state], amount, second, decimals);
  } else if (tax_kind == 0 && local_code) {
    add_rounded(totals.local[local], amount, second, decimals);
  }
}
