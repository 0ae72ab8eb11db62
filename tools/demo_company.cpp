/*
 * Generates the data files of a made-up payroll company and then the index files over them. A
 * builder holds one image per data file: it fills the code tables first, then makes each employee
 * with history, pending pays and lines, while running sums collect what the code records and cost
 * centers must show. Those sums are written only after the last employee, and the indexes are
 * built only once the data files are finished, because they are built from those files. Figures
 * come from one seeded stream of numbers, so one more draw anywhere shifts all that follow. The
 * first error met is kept and ends the build.
 */
#include "tools/demo_company.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/history_key.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "text/number_text.h"
#include "tools/data_image.h"
#include "tools/index_builder.h"

namespace {

using HistoryKey = std::array<uint8_t, kHistoryKeyLength>;

// The history key of a chain record; empty texts stand for zero bytes.
HistoryKey make_history_key(int code, const std::string& cost_center, const std::string& work_comp,
                            int union_number) {
  // Starts as all zeros, so that every byte is defined when keys are compared, whatever part of
  // the key is filled in.
  HistoryKey key{};
  build_history_key(key.data(), code, cost_center.empty() ? nullptr : cost_center.c_str(),
                    work_comp.empty() ? nullptr : work_comp.c_str(), union_number);
  return key;
}

// Counts of pays, not of days. They grow from month to quarter to year because each period
// contains the one before it, and add_earn derives all history from them.
constexpr int kPeriodsMtd = 2;  // pays of the month so far, quarter, year
constexpr int kPeriodsQtd = 6;
constexpr int kPeriodsYtd = 25;
constexpr int kPayYear = 2026;
constexpr int kPayMonth = 12;
// The date of the pending pays. The last pay already in the history lies 14 days earlier, on 4
// December.
constexpr int kPayDay = 18;
// Turns hours into days here and is also written to the control record, so the stored days agree
// with the company's own setting.
constexpr int kHoursPerDay = 8;
constexpr int kHoursPerWeek = 40;
constexpr double kMinimumWage = 7.25;
// The flat part of the room left in a finished file. With 10 records in use, write_out asks for 10
// + 5 + 32 = 47 places.
constexpr int kSpareRecords = 32;

// Pay types (record number = code): description, kind, hours category,
// hourly, units are hours, no W.C. wages.
struct PayTypeDef {
  const char* name;
  // Stored as it is; within this code only kind 6 is tested, to pick out the tips of an employee.
  int kind;
  // S, V and O lead to the sick, vacation and other leave used in employee(); a blank counts
  // toward no leave.
  char category;
  bool hourly;
  // When set, a line's units rather than its hours are added to the header's hours: 100 units of
  // piece work count as 100 hours.
  bool units_hours;
  // Keeps the pay out of the work compensation wages of both the employee and the code records.
  bool no_wc;
};
// The position decides the code: codes() adds one record per entry in this order, and other
// methods read entry code - 1. Inserting an entry in the middle renumbers those behind it.
const PayTypeDef kPayTypes[] = {
    {"Regular", 0, ' ', true, false, false},     {"Overtime", 1, ' ', true, false, false},
    {"Premium", 2, ' ', true, false, false},     {"Salary", 0, ' ', false, false, false},
    {"Commission", 5, ' ', false, false, false}, {"Sick Pay", 0, 'S', true, false, false},
    {"Vacation", 0, 'V', true, false, false},    {"Holiday", 0, 'O', true, false, false},
    {"Tips", 6, ' ', false, false, true},        {"Bonus", 7, ' ', false, false, true},
    {"Piece Work", 0, ' ', false, true, false},
};
// These must follow the order of kPayTypes, counted from 1, since they are used both as record
// numbers and, less one, as positions in the table.
[[maybe_unused]] constexpr int kPayRegular = 1, kPayOvertime = 2, kPayPremium = 3, kPaySalary = 4,
                               kPayCommission = 5, kPaySick = 6, kPayVacation = 7, kPayHoliday = 8,
                               kPayTips = 9, kPayBonus = 10, kPayPiece = 11;

// Deduction codes: description, tax kind, state code, local code, per mille.
// The tax kinds are the audit's: 1 federal income tax, 2 F.I.C.A. (social
// security and Medicare), 3 federal unemployment, 4 state unemployment; 0
// with a state or local code is that state's or city's tax.
struct DeductionDef {
  const char* name;
  int tax_kind;
  int state;
  int local;
  // Taken on whole cents and cut off, not rounded: 62 on 1,234.56 gives 123456 * 62 / 1000 = 7654,
  // that is 76.54.
  int per_mille;
};
// As with the pay types, the entry at position d is code d + 1 and lands in that record.
const DeductionDef kDeductions[] = {
    {"Federal Income Tax", 1, 0, 0, 120},
    {"Social Security", 2, 0, 0, 62},
    {"Medicare", 2, 0, 0, 15},
    {"State Unemployment", 4, 1, 0, 6},
    {"State Income Tax", 0, 1, 0, 40},
    {"City Tax", 0, 0, 1, 10},
    {"Union Dues", 0, 0, 0, 12},
    {"Pension Plan", 0, 0, 0, 30},
};
// Codes 1 to 6 are taken from every pay; union dues and the pension plan depend on the employee.
constexpr int kDedSocialSecurity = 2, kDedCityTax = 6, kDedUnionDues = 7, kDedPension = 8;

// The pays of an employee's pending transactions: the pay of the period,
// then those dated after it.
constexpr int kPayPeriod = 0, kPayBonusLater = 1, kPayHolidayFlat = 2;
// Time-billing post numbers of the demo's billed lines.
constexpr int32_t kFirstPostNumber = 70000;

// Runs parallel to kWorkCompNames, so both need the same length and order.
const char* const kWorkComp[] = {"8810", "5403", "8742", "9015"};
const char* const kWorkCompNames[] = {"Clerical Office", "Carpentry", "Outside Sales",
                                      "Building Operations"};
const int kUnions[] = {7, 12, 31};
// The order matters beyond codes(): code_totals() takes the record of entry c to be c + 1.
const char* const kCostCenters[] = {"ADMIN", "SHOP", "SALES", "FIELD"};
const char* const kCostCenterNames[] = {"Administration", "Workshop", "Sales Office",
                                        "Field Crews"};
// Each starts with one letter, which codes() drops to form the description.
const char* const kJobs[] = {"J1001", "J1002", "J1003", "J1004", "J1005"};

const char* const kFirstNames[] = {"JAMES",   "MARY",  "ROBERT", "PATRICIA",  "JOHN",    "JENNIFER",
                                   "MICHAEL", "LINDA", "DAVID",  "ELIZABETH", "WILLIAM", "BARBARA",
                                   "RICHARD", "SUSAN", "JOSEPH", "JESSICA",   "THOMAS",  "SARAH",
                                   "CARLOS",  "KAREN", "ANH",    "NANCY",     "OLAF",    "LISA"};
const char* const kLastNames[] = {
    "SMITH",     "JOHNSON",  "WILLIAMS",  "BROWN",  "JONES",    "GARCIA", "MILLER",   "DAVIS",
    "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",  "GONZALEZ", "WILSON", "ANDERSON", "THOMAS",
    "TAYLOR",    "MOORE",    "JACKSON",   "MARTIN", "LEE",      "NGUYEN", "HANSEN",   "BERG"};
const char* const kStreets[] = {"MAIN ST", "OAK AVE",      "PINE RD",      "MAPLE DR", "CEDAR LN",
                                "ELM ST",  "LAKE VIEW RD", "HILLSIDE AVE", "RIVER RD", "PARK PL"};
const char* const kTowns[] = {"SPRINGFIELD IL", "RIVERTON WY", "FAIRVIEW OR", "GREENVILLE SC",
                              "FRANKLIN TN",    "CLINTON IA",  "MADISON WI",  "SALEM MA"};

// Takes the array by reference so that its length is deduced; a plain pointer does not compile
// here, which keeps a wrong count from slipping in.
template <typename T, size_t N>
constexpr int count_of(const T (&)[N]) {
  return static_cast<int>(N);
}

// A deterministic stream of numbers: the engine's raw output is fixed by the
// standard, the reductions here are our own.
struct Dice {
  std::mt19937 engine;
  explicit Dice(uint32_t seed) : engine(seed) {}
  // Takes the remainder, giving 0 to n - 1. n must be above zero, or this divides by zero.
  int below(int n) { return static_cast<int>(engine() % static_cast<uint32_t>(n)); }
  // Both ends are included: between(1, 12) is 1 + below(12), so 1 to 12.
  int between(int low, int high) { return low + below(high - low + 1); }
};

// The default zeros matter: sums and rows are built up with += and rely on starting from nothing.
struct Totals {
  double hours = 0, days = 0, weeks = 0, amount = 0, units = 0;
};

// One line of earnings history before it has a record. The same type serves an employee's rows and
// the sums of a cost center.
struct EarningsRow {
  int pay_type;
  std::string cost_center;  // stored bytes
  std::string work_comp;
  int union_number;
  Totals per[3];  // MTD, QTD, YTD
};

// The two arrays have no default, so every row must be made with braces that zero or fill them, as
// employee() and tally() do.
struct DeductionRow {
  int code;
  std::string cost_center;
  int union_number;
  double amount[3];
  // The employer's share, nonzero only for social security.
  double second[3];
};

// Cuts or fills with blanks to exactly the width: "SHOP" at 8 becomes "SHOP" and four blanks. Keys
// and map lookups compare these bytes, so every use of a code needs the same width.
std::string padded(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

double cents(long c) { return static_cast<double>(c) / 100.0; }

// An amount rounded to the cent as the programs round it (half away from
// zero on its six-decimal text), in cents.
long to_cents(double amount) {
  // The rounding decides the cent; the multiplication may still land just beside a whole number
  // (0.29 * 100 gives 28.999...), which lround puts right.
  round_decimal(amount, 2, kRoundNearest);
  return std::lround(amount * 100.0);
}

// Tells num() which values need the company's form of hours. A field the catalogue lacks gives
// false, so that put_number is the one to report it.
bool is_hours_field(const DataImage& image, int group, int field) {
  const CatField* f = image.def->find(group, field);
  return f != nullptr && f->type == 'H';
}

// Holds everything one build needs and is meant for a single run(): the images, the sums and the
// error all carry over from one step to the next and are not reset.
class Builder {
 public:
  Builder(const CatalogueSource& cat, const DemoOptions& opt, std::string folder,
          std::string scratch)
      : cat_(cat),
        opt_(opt),
        folder_(std::move(folder)),
        scratch_(std::move(scratch)),
        dice_(opt.seed) {}

  bool run(std::string& error);

 private:
  // Throws std::out_of_range for a file without an image. That is a std::logic_error, so
  // build_demo_company turns it into an error text.
  DataImage& img(int file) { return images_.at(file); }
  // Keeps the first complaint only, as later ones are often its consequences. The caller carries
  // on, and run() stops before the next employee.
  void missing(int file, int field) {
    if (error_.empty())
      error_ =
          "the catalogue lacks field " + std::to_string(field) + " of file " + std::to_string(file);
  }
  // Hours are made in decimal form and stored in the company's form.
  void num(int file, int32_t rec, int field, double v, int group = kIndexedGroup) {
    // The conversion happens here at the last moment, so all sums and products elsewhere must stay
    // in decimal hours. Passing a value that is already converted would convert it twice.
    if (opt_.hours_hmm && is_hours_field(img(file), group, field)) v = decimal_to_hours(v);
    if (!put_number(img(file), rec, group, field, v)) missing(file, field);
  }
  void text(int file, int32_t rec, int field, const std::string& v, int group = kIndexedGroup) {
    if (!put_text(img(file), rec, group, field, v)) missing(file, field);
  }
  // Returns 0 when the file is full, which cannot be mistaken for a new record since record 0 is
  // the control record. Callers must test it before writing fields.
  int32_t add(int file) {
    int32_t n = add_record(img(file));
    if (n == 0 && error_.empty()) error_ = "file " + std::to_string(file) + " is full";
    return n;
  }
  void codes();
  void employee(int index);
  void earnings_chain(int owner_file, int32_t owner, std::vector<EarningsRow> rows);
  void deduction_chain(int owner_file, int32_t owner, std::vector<DeductionRow> rows);
  void transactions(int32_t emp, const std::string& number, const std::string& cost_center,
                    const std::string& wc, int union_number, int type, double rate);
  void code_totals();
  // A line's time-billing post number, taken over by time billing at once
  // so that the line keeps nothing from being cleared.
  void time_billing(int32_t line, int32_t post_number) {
    // A post number of 0 leaves both fields at 0, which is how an unbilled line is written.
    num(kFileTransactionLines, line, kFieldLineJobCostLink, post_number);
    num(kFileTransactionLines, line, kFieldLineJobCostTaken, post_number != 0 ? 1 : 0);
  }

  void tally(const std::vector<EarningsRow>& earn, const std::vector<DeductionRow>& ded);
  bool write_out(std::string& error);

  // What the code files and cost centers carry: sums of the employees'
  // history, taken in the order the employees are made, so that every sum
  // adds its figures in one fixed order.
  struct CodeSums {
    // Each array is indexed by period: month, quarter, year. Dues are filled for unions only.
    double pay[3] = {0, 0, 0}, hours[3] = {0, 0, 0}, wages[3] = {0, 0, 0}, dues[3] = {0, 0, 0};
  };

  // Held by reference, so the catalogue must outlive the builder.
  const CatalogueSource& cat_;
  DemoOptions opt_;
  std::string folder_;
  std::string scratch_;
  Dice dice_;
  // Keyed by file number. A map keeps its elements in place, so the references handed out by img()
  // stay valid while other files are worked on.
  std::map<int, DataImage> images_;
  std::string error_;
  // Indexed by pay type code, so slot 0 stays empty, and then by period.
  Totals pay_type_sums_[count_of(kPayTypes) + 1][3];
  // Indexed by deduction code, then 0 for the amount or 1 for the employer's share, then period.
  double deduction_sums_[count_of(kDeductions) + 1][2][3] = {};
  // The key is the code padded to 6 characters, as in the employees' rows; looking it up without
  // the blanks finds nothing.
  std::map<std::string, CodeSums> work_comp_sums_;  // by the stored code
  // Number 0 gathers the employees without a union; no union record reads that entry.
  std::map<int, CodeSums> union_sums_;
  // First by the padded cost center, then by a history key that leaves the cost center out, so
  // employees who share pay type, work compensation code and union fall into one row.
  std::map<std::string, std::map<HistoryKey, EarningsRow>> cost_center_earnings_;
  std::map<std::string, std::map<HistoryKey, DeductionRow>> cost_center_deductions_;
  // Set in run() before the first employee is made; employee() and transactions() date everything
  // from it.
  int32_t pay_date_ = 0;
};

}  // namespace

// Works by counting days from a fixed origin for both dates and subtracting. 18 December 2026
// gives 46373. The month and day are taken as valid and are not checked.
int32_t day_number(int year, int month, int day) {
  // Days from the civil calendar (proleptic Gregorian), shifted so that
  // 1 January 1900 is day 1.
  auto civil = [](int y, int m, int d) {
    // January and February count as the end of the year before, which puts the leap day last and
    // lets one formula serve all months.
    y -= m <= 2;
    // The calendar repeats every 400 years. The correction for negative years makes the division
    // round down instead of toward zero.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // The day within a year that starts on 1 March as day 0. For 18 December: (153 * 9 + 2) / 5 =
    // 275, plus 18 - 1, gives 292.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Adds a leap day every fourth year and takes one off every hundredth; the four-hundredth is
    // covered by the length of the era.
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
  };
  // Subtracting the last day of 1899, and not the first of 1900, is what makes the count begin at
  // 1.
  return civil(year, month, day) - civil(1899, 12, 31);
}

namespace {

// Fills the code files in table order, since the record number serves as the code. A full file
// ends it at once, with the error already set by add().
void Builder::codes() {
  for (int i = 0; i < count_of(kPayTypes); ++i) {
    const PayTypeDef& p = kPayTypes[i];
    int32_t r = add(kFilePayTypes);
    if (!r) return;
    text(kFilePayTypes, r, kFieldPayTypeDescription, p.name);
    // This flag is T or N, unlike the two after it, which are Y or N.
    text(kFilePayTypes, r, kFieldPayTypeUnitsAreHours, p.units_hours ? "T" : "N");
    text(kFilePayTypes, r, kFieldPayTypeNoWcWages, p.no_wc ? "Y" : "N");
    text(kFilePayTypes, r, kFieldPayTypeHourly, p.hourly ? "Y" : "N");
    text(kFilePayTypes, r, kFieldPayTypeHoursCategory, std::string(1, p.category));
    num(kFilePayTypes, r, kFieldPayTypeKind, p.kind);
  }
  for (int i = 0; i < count_of(kDeductions); ++i) {
    const DeductionDef& d = kDeductions[i];
    int32_t r = add(kFileDeductionCodes);
    if (!r) return;
    text(kFileDeductionCodes, r, kFieldDeductionDescription, d.name);
    num(kFileDeductionCodes, r, kFieldDeductionTaxKind, d.tax_kind);
    num(kFileDeductionCodes, r, kFieldDeductionStateCode, d.state);
    num(kFileDeductionCodes, r, kFieldDeductionLocalCode, d.local);
  }
  // Work compensation codes and unions share one file; the form of the key tells them apart.
  for (int i = 0; i < count_of(kWorkComp); ++i) {
    int32_t r = add(kFileWorkCompUnion);
    if (!r) return;
    text(kFileWorkCompUnion, r, kFieldCodeKey, kWorkComp[i]);
    text(kFileWorkCompUnion, r, kFieldCodeDescription, kWorkCompNames[i]);
  }
  for (int u : kUnions) {
    int32_t r = add(kFileWorkCompUnion);
    if (!r) return;
    char key[8];
    // Union 7 becomes "~~~007". code_totals() recognizes the three tildes and reads the number
    // behind them, so both places must change together.
    std::snprintf(key, sizeof key, "~~~%03d", u);
    text(kFileWorkCompUnion, r, kFieldCodeKey, key);
    text(kFileWorkCompUnion, r, kFieldCodeDescription, "Local " + std::to_string(u) + " Union");
    // Names the deduction code under which the union's dues are taken.
    num(kFileWorkCompUnion, r, kFieldCodeDeduction, kDedUnionDues);
  }
  // Cost centers go in before the jobs of the same file, so that they get records 1 to 4, where
  // code_totals() looks for them.
  for (int i = 0; i < count_of(kCostCenters); ++i) {
    int32_t r = add(kFileCostCenterJob);
    if (!r) return;
    text(kFileCostCenterJob, r, kFieldCostCenter, kCostCenters[i]);
    text(kFileCostCenterJob, r, kFieldCostCenterDescription, kCostCenterNames[i]);
  }
  for (int i = 0; i < count_of(kJobs); ++i) {
    int32_t r = add(kFileCostCenterJob);
    if (!r) return;
    text(kFileCostCenterJob, r, kFieldCostCenter, kJobs[i]);
    // The + 1 steps over the leading letter: "J1001" gives "Job 1001".
    text(kFileCostCenterJob, r, kFieldCostCenterDescription, "Job " + std::string(kJobs[i] + 1));
  }
}

// Links `rows` (sorted by their history key here) into a chain of `file`
// owned by record `owner` of `owner_file`; returns first and last.
template <typename Row, typename Writer>
std::pair<int32_t, int32_t> link_chain(DataImage& file,
                                       std::vector<std::pair<HistoryKey, Row>> rows, Writer write) {
  // Arrays compare byte by byte, so the chain ascends in the order of the stored key. The rows
  // passed in have distinct keys, hence the order among equals does not matter.
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Zero stands for no record, so an empty list returns 0 for both ends and the first record gets
  // 0 as its previous one.
  int32_t first = 0, prev = 0;
  for (auto& [key, row] : rows) {
    int32_t r = add_record(file);
    if (r == 0) break;
    write(r, row);
    put_number(file, r, kIndexedGroup, kFieldPrevious, prev);
    // The next link can only be set one step late, when the following record has its number.
    if (prev) put_number(file, prev, kIndexedGroup, kFieldNext, r);
    if (!first) first = r;
    prev = r;
  }
  return {first, prev};
}

// Gives an owner, an employee or a cost center, its chain of earnings rows and stores the two ends
// in the owner's record. It is called once per owner, as a second call would replace the ends.
void Builder::earnings_chain(int owner_file, int32_t owner, std::vector<EarningsRow> rows) {
  std::vector<std::pair<HistoryKey, EarningsRow>> keyed;
  for (auto& row : rows) {
    // A cost center's own chain leaves its name out of the key. The text field below is emptied on
    // the same condition, so key and record agree.
    const std::string cc = owner_file == kOwnerCostCenter ? std::string() : row.cost_center;
    keyed.push_back({make_history_key(row.pay_type, cc, row.work_comp, row.union_number), row});
  }
  DataImage& h = img(kFileEarningsHistory);
  auto [first, last] = link_chain(h, keyed, [&](int32_t r, const EarningsRow& row) {
    num(kFileEarningsHistory, r, kFieldOwner, owner);
    text(kFileEarningsHistory, r, kFieldHistoryCostCenter,
         owner_file == kOwnerCostCenter ? "" : row.cost_center);
    text(kFileEarningsHistory, r, kFieldHistoryWorkComp, row.work_comp);
    num(kFileEarningsHistory, r, kFieldHistoryUnion, row.union_number);
    num(kFileEarningsHistory, r, kFieldEarningsHistoryOwnerFile, owner_file);
    num(kFileEarningsHistory, r, kFieldEarningsHistoryPayType, row.pay_type);
    // Each period is a block of five fields in a row: hours, days, weeks, amount, units. Only the
    // first number of each block is named here.
    const int base[3] = {kFieldEarningsHistoryMtdHours, kFieldEarningsHistoryQtdHours,
                         kFieldEarningsHistoryYtdHours};
    for (int p = 0; p < 3; ++p) {
      num(kFileEarningsHistory, r, base[p], row.per[p].hours);
      num(kFileEarningsHistory, r, base[p] + 1, row.per[p].days);
      num(kFileEarningsHistory, r, base[p] + 2, row.per[p].weeks);
      num(kFileEarningsHistory, r, base[p] + 3, row.per[p].amount);
      num(kFileEarningsHistory, r, base[p] + 4, row.per[p].units);
    }
  });
  if (keyed.size() && !last && error_.empty()) error_ = "the earnings history file is full";
  // owner_file is both the mark stored in each row and the number of the file that holds the
  // owner. With no rows, both ends are written as 0.
  num(owner_file, owner, kFieldEarningsHistoryFirst, first);
  num(owner_file, owner, kFieldEarningsHistoryLast, last);
}

// Works like earnings_chain, but deductions carry no work compensation code, so that part of the
// key stays empty.
void Builder::deduction_chain(int owner_file, int32_t owner, std::vector<DeductionRow> rows) {
  std::vector<std::pair<HistoryKey, DeductionRow>> keyed;
  for (auto& row : rows) {
    const std::string cc = owner_file == kOwnerCostCenter ? std::string() : row.cost_center;
    keyed.push_back({make_history_key(row.code, cc, std::string(), row.union_number), row});
  }
  DataImage& h = img(kFileDeductionHistory);
  auto [first, last] = link_chain(h, keyed, [&](int32_t r, const DeductionRow& row) {
    num(kFileDeductionHistory, r, kFieldOwner, owner);
    text(kFileDeductionHistory, r, kFieldHistoryCostCenter,
         owner_file == kOwnerCostCenter ? "" : row.cost_center);
    num(kFileDeductionHistory, r, kFieldHistoryUnion, row.union_number);
    num(kFileDeductionHistory, r, kFieldDeductionHistoryCode, row.code);
    for (int p = 0; p < 3; ++p) {
      // Amount and employer's share alternate: the month uses the first two fields, the quarter +
      // 2 and + 3, the year + 4 and + 5.
      num(kFileDeductionHistory, r, kFieldDeductionHistoryMtd + 2 * p, row.amount[p]);
      num(kFileDeductionHistory, r, kFieldDeductionHistoryMtd + 2 * p + 1, row.second[p]);
    }
    num(kFileDeductionHistory, r, kFieldDeductionHistoryOwnerFile, owner_file);
  });
  if (keyed.size() && !last && error_.empty()) error_ = "the deduction history file is full";
  num(owner_file, owner, kFieldDeductionHistoryFirst, first);
  num(owner_file, owner, kFieldDeductionHistoryLast, last);
}

// Makes one employee completely: master fields, history rows, period figures summed from those
// rows, the sums for the code files, the chains and, if active, the pending pays. Most choices
// follow from remainders of the index, so that a small company already shows every variety.
void Builder::employee(int i) {
  const int32_t e = add(kFileEmployeeMaster);
  if (!e) return;
  // The index counts from 0 and the numbers from 1, so the first employee is 000001.
  const std::string number = demo_employee_number(i + 1);
  // Drawn in separate statements, so the last name takes its number from the stream before the
  // first name does.
  const std::string last = kLastNames[dice_.below(count_of(kLastNames))];
  const std::string first = kFirstNames[dice_.below(count_of(kFirstNames))];
  text(kFileEmployeeMaster, e, kFieldEmployeeNumber, number);
  text(kFileEmployeeMaster, e, kFieldEmployeeName, last + ", " + first);
  text(kFileEmployeeMaster, e, kFieldAddress1,
       std::to_string(dice_.between(10, 9999)) + " " + kStreets[dice_.below(count_of(kStreets))]);
  // Only every fifth employee draws a number here; the others take nothing from the stream.
  text(kFileEmployeeMaster, e, kFieldAddress2,
       i % 5 == 0 ? "APT " + std::to_string(dice_.between(1, 40)) : "");
  text(kFileEmployeeMaster, e, kFieldAddress3, kTowns[dice_.below(count_of(kTowns))]);
  text(kFileEmployeeMaster, e, kFieldZipCode, std::to_string(dice_.between(10000, 99999)));
  char phone[20];
  std::snprintf(phone, sizeof phone, "(%03d) %03d-%04d", dice_.between(201, 989),
                dice_.between(200, 999), dice_.below(10000));
  text(kFileEmployeeMaster, e, kFieldTelephone, phone);
  char ssn[16];
  // The last four digits come from the index, not the dice: 0011, 0048, 0085 and so on. As 37
  // shares no factor with 10000, they repeat only after 10000 employees.
  std::snprintf(ssn, sizeof ssn, "%03d-%02d-%04d", dice_.between(100, 665), dice_.between(10, 99),
                (i * 37 + 11) % 10000);
  text(kFileEmployeeMaster, e, kFieldSocialSecurity, ssn);
  // Days stop at 28 so that every month has the date.
  num(kFileEmployeeMaster, e, kFieldHireDate,
      day_number(dice_.between(1988, 2025), dice_.between(1, 12), dice_.between(1, 28)));
  num(kFileEmployeeMaster, e, kFieldBirthDate,
      day_number(dice_.between(1950, 2004), dice_.between(1, 12), dice_.between(1, 28)));
  // Runs 1, 2, 3, 4 in turn. Types 1 and 3 are paid by the hour, type 2 by salary and type 4 by
  // commission.
  const int type = i % 4 + 1;
  const char status = i % 10 == 8 ? 'I' : (i % 10 == 9 ? 'C' : 'A');
  text(kFileEmployeeMaster, e, kFieldReference, "REF" + std::to_string(i + 1));
  text(kFileEmployeeMaster, e, kFieldPensionPlan, i % 3 == 0 ? "Y" : "N");
  text(kFileEmployeeMaster, e, kFieldMaritalStatus, i % 2 ? "M" : "S");
  num(kFileEmployeeMaster, e, kFieldEmployeeType, type);
  num(kFileEmployeeMaster, e, kFieldSalesperson, type == 4 ? dice_.between(1, 20) : 0);
  text(kFileEmployeeMaster, e, kFieldEmployeeStatus, std::string(1, status));
  num(kFileEmployeeMaster, e, kFieldFederalExempt, dice_.between(0, 4));
  num(kFileEmployeeMaster, e, kFieldStateExempt, dice_.between(0, 4));
  num(kFileEmployeeMaster, e, kFieldLocalExempt, dice_.between(0, 2));
  num(kFileEmployeeMaster, e, kFieldDependents, dice_.between(0, 5));
  // The padded forms go into the rows and lookup keys as well as the record, so employee, history
  // and sums use the same bytes.
  const std::string cc = padded(kCostCenters[i % count_of(kCostCenters)], 8);
  const std::string wc = padded(kWorkComp[(i / 2) % count_of(kWorkComp)], 6);
  // Employees 1, 4 and 7 by index get unions 7, 12 and 31, and then it repeats. The pension plan
  // goes to indexes divisible by 3, so nobody has both.
  const int union_number = i % 3 == 1 ? kUnions[(i / 3) % count_of(kUnions)] : 0;
  text(kFileEmployeeMaster, e, kFieldCostCenter, cc);
  text(kFileEmployeeMaster, e, kFieldWorkCompCode, wc);
  num(kFileEmployeeMaster, e, kFieldHomeDept, 10 * (i % 6 + 1));
  num(kFileEmployeeMaster, e, kFieldClass1, i % 3);
  num(kFileEmployeeMaster, e, kFieldClass2, i % 2);
  // The upper ends, 80 and 120, stay within the limits of 80 and 160 written below.
  const double sick_earned = dice_.between(8, 80), vac_earned = dice_.between(16, 120);
  num(kFileEmployeeMaster, e, kFieldSickEarned, sick_earned);
  num(kFileEmployeeMaster, e, kFieldSickBasis, 2080);
  num(kFileEmployeeMaster, e, kFieldSickLimit, 80);
  text(kFileEmployeeMaster, e, kFieldSickFrequency, "PAY");
  num(kFileEmployeeMaster, e, kFieldVacationEarned, vac_earned);
  num(kFileEmployeeMaster, e, kFieldVacationBasis, 2080);
  num(kFileEmployeeMaster, e, kFieldVacationLimit, 160);
  text(kFileEmployeeMaster, e, kFieldVacationFrequency, "YEAR");
  num(kFileEmployeeMaster, e, kFieldOtherEarned, 8);
  num(kFileEmployeeMaster, e, kFieldOtherBasis, 0);
  num(kFileEmployeeMaster, e, kFieldOtherLimit, 24);
  text(kFileEmployeeMaster, e, kFieldOtherFrequency, "YEAR");
  // Three of four employees are paid by deposit; the rest get no bank, no account and a deposit
  // figure of 0.
  const bool deposit = i % 4 != 3;
  num(kFileEmployeeMaster, e, kFieldDepositBank, deposit ? dice_.between(1, 9) : 0);
  text(kFileEmployeeMaster, e, kFieldAccountNumber,
       deposit ? std::to_string(dice_.between(10000000, 99999999)) : "");
  text(kFileEmployeeMaster, e, kFieldDepositFlag, deposit ? "D" : "C");
  // Rates in cents: hourly for types 1 and 3, per period for 2 and 4.
  const bool hourly = type == 1 || type == 3;
  // That is 11.00 to 42.00 an hour or 1,500.00 to 4,200.00 a period. Whole cents keep the
  // history's products exact until they are stored.
  const long rate_cents = hourly ? dice_.between(1100, 4200) : dice_.between(150000, 420000);
  const double rate = cents(rate_cents);
  num(kFileEmployeeMaster, e, kFieldRegularPayType,
      hourly ? kPayRegular : (type == 4 ? kPayCommission : kPaySalary));
  num(kFileEmployeeMaster, e, kFieldRegularPayRate, rate);
  num(kFileEmployeeMaster, e, kFieldRegularHours, 80);
  num(kFileEmployeeMaster, e, kFieldOvertimePayType, kPayOvertime);
  num(kFileEmployeeMaster, e, kFieldOvertimePayRate, hourly ? round4(rate * 1.5) : 0);
  num(kFileEmployeeMaster, e, kFieldOvertimeHours, hourly ? 4 : 0);
  num(kFileEmployeeMaster, e, kFieldPremiumPayType, kPayPremium);
  num(kFileEmployeeMaster, e, kFieldPremiumPayRate, hourly ? round4(rate * 2.0) : 0);
  num(kFileEmployeeMaster, e, kFieldPremiumHours, 0);
  num(kFileEmployeeMaster, e, kFieldOther1PayType, kPayPiece);
  num(kFileEmployeeMaster, e, kFieldOther1PayRate, 2.5);
  num(kFileEmployeeMaster, e, kFieldOther2PayType, kPayBonus);
  num(kFileEmployeeMaster, e, kFieldOther2PayRate, 0);
  num(kFileEmployeeMaster, e, kFieldDefaultUnits, 0);
  num(kFileEmployeeMaster, e, kFieldDefaultUnitRate, 2.5);
  num(kFileEmployeeMaster, e, kFieldPayPeriodsPerYear, 26);
  num(kFileEmployeeMaster, e, kFieldUnionNumber, union_number);
  num(kFileEmployeeMaster, e, kFieldPayPeriodStartDay, i % 7);

  // History of the year so far: one row per pay type paid, the month, the
  // quarter and the year being 2, 6 and 25 pays of it.
  std::vector<EarningsRow> earn;
  // Adds one row for a pay type that occurs in one of every `every` pays; amounts and hours are
  // those of a single occurrence.
  auto add_earn = [&](int pay_type, double hours_per_pay, long cents_per_pay, double units_per_pay,
                      int every) {
    EarningsRow row{pay_type, cc, wc, union_number, {}};
    const int pays[3] = {kPeriodsMtd, kPeriodsQtd, kPeriodsYtd};
    for (int p = 0; p < 3; ++p) {
      // Divides rounding up, so each period has at least one occurrence. With every = 2 the 2, 6
      // and 25 pays give 1, 3 and 13; with every = 25 all three give 1.
      int n = (pays[p] + every - 1) / every;
      row.per[p].hours = hours_per_pay * n;
      row.per[p].days = hours_per_pay * n / kHoursPerDay;
      row.per[p].weeks = hours_per_pay * n / kHoursPerWeek;
      // Multiplies in whole cents and converts once, so no fraction builds up over the pays.
      row.per[p].amount = cents(cents_per_pay * n);
      row.per[p].units = units_per_pay * n;
    }
    earn.push_back(row);
  };
  if (hourly) {
    add_earn(kPayRegular, 80, rate_cents * 80, 0, 1);
    // Four hours at one and a half times the rate cost as much as six plain hours.
    add_earn(kPayOvertime, 4, rate_cents * 6, 0, 2);
  } else {
    add_earn(type == 4 ? kPayCommission : kPaySalary, 80, rate_cents, 0, 1);
  }
  // Eight of a period's 80 hours are a tenth of the fixed pay; the 16 vacation hours on the next
  // line are a fifth.
  if (i % 3 == 0) add_earn(kPaySick, 8, hourly ? rate_cents * 8 : rate_cents / 10, 0, 3);
  if (i % 4 == 1) add_earn(kPayVacation, 16, hourly ? rate_cents * 16 : rate_cents / 5, 0, 6);
  if (i % 5 == 2) add_earn(kPayTips, 0, dice_.between(2000, 9000), 0, 1);
  // 100 units for 250.00, which matches the piece rate of 2.5 written to the master record above.
  if (i % 7 == 3) add_earn(kPayPiece, 0, 25000, 100, 2);
  if (i % 11 == 4) add_earn(kPayBonus, 0, 50000, 0, 25);

  std::vector<DeductionRow> ded;
  double gross[3] = {0, 0, 0};
  for (const auto& r : earn) {
    for (int p = 0; p < 3; ++p) gross[p] += r.per[p].amount;
  }
  for (int d = 0; d < count_of(kDeductions); ++d) {
    const int code = d + 1;
    // Codes that do not apply get no row at all, rather than one with zeros.
    if (code == kDedUnionDues && union_number == 0) continue;
    if (code == kDedPension && i % 3 != 0) continue;
    // Only dues carry the union number. For the other codes it is 0, so a cost center sums them
    // over all its employees in one row.
    DeductionRow row{code, cc, code == kDedUnionDues ? union_number : 0, {}, {}};
    for (int p = 0; p < 3; ++p) {
      // The gross is brought back to whole cents first, the half cent guarding against a sum just
      // below its true value. 2,000.00 at 62 per mille gives 200000 * 62 / 1000 = 12400, so
      // 124.00.
      long c = static_cast<long>(gross[p] * 100.0 + 0.5) * kDeductions[d].per_mille / 1000;
      row.amount[p] = cents(c);
      // The employer's matching share.
      row.second[p] = code == kDedSocialSecurity ? cents(c) : 0;
    }
    ded.push_back(row);
  }

  // The employee's period figures are the sums of its history.
  const int base[3] = {kFieldMtdHours, kFieldQtdHours, kFieldYtdHours};
  // Summing the rows, rather than computing the figures anew, keeps the master record equal to its
  // history, which a comparison of the two depends on.
  for (int p = 0; p < 3; ++p) {
    Totals t, wc_wages, tips;
    for (const auto& r : earn) {
      t.hours += r.per[p].hours;
      t.days += r.per[p].days;
      t.weeks += r.per[p].weeks;
      t.amount += r.per[p].amount;
      // The pay type is a code from 1 and the table starts at 0, hence the - 1.
      if (!kPayTypes[r.pay_type - 1].no_wc) wc_wages.amount += r.per[p].amount;
      if (kPayTypes[r.pay_type - 1].kind == 6) tips.amount += r.per[p].amount;
    }
    double deducted = 0;
    for (const auto& r : ded) deducted += r.amount[p];
    num(kFileEmployeeMaster, e, base[p] + kPeriodOffsetHours, t.hours);
    num(kFileEmployeeMaster, e, base[p] + kPeriodOffsetDays, t.days);
    num(kFileEmployeeMaster, e, base[p] + kPeriodOffsetWeeks, t.weeks);
    num(kFileEmployeeMaster, e, base[p] + kPeriodOffsetWcWages, wc_wages.amount);
    // Net pay, the gross less all deductions, for those paid by deposit.
    num(kFileEmployeeMaster, e, base[p] + kPeriodOffsetDeposit, deposit ? t.amount - deducted : 0);
    num(kFileEmployeeMaster, e, base[p] + kPeriodOffsetTips, tips.amount);
    num(kFileEmployeeMaster, e, base[p] + kPeriodOffsetIncome, t.amount);
  }
  // Leave hours used this year are those paid under the leave pay types.
  double used[3] = {0, 0, 0};
  for (const auto& r : earn) {
    const char category = kPayTypes[r.pay_type - 1].category;
    const int slot = category == 'S' ? 0 : category == 'V' ? 1 : category == 'O' ? 2 : -1;
    // Index 2 is the year, the period over which leave is counted.
    if (slot >= 0) used[slot] += r.per[2].hours;
  }
  num(kFileEmployeeMaster, e, kFieldSickUsed, used[0]);
  num(kFileEmployeeMaster, e, kFieldVacationUsed, used[1]);
  num(kFileEmployeeMaster, e, kFieldOtherUsed, used[2]);
  num(kFileEmployeeMaster, e, kFieldLastPaidDate, pay_date_ - 14);
  tally(earn, ded);
  earnings_chain(kOwnerEmployee, e, earn);
  deduction_chain(kOwnerEmployee, e, ded);
  // Other employees keep no pending pays, and this call is then the only one that would set their
  // transaction links.
  if (status == 'A') transactions(e, number, cc, wc, union_number, type, rate);
}

// Writes the pending pays of one employee as headers linked both ways, each owning a chain of
// earning lines and one of deduction lines. `emp` is the record number, one more than the index
// used in employee(), so remainders here are shifted by one against those there.
void Builder::transactions(int32_t emp, const std::string& number, const std::string& cc,
                           const std::string& wc, int union_number, int type, double rate) {
  DataImage& lines = img(kFileTransactionLines);
  const bool hourly = type == 1 || type == 3;
  // Most employees have one pay in the period, every sixth a second one (a
  // bonus dated a day later), and every tenth from the seventh on of those
  // paid by the hour a holiday paid at a flat amount, below the minimum
  // wage (two days later).
  std::vector<int> pays = {kPayPeriod};
  if (emp % 6 == 0) pays.push_back(kPayBonusLater);
  if (hourly && emp % 10 == 7) pays.push_back(kPayHolidayFlat);
  int32_t prev_header = 0, first_header = 0;
  for (int k : pays) {
    const int32_t h = add(kFileTransactionHeaders);
    if (!h) return;
    // The kind of pay doubles as its day offset: 0 for the period's pay, 1 for the bonus, 2 for
    // the flat holiday. Renumbering the constants would move the dates.
    const int32_t date = pay_date_ + k;
    std::vector<int32_t> earning_lines, deduction_lines;
    double hours[3] = {0, 0, 0};
    long income = 0;
    // Adds one earning line and counts its hours and pay toward the header. An amount passed in is
    // used only when the line is not paid by its hours.
    auto earning = [&](int pay_type, double line_hours, long amount_cents, double line_rate,
                       bool by_hours, double units, double unit_rate, bool with_job, int day_offset,
                       int32_t post_number = 0) {
      int32_t l = add(kFileTransactionLines);
      if (!l) return;
      // The pay of a line is what posting makes of it: hours times the rate
      // rounded to the cent, or the units times their rate when the units
      // carry it (the line's own rate is then 0).
      if (by_hours) amount_cents = to_cents(line_hours * line_rate);
      // Units count only when hours do not carry the pay, so a line has a single source for its
      // amount.
      const bool by_units = !by_hours && units > 0;
      num(kFileTransactionLines, l, kFieldLineCode, pay_type);
      text(kFileTransactionLines, l, kFieldLineCostCenter, cc);
      text(kFileTransactionLines, l, kFieldLineWorkComp, wc);
      text(kFileTransactionLines, l, kFieldLineJob, with_job ? kJobs[emp % count_of(kJobs)] : "");
      num(kFileTransactionLines, l, kFieldLineHours, line_hours);
      num(kFileTransactionLines, l, kFieldLineRegularHours,
          pay_type == kPayRegular ? line_hours : 0);
      num(kFileTransactionLines, l, kFieldLineOvertimeHours,
          pay_type == kPayOvertime ? line_hours : 0);
      // For a flat line the rate field holds the whole amount, and the kind N on the next field
      // says so.
      num(kFileTransactionLines, l, kFieldLineRate,
          by_hours ? line_rate : (by_units ? 0 : cents(amount_cents)));
      text(kFileTransactionLines, l, kFieldLineRateKind, by_hours ? "Y" : (by_units ? "T" : "N"));
      num(kFileTransactionLines, l, kFieldLineUnits, units);
      num(kFileTransactionLines, l, kFieldLineUnitRate, unit_rate);
      num(kFileTransactionLines, l, kFieldLineUnion, union_number);
      // The period is the 14 days ending on the pay's date: offset 0 is 13 days before it, offset
      // 13 the date itself.
      num(kFileTransactionLines, l, kFieldLineWorkDate, date - 13 + day_offset);
      time_billing(l, post_number);
      earning_lines.push_back(l);
      // Everything except overtime and premium, leave included, counts as regular hours in the
      // header.
      int slot = pay_type == kPayOvertime ? 1 : (pay_type == kPayPremium ? 2 : 0);
      // The units of a pay type whose units are hours are the line's hours.
      hours[slot] += kPayTypes[pay_type - 1].units_hours ? units : line_hours;
      income += amount_cents;
    };
    // Adding half a cent before cutting off recovers the whole cents from a rate that may be
    // stored slightly low.
    const long rate_cents = static_cast<long>(rate * 100.0 + 0.5);
    // Every fourth employee's time was billed: a line without job, and a
    // deduction, carry the time-billing post number.
    const int32_t billed = emp % 4 == 0 ? kFirstPostNumber + emp : 0;
    if (k == kPayBonusLater) {
      // A flat 100.00 without hours, worked on the pay's own date.
      earning(kPayBonus, 0, 10000, 0, false, 0, 0, false, 13);
    } else if (k == kPayHolidayFlat) {
      // 7.5 hours for 40.00 come to about 5.33 an hour, under the minimum wage of 7.25.
      earning(kPayHoliday, 7.5, 4000, 0, false, 0, 0, false, 12);
    } else if (hourly) {
      earning(kPayRegular, 40, rate_cents * 40, rate, true, 0, 0, emp % 2 == 0, 0);
      earning(kPayRegular, 36, rate_cents * 36, rate, true, 0, 0, false, 7, billed);
      if (emp % 3 == 0)
        earning(kPayOvertime, 3, rate_cents * 3 * 3 / 2, round4(rate * 1.5), true, 0, 0, true, 9);
      if (emp % 5 == 0)
        earning(kPayPremium, 2, rate_cents * 4, round4(rate * 2.0), true, 0, 0, false, 10);
      if (emp % 4 == 1) earning(kPaySick, 4, rate_cents * 4, rate, true, 0, 0, false, 3);
    } else {
      earning(type == 4 ? kPayCommission : kPaySalary, 80, rate_cents, 0, false, 0, 0, emp % 2 == 1,
              0);
      if (emp % 4 == 2) earning(kPayVacation, 8, rate_cents / 10, 0, false, 0, 0, false, 4);
      // The amount must equal units times unit rate, 100 * 2.5 = 250.00, since earning() takes it
      // as given for lines paid by units.
      if (emp % 7 == 3) earning(kPayPiece, 0, 25000, 0, false, 100, 2.5, true, 5);
      if (emp % 5 == 2) earning(kPayTips, 0, 4000, 0, false, 0, 0, false, 6);
    }
    // The taxes of every pay; the union's dues (without cost center) and
    // the pension plan (taken off the gross) where the employee pays them.
    std::vector<int> codes = {1, 2, 3, 4, 5, 6};
    // Dues and pension are taken from the period's pay only, so a bonus or holiday pay carries
    // just the six taxes.
    if (union_number != 0 && k == kPayPeriod) codes.push_back(kDedUnionDues);
    // The same employees as index % 3 == 0 in employee(), seen from the record number.
    if (emp % 3 == 1 && k == kPayPeriod) codes.push_back(kDedPension);
    long deducted = 0;
    for (int code : codes) {
      int32_t l = add(kFileTransactionLines);
      if (!l) return;
      // Works on the income gathered by earning(), so all earning lines must have been added
      // before this loop.
      long c = income * kDeductions[code - 1].per_mille / 1000;
      deducted += c;
      num(kFileTransactionLines, l, kFieldLineCode, code);
      text(kFileTransactionLines, l, kFieldLineCostCenter, code == kDedUnionDues ? "" : cc);
      time_billing(l, code == kDedCityTax ? billed : 0);
      num(kFileTransactionLines, l, kFieldLineDeductionAmount, cents(c));
      num(kFileTransactionLines, l, kFieldLineDeductionSecond,
          code == kDedSocialSecurity ? cents(c) : 0);
      num(kFileTransactionLines, l, kFieldLineUnion, union_number);
      // Deductions carry the date of the pay, while earning lines carry the day worked.
      num(kFileTransactionLines, l, kFieldLineWorkDate, date);
      deduction_lines.push_back(l);
    }
    // Links the lines forward in the order they were made and returns the first, or 0 for none.
    // Comparing j + 1 with the size avoids subtracting from an unsigned 0 when the list is empty.
    auto chain = [&](const std::vector<int32_t>& ls) {
      for (size_t j = 0; j + 1 < ls.size(); ++j)
        put_number(lines, ls[j], kIndexedGroup, kFieldNext, ls[j + 1]);
      return ls.empty() ? 0 : ls.front();
    };
    num(kFileTransactionHeaders, h, kFieldHeaderEmployee, emp);
    num(kFileTransactionHeaders, h, kFieldHeaderFirstEarning, chain(earning_lines));
    num(kFileTransactionHeaders, h, kFieldHeaderFirstDeduction, chain(deduction_lines));
    text(kFileTransactionHeaders, h, kFieldHeaderEmployeeNumber, number);
    // The slots are filled by earning(): regular and leave, overtime, premium.
    num(kFileTransactionHeaders, h, kFieldHeaderRegularHours, hours[0]);
    num(kFileTransactionHeaders, h, kFieldHeaderOvertimeHours, hours[1]);
    num(kFileTransactionHeaders, h, kFieldHeaderPremiumHours, hours[2]);
    num(kFileTransactionHeaders, h, kFieldHeaderPaidDate, date);
    num(kFileTransactionHeaders, h, kFieldHeaderIncome, cents(income));
    num(kFileTransactionHeaders, h, kFieldHeaderDeposit, cents(income - deducted));
    // Only the period's pay covers time, two weeks of five days; counting them on the extra pays
    // as well would double them.
    num(kFileTransactionHeaders, h, kFieldHeaderWeeks, k == kPayPeriod ? 2 : 0);
    num(kFileTransactionHeaders, h, kFieldHeaderDays, k == kPayPeriod ? 10 : 0);
    num(kFileTransactionHeaders, h, kFieldHeaderTips, 0);
    num(kFileTransactionHeaders, h, kFieldHeaderTransactionDate, date);
    text(kFileTransactionHeaders, h, kFieldHeaderCostCenterText, cc);
    num(kFileTransactionHeaders, h, kFieldHeaderPostable, 1);
    num(kFileTransactionHeaders, h, kFieldPostingStatus, 0);
    num(kFileTransactionHeaders, h, kFieldPrevious, prev_header);
    // Headers are linked both ways, unlike the lines, so the earlier header is completed once this
    // one has its number.
    if (prev_header) num(kFileTransactionHeaders, prev_header, kFieldNext, h);
    if (!first_header) first_header = h;
    prev_header = h;
  }
  // Set after the loop, when both ends are known; for a single pay they are the same record.
  num(kFileEmployeeMaster, emp, kFieldTransactionFirst, first_header);
  num(kFileEmployeeMaster, emp, kFieldTransactionLast, prev_header);
}

// Adds one employee's rows to the sums that code_totals() writes later. It must run exactly once
// per employee, or code files and cost centers stop matching the employees' history.
void Builder::tally(const std::vector<EarningsRow>& earn, const std::vector<DeductionRow>& ded) {
  for (const auto& r : earn) {
    Totals* s = pay_type_sums_[r.pay_type];
    // Both lookups create a zero entry at first use.
    CodeSums& wc = work_comp_sums_[r.work_comp];
    CodeSums& u = union_sums_[r.union_number];
    for (int p = 0; p < 3; ++p) {
      s[p].hours += r.per[p].hours;
      s[p].days += r.per[p].days;
      s[p].weeks += r.per[p].weeks;
      s[p].amount += r.per[p].amount;
      s[p].units += r.per[p].units;
      // The same row counts for its work compensation code and for its union, number 0 included.
      for (CodeSums* c : {&wc, &u}) {
        c->pay[p] += r.per[p].amount;
        c->hours[p] += r.per[p].hours;
        if (!kPayTypes[r.pay_type - 1].no_wc) c->wages[p] += r.per[p].amount;
      }
    }
    // Built without the cost center, the same way earnings_chain builds the key for a cost
    // center's chain.
    HistoryKey k = make_history_key(r.pay_type, std::string(), r.work_comp, r.union_number);
    // Inserts a zero row only if the key is new and otherwise returns the existing one; either way
    // the amounts are added below, so the row must not start with them.
    auto [it, fresh] = cost_center_earnings_[r.cost_center].try_emplace(
        k, EarningsRow{r.pay_type, r.cost_center, r.work_comp, r.union_number, {}});
    for (int p = 0; p < 3; ++p) {
      it->second.per[p].hours += r.per[p].hours;
      it->second.per[p].days += r.per[p].days;
      it->second.per[p].weeks += r.per[p].weeks;
      it->second.per[p].amount += r.per[p].amount;
      it->second.per[p].units += r.per[p].units;
    }
  }
  for (const auto& r : ded) {
    for (int p = 0; p < 3; ++p) {
      deduction_sums_[r.code][0][p] += r.amount[p];
      deduction_sums_[r.code][1][p] += r.second[p];
      // The row's union number is set for dues alone, so this reaches the entry of the union that
      // receives them.
      if (r.code == kDedUnionDues) union_sums_[r.union_number].dues[p] += r.amount[p];
    }
    // The union number stays in the key, so dues of different unions at one cost center remain
    // separate rows.
    HistoryKey k = make_history_key(r.code, std::string(), std::string(), r.union_number);
    auto [it, fresh] = cost_center_deductions_[r.cost_center].try_emplace(
        k, DeductionRow{r.code, r.cost_center, r.union_number, {}, {}});
    for (int p = 0; p < 3; ++p) {
      it->second.amount[p] += r.amount[p];
      it->second.second[p] += r.second[p];
    }
  }
}

// Code files and cost centers carry the sums of the employees' history.
void Builder::code_totals() {
  const int pt_base[3] = {kFieldPayTypeMtdHours, kFieldPayTypeQtdHours, kFieldPayTypeYtdHours};
  for (int t = 1; t <= count_of(kPayTypes); ++t) {
    const Totals* s = pay_type_sums_[t];
    for (int p = 0; p < 3; ++p) {
      num(kFilePayTypes, t, pt_base[p], s[p].hours);
      num(kFilePayTypes, t, pt_base[p] + 1, s[p].days);
      num(kFilePayTypes, t, pt_base[p] + 2, s[p].weeks);
      num(kFilePayTypes, t, pt_base[p] + 3, s[p].amount);
      num(kFilePayTypes, t, pt_base[p] + 4, s[p].units);
    }
  }
  for (int d = 1; d <= count_of(kDeductions); ++d) {
    for (int p = 0; p < 3; ++p) {
      num(kFileDeductionCodes, d, kFieldDeductionMtdAmount + 2 * p, deduction_sums_[d][0][p]);
      num(kFileDeductionCodes, d, kFieldDeductionMtdAmount + 2 * p + 1, deduction_sums_[d][1][p]);
    }
  }
  // Work compensation and union records collect the pay of their code.
  for (int32_t r = 1; r <= img(kFileWorkCompUnion).header.highest_record; ++r) {
    const std::string code = get_text(img(kFileWorkCompUnion), r, kIndexedGroup, kFieldCodeKey);
    const bool is_union = code.rfind("~~~", 0) == 0;
    // Supplies zeros for a code no employee uses, so its fields are still written.
    CodeSums none;
    const CodeSums* sums = &none;
    if (is_union) {
      // Skips the three tildes: "~~~012" is looked up as union 12.
      auto it = union_sums_.find(std::atoi(code.c_str() + 3));
      if (it != union_sums_.end()) sums = &it->second;
    } else {
      // Padded to the 6 characters under which tally() stored the sums.
      auto it = work_comp_sums_.find(padded(code, 6));
      if (it != work_comp_sums_.end()) sums = &it->second;
    }
    // Work compensation records get 0 for dues.
    const double* dues = is_union ? sums->dues : none.dues;
    const int wage_fields[3] = {kFieldCodeMtdWcWages, kFieldCodeQtdWcWages, kFieldCodeYtdWcWages};
    const int pay_fields[3] = {kFieldCodeMtdPay, kFieldCodeQtdPay, kFieldCodeYtdPay};
    const int base[3] = {kFieldCodeMtdHours, kFieldCodeQtdHours, kFieldCodeYtdHours};
    for (int p = 0; p < 3; ++p) {
      if (!is_union) num(kFileWorkCompUnion, r, wage_fields[p], sums->wages[p]);
      num(kFileWorkCompUnion, r, pay_fields[p], sums->pay[p]);
      num(kFileWorkCompUnion, r, base[p], sums->hours[p]);
      // Derived from the summed hours, since no separate days are kept for these codes.
      num(kFileWorkCompUnion, r, base[p] + 1, sums->hours[p] / kHoursPerDay);
      num(kFileWorkCompUnion, r, base[p] + 2, dues[p]);
    }
  }
  // Each cost center owns the history of its employees summed by pay type,
  // work compensation code and union (its chains leave the cost center out
  // of the key).
  for (int c = 0; c < count_of(kCostCenters); ++c) {
    // Looking up a cost center without employees creates an empty entry, which leads to chains
    // with both ends 0.
    const std::string cc = padded(kCostCenters[c], 8);
    std::vector<EarningsRow> er;
    for (auto& [k, v] : cost_center_earnings_[cc]) er.push_back(v);
    std::vector<DeductionRow> dr;
    for (auto& [k, v] : cost_center_deductions_[cc]) dr.push_back(v);
    // c + 1 is the record codes() gave this cost center. The rows come out of the map already in
    // key order.
    earnings_chain(kOwnerCostCenter, c + 1, er);
    deduction_chain(kOwnerCostCenter, c + 1, dr);
  }
}

// The estimate plus a quarter plus 16, but not below the least asked for: a need of 100 gives 141,
// or 200 when at least 200 are wanted.
int room(int need, int least) { return std::max(least, need + need / 4 + 16); }

// Files whose records are all made while their employee is made: they go
// to disk as the employees are made.
constexpr int kEmployeeFiles[] = {kFileEmployeeMaster, kFileTransactionHeaders,
                                  kFileTransactionLines, kFileDeductionHistory,
                                  kFileEarningsHistory};
// Per file, so memory stays bounded for large companies while writes still go out in sizable
// pieces.
constexpr size_t kHeldBytes = 256 * 1024;

// Runs the whole build in its fixed order: check the catalogue, make the images, write the control
// record and codes, then employees, sums and files. It returns false with `error` set at the first
// failure.
bool Builder::run(std::string& error) {
  const int n = opt_.employees;
  // Two in ten employees are inactive; the extra one covers what the division cuts off. For 100
  // employees this gives 81 where 80 are active.
  const int actives = n - n / 5 + 1;
  // Generous estimates, cut back in write_out(). History is doubled because the cost centers' rows
  // go into the same files; 7 is the most earnings rows an employee can have, two for hourly pay
  // and five occasional ones.
  std::map<int, int> need = {
      {kFileEmployeeMaster, n},
      {kFilePayTypes, count_of(kPayTypes)},
      {kFileDeductionCodes, count_of(kDeductions)},
      {kFileWorkCompUnion, count_of(kWorkComp) + count_of(kUnions)},
      {kFileCostCenterJob, count_of(kCostCenters) + count_of(kJobs)},
      {kFileTransactionHeaders, actives + actives / 6 + actives / 10 + 2},
      {kFileTransactionLines, (actives + actives / 6 + actives / 10 + 2) * 13},
      {kFileDeductionHistory, 2 * n * count_of(kDeductions) + 64},
      {kFileEarningsHistory, 2 * n * 7 + 64},
  };
  // Checked before anything is created, so a catalogue that lacks one of these leaves no half-made
  // files behind.
  for (int required : {kFileEmployeeMaster, kFilePayTypes, kFileDeductionCodes, kFileWorkCompUnion,
                       kFileCostCenterJob, kFileTransactionHeaders, kFileTransactionLines,
                       kFileDeductionHistory, kFileEarningsHistory, kFileSettings}) {
    const CatFile* f = cat_.find(required);
    if (!f || f->kind == kKindIndexFile) {
      error = "the catalogue has no file " + std::to_string(required);
      return false;
    }
  }
  for (const auto& f : cat_.files) {
    // Index files have no image; write_out() builds them from the finished data files.
    if (f.kind == kKindIndexFile) continue;
    // count() is asked first because need[] on its own would insert an entry of 0.
    int places = need.count(f.number) ? room(need[f.number], opt_.capacity) : opt_.capacity;
    // A log has no free places: it grows by each entry.
    if (f.kind == kKindLogFile) places = 0;
    if (!make_data_image(f, places, folder_ + "/" + demo_file_name(f.number), images_[f.number],
                         error))
      return false;
  }
  // Must come before the first employee(), which dates everything from this value.
  pay_date_ = day_number(kPayYear, kPayMonth, kPayDay);
  // The employee master's control record.
  num(kFileEmployeeMaster, 0, kFieldAmountDecimals, 2, kControlGroup);
  num(kFileEmployeeMaster, 0, kFieldTotalDecimals, 2, kControlGroup);
  num(kFileEmployeeMaster, 0, kFieldUnitsDecimals, 2, kControlGroup);
  num(kFileEmployeeMaster, 0, kFieldDaysDecimals, 2, kControlGroup);
  num(kFileEmployeeMaster, 0, kFieldHoursPerDay, kHoursPerDay, kControlGroup);
  num(kFileEmployeeMaster, 0, kFieldHoursPerWeek, kHoursPerWeek, kControlGroup);
  // Must agree with the test in num(): this tells readers of the files which form the stored hours
  // have.
  num(kFileEmployeeMaster, 0, kFieldHoursStoredHmm, opt_.hours_hmm ? 1 : 0, kControlGroup);
  num(kFileEmployeeMaster, 0, kFieldHoursShownHmm, opt_.hours_hmm ? 1 : 0, kControlGroup);
  num(kFileEmployeeMaster, 0, kFieldMinimumWage, kMinimumWage, kControlGroup);
  text(kFileEmployeeMaster, 0, kFieldGrossDeductionsFlag, "Y", kControlGroup);
  // The pension plan's code, the one deduction taken off the gross.
  num(kFileEmployeeMaster, 0, kFieldGrossDeductionFirst, kDedPension, kControlGroup);
  codes();
  // The error is tested between employees, so a missing field or full file ends the loop after the
  // employee in hand.
  for (int i = 0; i < n && error_.empty(); ++i) {
    employee(i);
    for (int file : kEmployeeFiles) {
      // Done between employees and not within one, because links to next records and the owner's
      // first and last are filled in late, but reach back only to records of the same employee.
      if (held_bytes(img(file)) >= kHeldBytes) flush_records(img(file));
    }
  }
  if (error_.empty()) code_totals();
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  return write_out(error);
}

// Finishes all data files first and builds the indexes in a second loop, as each index reads its
// owner's file from disk.
bool Builder::write_out(std::string& error) {
  for (auto& [number, image] : images_) {
    // Each file keeps room to grow by half (posting adds history records)
    // and at least the places asked for; the rest of the generous first
    // estimate is given back.
    int32_t capacity = image.header.capacity;
    const int32_t used = image.header.record_count;
    if (image.def->kind == kKindLogFile) {
      // A log is closed at exactly the records it holds, without free places.
      if (!finish_data_image(image, used, error)) return false;
      continue;
    }
    // 100 records in use ask for 100 + 50 + 32 = 182 places, or for the capacity option if that is
    // larger.
    const int32_t places = std::max<int32_t>(opt_.capacity, used + used / 2 + kSpareRecords);
    // Only ever shrinks the file, and only if its highest record still fits within the smaller
    // size.
    if (places < capacity && image.header.highest_record <= places) capacity = places;
    if (!finish_data_image(image, capacity, error)) return false;
  }
  for (const auto& f : cat_.files) {
    if (f.kind != kKindIndexFile) continue;
    int owner = index_owner(cat_, f.number);
    // An index needs a data file that was made in this run; an owner of 0 means the catalogue
    // names none.
    if (!owner || !images_.count(owner)) {
      error = "index file " + std::to_string(f.number) + " has no data file";
      return false;
    }
    if (!build_index_file(*cat_.find(owner), f, folder_ + "/" + demo_file_name(owner),
                          folder_ + "/" + demo_file_name(f.number), scratch_, error))
      return false;
  }
  return true;
}

}  // namespace

// The prefix, the demo company and the file number in at least two digits. Data and index files
// both get their names here, so the two loops of write_out() agree on the paths.
std::string demo_file_name(int file) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%s%02d.DAT", kPayrollPrefix, kDemoCompany, file);
  return name;
}

