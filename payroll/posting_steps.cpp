/*
 * Adds a pay transaction's header and lines into the totals of the employee, the pay types and
 * deductions, and the work compensation and union codes. load_line_chains lists and checks the
 * lines, and fill_days_tables then gathers the days that post_wc and post_union hand out. For each
 * line, read_line puts it in hand and line_amounts works out the amounts and flags the posting
 * steps take from the run. The steps edit record buffers and pass them to run.records, which
 * writes them when the unit ends. Stages kept in the header and line records let a resumed run
 * skip the steps already posted.
 */
#include "payroll/posting_steps.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "payroll/code_keys.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "records/catalogue.h"
#include "records/damage_mark.h"
#include "records/data_file_header.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "text/number_text.h"

namespace {

constexpr int kPeriods = 3;
// Each entry is a base: a period's other employee totals are reached by adding a kPeriodOffset
// constant to it, so one loop serves month, quarter and year.
constexpr int kEmployeeHours[kPeriods] = {kFieldMtdHours, kFieldQtdHours, kFieldYtdHours};
constexpr int kPayTypeTotals[kPeriods] = {kFieldPayTypeMtdHours, kFieldPayTypeQtdHours,
                                          kFieldPayTypeYtdHours};
constexpr int kDeductionTotals[kPeriods] = {kFieldDeductionMtdAmount, kFieldDeductionQtdAmount,
                                            kFieldDeductionYtdAmount};
// The code records' hours, days and deduction totals are offsets from these bases, while pay and
// W.C. wages have lists of their own. The three lists are read with one index, so their periods
// must stay in the same order.
constexpr int kCodeHours[kPeriods] = {kFieldCodeMtdHours, kFieldCodeQtdHours, kFieldCodeYtdHours};
constexpr int kCodePay[kPeriods] = {kFieldCodeMtdPay, kFieldCodeQtdPay, kFieldCodeYtdPay};
constexpr int kCodeWcWages[kPeriods] = {kFieldCodeMtdWcWages, kFieldCodeQtdWcWages,
                                        kFieldCodeYtdWcWages};

// Pay type kinds whose W.C. amount comes from the employee's regular rate,
// and those a commissioned employee's W.C. amount never exceeds the pay of.
bool kind_uses_regular_rate(int kind) { return kind == 1 || kind == 2 || kind == 6 || kind == 7; }
bool kind_capped_for_commission(int kind) { return kind == 0 || kind == 5; }
constexpr int kCommissioned = 4;

// The hours-used field of a pay type's hours category, or 0.
int hours_used_field(const std::string& category) {
  if (category == "S") return kFieldSickUsed;
  if (category == "V") return kFieldVacationUsed;
  if (category == "O") return kFieldOtherUsed;
  return 0;
}

// These three are views of a file's record buffer, not copies: they show whichever record was read
// into it last, so the right employee, header or line must be in hand before they are used.
RecordFields employee(PostingRun& run) { return {run.files.employees, kEmployeeGroup}; }
RecordFields header(PostingRun& run) { return {run.files.headers, kEmployeeGroup}; }
RecordFields line(PostingRun& run) { return {run.files.lines, kEmployeeGroup}; }

// Changes are held by the unit and written once, when it ends.
int put(PostingRun& run, int handle, int group, int32_t record_no) {
  // The unit copies the buffer as it stands, so a step sets all its fields before calling this.
  run.records.put(handle, group, record_no);
  return 0;
}

double rounded(double value, int decimals) {
  round_decimal(value, decimals, kRoundNearest);
  return value;
}

// The line's units taken as hours: decimal as stored, and in the stored
// hours form.
double units_as_decimal_hours(RecordFields& l) { return l.number(kFieldLineUnits); }
double units_as_stored_hours(RecordFields& l) {
  double u = l.number(kFieldLineUnits);
  return control_record.hours_stored_hmm != 0 ? decimal_to_hours(u) : u;
}

// Finds the file-9 record of |key| (up to six characters, padded with
// blanks), once a run, and reads it; *record_no is 0 when there is none.
int read_code_record(PostingRun& run, const std::string& key, int32_t* record_no) {
  // The index is searched with the full key length: a code "AB" is looked up as "AB" and four
  // blanks, and an empty code as six blanks.
  std::string padded = key.substr(0, kWorkCompKeyLength);
  padded.resize(kWorkCompKeyLength, ' ');
  int r = run.lookups.find(run.files.code_index, padded, kWorkCompKeyLength, record_no);
  // A missing code is not an error: the result is 0 and *record_no is 0, so callers must test the
  // number before they touch the buffer, which still holds some earlier record.
  if (r != 0 || *record_no == 0) return r;
  return run.records.get(run.files.codes, kEmployeeGroup, *record_no);
}

// The deduction amounts of a line into a work compensation or union record
// that collects the line's deduction code.
void add_collected_deduction(PostingRun& run, RecordFields& code, RecordFields& l) {
  // A record set up for another deduction code takes nothing; the callers still move the line's
  // stage on.
  if (code.whole(kFieldCodeDeduction) != l.whole(kFieldLineCode)) return;
  const double second = l.number(kFieldLineDeductionSecond);
  for (int base : kCodeHours) {
    code.add(base + kCodeOffsetDeduction, run.line_amount, control_record.total_decimals);
    code.add(base + kCodeOffsetDeductionSecond, second, control_record.total_decimals);
  }
}

}  // namespace

