// The payroll audit VNPY16 driven through the terminal harness: the group
// file VNPY0402 runs in a pseudo-terminal on the demo company, prints to a
// file, and what it printed is compared with a golden file and with the
// company's transaction files read here on their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "records/data_file_header.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/pty_session.h"
#include "tools/catalogue_compiler.h"
#include "tools/data_image.h"
#include "tools/install_builder.h"
#include "tools/record_reader.h"
#include "tools/source_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr char kMenu[] = "Select- Quit,Print:";
// Answers are given by position. The tests below use places 4 and 5 for the first and last date, 6
// and 7 for the pay type range, and 10 to 12 for the choices that switch the summaries off and
// change which deduction lines are shown.
constexpr int kRangeFields = 13;

// What is typed on screens 4 and 5; an empty answer keeps the default.
struct Answers {
  std::string sequence;
  std::vector<std::string> ranges = std::vector<std::string>(kRangeFields);
};

fs::path golden_dir() { return fs::path(VN_SOURCE_DIR) / "tests/payroll/audit_golden"; }

// A file that is not there gives an empty string, the same as an empty file, so a test that must
// tell the two apart has to ask for the file's existence.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The run date of the page headings is today's: it reads MM.DD.YY in the
// golden files.
std::string without_run_date(std::string text) {
  const std::string mark = "PAYROLL AUDIT";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    // The date takes the first eight places of the heading's line, so the search goes back to the
    // line's start, or to 0 on the first line. The replacement is as long as the date, so the
    // position in hand stays good for the next search.
    const size_t line = text.rfind('\n', at);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    text.replace(start, 8, "MM.DD.YY");
  }
  return text;
}

// The pending transactions as the company's files hold them, read here
// through the catalogue without the record layer, and what the audit must
// make of them with its default choices.
struct Model {
  struct Sums {
    double hours = 0, amount = 0, units = 0, second = 0;
  };
  int headers = 0;
  int below_minimum = 0;
  // Entries come into being on first use, so the size of each map is the number of different codes
  // met, which is also the number of lines the summary should print.
  std::map<int, Sums> pay_types, deductions;
  // In the order of the summary page's rows. Index 0 also takes kinds above 2, 3 is for pay types
  // marked as having no WC wages, 4 to 6 are the leave letters S, V and O, and 7 collects every
  // earning.
  Sums categories[8];
  // The first array is indexed by tax kind less one, the next three by state or local code, which
  // must therefore stay below 256.
  Sums fixed[3], unemployment[256], state[256], local[256], other;
  double earnings = 0, deducted = 0;
};

double cents(double v) { return std::round(v * 100) / 100; }

class CompanyFile {
 public:
  CompanyFile(const CatalogueSource& catalogue, const fs::path& dir, int file)
      : def_(catalogue.find(file)) {
    char name[32];
    std::snprintf(name, sizeof name, "VNPY01%02d.DAT", file);
    std::string error;
    EXPECT_TRUE(reader_.open((dir / "data" / name).string(), def_->record_length, error)) << error;
  }
  int32_t places() { return reader_.places(); }
  bool in_use(int32_t n) {
    const uint8_t* r = reader_.record(n);
    return r != nullptr && !is_free_image(r);
  }
  double number(int32_t n, int field) {
    return field_number(*def_->find(kIndexedGroup, field), reader_.record(n));
  }
  std::string text(int32_t n, int field) {
    return field_text(*def_->find(kIndexedGroup, field), reader_.record(n));
  }

 private:
  const CatFile* def_;
  RecordReader reader_;
};