std::string demo_employee_number(int n) {
  // Six digits while they last (to 999999), then a letter and five digits
  // (A00000 to Z99999), which sort after them as the numbers ascend.
  char number[16];
  if (n < 1000000) {
    std::snprintf(number, sizeof number, "%06d", n);
  } else {
    const int beyond = n - 1000000;
    // 1123456 lies 123456 beyond the digits, which gives letter B and the rest 23456.
    std::snprintf(number, sizeof number, "%c%05d", 'A' + beyond / 100000, beyond % 100000);
  }
  return number;
}

// Checks the number of employees, then builds into `folder`; the scratch folder is handed on to
// the index builder. Returns false with `error` set when anything fails.
bool build_demo_company(const CatalogueSource& catalogue, const DemoOptions& options,
                        const std::string& folder, const std::string& scratch_folder,
                        std::string& error) {
  // Zero is allowed and gives a company with code files but no employees.
  if (options.employees < 0 || options.employees > kMaxDemoEmployees) {
    error = "the demo company has 0 to " + std::to_string(kMaxDemoEmployees) + " employees";
    return false;
  }
  Builder builder(catalogue, options, folder, scratch_folder);
  try {
    return builder.run(error);
  } catch (const std::logic_error& e) {
    error = std::string("the demo company was written out of order: ") + e.what();
    return false;
  }
}