// Products with a rate and divisions into days need decimal hours, so stored hours pass through
// here first; add_hours takes them in the stored form.
double decimal_hours(double stored) {
  return control_record.hours_stored_hmm != 0 ? hours_to_decimal(stored) : stored;
}

// The posting steps need their line read through here: set_line_stage puts the buffer back under
// run.line_recno, and the steps decide by run.line_stage. A plain records.get would leave both at
// the previous line.
int read_line(PostingRun& run, int32_t record_no) {
  int r = run.records.get(run.files.lines, kEmployeeGroup, record_no);
  if (r != 0) return r;
  run.line_recno = record_no;
  RecordFields l = line(run);
  run.line_stage = l.whole(kFieldPostingStatus);
  return l.error;
}

// Called last in a step, after its totals have been handed to the unit, so that a step that fails
// earlier keeps its old stage. The line in hand must still be in its buffer.
int set_line_stage(PostingRun& run, int stage) {
  RecordFields l = line(run);
  l.set_whole(kFieldPostingStatus, stage);
  if (l.error != 0) return l.error;
  run.line_stage = stage;
  return put(run, run.files.lines, kEmployeeGroup, run.line_recno);
}

// Returns 0 with *found false for a number of 0 or less, one past the end of the file, or a free
// record. With 200 places, record 201 is simply absent when the file ends before it, but damage
// when the file is long enough to hold it.
int read_in_use(PostingRun& run, int handle, int group, int32_t record_no, bool* found) {
  *found = false;
  if (record_no <= 0) return 0;
  int32_t places = 0;
  int r = run.lookups.places(handle, &places);
  if (r != 0) return r;
  if (record_no > places) {
    // A record the file holds beyond its header's places would look absent
    // (an employee "not on file"): the header is named as damaged instead.
    if (!file_holds_record(record_no, handle)) return 0;
    return show_message(kPlaceRecordOp, kMsgDataFileDamaged, slot_file_name(handle).c_str());
  }
  r = run.records.get(handle, group, record_no);
  if (r != 0) return r;
  FieldDesc* view = find_field(group, 0, handle);
  *found = view != nullptr && !is_free_image(field_data(*view));
  return 0;
}