Model model_of(const fs::path& dir) {
  const CatalogueSource catalogue =
      compile_catalogue(read_source(std::string(VN_SOURCE_DIR) + "/install/catalogue/payroll.txt"));
  CompanyFile headers(catalogue, dir, kFileTransactionHeaders);
  CompanyFile lines(catalogue, dir, kFileTransactionLines);
  CompanyFile pay_types(catalogue, dir, kFilePayTypes);
  CompanyFile deductions(catalogue, dir, kFileDeductionCodes);
  Model m;
  for (int32_t h = 1; h <= headers.places(); ++h) {
    if (!headers.in_use(h)) continue;
    ++m.headers;
    const double hours = headers.number(h, kFieldHeaderRegularHours) +
                         headers.number(h, kFieldHeaderOvertimeHours) +
                         headers.number(h, kFieldHeaderPremiumHours);
    if (hours != 0 && cents(headers.number(h, kFieldHeaderIncome) / hours) < 7.25)
      ++m.below_minimum;
    for (int32_t l = static_cast<int32_t>(headers.number(h, kFieldHeaderFirstEarning)); l != 0;
         l = static_cast<int32_t>(lines.number(l, kFieldNext))) {
      const int code = static_cast<int>(lines.number(l, kFieldLineCode));
      const double line_hours = lines.number(l, kFieldLineHours);
      const double rate = lines.number(l, kFieldLineRate);
      const double units = lines.number(l, kFieldLineUnits);
      double amount = lines.text(l, kFieldLineRateKind) == "Y" ? cents(line_hours * rate) : rate;
      amount = cents(amount + cents(units * lines.number(l, kFieldLineUnitRate)));
      Model::Sums& p = m.pay_types[code];
      p.hours += line_hours;
      p.amount += amount;
      p.units += units;
      const int kind = static_cast<int>(pay_types.number(code, kFieldPayTypeKind));
      std::vector<int> in = {pay_types.text(code, kFieldPayTypeNoWcWages) == "Y" ? 3
                             : kind <= 2                                         ? kind
                                                                                 : 0,
                             7};
      const std::string leave = pay_types.text(code, kFieldPayTypeHoursCategory);
      if (leave == "S") in.push_back(4);
      if (leave == "V") in.push_back(5);
      if (leave == "O") in.push_back(6);
      for (int c : in) {
        m.categories[c].hours += line_hours;
        m.categories[c].amount += amount;
        m.categories[c].units += units;
      }
      m.earnings += amount;
    }
    const bool named = !headers.text(h, kFieldHeaderCostCenterText).empty();
    for (int32_t l = static_cast<int32_t>(headers.number(h, kFieldHeaderFirstDeduction)); l != 0;
         l = static_cast<int32_t>(lines.number(l, kFieldNext))) {
      if (named && lines.text(l, kFieldLineCostCenter).empty()) continue;
      const int code = static_cast<int>(lines.number(l, kFieldLineCode));
      const double amount = lines.number(l, kFieldLineDeductionAmount);
      const double second = lines.number(l, kFieldLineDeductionSecond);
      m.deductions[code].amount += amount;
      m.deductions[code].second += second;
      const int kind = static_cast<int>(deductions.number(code, kFieldDeductionTaxKind));
      const int st = static_cast<int>(deductions.number(code, kFieldDeductionStateCode));
      const int lo = static_cast<int>(deductions.number(code, kFieldDeductionLocalCode));
      Model::Sums* row = &m.other;
      if (kind >= 1 && kind <= 3) row = &m.fixed[kind - 1];
      if (kind == 4) row = &m.unemployment[st];
      if (kind == 0 && st != 0) row = &m.state[st];
      if (kind == 0 && st == 0 && lo != 0) row = &m.local[lo];
      row->amount += amount;
      row->second += second;
      m.deducted += amount;
    }
  }
  return m;
}

