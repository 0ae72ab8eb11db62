#include "payroll/employee_list_print.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "payroll/code_keys.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/employee_scan.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "payroll/run_progress.h"
#include "records/company.h"
#include "records/field_access.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "reports/destination.h"
#include "reports/print_layout.h"
#include "reports/print_line.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/format_entry.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "services/status.h"
#include "text/number_text.h"
#include "text/reverse_name.h"

namespace {

// The values the list binds to its layout, the list's alone.
ListValues list_values;

constexpr int kNameWidth = kEmployeeNameSize - 1;
constexpr int kPayTypeNameWidth = kPayTypeNameSize - 1;
// Positions 1, 6 and 11 of the earnings arrays are hours: MTD, QTD, YTD.
constexpr int kEarningsHoursPositions[] = {1, 6, 11};
constexpr int kEarningsPerPeriod = 5;
constexpr int kPeriodStart[] = {kFieldMtdHours, kFieldQtdHours, kFieldYtdHours};
// Seven consecutive record fields per period, the hours first and six amounts after them.
constexpr int kPeriodFieldsEach = 7;
constexpr int kEmployeeHoursTexts[] = {22, 23, 24};
constexpr int kLeaveFields[] = {kFieldSickEarned,    kFieldSickUsed,       kFieldSickBasis,
                                kFieldSickLimit,     kFieldVacationEarned, kFieldVacationUsed,
                                kFieldVacationBasis, kFieldVacationLimit,  kFieldOtherEarned,
                                kFieldOtherUsed,     kFieldOtherBasis,     kFieldOtherLimit};
// The twelve leave fields fill texts 7 to 18 in the order of kLeaveFields, the three hours fields
// texts 19 to 21, and the period hours texts 22 to 24. bound_value hands out the same numbers for
// the employee line.
constexpr int kFirstLeaveText = 7;
constexpr int kHoursFields[] = {kFieldRegularHours, kFieldOvertimeHours, kFieldPremiumHours};
constexpr int kFirstHoursText = 19;
constexpr int kPayTypeFields[] = {kFieldRegularPayType, kFieldOvertimePayType, kFieldPremiumPayType,
                                  kFieldOther1PayType, kFieldOther2PayType};
// Line 11's hours texts: MTD, QTD, YTD hours totals.
constexpr int kTotalsHoursTexts[] = {1, 8, 15};
const char* const kTypeWords[] = {"Hrly", "Salary", "S/Coef", "Comm"};

ListValues& v = list_values;
EmployeeListState& st = employee_list_state;

int hm() { return control_record.hours_stored_hmm; }

constexpr int kHoursWidth = 10;
// The totals page's hours are the company's: wide enough for seven whole
// digits and the sign, so they right-align in their columns as the other
// totals do.
constexpr int kTotalsHoursWidth = 13;

void hours_text(int n, double value, int width = kHoursWidth) {
  format_report_hours(v.hours[n], value, width);
}

bool is_hours_position(int position) { return position == 1 || position == 6 || position == 11; }

// The run's figures back to zero; the page heading's texts from today and
// the company.
void reset_values() {
  char time_text[8];
  char date_text[16] = {};
  // When the date cannot be had, the heading shows an empty one.
  if (file_date_time(date_text, time_text) != 0) date_text[0] = '\0';
  bounded_copy(v.run_date, sizeof v.run_date, date_text);
  // Page 0 means that nothing is printed yet; print_with_paging starts the first page because of
  // it, and totals_page prints nothing.
  v.page = 0;
  bounded_copy(v.company_code, sizeof v.company_code, run_context.company);
  std::string name =
      trim_text(run_context.company_header + kHdrCompanyName, kCompanyRecordSize - kHdrCompanyName);
  bounded_copy(v.company_name, sizeof v.company_name, name.c_str());
  std::memset(v.period_totals, 0, sizeof v.period_totals);
  v.employee_count = 0;
  std::memset(v.deduction_grand, 0, sizeof v.deduction_grand);
  std::memset(v.earnings_grand, 0, sizeof v.earnings_grand);
  std::memset(v.deduction_subtotal, 0, sizeof v.deduction_subtotal);
  std::memset(v.deduction_employee, 0, sizeof v.deduction_employee);
  std::memset(v.earnings_subtotal, 0, sizeof v.earnings_subtotal);
  std::memset(v.earnings_employee, 0, sizeof v.earnings_employee);
  v.deduction_code = 0;
}

// Where each program field of the list points.
void* bound_value(int line, int field) {
  // Gives the address of the value behind a field. The kind of value must suit the field, since
  // only an untyped pointer is returned. Arrays are indexed by field number, so their place 0 is
  // not bound.
  switch (line) {
    case kLinePageHeading: {
      void* const heading[] = {nullptr, v.run_date, &v.page, v.company_code, v.company_name};
      return field <= 4 ? heading[field] : nullptr;
    }
    case kLineEmployee:
      if (field == 1) return v.deposit_word;
      // Fields 2 to 6 are the names of pay types 1 to 5, hence the shift by one.
      if (field <= 6) return v.pay_type_names[field - 1];
      if (field <= 24) return v.hours[field];
      return field == 25 ? v.type_word : nullptr;
    case kLineDeductionSubtotal:
      return field == 7 ? &v.deduction_code : &v.deduction_subtotal[field];
    case kLineDeductionTotal:
      return &v.deduction_employee[field];
    case kLineDeductionGrandTotal:
      return &v.deduction_grand[field];
    case kLineEarnings:
      return field == 2 ? static_cast<void*>(v.union_description) : v.hours[field];
    case kLineEarningsSubtotal:
      // Hours are bound as finished texts, the amounts between them as numbers. Field 6 therefore
      // points to a text and field 7 to a double.
      return is_hours_position(field) ? static_cast<void*>(v.hours[field])
                                      : &v.earnings_subtotal[field];
    case kLineEarningsTotal:
      return is_hours_position(field) ? static_cast<void*>(v.hours[field])
                                      : &v.earnings_employee[field];
    case kLineEarningsGrandTotal:
      return is_hours_position(field) ? static_cast<void*>(v.hours[field])
                                      : &v.earnings_grand[field];
    case kLineTotals:
      if (field == 22) return &v.employee_count;
      if (field == 1 || field == 8 || field == 15) return v.hours[field];
      return &v.period_totals[field];
    default:
      return nullptr;
  }
}

// Lists the fields the program supplies itself. bound_value must know each pair listed here. The
// deduction detail line is absent because no program value is bound to it.
std::vector<ListBinding> make_bindings() {
  std::vector<ListBinding> b;
  for (int f = 1; f <= 4; ++f) b.push_back({kLinePageHeading, f});
  for (int f = 1; f <= 25; ++f) b.push_back({kLineEmployee, f});
  for (int f = 1; f <= 7; ++f) b.push_back({kLineDeductionSubtotal, f});
  for (int f = 1; f <= 6; ++f) b.push_back({kLineDeductionTotal, f});
  for (int f : {1, 2, 6, 11}) b.push_back({kLineEarnings, f});
  // One field more than on the earnings total line: field 16 is the pay type code that
  // earnings_subtotal stores behind the sums.
  for (int f = 1; f <= 16; ++f) b.push_back({kLineEarningsSubtotal, f});
  for (int f = 1; f <= 15; ++f) b.push_back({kLineEarningsTotal, f});
  for (int f = 1; f <= 22; ++f) b.push_back({kLineTotals, f});
  for (int f = 1; f <= 6; ++f) b.push_back({kLineDeductionGrandTotal, f});
  for (int f = 1; f <= 15; ++f) b.push_back({kLineEarningsGrandTotal, f});
  return b;
}

const std::vector<ListBinding>& all_bindings() {
  // Built at the first call and kept until the program ends, so the pointer given out by
  // list_bindings stays valid.
  static const std::vector<ListBinding> bindings = make_bindings();
  return bindings;
}

// Whether the loaded layout has program field `field` on `line`. A layout
// need not place every value, and binding one it lacks would be told.
bool layout_has_value_field(int line, int field) {
  // When a finder is installed, its answer alone decides and the layout table is not searched.
  if (report_reference_finder != nullptr) return report_reference_finder(line, field) != nullptr;
  // The table has no count; an entry of section kEndSection closes it. Without a table the answer
  // is false.
  for (const FormatEntry* e = print_layouts.table; e != nullptr && entry_section(*e) != kEndSection;
       ++e) {
    if (entry_section(*e) == line && is_value_field(*e) && entry_data_number(*e) == field) {
      return true;
    }
  }
  return false;
}

void bind_list_values() {
  for (const ListBinding& b : all_bindings()) {
    if (!layout_has_value_field(b.line, b.field)) continue;
    // A field the screens lack is shown and left unbound.
    (void)bind_field(kModeReport, b.line, b.field, bound_value(b.line, b.field));
  }
}

// The physical lines of lines 1 to 15; a line the layout lacks is told
// (message 52) and counts 0. Line 4 was told when the layout was chosen.
void read_line_counts() {
  for (int line = 1; line <= kListLines; ++line) {
    int usable = 0;
    int counter = 0;
    int sub_lines = 0;
    if (line == kLineDeduction) {
      sub_lines = line_count(line);
    } else {
      // A line the layout lacks is shown; its counts stay 0.
      (void)line_info(line, &usable, &counter, &sub_lines, nullptr);
      v.usable_lines = usable;
    }
    v.line_count[line] = sub_lines;
  }
  v.line_count[kLineEmployeeContinued] = line_count(kLineEmployeeContinued);
}

// A line the layout lacks was told once when the counts were read.
void print(int line) {
  // A line the layout lacks is shown; the report goes on.
  if (v.line_count[line] > 0) (void)print_line(line, 0, kPrintNormal);
}

// The first page needs no eject, as nothing stands before it.
void new_page() {
  if (v.page > 0) page_eject();
  v.page += 1;
  print(kLinePageHeading);
}

// The headings of a new page in the middle of an employee's lines.
void continue_employee() {
  print(kLineContinued);
  print(kLineEmployeeContinued);
}

// Prints line `line` with the page control of the list, then the spacing
// line. Returns whether a new page was started.
bool print_with_paging(int line) {
  const int n = v.line_count[line];
  if (n == 0) return false;
  if (line == kLineEmployee) {
    v.employee_count += 1;
    round_decimal(v.employee_count, 0, kRoundNearest);
  }
  const int c = report_output.line_counter;
  const int u = v.usable_lines;
  bool needed = v.page == 0;
  if (line == kLineDeductionHeading || line == kLineEarningsHeading) {
    needed = needed || n + v.line_count[line + 2] + c + 2 > u;
    if (needed) {
      new_page();
      continue_employee();
      print(kLineSpacing);
    }
  } else if (line == kLineDeduction || line == kLineEarnings) {
    needed = needed || n + c > u;
    if (needed) {
      new_page();
      continue_employee();
      print(line - 1);
      print(kLineSpacing);
    }
  } else {
    needed = needed || n + c + 2 > u;
    if (needed) {
      new_page();
      if (line != kLineEmployee && line != kLineTotals && line != kLineDeductionGrandTotal &&
          line != kLineEarningsGrandTotal) {
        continue_employee();
        print(kLineSpacing);
      }
    }
  }
  print(line);
  print(kLineSpacing);
  return needed;
}

// Reads record `code` of a code table (files 5 and 6), or clears the
// buffer when the code is not an active record.
void read_code(int handle, int32_t code) {
  // An unused or unreadable code must not leave the record read before in the buffer, or its data
  // would print for this employee.
  bool found = false;
  if (read_if_in_use(handle, kEmployeeGroup, code, &found) != 0 || !found) {
    clear_record_buffer(handle);
  }
}

// Makes the record of `key` (blank-padded to `length`) current in the file
// of `index`, or clears that file's buffer when there is none.
void make_current(int data, int index, const std::string& key, int length) {
  uint8_t search[kMaxKeyLength] = {};
  pad_text(search, static_cast<size_t>(length), key);
  FoundRecord n = find_key(search, length, kFindEqual, index);
  if (n.found() && record_op(kEmployeeGroup, n.record, data, kOpGet) == 0) return;
  if (!n.found() && n.status != kErrKeyNotFound) {
    // Shown; the file's buffer is cleared as for a missing record.
    (void)show_message(kPlaceFindKey, n.status, slot_file_name(index).c_str());
  }
  clear_record_buffer(data);
}

// The cost center and union records of the history record in `history`,
// and for earnings then the work compensation record.
void make_history_codes_current(int history, bool earnings) {
  RecordFields h(history, kEmployeeGroup);
  make_current(st.files.cost_centers, st.files.cost_index, h.text(kFieldHistoryCostCenter),
               kCostCenterKeyLength);
  char union_text[kUnionKeySize];
  union_key(static_cast<int>(h.whole(kFieldHistoryUnion)), union_text);
  make_current(st.files.codes, st.files.code_index, union_text, kWorkCompKeyLength);
  if (!earnings) return;
  // Union and work compensation records lie in the same file and share its buffer. The description
  // is copied out here, because the lookup below replaces the union record.
  char description[kUnionDescriptionSize] = {};
  if (get_field(kEmployeeGroup, kFieldCodeDescription, description, st.files.codes) != 0) {
    description[0] = '\0';
  }
  bounded_copy(v.union_description, sizeof v.union_description, description);
  make_current(st.files.codes, st.files.code_index, h.text(kFieldHistoryWorkComp),
               kWorkCompKeyLength);
}

// The employee's pay types are read one after the other into one buffer, so each name is copied to
// its own place n, from 1 up, before the next read.
void copy_pay_type_name(int n) {
  char name[kPayTypeNameSize] = {};
  if (get_field(kEmployeeGroup, kFieldPayTypeDescription, name, st.files.pay_types) != 0) {
    name[0] = '\0';
  }
  name[kPayTypeNameWidth] = '\0';
  std::strcpy(v.pay_type_names[n], name);
}

void set_type_word(int employees) {
  int32_t type = 0;
  if (get_whole_field(employees, kEmployeeGroup, kFieldEmployeeType, &type) != 0) return;
  // Types count from 1 and the table from 0: type 2 takes entry 1, Salary. The check keeps the
  // index inside the table.
  if (type >= 1 && type <= 4) std::strcpy(v.type_word, kTypeWords[type - 1]);
}

void reverse_employee_name(int employees) {
  char name[kEmployeeNameSize] = {};
  if (get_field(kEmployeeGroup, kFieldEmployeeName, name, employees) != 0) return;
  reverse_name(name, kNameWidth);
  (void)put_field(kEmployeeGroup, kFieldEmployeeName, name, employees);  // a missing field is shown
}

// Fills the texts of the employee line and also adds the employee to the report's period totals,
// so it may run only once per employee.
void employee_values(int employees) {
  RecordFields e(employees, kEmployeeGroup);
  for (int i = 0; i < kPayTypeNames; ++i) {
    read_code(st.files.pay_types, e.whole(kPayTypeFields[i]));
    copy_pay_type_name(i + 1);
  }
  const std::string deposit = e.text(kFieldDepositFlag);
  std::strcpy(v.deposit_word, deposit == "D" ? "Deposit" : "Check");
  for (int p = 0; p < 3; ++p) {
    const double hours = e.number(kPeriodStart[p]);
    hours_text(kEmployeeHoursTexts[p], hours);
    // The totals lie in one array, seven places per period from index 1. For p = 1 the hours are
    // at 1 * 7 + 1 = 8 and the amounts at 9 to 14.
    double& total = v.period_totals[p * kPeriodFieldsEach + 1];
    // Hours are summed by add_hours, which is told how they are stored; the amounts below use
    // plain addition.
    total = add_hours(total, hours, hm());
    for (int k = 1; k < kPeriodFieldsEach; ++k) {
      v.period_totals[p * kPeriodFieldsEach + 1 + k] += e.number(kPeriodStart[p] + k);
    }
  }
  for (int i = 0; i < 12; ++i) hours_text(kFirstLeaveText + i, e.number(kLeaveFields[i]));
  for (int i = 0; i < 3; ++i) hours_text(kFirstHoursText + i, e.number(kHoursFields[i]));
}

bool any_whole_above_zero(const double* values, int count) {
  for (int i = 1; i <= count; ++i) {
    // Only whole units count: 0.75 truncates to 0 and is passed over, 1.25 is enough. The values
    // start at index 1.
    if (std::trunc(values[i]) > 0) return true;
  }
  return false;
}

bool any_above_zero(const double* values, int count) {
  for (int i = 1; i <= count; ++i) {
    // Unlike the check above, a fraction is enough here: 0.01 counts, while zero and negative
    // amounts do not.
    if (values[i] > 0) return true;
  }
  return false;
}

void earnings_hours_texts(const double* values, int width = kHoursWidth) {
  for (int p : kEarningsHoursPositions) hours_text(p, values[p], width);
}

// What a history chain walk counted: the last code taken, its records and
// the employee's records.
struct ChainCounts {
  // Code 0 stands for no code yet. The first record taken thus reports a change from code 0 with
  // count 0, which the subtotal functions ignore.
  int32_t code = 0;
  int code_count = 0;
  int employee_count = 0;
};

// Walks an employee's history chain of `history` from `first`. Each record
// whose code (field `code_field`) lies within low..high goes to `take`
// (record, code, records of the employee so far); when its code differs
// from the one before, `new_code` gets the previous code and its count
// first.
template <typename NewCode, typename Take>
ChainCounts walk_history(int history, int32_t first, int code_field, int32_t low, int32_t high,
                         NewCode new_code, Take take) {
  ChainCounts c;
  for (int32_t record = first; record > 0;) {
    // A failed read ends the walk, and the counts so far are returned as if the chain ended there.
    if (record_op(kEmployeeGroup, record, history, kOpGet) != 0) break;
    RecordFields h(history, kEmployeeGroup);
    // The link is fetched before the callbacks run, so the walk does not depend on what they do to
    // the buffer.
    const int32_t next = h.whole(kFieldNext);
    const int32_t code = h.whole(code_field);
    if (h.error != 0) break;
    // A record outside the range is skipped, but the chain is still followed past it.
    if (code >= low && code <= high) {
      // Only neighbouring records form a group. Codes 3, 3, 5 report (0, 0) and then (3, 2); the
      // last group, code 5 with count 1, is only returned, and the caller has to finish it.
      if (code != c.code) {
        new_code(c.code, c.code_count);
        c.code_count = 0;
        c.code = code;
      }
      ++c.code_count;
      ++c.employee_count;
      take(h, code, c.employee_count);
    }
    record = next;
  }
  return c;
}

// The pending pay type subtotal of `code`.
void earnings_subtotal(int32_t code, int count) {
  // A group of one record gets no subtotal, since its detail line already shows the same figures.
  // Without detail lines there are no subtotals at all.
  if (count <= 1 || !is_yes(st.selection.earnings_detail) || code <= 0) return;
  v.earnings_subtotal[kEarningsPositions + 1] = code;
  if (!any_whole_above_zero(v.earnings_employee, kEarningsPositions)) return;
  read_code(st.files.pay_types, code);
  // The shared texts still hold the hours of the last detail line and are replaced by the group's
  // sums.
  earnings_hours_texts(v.earnings_subtotal);
  print_with_paging(kLineEarningsSubtotal);
}

// What the earnings and the deduction sections do apart: the selection's
// flags and code range, the history file and its code field, the sums the
// records are added to, the subtotal of a code, the total line and what it
// binds first.
struct HistorySection {
  const char* detail_flag;
  const char* totals_flag;
  double first_code;
  double last_code;
  int history;
  int code_field;
  double* code_sums;  // the subtotal of the code in hand
  size_t code_sums_size;
  double* employee_sums;
  size_t employee_sums_size;
  void (*subtotal)(int32_t code, int count);
  int total_line;
  void (*bind_total)();
};

// The section of an employee's history from `first`: each record within
// the code range goes to `take` (the record, its code, the employee's
// records so far, whether the detail prints), with a subtotal at each new
// code and after the last, and the employee's total.
template <typename Take>
void history_section(const HistorySection& k, int32_t first, Take take) {
  const bool detail = is_yes(k.detail_flag);
  const bool totals = is_yes(k.totals_flag);
  if (!detail && !totals) return;
  std::memset(k.code_sums, 0, k.code_sums_size);
  std::memset(k.employee_sums, 0, k.employee_sums_size);
  const ChainCounts c = walk_history(
      k.history, first, k.code_field, k.first_code, k.last_code,
      [&](int32_t previous, int count) {
        k.subtotal(previous, count);
        std::memset(k.code_sums, 0, k.code_sums_size);
      },
      [&](RecordFields& h, int32_t code, int employee_count) {
        take(h, code, employee_count, detail);
      });
  k.subtotal(c.code, c.code_count);
  if (totals && (c.employee_count > 1 || (c.employee_count == 1 && !detail))) {
    k.bind_total();
    print_with_paging(k.total_line);
  }
}

void earnings_section(int32_t first) {
  const ListSelection& s = st.selection;
  const int history = st.files.earnings_history;
  const HistorySection section{s.earnings_detail,
                               s.earnings_totals,
                               s.first_pay_type,
                               s.last_pay_type,
                               history,
                               kFieldEarningsHistoryPayType,
                               v.earnings_subtotal,
                               sizeof v.earnings_subtotal,
                               v.earnings_employee,
                               sizeof v.earnings_employee,
                               earnings_subtotal,
                               kLineEarningsTotal,
                               [] { earnings_hours_texts(v.earnings_employee); }};
  history_section(section, first,
                  [&](RecordFields& h, int32_t code, int employee_count, bool detail) {
                    read_code(st.files.pay_types, code);
                    for (int p = 1; p <= kEarningsPositions; ++p) {
                      const double amount = h.number(kFieldEarningsHistoryMtdHours + p - 1);
                      if (is_hours_position(p)) {
                        hours_text(p, amount);
                        v.earnings_subtotal[p] = add_hours(v.earnings_subtotal[p], amount, hm());
                        v.earnings_employee[p] = add_hours(v.earnings_employee[p], amount, hm());
                        v.earnings_grand[p] = add_hours(v.earnings_grand[p], amount, hm());
                      } else {
                        v.earnings_subtotal[p] += amount;
                        v.earnings_employee[p] += amount;
                        v.earnings_grand[p] += amount;
                      }
                    }
                    if (detail) {
                      if (employee_count == 1) print_with_paging(kLineEarningsHeading);
                      make_history_codes_current(history, true);
                      print_with_paging(kLineEarnings);
                    }
                  });
}

void deduction_subtotal(int32_t code, int count) {
  // As with the earnings, a subtotal needs at least two records of the code and detail lines; code
  // 0 is the start value of the walk.
  if (count <= 1 || !is_yes(st.selection.deduction_detail) || code <= 0) return;
  if (!any_above_zero(v.deduction_employee, kDeductionPositions)) return;
  // Field 7 of the subtotal line is bound to this variable, so it is set before the line prints.
  v.deduction_code = code;
  read_code(st.files.deductions, code);
  print_with_paging(kLineDeductionSubtotal);
}

void deduction_section(int32_t first) {
  const ListSelection& s = st.selection;
  const int history = st.files.deduction_history;
  const HistorySection section{s.deduction_detail,
                               s.deduction_totals,
                               s.first_deduction,
                               s.last_deduction,
                               history,
                               kFieldDeductionHistoryCode,
                               v.deduction_subtotal,
                               sizeof v.deduction_subtotal,
                               v.deduction_employee,
                               sizeof v.deduction_employee,
                               deduction_subtotal,
                               kLineDeductionTotal,
                               [] {}};
  history_section(section, first,
                  [&](RecordFields& h, int32_t code, int employee_count, bool detail) {
                    if (detail) {
                      read_code(st.files.deductions, code);
                      if (employee_count == 1) print_with_paging(kLineDeductionHeading);
                      make_history_codes_current(history, false);
                      print_with_paging(kLineDeduction);
                    }
                    for (int p = 1; p <= kDeductionPositions; ++p) {
                      const double amount = h.number(kFieldDeductionHistoryMtd + p - 1);
                      v.deduction_subtotal[p] += amount;
                      v.deduction_employee[p] += amount;
                      v.deduction_grand[p] += amount;
                    }
                  });
}

void totals_hours_texts() {
  for (int p = 0; p < 3; ++p) {
    hours_text(kTotalsHoursTexts[p], v.period_totals[p * kPeriodFieldsEach + 1], kTotalsHoursWidth);
  }
}

void totals_page() {
  if (v.page <= 0 || v.line_count[kLineTotals] <= 1) return;
  page_eject();
  v.page += 1;
  print(kLinePageHeading);
  if (is_yes(st.selection.earnings_detail)) {
    earnings_hours_texts(v.earnings_grand, kTotalsHoursWidth);
    print_with_paging(kLineEarningsGrandTotal);
  }
  if (is_yes(st.selection.deduction_detail)) print_with_paging(kLineDeductionGrandTotal);
  // Text 1 served the earnings' MTD hours above; line 11 shows the
  // employees' own.
  totals_hours_texts();
  print_with_paging(kLineTotals);
}

// The common end of a run, used after a failed start of the output as well. It releases the layout
// that the caller loaded.
void end_report() {
  end_prompt();
  close_output();
  release_layout();
  show_header(kHeaderClearAndDraw);
}

}  // namespace