// Follows each chain from the header's first line through the next links until a 0. It reads lines
// without making one the line in hand, so posting must start with read_line. The header must be in
// its buffer.
int load_line_chains(PostingRun& run) {
  run.earnings_lines.clear();
  run.deduction_lines.clear();
  int32_t places = 0;
  int r = run.lookups.places(run.files.lines, &places);
  if (r != 0) return r;
  for (bool deduction : {false, true}) {
    std::vector<int32_t>& lines = deduction ? run.deduction_lines : run.earnings_lines;
    RecordFields h = header(run);
    int32_t n = h.whole(deduction ? kFieldHeaderFirstDeduction : kFieldHeaderFirstEarning);
    if (h.error != 0) return h.error;
    // Every link is checked before any of the header is posted: a line
    // outside the file, a free one, or a chain that comes back on itself
    // would post lines of other transactions, or post them twice.
    auto broken = [&](int32_t at, const std::string& why) {
      return mark_file_damaged(
          run.files.lines, kMsgLineChainDamaged,
          slot_file_name(run.files.headers) + " record " + std::to_string(run.header_recno) +
              ": its " + (deduction ? "deduction" : "earnings") + " line chain reaches " +
              slot_file_name(run.files.lines) + " record " + std::to_string(at) + ", " + why);
    };
    std::vector<int32_t> seen;
    while (n != 0) {
      if (n < 0 || n > places) {
        return broken(n, "beyond its " + std::to_string(places) + " places");
      }
      // Without this test a chain that loops would never end. Earnings 5, 9, 5 stop at the second
      // 5. The earnings list is searched during the deduction pass too, so a deduction chain 7, 9
      // stops at 9, a line that both chains would otherwise post.
      if (std::find(lines.begin(), lines.end(), n) != lines.end() ||
          std::find(run.earnings_lines.begin(), run.earnings_lines.end(), n) !=
              run.earnings_lines.end()) {
        return broken(n, "a second time");
      }
      r = run.records.get(run.files.lines, kEmployeeGroup, n);
      if (r != 0) return r;
      FieldDesc* view = find_field(kEmployeeGroup, 0, run.files.lines);
      if (view == nullptr || is_free_image(field_data(*view))) return broken(n, "which is free");
      lines.push_back(n);
      RecordFields l = line(run);
      n = l.whole(kFieldNext);
      if (l.error != 0) return l.error;
    }
  }
  return 0;
}

// Adds the header's own figures to the employee's three periods once: the header's status is
// raised in the same unit as the employee's totals, and a header already at that status adds
// nothing.
int post_header_totals(PostingRun& run) {
  RecordFields h = header(run);
  if (h.whole(kFieldPostingStatus) >= kHeaderTotalsPosted) return h.error;
  RecordFields e = employee(run);
  const ControlRecord& c = control_record;
  for (int base : kEmployeeHours) {
    // The three kinds of hours go into one total: 40 regular, 5 overtime and 2 premium hours raise
    // each period by 47.
    for (int hours_field :
         {kFieldHeaderRegularHours, kFieldHeaderOvertimeHours, kFieldHeaderPremiumHours}) {
      e.add_hours(base + kPeriodOffsetHours, h.number(hours_field), c.hours_stored_hmm);
    }
    e.add(base + kPeriodOffsetDays, h.number(kFieldHeaderDays), c.days_decimals);
    e.add(base + kPeriodOffsetWeeks, h.number(kFieldHeaderWeeks), c.days_decimals);
    e.add(base + kPeriodOffsetDeposit, h.number(kFieldHeaderDeposit), c.total_decimals);
    e.add(base + kPeriodOffsetTips, h.number(kFieldHeaderTips), c.total_decimals);
    e.add(base + kPeriodOffsetIncome, h.number(kFieldHeaderIncome), c.total_decimals);
  }
  // The date is replaced, not accumulated, so the header posted last decides it.
  e.set_whole(kFieldLastPaidDate, h.whole(kFieldHeaderPaidDate));
  // Errors of the reads and adds above are looked at together here, before put, so that a partly
  // updated employee is not handed to the unit.
  if (e.error != 0 || h.error != 0) return e.error != 0 ? e.error : h.error;
  int r = put(run, run.files.employees, kEmployeeGroup, run.employee_recno);
  if (r != 0) return r;
  h.set_whole(kFieldPostingStatus, kHeaderTotalsPosted);
  if (h.error != 0) return h.error;
  return put(run, run.files.headers, kEmployeeGroup, run.header_recno);
}