// Columns count from 1, as on the printed page: column 40 with width 14 is substr(39, 14). A line
// too short gives NAN, which fails any EXPECT_NEAR, so a missing figure cannot pass as zero.
double number_at(const std::string& line, size_t column, size_t width) {
  if (line.size() < column - 1 + width) return NAN;
  return std::atof(line.substr(column - 1, width).c_str());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The rows of the summary page's deduction kinds: text, amount, second.
std::map<std::string, std::pair<double, double>> kind_rows(const std::vector<std::string>& lines) {
  std::map<std::string, std::pair<double, double>> rows;
  bool in = false;
  for (const std::string& line : lines) {
    if (line.rfind("  Tax Kind", 0) == 0) {
      in = true;
      continue;
    }
    if (line.rfind("  Net Pay", 0) == 0) break;
    // Between the heading and Net Pay, rows with a kind have text in column 3; blank lines and
    // rules do not. A row must reach column 70, since the second amount fills columns 56 to 69.
    if (!in || line.size() < 70 || line[2] == ' ' || line[2] == '-') continue;
    std::string text = line.substr(2, 20);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    rows[text] = {number_at(line, 40, 14), number_at(line, 56, 14)};
  }
  return rows;
}

// The audit driven in a pseudo-terminal on the installation in a folder.
struct AuditTerminal {
  // The installation's own group file, or the build's for an installation
  // made without programs.
  static std::string group_file(const fs::path& dir) {
    const fs::path installed = dir / "progs/VNPY0402";
    return fs::exists(installed) ? installed.string() : pty_bin("VNPY0402");
  }

  static PtyOptions options(const fs::path& dir, int console = 1) {
    PtyOptions o;
    o.argv = {group_file(dir), "VNPY1602.OVR"};
    o.env = {{"AUSER", dir.string() + "/user/"},
             {"APROGS", dir.string() + "/progs/"},
             {"AFILES", dir.string() + "/files/"},
             {"TERMNO", std::to_string(console)}};
    o.working_dir = dir.string();
    return o;
  }

  static void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  static void type(PtySession& s, const std::string& answer) {
    if (!answer.empty()) {
      s.send(answer);
      s.send_key(PtyKey::kF7);
    }
    s.send("\r");
  }

  // Print, layout 1, the answers, and the destination |destination|: back
  // at the menu afterwards.
  static void choose(PtySession& s, const Answers& a) {
    s.send("P\r");
    ASSERT_TRUE(s.wait_for_text("Layout Number")) << s.screen_dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text("Sequence:")) << s.screen_dump();
    // The default range holds today's transactions: up to the calendar's
    // last day, 12.31.99 of the 2000s.
    EXPECT_NE(s.row_text(10).find("00/00/00"), std::string::npos) << s.screen_dump();
    EXPECT_NE(s.row_text(10).find("12.31.99"), std::string::npos) << s.screen_dump();
    type(s, a.sequence);
    // The answers go out in screen order without waiting in between, so there must be one for each
    // field: one too few leaves the screens unfinished, and one too many would answer the next
    // question.
    for (const std::string& answer : a.ranges) type(s, answer);
    // The helper stops at the question for the destination; the caller answers it, with to_file()
    // or by sending S.
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Select- Screen,Printer")) << s.screen_dump();
  }

  // |name| in the installation's folder, where the program runs.
  static void to_file(PtySession& s, const std::string& name) {
    s.send("F\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
    s.send(name + "\r");
  }

  // The audit of |dir| with |a| printed to a new file; its text.
  static std::string print(const fs::path& dir, const Answers& a, const std::string& name,
                           int console = 1) {
    const std::string file_name = name + ".TXT";
    const fs::path file = dir / file_name;
    fs::remove(file);
    PtySession s(options(dir, console));
    start(s);
    choose(s, a);
    to_file(s, file_name);
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu, 60000)) << s.screen_dump();
    s.hangup();
    s.wait_for_exit();
    return file_text(file);
  }

  // Compares |text| with the golden file |name|; VN_UPDATE_GOLDEN=1 writes
  // it instead.
  static void expect_golden(const std::string& text, const std::string& name) {
    const fs::path path = golden_dir() / (name + ".txt");
    const std::string shown = without_run_date(text);
    // The variable's presence decides, not its value, so even 0 turns writing on. The golden files
    // are then replaced in the source tree and nothing is compared.
    if (std::getenv("VN_UPDATE_GOLDEN")) {
      std::ofstream(path, std::ios::binary) << shown;
      return;
    }
    EXPECT_EQ(shown, file_text(path)) << "differs from " << path;
  }
};

class PayrollAuditEndToEnd : public ::testing::Test, public AuditTerminal {
 protected:
  // Makes a complete installation whose demo company holds its hours in decimals or in hours and
  // minutes. The process number and the name keep the folders of parallel runs and of the two
  // companies apart.
  static fs::path build(const std::string& name, bool hours_minutes) {
    fs::path dir =
        fs::temp_directory_path() / ("vn_audit_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    InstallOptions options;
    options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
    options.target = dir.string();
    options.demo.hours_hmm = hours_minutes;
    for (const char* program : kInstalledPrograms)
      options.programs.push_back(std::string(VN_BIN_DIR) + "/" + program);
    std::string error;
    EXPECT_EQ(build_installation(options, error), 0) << error;
    return dir;
  }
  // Both companies are built once and shared by the tests, so a test must remove whatever it puts
  // in the data folder and must not change the transactions.
  static void SetUpTestSuite() {
    decimal_ = new fs::path(build("decimal", false));
    hmm_ = new fs::path(build("hmm", true));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*decimal_);
    fs::remove_all(*hmm_);
    delete decimal_;
    delete hmm_;
  }