// Gives out the table itself and returns its length; the caller must not free it.
int list_bindings(const ListBinding** bindings) {
  *bindings = all_bindings().data();
  return static_cast<int>(all_bindings().size());
}

Status print_employee_list() {
  Status r = load_layout();
  if (r != 0) return r;
  if (select_destination() == kBackedOut) {
    release_layout();
    return kBackedOut;
  }
  return Status{print_list_output()};
}

int print_list_output() {
  int r = start_output();
  if (r != 0) {
    end_report();
    return r;
  }
  reset_values();
  bind_list_values();
  read_line_counts();
  EmployeeScan scan;
  r = start_employee_scan(scan, st.selection, st.files);
  // The screen shows the report itself; elsewhere the message line tells
  // how far it has come.
  std::optional<RunProgress> progress;
  if (report_output.destination != kDestScreen) {
    progress.emplace("Printing", "employees read", check_report_keys);
    progress->count_pages(&v.page);
    scan.progress = &*progress;
  }
  const int employees = st.files.employees;
  for (int32_t record = r == 0 ? next_selected_employee(scan, st.selection) : 0; record > 0;
       record = next_selected_employee(scan, st.selection)) {
    set_type_word(employees);
    if (is_yes(st.selection.first_name_first)) reverse_employee_name(employees);
    employee_values(employees);
    print_with_paging(kLineEmployee);
    RecordFields e(employees, kEmployeeGroup);
    const int32_t first_earnings = e.whole(kFieldEarningsHistoryFirst);
    const int32_t first_deduction = e.whole(kFieldDeductionHistoryFirst);
    earnings_section(first_earnings);
    deduction_section(first_deduction);
  }
  totals_page();
  end_report();
  return 0;
}

// Puts count labels of one record into the row, which the caller keeps between calls together with
// filled. The row needs at least across places, and across must be at least 1. A count of 0 or
// less adds nothing.
void place_labels(int32_t record, int count, int across, int32_t* row, int* filled,
                  void (*print_row)(const int32_t* row, int filled, void* context), void* context) {
  for (int k = 0; k < count; ++k) {
    // A full row is printed only when another label needs the room. With 3 across and 2 labels
    // each, A A B stands until the second B prints it and opens the next row. The caller must
    // therefore print what remains after the last record.
    if (*filled >= across) {
      print_row(row, *filled, context);
      *filled = 0;
    }
    row[(*filled)++] = record;
  }
}