// Runs whatever the line's stage is, because a resumed line still needs the amounts for its
// remaining steps. An earnings line is worth hours times rate, or the bare rate when not paid by
// hours, plus units times unit rate: 8 hours at 15 and 2 units at 3 give 126. The employee, header
// and line must be in hand.
int line_amounts(PostingRun& run, bool deduction) {
  RecordFields l = line(run);
  const ControlRecord& c = control_record;
  run.paytype_flag = ' ';
  run.no_wc_wages = false;
  if (deduction) {
    run.line_amount = l.number(kFieldLineDeductionAmount);
    run.wc_amount = 0;
  } else {
    RecordFields e = employee(run);
    RecordFields pay_type(run.files.pay_types, kEmployeeGroup);
    bool found = false;
    int r = read_in_use(run, run.files.pay_types, kEmployeeGroup, e.whole(kFieldRegularPayType),
                        &found);
    if (r != 0) return r;
    // Kept in a variable because the line's own pay type is read next into the same buffer.
    const bool regular_hourly = found && pay_type.text_is(kFieldPayTypeHourly, "Y");
    r = read_in_use(run, run.files.pay_types, kEmployeeGroup, l.whole(kFieldLineCode), &found);
    if (r != 0) return r;
    // A line whose pay type is not on file goes on as kind 0, with the flag blank and W.C. wages
    // allowed.
    int kind = 0;
    if (found) {
      kind = pay_type.whole(kFieldPayTypeKind);
      run.no_wc_wages = pay_type.text_is(kFieldPayTypeNoWcWages, "Y");
      run.paytype_flag = pay_type.text_is(kFieldPayTypeUnitsAreHours, kUnitsAreHours) ? 'T' : ' ';
    }
    const double h = decimal_hours(l.number(kFieldLineHours));
    const double r_line = l.number(kFieldLineRate);
    const bool by_hours = l.text_is(kFieldLineRateKind, kRateByHours);
    run.line_amount = by_hours ? h * r_line : r_line;
    double rate = r_line;
    // For these kinds the W.C. amount leaves out any premium in the line's rate: 8 hours at 15
    // with a regular hourly rate of 10 pay 120 but count 80.
    if (kind_uses_regular_rate(kind)) {
      rate = e.number(kFieldRegularPayRate);
      // A regular rate that is not hourly covers a whole period and is brought down to an hour.
      // 800 over 80 regular hours gives 10; with no regular hours, 5 header days of 8 hours give
      // 800 / 40 = 20; with neither, the rate is 0 instead of a division by zero.
      if (!regular_hourly) {
        const double regular_hours = decimal_hours(e.number(kFieldRegularHours));
        const double day_hours =
            header(run).number(kFieldHeaderDays) * static_cast<double>(c.hours_per_day);
        if (regular_hours != 0) {
          rate /= regular_hours;
        } else if (day_hours != 0) {
          rate /= day_hours;
        } else {
          rate = 0;
        }
      }
    }
    // A line not paid by hours counts its full rate here, whatever hourly rate was worked out
    // above.
    run.wc_amount = by_hours ? h * rate : r_line;
    const double v = l.number(kFieldLineUnits) * l.number(kFieldLineUnitRate);
    run.line_amount += v;
    run.wc_amount += v;
    // The W.C. amount may not exceed the pay: 8 hours at a line rate of 8 and a regular rate of 10
    // give 80 against 64, so 64 is taken. For a commissioned employee and kinds 0 and 5 it is set
    // to the pay even when it was lower.
    if (!run.no_wc_wages &&
        (run.wc_amount > run.line_amount ||
         (run.employee_type == kCommissioned && kind_capped_for_commission(kind)))) {
      run.wc_amount = run.line_amount;
    }
    if (e.error != 0 || pay_type.error != 0) return e.error != 0 ? e.error : pay_type.error;
  }
  // Rounded only after the parts are added and compared, so hours pay and units pay do not each
  // bring a rounding difference.
  run.line_amount = rounded(run.line_amount, c.amount_decimals);
  run.wc_amount = rounded(run.wc_amount, c.amount_decimals);
  return l.error;
}