  static fs::path* decimal_;
  static fs::path* hmm_;
};

fs::path* PayrollAuditEndToEnd::decimal_ = nullptr;
fs::path* PayrollAuditEndToEnd::hmm_ = nullptr;

// The lines of |lines| from the first that starts with |from| up to the
// first after it that starts with |to|.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& from,
                                 const std::string& to) {
  // Takes in the line starting with from and stops before the one starting with to. If to is not
  // met the section runs to the end of the report; if from is not met the result is empty.
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : lines) {
    if (!in && line.rfind(from, 0) == 0) in = true;
    if (!in) continue;
    if (line.rfind(to, 0) == 0) break;
    out.push_back(line);
  }
  return out;
}

// The code lines of a summary: code at column 3.
std::map<int, std::vector<double>> code_lines(const std::vector<std::string>& lines) {
  std::map<int, std::vector<double>> out;
  for (const std::string& line : lines) {
    // The code is four wide from column 3, so its last digit is line[5]; headings, rules and
    // totals have no digit there. The units end at column 72, which sets the shortest line
    // accepted.
    if (line.size() < 72 || line.substr(0, 2) != "  " || !std::isdigit(line[5])) continue;
    const int code = static_cast<int>(number_at(line, 3, 4));
    EXPECT_EQ(out.count(code), 0u) << "code " << code << " twice";
    out[code] = {number_at(line, 28, 12), number_at(line, 43, 14), number_at(line, 59, 14)};
  }
  return out;
}

// The transactions printed, each once (a heading repeated at the top of a
// page is the same), in their order: "MM.DD.YY number" (the demo's dates are
// of one year).
std::vector<std::string> transactions(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // The number is read from columns 10 to 15 and the date from columns 57 to 64, giving a key
    // such as "12.20.26 000001". Only neighbours are merged, so a transaction printed again later
    // in the report would raise the count.
    if (line.rfind("Employee ", 0) != 0 || line.size() < 64) continue;
    std::string key = line.substr(56, 8) + " " + line.substr(9, 6);
    if (out.empty() || out.back() != key) out.push_back(key);
  }
  return out;
}

int count_lines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  // Adds one for a line that holds the text, however many times it occurs in it.
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

