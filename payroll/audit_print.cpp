/*
 * Prints the payroll audit report: the transactions with their earnings and deduction lines, then
 * a summary by code and a closing page of totals. The layout's fields are bound once to run.bound,
 * so the rest of the code prints by storing values there and naming a layout line. Each scanned
 * transaction has its two chains of lines walked; a line that is printed also adds to run.totals
 * and, when a summary is chosen, to the work record of its code. After the scan the work files are
 * reopened and read back for the summaries. A call of print_with_paging goes ahead of nearly every
 * print, since it decides whether a new page starts first.
 */
#include "payroll/audit_print.h"

#include <cstring>
#include <optional>
#include <string>

#include "payroll/audit_select.h"
#include "payroll/audit_values.h"
#include "payroll/audit_work_files.h"
#include "payroll/control_record.h"
#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "records/company.h"
#include "records/record_op.h"
#include "reports/print_layout.h"
#include "reports/print_line.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/screen_format.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "text/format.h"
#include "text/number_text.h"

namespace {

// Line numbers of the print layout. print_with_paging finds the heading of a line by subtraction:
// two less for the transaction lines (6 to 4, 7 to 5), one less for the summary rows (9 to 8, 11
// to 10). Renumbering has to keep these distances.
constexpr int kLinePage = 1;
constexpr int kLineTransaction = 3;
constexpr int kLineDeductionHeading = 4;
constexpr int kLineEarningsHeading = 5;
constexpr int kLineDeduction = 6;
constexpr int kLineEarnings = 7;
constexpr int kLineEarningsSummary = 8;
constexpr int kLinePayType = 9;
constexpr int kLineDeductionSummary = 10;
constexpr int kLineDeductionCode = 11;
constexpr int kLineEarningsTotal = 12;
constexpr int kLineDeductionsTotal = 13;
constexpr int kLineSummaryNet = 14;
constexpr int kLineCategories = 15;
constexpr int kLineKindsHeading = 16;
constexpr int kLineKind = 17;
constexpr int kLineNet = 18;

constexpr int kHoursWidth = 12;
constexpr int kCategoryHoursWidth = 13;
constexpr int kFieldsPerCategory = 3;
constexpr char kPostCaption[] = ":TB Post No.";
// Twelve blanks, as long as the caption they stand in for.
constexpr char kNoPostCaption[] = "            ";
constexpr char kRateCaption[] = ":Rate/Hour";
constexpr char kRateAdjusted[] = "Rate Adj.";
constexpr char kYes[] = "Y";
// In the order of the totals' fixed array: summary_page pairs name and sums by the same index.
const char* const kFixedKindNames[kAuditFixedKinds] = {"F.W.T.", "F.I.C.A.", "F.U.T.A."};

int amount_decimals() { return control_record.total_decimals; }

void round_amount(double& value) { round_decimal(value, amount_decimals(), kRoundNearest); }

void add_amount(double& sum, double value) {
  sum += value;
  round_amount(sum);
}

// The match is exact: a small y, a blank or an empty choice all count as no.
bool yes(const char* choice) { return std::strcmp(choice, kYes) == 0; }

// Lines the layout does not have print nothing (their absence was shown
// once, when the line counts were read).
void print(const AuditRun& run, int line) {
  if (line < 1 || line > kAuditLayoutLines || run.line_counts[line] == 0) return;
  // A line the layout lacks is shown; the report goes on.
  (void)print_line(line, 0, kPrintNormal);
}

// A number outside the layout counts as zero lines, so print_with_paging can add up its three
// arguments without testing whether each was given.
int count_of(const AuditRun& run, int line) {
  return line >= 1 && line <= kAuditLayoutLines ? run.line_counts[line] : 0;
}

// A field the screens lack is shown and left unbound.
void bind(int line, int field, void* value) { (void)bind_field(kModeReport, line, field, value); }

// What is bound is the address of members inside the run, so the run must stay where it is until
// printing ends. Later code changes a printed figure just by assigning to the member.
void bind_report_variables(AuditRun& run) {
  AuditBound& b = run.bound;
  bind(kLinePage, 1, b.run_date);
  bind(kLinePage, 2, &b.page);
  bind(kLinePage, 3, b.company_code);
  bind(kLinePage, 4, b.company_name);
  for (int k = 0; k < 3; ++k) bind(kLineTransaction, k + 1, b.header_hours[k]);
  bind(kLineTransaction, 4, b.below_minimum);
  bind(kLineTransaction, 5, &b.adjusted_gross);
  bind(kLineDeductionHeading, 1, b.deduction_caption);
  bind(kLineEarningsHeading, 1, b.earnings_caption);
  bind(kLineDeduction, 10, &b.deduction_post);
  for (int k = 0; k < 3; ++k) bind(kLineEarnings, k + 1, b.line_hours[k]);
  bind(kLineEarnings, 4, &b.line_amount);
  bind(kLineEarnings, 5, b.rate_caption);
  bind(kLineEarnings, 6, b.rate_adjusted);
  bind(kLineEarnings, 10, &b.earnings_post);
  bind(kLinePayType, 1, &b.pay_type_code);
  bind(kLinePayType, 3, b.pay_type_hours);
  bind(kLinePayType, 4, &b.pay_type_amount);
  bind(kLinePayType, 5, &b.pay_type_units);
  bind(kLineDeductionCode, 1, &b.deduction_amount);
  bind(kLineDeductionCode, 2, &b.deduction_second);
  bind(kLineDeductionCode, 3, &b.deduction_code);
  bind(kLineEarningsTotal, 1, b.earnings_total_hours);
  bind(kLineEarningsTotal, 2, &b.earnings_total_amount);
  bind(kLineEarningsTotal, 3, &b.earnings_total_units);
  bind(kLineDeductionsTotal, 1, &b.deductions_total_amount);
  bind(kLineDeductionsTotal, 2, &b.deductions_total_second);
  bind(kLineSummaryNet, 1, &b.summary_net);
  // Three fields to a category, numbered from 1: category 0 takes fields 1 to 3, category 2 takes
  // 7 to 9.
  for (int k = 0; k < kAuditCategories; ++k) {
    bind(kLineCategories, kFieldsPerCategory * k + 1, b.category_hours[k]);
    bind(kLineCategories, kFieldsPerCategory * k + 2, &b.category_amount[k]);
    bind(kLineCategories, kFieldsPerCategory * k + 3, &b.category_units[k]);
  }
  bind(kLineKind, 1, b.kind_text);
  bind(kLineKind, 2, &b.kind_amount);
  bind(kLineKind, 3, &b.kind_second);
  bind(kLineNet, 1, &b.net);
}

void set_page_heading(AuditBound& b) {
  std::string date = station_text(station_record, kStationDate, kStationDateWidth);
  std::snprintf(b.run_date, sizeof b.run_date, "%s", date.c_str());
  std::snprintf(b.company_code, sizeof b.company_code, "%s", run_context.company);
  const char* name = reinterpret_cast<const char*>(run_context.company_header + kHdrCompanyName);
  // The search for the terminator ends where the product label begins, so a name that fills its
  // whole field does not run on into the next one.
  const size_t length = strnlen(name, kHdrProductLabel - kHdrCompanyName);
  std::string text(name, length);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::snprintf(b.company_name, sizeof b.company_name, "%s", text.c_str());
}

void read_line_counts(AuditRun& run) {
  for (int line = 1; line <= kAuditLayoutLines; ++line) {
    int sub_lines = 0;
    if (line == 2) continue;
    if (line_info(line, &run.usable_lines, nullptr, &sub_lines, nullptr) != 0) sub_lines = 0;
    run.line_counts[line] = sub_lines;
  }
}

// The transaction line is held back until a line of the transaction is really going to print, so a
// transaction whose codes all lie outside the chosen ranges leaves no trace on paper. The flag
// tells which heading and detail line must fit on the page together with it.
void print_pending_heading(AuditRun& run, bool earnings_first) {
  AuditTransaction& t = run.transaction;
  if (!t.heading_pending) return;
  if (earnings_first) {
    print_with_paging(run, kLineTransaction, kLineEarningsHeading, kLineEarnings);
  } else {
    print_with_paging(run, kLineTransaction, kLineDeductionHeading, kLineDeduction);
  }
  print(run, kLineTransaction);
  // The transaction line is printed again at the top of a page the transaction runs on to.
  // Clearing the text here keeps the minimum wage remark to its first appearance.
  run.bound.below_minimum[0] = '\0';
  t.heading_pending = false;
}

// Makes record |code| of |handle| current, or clears the buffer when the
// code is not an active record.
int make_code_current(int handle, int32_t code) {
  bool found = false;
  int r = read_if_in_use(handle, kEmployeeGroup, code, &found);
  if (r != 0) return r;
  // What an earlier read left in the buffer must not pass for the fields of this code.
  if (!found) clear_record_buffer(handle);
  return 0;
}

// Reads a line into the buffer of the lines file and hands back its link. Callers pass the same
// variable as line and next, which works because the number comes in by value. Taking the link now
// keeps the walk independent of what happens to the buffer while the line is handled.
int read_line(AuditRun& run, int32_t line, int32_t* next) {
  int32_t n = line;
  int r = record_op(kEmployeeGroup, n, run.files.lines, kOpGet);
  if (r != 0) return r;
  RecordFields l(run.files.lines, kEmployeeGroup);
  *next = l.whole(kFieldNext);
  return l.error;
}

// Codes above the highest written so far: with the summary, empty records
// fill the gap up to |code|.
int note_code(AuditWorkFile& file, int32_t code, bool summarised) {
  // The highest code is where the summary loop ends. With 3 the highest so far and a summary
  // chosen, code 7 extends the file to 7; a later code 5 returns here, since its record already
  // exists.
  if (code <= file.highest) return 0;
  if (summarised) return extend_work_file(file, code);
  file.highest = code;
  return 0;
}

// The code of the line in hand; when it lies within first..last (`in_range`)
// its record of the file on `codes` is made current.
int line_code_in_range(AuditRun& run, double first, double last, int codes, int32_t* code,
                       bool* in_range) {
  RecordFields l(run.files.lines, kEmployeeGroup);
  *code = l.whole(kFieldLineCode);
  *in_range = false;
  if (l.error != 0) return l.error;
  // The chosen bounds are held as doubles and cut to whole numbers; both ends belong to the range.
  // A code outside is no error: the result is 0, in_range stays false and the code file is not
  // read.
  if (*code < static_cast<int32_t>(first) || *code > static_cast<int32_t>(last)) return 0;
  *in_range = true;
  return make_code_current(codes, *code);
}

// Prints one earnings line from the record in the lines buffer and counts it. All record fields
// are read and their errors tested before anything is printed or added, so a failed read leaves no
// half-counted line.
int earnings_line(AuditRun& run) {
  int32_t code = 0;
  bool in_range = false;
  int r = line_code_in_range(run, run.choices.first_pay_type, run.choices.last_pay_type,
                             run.files.pay_types, &code, &in_range);
  if (r != 0 || !in_range) return r;
  RecordFields l(run.files.lines, kEmployeeGroup);
  RecordFields p(run.files.pay_types, kEmployeeGroup);
  const int32_t kind = p.whole(kFieldPayTypeKind);
  const std::string leave = p.text(kFieldPayTypeHoursCategory);
  const bool special = p.text_is(kFieldPayTypeNoWcWages, kYes);
  if (p.error != 0) return p.error;
  AuditBound& b = run.bound;
  const double hours[3] = {l.number(kFieldLineRegularHours), l.number(kFieldLineOvertimeHours),
                           l.number(kFieldLineHours)};
  const double rate = l.number(kFieldLineRate);
  const bool by_hours = l.text_is(kFieldLineRateKind, kRateByHours);
  const double units = l.number(kFieldLineUnits);
  const double unit_rate = l.number(kFieldLineUnitRate);
  const int32_t adjusted = l.whole(kFieldLineRateAdjusted);
  const int32_t post = l.whole(kFieldLineJobCostLink);
  if (l.error != 0) return l.error;
  for (int k = 0; k < 3; ++k) format_report_hours(b.line_hours[k], hours[k], kHoursWidth);
  std::strcpy(b.rate_caption, by_hours ? kRateCaption : "");
  const bool summarised = yes(run.choices.sum_earnings);
  r = note_code(run.pay_type_work, code, summarised);
  if (r != 0) return r;
  print_pending_heading(run, true);
  AuditTransaction& t = run.transaction;
  if (!t.earnings_started) {
    // Whether to show the post caption was settled by scan_chains over the whole chain, since the
    // heading goes out before the later lines are read. It is printed once for a transaction,
    // apart from repeats on a new page.
    std::strcpy(b.earnings_caption, t.earnings_posted ? kPostCaption : kNoPostCaption);
    print_with_paging(run, kLineEarningsHeading, kLineEarnings);
    print(run, kLineEarningsHeading);
    t.earnings_started = true;
  }
  b.line_amount = earnings_line_amount(hours[2], rate, by_hours, units, unit_rate);
  // One line may count in several categories at once, up to the three this array holds.
  int categories[3];
  // A pay type without a leave text is passed on as a blank rather than as a terminator character.
  const int count = earnings_categories(kind, special, leave.empty() ? ' ' : leave[0], categories);
  add_to_categories(run.totals, categories, count, hours[2], b.line_amount, units);
  std::strcpy(b.rate_adjusted, adjusted != 0 ? kRateAdjusted : "");
  b.earnings_post = post;
  print_with_paging(run, kLineEarnings);
  print(run, kLineEarnings);
  // The category totals above serve the closing page and are kept in any case. The work file below
  // is filled for the summary by pay type alone.
  if (!summarised) return 0;
  const int hm = control_record.hours_stored_hmm;
  WorkRecord w;
  // note_code has already extended the file as far as this code, so there is a record to add to;
  // the first line of a code starts from an empty one.
  read_work_record(run.pay_type_work, code, w);
  // Hours kept as hours and minutes cannot be added like decimals: 45 minutes and 30 minutes make
  // an hour and a quarter. So add_hours is given the way they are stored.
  run.totals.summary_hours = add_hours(run.totals.summary_hours, hours[2], hm);
  w.values[0] = add_hours(w.values[0], hours[2], hm);
  add_amount(w.values[1], b.line_amount);
  w.values[2] += units;
  // Units have their own number of decimals, so add_amount, which rounds to those of amounts, does
  // not fit here.
  round_decimal(w.values[2], control_record.units_decimals, kRoundNearest);
  return write_work_record(run.pay_type_work, code, w);
}

// The counterpart of earnings_line for the deduction chain. The header's cost center comes in as
// an argument because the test below compares the line with its transaction.
int deduction_line(AuditRun& run, const std::string& header_cost_center) {
  int32_t code = 0;
  bool in_range = false;
  int r = line_code_in_range(run, run.choices.first_deduction, run.choices.last_deduction,
                             run.files.deductions, &code, &in_range);
  if (r != 0 || !in_range) return r;
  RecordFields l(run.files.lines, kEmployeeGroup);
  RecordFields d(run.files.deductions, kEmployeeGroup);
  const int32_t tax_kind = d.whole(kFieldDeductionTaxKind);
  const int32_t state = d.whole(kFieldDeductionStateCode);
  const int32_t local = d.whole(kFieldDeductionLocalCode);
  if (d.error != 0) return d.error;
  const double amount = l.number(kFieldLineDeductionAmount);
  const double second = l.number(kFieldLineDeductionSecond);
  const std::string cost_center = l.text(kFieldLineCostCenter);
  const int32_t post = l.whole(kFieldLineJobCostLink);
  if (l.error != 0) return l.error;
  // A line is skipped when the option is on, the line names no cost center and the header does. If
  // the header has none either, the line prints. Leaving before note_code keeps the skipped line
  // out of the work file and totals, though scan_chains has counted it in the adjusted gross.
  if (yes(run.choices.skip_without_cost_center) && cost_center.empty() &&
      !header_cost_center.empty())
    return 0;
  const bool summarised = yes(run.choices.sum_deductions);
  r = note_code(run.deduction_work, code, summarised);
  if (r != 0) return r;
  if (summarised) {
    WorkRecord w;
    read_work_record(run.deduction_work, code, w);
    add_amount(w.values[0], amount);
    add_amount(w.values[1], second);
    r = write_work_record(run.deduction_work, code, w);
    if (r != 0) return r;
  }
  print_pending_heading(run, false);
  AuditTransaction& t = run.transaction;
  AuditBound& b = run.bound;
  if (!t.deductions_started) {
    std::strcpy(b.deduction_caption, t.deductions_posted ? kPostCaption : kNoPostCaption);
    print_with_paging(run, kLineDeductionHeading, kLineDeduction);
    print(run, kLineDeductionHeading);
    t.deductions_started = true;
  }
  // Sorts the amounts by tax kind, state and local code for the closing page, whether or not the
  // summary by deduction code was chosen.
  add_deduction_by_kind(run.totals, tax_kind, state, local, amount, second);
  b.deduction_post = post;
  print_with_paging(run, kLineDeduction);
  print(run, kLineDeduction);
  return 0;
}

// Before any line prints: the adjusted gross and whether either chain
// carries a post number. The adjusted gross is bound as computed: the
// layout's field formats it as it formats the gross, so rounding it to the
// company's decimals first would print a figure the two columns disagree on.
int scan_chains(AuditRun& run, int32_t first_earning, int32_t first_deduction, double gross) {
  // Both chains are walked in full, codes outside the chosen ranges included, so the adjusted
  // gross does not change with the selection. With a gross of 1000, a deduction of 50 that is
  // taken off gross and one of 30 that is not, it comes to 950.
  AuditTransaction& t = run.transaction;
  double adjusted = gross;
  for (int32_t n = first_deduction; n != 0;) {
    int r = read_line(run, n, &n);
    if (r != 0) return r;
    RecordFields l(run.files.lines, kEmployeeGroup);
    if (l.whole(kFieldLineJobCostLink) != 0) t.deductions_posted = true;
    if (taken_off_gross(run.controls, l.whole(kFieldLineCode)))
      adjusted -= l.number(kFieldLineDeductionAmount);
    if (l.error != 0) return l.error;
  }
  for (int32_t n = first_earning; n != 0;) {
    int r = read_line(run, n, &n);
    if (r != 0) return r;
    RecordFields l(run.files.lines, kEmployeeGroup);
    if (l.whole(kFieldLineJobCostLink) != 0) t.earnings_posted = true;
    if (l.error != 0) return l.error;
  }
  run.bound.adjusted_gross = adjusted;
  return 0;
}

// Expects the header record to be current in the headers file; the header number is just noted in
// the transaction state. A chain ends at link 0, so a first link of 0 means an empty chain.
int audit_transaction(AuditRun& run, int32_t header) {
  RecordFields h(run.files.headers, kEmployeeGroup);
  const double hours[3] = {h.number(kFieldHeaderRegularHours), h.number(kFieldHeaderOvertimeHours),
                           h.number(kFieldHeaderPremiumHours)};
  const double gross = h.number(kFieldHeaderIncome);
  const int32_t first_earning = h.whole(kFieldHeaderFirstEarning);
  const int32_t first_deduction = h.whole(kFieldHeaderFirstDeduction);
  const std::string cost_center = h.text(kFieldHeaderCostCenterText);
  if (h.error != 0) return h.error;
  AuditBound& b = run.bound;
  for (int k = 0; k < 3; ++k) format_report_hours(b.header_hours[k], hours[k], kHoursWidth);
  const bool below = below_minimum(hours[0], hours[1], hours[2], gross, run.controls.minimum_wage);
  std::strcpy(b.below_minimum, below ? kBelowMinimumText : "");
  // Reset before scan_chains, which sets the posted flags in it; flags left from the transaction
  // before would give this one the wrong captions.
  run.transaction = AuditTransaction{};
  run.transaction.header = header;
  int r = scan_chains(run, first_earning, first_deduction, gross);
  if (r != 0) return r;
  run.transaction.heading_pending = true;
  // Earnings go first. If none of them prints, the pending heading is still there for the first
  // deduction that does.
  for (int32_t n = first_earning; n != 0;) {
    r = read_line(run, n, &n);
    if (r == 0) r = earnings_line(run);
    if (r != 0) return r;
  }
  for (int32_t n = first_deduction; n != 0;) {
    r = read_line(run, n, &n);
    if (r == 0) r = deduction_line(run, cost_center);
    if (r != 0) return r;
  }
  return 0;
}

bool nonzero(const AuditAmounts& a) { return a.amount != 0 || a.second != 0; }

// What the earnings summary and the deduction summary do apart: their
// lines, their work file and code file, the first code chosen, and how a
// code's row is bound and counted into the totals.
struct SummaryKind {
  int heading_line;
  int row_line;
  int total_line;
  // Pointers to members rather than to objects, so that one constant table serves whichever run is
  // passed to summary.
  AuditWorkFile AuditRun::*work;
  int AuditFiles::*codes;
  double AuditChoices::*first;
  // The row of `code` is bound from its work record; false when it sums to
  // nothing and is left out.
  bool (*bind_row)(AuditBound& b, int32_t code, const WorkRecord& w);
  // Called after the row has printed, so the totals cover exactly the rows that were not left out.
  void (*count_row)(AuditBound& b, const WorkRecord& w);
  void (*bind_total)(AuditRun& run);
};

// The values of a pay type's work record are hours, amount and units, in the order earnings_line
// stores them. A row is left out when all three are zero, so hours without an amount still show.
const SummaryKind kEarningsSummary{
    kLineEarningsSummary,
    kLinePayType,
    kLineEarningsTotal,
    &AuditRun::pay_type_work,
    &AuditFiles::pay_types,
    &AuditChoices::first_pay_type,
    [](AuditBound& b, int32_t code, const WorkRecord& w) {
      if (w.values[0] == 0 && w.values[1] == 0 && w.values[2] == 0) return false;
      format_report_hours(b.pay_type_hours, w.values[0], kHoursWidth);
      b.pay_type_code = code;
      b.pay_type_amount = w.values[1];
      b.pay_type_units = w.values[2];
      return true;
    },
    [](AuditBound& b, const WorkRecord& w) {
      add_amount(b.earnings_total_amount, w.values[1]);
      b.earnings_total_units += w.values[2];
      round_decimal(b.earnings_total_units, control_record.units_decimals, kRoundNearest);
    },
    [](AuditRun& run) {
      // The hours are bound as text, which cannot be added to row by row; their sum was kept in
      // run.totals while the lines were read and is formatted here.
      format_report_hours(run.bound.earnings_total_hours, run.totals.summary_hours, kHoursWidth);
    }};

// A deduction's work record uses two values, the amount and the second amount. Both totals are
// bound as numbers and grow in place, which leaves nothing to do before the total prints.
const SummaryKind kDeductionSummary{kLineDeductionSummary,
                                    kLineDeductionCode,
                                    kLineDeductionsTotal,
                                    &AuditRun::deduction_work,
                                    &AuditFiles::deductions,
                                    &AuditChoices::first_deduction,
                                    [](AuditBound& b, int32_t code, const WorkRecord& w) {
                                      if (w.values[0] == 0 && w.values[1] == 0) return false;
                                      b.deduction_amount = w.values[0];
                                      b.deduction_second = w.values[1];
                                      b.deduction_code = code;
                                      return true;
                                    },
                                    [](AuditBound& b, const WorkRecord& w) {
                                      add_amount(b.deductions_total_amount, w.values[0]);
                                      add_amount(b.deductions_total_second, w.values[1]);
                                    },
                                    [](AuditRun&) {}};

// The summary of the codes the work file holds, from the first code chosen:
// a row a code that sums to something, and the total when there is more
// than one.
int summary(AuditRun& run, const SummaryKind& kind) {
  AuditWorkFile& work = run.*kind.work;
  print_with_paging(run, kind.heading_line, kind.row_line);
  print(run, kind.heading_line);
  int lines = 0;
  // The loop steps through all code numbers up to the highest, gaps included; the records that
  // fill the gaps are empty, so bind_row drops them.
  for (int32_t code = static_cast<int32_t>(run.choices.*kind.first); code <= work.highest; ++code) {
    WorkRecord w;
    if (!read_work_record(work, code, w)) continue;
    // Done before the row prints, so that the code file's current record is the one the row is
    // about.
    int r = make_code_current(run.files.*kind.codes, code);
    if (r != 0) return r;
    if (!kind.bind_row(run.bound, code, w)) continue;
    print_with_paging(run, kind.row_line);
    print(run, kind.row_line);
    kind.count_row(run.bound, w);
    ++lines;
  }
  // With a single row the total would just repeat it.
  if (lines > 1) {
    kind.bind_total(run);
    print_with_paging(run, kind.total_line);
    print(run, kind.total_line);
  }
  // The second summary overwrites the count of the first, so end_of_report sees that of the
  // summary which ran last.
  run.last_summary_lines = lines;
  return 0;
}

// Prints a row and adds it to the total deductions, which is why summary_page clears that total
// before the first row. The sums are added unrounded; the caller rounds once at the end.
void kind_row(AuditRun& run, const char* text, const AuditAmounts& sums) {
  AuditBound& b = run.bound;
  std::snprintf(b.kind_text, sizeof b.kind_text, "%s", text);
  b.kind_amount = sums.amount;
  b.kind_second = sums.second;
  print_with_paging(run, kLineKind);
  print(run, kLineKind);
  run.totals.total_deductions.amount += sums.amount;
  run.totals.total_deductions.second += sums.second;
}

// The code is the index into the array, and entry 0 is not looked at. Codes without sums get no
// row, unlike the fixed kinds and Other, which print even at zero.
void code_rows(AuditRun& run, const char* format, const AuditAmounts* by_code) {
  for (int code = 1; code < kAuditTaxCodes; ++code) {
    if (!nonzero(by_code[code])) continue;
    char text[kAuditRowTextSize];
    format_text(text, format, code);
    kind_row(run, text, by_code[code]);
  }
}

void summary_page(AuditRun& run) {
  AuditBound& b = run.bound;
  AuditTotals& t = run.totals;
  // The closing page is started by hand whatever room is left, so the page number is raised here
  // as print_with_paging would do it.
  page_eject();
  b.page += 1;
  print(run, kLinePage);
  for (int k = 0; k < kAuditCategories; ++k) {
    format_report_hours(b.category_hours[k], t.category_hours[k], kCategoryHoursWidth);
    b.category_amount[k] = t.category_amount[k];
    b.category_units[k] = t.category_units[k];
  }
  print(run, kLineCategories);
  print_with_paging(run, kLineKindsHeading, kLineKind);
  print(run, kLineKindsHeading);
  t.total_deductions = AuditAmounts{};
  for (int k = 0; k < kAuditFixedKinds; ++k) kind_row(run, kFixedKindNames[k], t.fixed[k]);
  code_rows(run, "SUI State Code %3d", t.unemployment);
  code_rows(run, "State Code %3d", t.state);
  code_rows(run, "Local Code %3d", t.local);
  kind_row(run, "Other", t.other);
  print_with_paging(run, kLineKind);
  // A line the layout lacks is shown; the report goes on.
  if (count_of(run, kLineKind) != 0) (void)print_line(kLineKind, 0, kPrintBlank);
  round_amount(t.total_deductions.amount);
  round_amount(t.total_deductions.second);
  const AuditAmounts totals = t.total_deductions;
  // Filled in here instead of through kind_row, which would add the total to itself.
  std::snprintf(b.kind_text, sizeof b.kind_text, "%s", "Total Deductions");
  b.kind_amount = totals.amount;
  b.kind_second = totals.second;
  print_with_paging(run, kLineKind);
  print(run, kLineKind);
  // Earnings of all categories less all deductions: 5000 less 1200 gives 3800. It is printed when
  // both summaries were chosen.
  b.net = t.category_amount[kAuditCategoryAll] - totals.amount;
  round_amount(b.net);
  if (yes(run.choices.sum_earnings) && yes(run.choices.sum_deductions)) {
    print_with_paging(run, kLineNet);
    print(run, kLineNet);
  }
}

int end_of_report(AuditRun& run) {
  int r = reopen_work_file(run.pay_type_work);
  if (r == 0) r = reopen_work_file(run.deduction_work);
  if (r != 0) return r;
  if (run.pay_type_work.written > 0) {
    r = summary(run, kEarningsSummary);
    if (r != 0) return r;
  }
  if (run.deduction_work.written > 0) {
    r = summary(run, kDeductionSummary);
    if (r != 0) return r;
  }
  AuditBound& b = run.bound;
  // The two totals are collected row by row while the summaries print, so this has to follow both.
  // A summary that did not run leaves its total as print_audit reset it.
  b.summary_net = b.earnings_total_amount - b.deductions_total_amount;
  round_amount(b.summary_net);
  if (yes(run.choices.sum_earnings) && yes(run.choices.sum_deductions) &&
      run.last_summary_lines > 1) {
    print_with_paging(run, kLineSummaryNet);
    print(run, kLineSummaryNet);
  }
  summary_page(run);
  return 0;
}

}  // namespace