// Adds the line to its pay type's or deduction's totals, using the amount and flag line_amounts
// left in the run. When no such record is in use it returns 0 and leaves the line's stage as it
// was.
int post_code_totals(PostingRun& run, bool deduction) {
  if (run.line_stage >= kStageCodeTotals) return 0;
  RecordFields l = line(run);
  const ControlRecord& c = control_record;
  const int handle = deduction ? run.files.deductions : run.files.pay_types;
  const int32_t code_no = l.whole(kFieldLineCode);
  if (l.error != 0) return l.error;
  bool found = false;
  int r = read_in_use(run, handle, kEmployeeGroup, code_no, &found);
  if (r != 0 || !found) return r;
  RecordFields code(handle, kEmployeeGroup);
  RecordFields e = employee(run);
  if (deduction) {
    const double second = l.number(kFieldLineDeductionSecond);
    for (int base : kDeductionTotals) {
      code.add(base, run.line_amount, c.total_decimals);
      code.add(base + kOffsetSecondAmount, second, c.total_decimals);
    }
  } else {
    const double stored_hours = l.number(kFieldLineHours);
    for (int base : kPayTypeTotals) {
      // The flag decides where the hours come from: the line's hours, or its units when the pay
      // type counts units as hours. With 8 hours to a day and 40 to a week, 8 hours add 1 day and
      // 0.2 week.
      if (run.paytype_flag != 'T') {
        const double h = decimal_hours(stored_hours);
        code.add(base + kTotalsOffsetDays, divide_by_standard_hours(h, c.hours_per_day),
                 c.days_decimals);
        code.add(base + kTotalsOffsetWeeks, divide_by_standard_hours(h, c.hours_per_week),
                 c.days_decimals);
        code.add_hours(base + kTotalsOffsetHours, stored_hours, c.hours_stored_hmm);
        code.add(base + kTotalsOffsetAmount, run.line_amount, c.total_decimals);
        code.add(base + kTotalsOffsetUnits, l.number(kFieldLineUnits), c.units_decimals);
      } else {
        // The days and weeks divide the decimal hours; only the hours total
        // takes the stored form.
        const double u = units_as_decimal_hours(l);
        code.add(base + kTotalsOffsetDays, divide_by_standard_hours(u, c.hours_per_day),
                 c.days_decimals);
        code.add(base + kTotalsOffsetWeeks, divide_by_standard_hours(u, c.hours_per_week),
                 c.days_decimals);
        code.add_hours(base + kTotalsOffsetHours, units_as_stored_hours(l), c.hours_stored_hmm);
        // Only the units' part of the pay is taken: for the line worth 126, with 2 units at 3,
        // that is 6. The units total is not touched in this branch.
        const double amount =
            rounded(l.number(kFieldLineUnits) * l.number(kFieldLineUnitRate), c.amount_decimals);
        code.add(base + kTotalsOffsetAmount, amount, c.total_decimals);
      }
    }
    // The employee has one used total for a category, not one for each period, so this stands
    // outside the loop. A pay type with no such category changes no employee record.
    const int used = hours_used_field(code.text(kFieldPayTypeHoursCategory));
    if (used != 0) {
      e.add_hours(used, stored_hours, c.hours_stored_hmm);
      if (e.error != 0) return e.error;
      r = put(run, run.files.employees, kEmployeeGroup, run.employee_recno);
      if (r != 0) return r;
    }
  }
  if (code.error != 0 || l.error != 0) return code.error != 0 ? code.error : l.error;
  r = put(run, handle, kEmployeeGroup, code_no);
  if (r != 0) return r;
  return set_line_stage(run, kStageCodeTotals);
}

// Neither tests nor sets a stage, so each call adds the amount again; the caller must know that
// the line still needs it. A line with no work compensation code adds nothing.
int post_wc_wages(PostingRun& run) {
  RecordFields l = line(run);
  if (run.no_wc_wages || l.text(kFieldLineWorkComp).empty()) return l.error;
  RecordFields e = employee(run);
  for (int base : kEmployeeHours) {
    e.add(base + kPeriodOffsetWcWages, run.wc_amount, control_record.total_decimals);
  }
  if (e.error != 0) return e.error;
  return put(run, run.files.employees, kEmployeeGroup, run.employee_recno);
}