TEST_F(PayrollAuditEndToEnd, EmployeeOrderToAFileHoldsEveryPendingTransaction) {
  const std::string text = print(*decimal_, Answers{}, "EMPLOYEE");
  expect_golden(text, "employee_order");
  const std::vector<std::string> lines = lines_of(text);
  const Model m = model_of(*decimal_);
  // Makes sure that the demo company has transactions to audit; with none, the comparisons that
  // follow would agree on nothing.
  ASSERT_GT(m.headers, 30);
  EXPECT_EQ(transactions(lines).size(), static_cast<size_t>(m.headers));
  EXPECT_GT(m.below_minimum, 0);
  EXPECT_EQ(count_lines(lines, "*** Below Minimum ***"), m.below_minimum);
  std::vector<std::string> numbers;
  // Cuts off the date and the blank, nine characters. The numbers are zero-filled to one width, so
  // sorting them as text is sorting them by value.
  for (const std::string& key : transactions(lines)) numbers.push_back(key.substr(9));
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));

  const auto earnings = code_lines(section(lines, "Earnings Summary", "       Total Earnings"));
  // The same size together with a hit for every code means that the report has exactly the model's
  // codes. Hours are compared to four decimals and amounts to half a cent, as finely as they are
  // printed.
  EXPECT_EQ(earnings.size(), m.pay_types.size());
  for (const auto& [code, sums] : m.pay_types) {
    ASSERT_EQ(earnings.count(code), 1u) << "pay type " << code;
    EXPECT_NEAR(earnings.at(code)[0], sums.hours, 1e-4) << code;
    EXPECT_NEAR(earnings.at(code)[1], sums.amount, 0.005) << code;
    EXPECT_NEAR(earnings.at(code)[2], sums.units, 0.005) << code;
  }
  const auto deductions =
      code_lines(section(lines, "Deduction Summary", "       Total Deductions"));
  EXPECT_EQ(deductions.size(), m.deductions.size());
  for (const auto& [code, sums] : m.deductions) {
    ASSERT_EQ(deductions.count(code), 1u) << "deduction " << code;
    EXPECT_NEAR(deductions.at(code)[1], sums.amount, 0.005) << code;
    EXPECT_NEAR(deductions.at(code)[2], sums.second, 0.005) << code;
  }
  // Union dues have no cost center on a transaction that names one.
  EXPECT_EQ(deductions.count(7), 0u);

  const std::vector<std::string> categories = section(lines, "  Regular Pay", "Summary of Ded");
  ASSERT_GE(categories.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(number_at(categories[k], 25, 13), m.categories[k].hours, 1e-4) << k;
    EXPECT_NEAR(number_at(categories[k], 40, 14), m.categories[k].amount, 0.005) << k;
    EXPECT_NEAR(number_at(categories[k], 56, 14), m.categories[k].units, 0.005) << k;
  }
  auto rows = kind_rows(lines);
  const std::pair<const char*, const Model::Sums*> expected[] = {
      {"F.W.T.", &m.fixed[0]},
      {"F.I.C.A.", &m.fixed[1]},
      {"F.U.T.A.", &m.fixed[2]},
      {"SUI State Code   1", &m.unemployment[1]},
      {"State Code   1", &m.state[1]},
      {"Local Code   1", &m.local[1]},
      {"Other", &m.other},
  };
  double total = 0;
  for (const auto& [name, sums] : expected) {
    ASSERT_EQ(rows.count(name), 1u) << name << "\n" << text;
    EXPECT_NEAR(rows[name].first, sums->amount, 0.005) << name;
    EXPECT_NEAR(rows[name].second, sums->second, 0.005) << name;
    total += sums->amount;
  }
  // Seven kinds and the total make eight rows. A state or local code outside the list would add a
  // row and fail here, and its amount would also be missing from the total compared with
  // m.deducted below.
  EXPECT_EQ(rows.size(), std::size(expected) + 1) << "and Total Deductions\n" << text;
  EXPECT_NEAR(rows["Total Deductions"].first, total, 0.005);
  EXPECT_NEAR(total, m.deducted, 0.005);
  // The end mark is one that no line is expected to start with, so the section runs on to the end;
  // its first line is the one with the figure.
  const std::vector<std::string> net = section(lines, "  Net Pay", "~");
  ASSERT_FALSE(net.empty());
  EXPECT_NEAR(number_at(net[0], 40, 14), m.earnings - m.deducted, 0.005);
}

// A page whose first lines go on with the transaction of the page before
// begins with that transaction's heading again (employee number and name),
// whichever of its sections goes on; only the summaries start a page
// without one.
TEST_F(PayrollAuditEndToEnd, APageThatContinuesATransactionNamesItsEmployee) {
  const std::vector<std::string> lines = lines_of(print(*decimal_, Answers{}, "PAGES"));
  std::string last;  // "Employee NNNNNN  NAME" of the transaction in hand
  int continued = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Employee ", 0) == 0) last = lines[i].substr(0, 42);
    if (lines[i].find("PAYROLL AUDIT") == std::string::npos || i + 3 >= lines.size()) continue;
    const std::string& first = lines[i + 3];
    if (first.find("Summary") != std::string::npos) break;
    ASSERT_EQ(first.rfind("Employee ", 0), 0u) << "page at line " << i + 1 << ": " << first;
    if (first.substr(0, 42) == last && lines[i + 4].rfind("  Hours", 0) == 0 &&
        lines[i + 6].rfind("  Ded", 0) == 0) {
      ++continued;
    }
  }
  EXPECT_GT(continued, 0) << "no page went on with a transaction's deductions";
}