// Makes sure the given layout lines fit together on the page, and starts a new page if they do
// not. With 60 usable lines and the counter at 58, two more lines still fit; at 59 they do not.
// Page 0 means nothing has been printed, so the first call opens a page even though there is room,
// and without an eject. The lines themselves are left for the caller to print.
void print_with_paging(AuditRun& run, int a, int b, int c) {
  const int needed = count_of(run, a) + count_of(run, b) + count_of(run, c);
  AuditBound& bound = run.bound;
  if (needed + report_output.line_counter <= run.usable_lines && bound.page != 0) return;
  if (bound.page > 0) page_eject();
  bound.page += 1;
  print(run, kLinePage);
  // On the first page there is nothing to carry over. On later ones the headings that belong to
  // the line in first place are repeated, using what is bound at that moment.
  if (bound.page <= 1) return;
  if (a == kLineDeduction || a == kLineEarnings) {
    print(run, kLineTransaction);
    print(run, a - 2);
  } else if (a == kLineDeductionHeading || a == kLineEarningsHeading) {
    // The transaction's lines go on from the page before: whose they are.
    print(run, kLineTransaction);
  } else if (a == kLinePayType || a == kLineDeductionCode) {
    print(run, a - 1);
  }
}

Status print_audit(AuditRun& run) {
  Status r = start_output();
  if (r != 0) return r;
  bind_report_variables(run);
  // The fresh values are assigned into the same object, so the addresses bound just before stay
  // good.
  run.bound = AuditBound{};
  set_page_heading(run.bound);
  run.totals = AuditTotals{};
  run.last_summary_lines = 0;
  read_line_counts(run);
  // The screen shows the report itself; elsewhere the message line tells
  // how far it has come.
  std::optional<RunProgress> progress;
  if (report_output.destination != kDestScreen) {
    progress.emplace("Printing", "transactions read", check_report_keys);
    // The progress display is given the address of the page number, so it follows the count
    // without being told of each new page.
    progress->count_pages(&run.bound.page);
    run.progress = &*progress;
  }
  r = Status{scan_audit_transactions(
      run, [&run](int32_t header) { return audit_transaction(run, header); })};
  // The pointer leads to the local progress object, so it is cleared before any return, including
  // the one after a failed scan.
  run.progress = nullptr;
  if (r != 0) return r;
  // No page means that no transaction had a line to print; the report then ends without summaries
  // or a closing page.
  if (run.bound.page > 0) return Status{end_of_report(run)};
  return kOk;
}