// A code with no record posts nothing, yet the stage moves on, so the line is not held up by it.
int post_wc(PostingRun& run, bool deduction) {
  if (run.line_stage >= kStageWorkComp) return 0;
  RecordFields l = line(run);
  const ControlRecord& c = control_record;
  const std::string wc_code = l.text(kFieldLineWorkComp);
  if (l.error != 0) return l.error;
  int32_t code_no = 0;
  int r = read_code_record(run, wc_code, &code_no);
  if (r != 0) return r;
  if (code_no != 0) {
    RecordFields code(run.files.codes, kEmployeeGroup);
    if (!deduction) {
      const double stored_hours = l.number(kFieldLineHours);
      // Taken once before the loop, so that the three periods add the same days. The table must
      // have been filled for this header.
      const double days = run.wc_days.take_days(wc_code, c.hours_per_day);
      for (int p = 0; p < kPeriods; ++p) {
        code.add(kCodePay[p], run.line_amount, c.total_decimals);
        code.add(kCodeWcWages[p], run.wc_amount, c.total_decimals);
        code.add_hours(kCodeHours[p] + kCodeOffsetHours, stored_hours, c.hours_stored_hmm);
        code.add(kCodeHours[p] + kCodeOffsetDays, days, c.days_decimals);
      }
    } else {
      add_collected_deduction(run, code, l);
    }
    if (code.error != 0 || l.error != 0) return code.error != 0 ? code.error : l.error;
    r = put(run, run.files.codes, kEmployeeGroup, code_no);
    if (r != 0) return r;
  }
  return set_line_stage(run, kStageWorkComp);
}

// Follows post_wc in the same code file, with the union number turned into a key, but adds no W.C.
// wages.
int post_union(PostingRun& run, bool deduction) {
  if (run.line_stage >= kStageUnion) return 0;
  RecordFields l = line(run);
  const ControlRecord& c = control_record;
  const int union_number = l.whole(kFieldLineUnion);
  if (l.error != 0) return l.error;
  char key[kUnionKeySize];
  union_key(union_number, key);
  int32_t code_no = 0;
  int r = read_code_record(run, key, &code_no);
  if (r != 0) return r;
  if (code_no != 0) {
    RecordFields code(run.files.codes, kEmployeeGroup);
    if (!deduction) {
      const double stored_hours = l.number(kFieldLineHours);
      // The table is asked with the same union_days_code text that fill_days_tables stored the
      // days under; the two must change together.
      const double days = run.union_days.take_days(union_days_code(union_number), c.hours_per_day);
      for (int p = 0; p < kPeriods; ++p) {
        code.add(kCodePay[p], run.line_amount, c.total_decimals);
        code.add_hours(kCodeHours[p] + kCodeOffsetHours, stored_hours, c.hours_stored_hmm);
        code.add(kCodeHours[p] + kCodeOffsetDays, days, c.days_decimals);
        if (run.paytype_flag == 'T') {
          code.add_hours(kCodeHours[p] + kCodeOffsetHours, units_as_stored_hours(l),
                         c.hours_stored_hmm);
        }
      }
    } else {
      add_collected_deduction(run, code, l);
    }
    if (code.error != 0 || l.error != 0) return code.error != 0 ? code.error : l.error;
    r = put(run, run.files.codes, kEmployeeGroup, code_no);
    if (r != 0) return r;
  }
  return set_line_stage(run, kStageUnion);
}

// Starts from empty tables so that one header's days do not reach the next, and needs the list
// built by load_line_chains. It leaves the last earnings line in hand, so the caller must read a
// line again before posting it.
int fill_days_tables(PostingRun& run) {
  run.wc_days.clear();
  run.union_days.clear();
  for (int32_t n : run.earnings_lines) {
    int r = read_line(run, n);
    if (r != 0) return r;
    RecordFields l = line(run);
    const double value = l.text_is(kFieldLineRateKind, kUnitsAreHours)
                             ? l.number(kFieldLineUnits)
                             : decimal_hours(l.number(kFieldLineHours));
    const std::string wc_code = l.text(kFieldLineWorkComp);
    const int32_t date = l.whole(kFieldLineWorkDate);
    const int union_number = l.whole(kFieldLineUnion);
    if (l.error != 0) return l.error;
    // Lines without a code, or with union number 0, stay out of that table but may still count in
    // the other.
    if (!wc_code.empty()) run.wc_days.add(wc_code, date, value);
    if (union_number != 0) run.union_days.add(union_days_code(union_number), date, value);
  }
  return 0;
}