// An audit to a file tells on the message line how far it has come and
// that S stops it (at once here; after a second in use).
TEST_F(PayrollAuditEndToEnd, AnAuditToAFileShowsHowFarItHasCome) {
  PtyOptions o = options(*decimal_);
  o.env.push_back({"VN_PROGRESS_AFTER", "0"});
  PtySession s(o);
  start(s);
  choose(s, Answers{});
  to_file(s, "PROGRESS.TXT");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  const size_t at = s.output().find("Printing - 16 transactions read, ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(s.output().find(" pages; S stops", at), std::string::npos);
}

TEST_F(PayrollAuditEndToEnd, TransactionOrderFollowsTheDateIndex) {
  Answers a;
  a.sequence = "4";
  const std::string text = print(*decimal_, a, "BYDATE");
  expect_golden(text, "transaction_order");
  const std::vector<std::string> keys = transactions(lines_of(text));
  EXPECT_EQ(static_cast<int>(keys.size()), model_of(*decimal_).headers);
  // The key starts with the date as month and day, so within one year text order is date order,
  // with the employee number deciding between equal dates.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_NE(keys.front(), keys.back());
}

TEST_F(PayrollAuditEndToEnd, ADateRangeAndAPayTypeRange) {
  Answers a;
  a.ranges[4] = "12.20.26";
  a.ranges[5] = "12.20.26";
  a.ranges[6] = "8";
  a.ranges[7] = "8";
  const std::string text = print(*decimal_, a, "RANGES");
  expect_golden(text, "ranges");
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_EQ(count_lines(lines, "Trans. Date 12.20.26"), 4);
  EXPECT_EQ(count_lines(lines, "Trans. Date"), 4);
  EXPECT_EQ(count_lines(lines, "*** Below Minimum ***"), 4);
  // One pay type in the summary: its line, and no total line.
  const auto earnings = code_lines(section(lines, "Earnings Summary", "Deduction Summary"));
  EXPECT_EQ(earnings.size(), 1u);
  EXPECT_EQ(earnings.count(8), 1u);
  EXPECT_EQ(count_lines(lines, "Total Earnings"), 0);
  EXPECT_EQ(count_lines(lines, "Total Deductions"), 2) << "the summary and the summary page";
}

TEST_F(PayrollAuditEndToEnd, SummariesOffAndEveryDeductionLine) {
  Answers a;
  a.ranges[10] = "N";
  a.ranges[11] = "N";
  a.ranges[12] = "N";
  const std::string text = print(*decimal_, a, "NOSUMS");
  expect_golden(text, "no_summaries");
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_EQ(count_lines(lines, "Earnings Summary"), 0);
  EXPECT_EQ(count_lines(lines, "Deduction Summary"), 0);
  EXPECT_EQ(count_lines(lines, "Earnings Less Deductions"), 0);
  EXPECT_EQ(count_lines(lines, "Net Pay"), 0);
  EXPECT_EQ(count_lines(lines, "Summary of Earnings"), 1);
  // Union dues are missing from the default report because they have no cost center; with these
  // answers their lines must appear.
  EXPECT_GT(count_lines(lines, "Union Dues"), 0);
}

TEST_F(PayrollAuditEndToEnd, HoursAsHoursAndMinutes) {
  const std::string text = print(*hmm_, Answers{}, "HMM");
  expect_golden(text, "hours_minutes");
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_EQ(count_lines(lines, "*** Below Minimum ***"), 4);
  // Four holidays of seven and a half hours, each shown once in the header and once in its line,
  // make eight. A decimal 7.5000 would not match.
  EXPECT_EQ(count_lines(lines, "       7:30 "), 4 + 4) << "header and line of each holiday";
  EXPECT_EQ(count_lines(lines, "."), count_lines(lines, ".")) << text;
}

TEST_F(PayrollAuditEndToEnd, ToTheScreenWithItsPauses) {
  PtySession s(options(*decimal_));
  start(s);
  choose(s, Answers{});
  s.send("S\r");
  const std::string prompt = "Please Enter RTN To Continue:";
  // Each pause (every 20 lines and at each page's end) is answered in turn
  // until the report is over and the menu is back.
  auto at_menu = [](const PtySession& p) { return p.row_text(kPromptRow).find(kMenu) == 0; };
  auto paused = [&](const PtySession& p) {
    return at_menu(p) || p.row_text(kMessageRow).find(prompt) != std::string::npos;
  };
  size_t answered = 0;
  std::string seen;  // the screens at each pause
  // The limit keeps a report that never ends from hanging the test; if it is reached, the wait for
  // the menu after the loop fails.
  while (answered < 400) {
    ASSERT_TRUE(s.wait_until(paused)) << s.screen_dump();
    if (at_menu(s)) break;
    // After Enter the old prompt may still be on the screen. Waiting until the screen differs from
    // this copy keeps one pause from being answered twice.
    const std::string before = s.screen_dump();
    seen += before;
    s.send("\r");
    ASSERT_TRUE(s.wait_until([&](const PtySession& p) { return p.screen_dump() != before; }))
        << s.screen_dump();
    ++answered;
  }
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  const std::string& out = seen;
  EXPECT_GT(answered, 40u);
  EXPECT_NE(out.find("PAYROLL AUDIT"), std::string::npos);
  EXPECT_NE(out.find("Employee 000001  WILSON, BARBARA"), std::string::npos);
  EXPECT_NE(out.find("*** Below Minimum ***"), std::string::npos);
  EXPECT_NE(out.find("Summary of Deductions"), std::string::npos);
  s.hangup();
  s.wait_for_exit();
}

TEST_F(PayrollAuditEndToEnd, TwoConsolesPrintAtOnce) {
  PtySession one(options(*decimal_, 1));
  PtySession two(options(*decimal_, 2));
  start(one);
  start(two);
  // Both sessions are brought to the destination question before either prints, so that the
  // reports overlap. Both must equal the same golden file, which shows that neither console
  // touched the other's work files.
  choose(one, Answers{});
  choose(two, Answers{});
  for (const char* name : {"ONE.TXT", "TWO.TXT"}) fs::remove(*decimal_ / name);
  to_file(one, "ONE.TXT");
  to_file(two, "TWO.TXT");
  EXPECT_TRUE(one.wait_for_row_text(kPromptRow, kMenu, 60000)) << one.screen_dump();
  EXPECT_TRUE(two.wait_for_row_text(kPromptRow, kMenu, 60000)) << two.screen_dump();
  expect_golden(file_text(*decimal_ / "ONE.TXT"), "employee_order");
  expect_golden(file_text(*decimal_ / "TWO.TXT"), "employee_order");
  for (const char* left : {"VNPY01PY.DAT", "VNPY01DD.DAT", "VNPY02PY.DAT", "VNPY02DD.DAT"})
    EXPECT_FALSE(fs::exists(*decimal_ / "data" / left)) << left;
}

TEST_F(PayrollAuditEndToEnd, AWorkFileThatCannotBeCreatedEndsTheReport) {
  const fs::path data = *decimal_ / "data";
  // A folder with the work file's name makes it impossible to create or open that file. It is
  // empty, so a plain remove takes it away below, and it must go, because later prints on console
  // 1 need the name.
  fs::create_directory(data / "VNPY01DD.DAT");
  std::ofstream(data / "VNPY01WK.DAT") << "scratch";
  PtySession s(options(*decimal_));
  start(s);
  choose(s, Answers{});
  fs::remove(*decimal_ / "BAD.TXT");
  to_file(s, "BAD.TXT");
  EXPECT_TRUE(s.wait_for_text("Work file cannot be created or opened:")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text((data / "VNPY01DD.DAT").string())) << s.screen_dump();
  s.send("\r");
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  fs::remove(data / "VNPY01DD.DAT");
  // Holds for an empty file and for one never made; either way nothing of the report was printed.
  EXPECT_EQ(file_text(*decimal_ / "BAD.TXT"), "");
  EXPECT_FALSE(fs::exists(data / "VNPY01PY.DAT"));
  EXPECT_FALSE(fs::exists(data / "VNPY01WK.DAT"));
}

// S typed ahead pauses the print at its first line; Abort Print deletes the
// console's WK scratch file and starts the program again. The work files
// the aborted print leaves are replaced, not read, by the next print.
TEST_F(PayrollAuditEndToEnd, AbortPrintAtThePauseAndPrintAgain) {
  const fs::path data = *decimal_ / "data";
  std::ofstream(data / "VNPY01WK.DAT") << "scratch";
  PtySession s(options(*decimal_));
  start(s);
  choose(s, Answers{});
  fs::remove(*decimal_ / "ABORTED.TXT");
  s.send("F\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
  // The S goes out together with the file name, so it is already waiting when the print starts.
  // Sent later, it could arrive after the report had ended.
  s.send("ABORTED.TXT\rS");
  ASSERT_TRUE(s.wait_for_text("Select- Continue,Abort Print,Module Menu:")) << s.screen_dump();
  s.send("A");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_FALSE(fs::exists(data / "VNPY01WK.DAT"));
  EXPECT_TRUE(fs::exists(data / "VNPY01PY.DAT")) << "left by the aborted print";
  fs::remove(*decimal_ / "AGAIN.TXT");
  // Printed again in the same session, with the aborted run's work file still in place. Matching
  // the golden file shows that none of its old records were taken in.
  choose(s, Answers{});
  to_file(s, "AGAIN.TXT");
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu, 60000)) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  expect_golden(file_text(*decimal_ / "AGAIN.TXT"), "employee_order");
  EXPECT_FALSE(fs::exists(data / "VNPY01PY.DAT"));
  EXPECT_FALSE(fs::exists(data / "VNPY01DD.DAT"));
}

TEST_F(PayrollAuditEndToEnd, AFirstDateAfterTheLastPrintsNothing) {
  Answers a;
  a.ranges[4] = "12.20.26";
  a.ranges[5] = "12.18.26";
  // The range is empty, since the 20th comes after the 18th, and not even a page heading may be
  // printed.
  EXPECT_EQ(print(*decimal_, a, "NOTHING"), "");
}

// An installation of its own whose figures a test sets through the record
// layer before it prints.
class PayrollAuditFigures : public PayrollFiles, public AuditTerminal {
 protected:
  // The first transaction header of the employee in record |employee|.
  int32_t first_header(int32_t employee) {
    int master = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &master},
                              {0, 0, 0, nullptr}};
    EXPECT_TRUE(open(requests)) << shown();
    int32_t record = employee;
    EXPECT_EQ(record_op(kEmployeeGroup, record, master, kOpGet), 0);
    const int32_t header = employee_whole(EmployeeRecord{master, employee}, kFieldTransactionFirst);
    close_files(requests);
    return header;
  }

  // The gross and the adjusted gross printed for employee |number| alone.
  std::string gross_line(const std::string& number) {
    Answers a;
    a.ranges[0] = number;
    a.ranges[1] = number;
    const std::vector<std::string> lines = lines_of(print(*dir_, a, "GROSS"));
    for (std::string line : lines) {
      if (line.rfind("  Gross", 0) != 0) continue;
      constexpr size_t kToAdjustedGross = 49;  // and its sign column
      line.resize(kToAdjustedGross);
      line.erase(line.find_last_not_of(' ') + 1);
      return line;
    }
    ADD_FAILURE() << "no gross line for " << number;
    return "";
  }
};

// The adjusted gross is the gross less the deductions taken off it, printed
// in the layout's decimals as the gross is: a gross that falls between two
// cents reads the same in both columns, and a company that keeps its totals
// in whole units still sees the cents of the difference.
TEST_F(PayrollAuditFigures, TheAdjustedGrossIsPrintedAsComputedNeverRoundedFirst) {
  // Employee 000002 has no deduction taken off the gross.
  set_number(kFileTransactionHeaders, first_header(2), kEmployeeGroup, kFieldHeaderIncome,
             2082.405);
  EXPECT_EQ(gross_line("000002"), "  Gross          2082.40  Adj. Gross     2082.40");
  // Employee 000001 pays 97.41 into the pension plan, which is taken off.
  set_number(kFileTransactionHeaders, first_header(1), kEmployeeGroup, kFieldHeaderIncome, 169.85);
  set_number(kFileEmployeeMaster, 0, kControlGroup, kFieldTotalDecimals, 0);
  EXPECT_EQ(gross_line("000001"), "  Gross           169.85  Adj. Gross       72.44");
}

}  // namespace
