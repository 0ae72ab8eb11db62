// The employee information list VNPY12 driven through the terminal harness
// on the demo company: the group file VNPY0402 runs in a pseudo-terminal,
// prints to files, the screen and a printer of the installation, and what
// it printed is checked against a golden file and against the company's
// files as the record layer reads them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "services/station_record.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/pty_session.h"
#include "text/reverse_name.h"
#include "tools/config_compiler.h"
#include "tools/layout_compiler.h"
#include "tools/source_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr char kMenu[] = "Select- Quit,Print:";
constexpr char kLayoutPrompt[] = "Layout Number (R=More):";
constexpr char kDestinationPrompt[] = "Select- Screen,Printer";
constexpr char kContinuePrompt[] = "Please Enter RTN To Continue:";
constexpr char kPausePrompt[] = "Select- Continue,Abort Print,Module Menu:";
constexpr int kListLayout = 1;
constexpr int kLabelLayout = 2;
constexpr int kSummaryLayout = 3;
// Fields of the selection screens 4 and 10, and of 5 to 8, in input order.
constexpr int kSelectionFields = 14;
// Eight is the count when everything is asked: detail, totals and a code range of two fields, for
// deductions and again for earnings. N to both deduction questions skips their range and leaves
// six.
constexpr int kHistoryFields = 8;

// A file that is missing reads as an empty text, just like an empty one, so a test for an empty
// report has to check that the file exists as well.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Reports end their lines with CR LF and getline takes off only the LF. Blank lines stay as
    // empty entries, so tests can count lines from a heading.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search goes on one character after each match, so overlapping matches count too: XX is
  // found twice in XXX.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The numbers of a printed line after its first word `label`.
std::vector<double> numbers_after(const std::string& line, const std::string& label) {
  std::vector<double> numbers;
  // An empty label is found at position 0, so the whole line is read.
  size_t at = line.find(label);
  if (at == std::string::npos) return numbers;
  std::istringstream in(line.substr(at + label.size()));
  for (std::string word; in >> word;) {
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // A word counts if it begins with a number: 12abc gives 12, while a plain word gives nothing
    // and is passed over.
    if (end != word.c_str()) numbers.push_back(value);
  }
  return numbers;
}

// The run date on the page headings is today's: the golden file holds
// MM.DD.YY in its place.
std::string without_run_date(const std::string& printed) {
  std::string out;
  for (const std::string& line : lines_of(printed)) {
    std::string l = line;
    // The two points and the word Page together pick out the heading lines, so other text is left
    // alone. The replacement has the same eight characters as the date and moves no column.
    if (l.size() > 8 && l[2] == '.' && l[5] == '.' && l.find("Page") != std::string::npos) {
      l.replace(0, 8, "MM.DD.YY");
    }
    out += l + "\r\n";
  }
  return out;
}

// What the company's files hold, read through the record layer.
struct CompanyFigures {
  // Counts only the records in use, not the freed ones among them.
  int employees = 0;
  double hours[3] = {0, 0, 0};  // MTD, QTD, YTD as stored
  // Indexed by position from 1, so element 0 stays 0. The fifteen positions are three groups of
  // five: 1 to 5 MTD, 6 to 10 QTD, 11 to 15 YTD.
  double earnings[16] = {};     // positions 1 to 15 of every employee's earnings history
  double deductions[7] = {};    // positions 1 to 6 of the deduction history
  std::map<std::string, int> earnings_records;  // per employee number
  std::map<std::string, std::string> names;     // number -> name
  std::map<std::string, std::string> status;    // number -> status
};

class EmployeeListEndToEnd : public PayrollFiles {
 protected:
  PtyOptions options(int console = 1) const {
    PtyOptions o;
    o.argv = {pty_bin("VNPY0402"), "VNPY1202.OVR"};
    o.env = {{"AUSER", dir_->string() + "/user/"},
             {"APROGS", dir_->string() + "/progs/"},
             {"AFILES", dir_->string() + "/files/"},
             {"TERMNO", std::to_string(console)}};
    // Read when the options are built, so low_memory_ has to be set before the session is created.
    if (low_memory_) o.env.push_back({"VN_LOW_MEMORY_LAYOUTS", "1"});
    o.working_dir = dir_->string();
    return o;
  }
  bool low_memory_ = false;

  // A failed ASSERT leaves only this helper, as it does in the other helpers here: the calling
  // test goes on with its next step.
  static void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  static void choose_layout(PtySession& s, int layout) {
    s.send("P\r");
    ASSERT_TRUE(s.wait_for_text(kLayoutPrompt)) << s.screen_dump();
    s.send(std::to_string(layout) + "\r");
  }

  // Answers for each field of a screen in order: "" keeps the default.
  static void answer(PtySession& s, const std::vector<std::string>& answers) {
    // The answers are typed ahead without waiting for each field, so their number must match the
    // fields the program asks for. One too many would be taken by the next prompt.
    for (const std::string& a : answers) s.send(a + "\r");
  }

  static std::vector<std::string> defaults(int fields) {
    return std::vector<std::string>(static_cast<size_t>(fields), "");
  }

  // The destination F with `name` in the installation's folder; back at
  // the menu when the report is done.
  void print_to_file(PtySession& s, const std::string& name) {
    // A file left by an earlier run must not pass for the new report.
    fs::remove(*dir_ / name);
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
    s.send("F\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
    s.send(name + "\r");
    // The menu comes back when the report is done, so from here on the file can be read.
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  // The whole list of `layout` with every screen at its defaults, to a file.
  std::string list_with_defaults(int layout, const std::string& name, bool history = true) {
    // Pass history as false for a layout without history screens, since the eight extra answers
    // would otherwise go to the destination prompt.
    PtySession s(options());
    start(s);
    choose_layout(s, layout);
    // The one answer beyond the selection fields is for the question that follows them, the order
    // of the names.
    answer(s, defaults(kSelectionFields + 1));
    if (history) answer(s, defaults(kHistoryFields));
    print_to_file(s, name);
    s.hangup();
    s.wait_for_exit();
    return file_text(*dir_ / name);
  }

  CompanyFigures figures() {
    CompanyFigures f;
    int employees = -1, deductions = -1, earnings = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &employees},
                              {kFileDeductionHistory, kReadOnlyAccess, 0, &deductions},
                              {kFileEarningsHistory, kReadOnlyAccess, 0, &earnings},
                              {0, 0, 0, nullptr}};
    EXPECT_TRUE(open(requests)) << shown();
    int32_t highest = 0;
    int32_t control = 0;
    EXPECT_EQ(record_op(kControlGroup, control, employees, kOpGet), 0) << shown();
    EXPECT_EQ(get_whole_field(employees, kControlGroup, kFieldHighestRecord, &highest), kFopOk);
    for (int32_t r = 1; r <= highest; ++r) {
      if (record_is_free(r, employees) != kRecordInUse) continue;
      int32_t record = r;
      EXPECT_EQ(record_op(kEmployeeGroup, record, employees, kOpGet), 0) << shown();
      EmployeeRecord e{employees, r};
      const std::string number = employee_text(e, kFieldEmployeeNumber);
      ++f.employees;
      f.names[number] = employee_text(e, kFieldEmployeeName);
      f.status[number] = employee_text(e, kFieldEmployeeStatus);
      const int periods[] = {kFieldMtdHours, kFieldQtdHours, kFieldYtdHours};
      for (int p = 0; p < 3; ++p) f.hours[p] += employee_number(e, periods[p]);
      for (int32_t h = employee_whole(e, kFieldEarningsHistoryFirst); h > 0;) {
        EXPECT_EQ(record_op(kEmployeeGroup, h, earnings, kOpGet), 0) << shown();
        for (int p = 1; p <= 15; ++p) {
          double v = 0;
          EXPECT_EQ(
              get_number_field(earnings, kEmployeeGroup, kFieldEarningsHistoryMtdHours + p - 1, &v),
              kFopOk);
          f.earnings[p] += v;
        }
        ++f.earnings_records[number];
        EXPECT_EQ(get_whole_field(earnings, kEmployeeGroup, kFieldNext, &h), kFopOk);
      }
      for (int32_t h = employee_whole(e, kFieldDeductionHistoryFirst); h > 0;) {
        EXPECT_EQ(record_op(kEmployeeGroup, h, deductions, kOpGet), 0) << shown();
        for (int p = 1; p <= 6; ++p) {
          double v = 0;
          EXPECT_EQ(
              get_number_field(deductions, kEmployeeGroup, kFieldDeductionHistoryMtd + p - 1, &v),
              kFopOk);
          f.deductions[p] += v;
        }
        EXPECT_EQ(get_whole_field(deductions, kEmployeeGroup, kFieldNext, &h), kFopOk);
      }
    }
    close_files(requests);
    return f;
  }

  // Every data and index file of the company, byte for byte.
  std::map<std::string, std::string> data_files() const {
    // Taken before and after a report and compared, this shows whether printing changed a file.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(*dir_ / "data")) {
      files[entry.path().filename().string()] = file_text(entry.path());
    }
    return files;
  }

  // A company layout file in the user folder, which the program takes in
  // place of the default one.
  void use_company_layouts(const std::string& source) {
    // The source text goes through the project's own layout compiler, so the program reads the
    // same binary form as it does for its own layouts.
    std::vector<uint8_t> bytes = compile_layouts(parse_source("layouts.txt", source));
    std::ofstream out(company_layouts(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  fs::path company_layouts() const { return *dir_ / "user/VNPY01PL.DAT"; }

  void TearDown() override {
    // Left in place, this file would replace the default layouts in the tests that follow.
    // Removing a file that is not there does no harm.
    fs::remove(company_layouts());
    PayrollFiles::TearDown();
  }
};

TEST_F(EmployeeListEndToEnd, TheListWithItsDefaultsMatchesTheGoldenFileAndTheCompanysFiles) {
  const auto before = data_files();
  const std::string printed = list_with_defaults(kListLayout, "LIST.TXT");
  // The files are compared inside EXPECT_TRUE so that a failure does not print their whole
  // contents.
  EXPECT_TRUE(data_files() == before) << "a report wrote to a data file";
  const fs::path golden = fs::path(VN_SOURCE_DIR) / "tests/payroll/golden/employee_list_demo.txt";
  const std::string shown_list = without_run_date(printed);
  // The golden file is written before it is compared, so in such a run that comparison passes and
  // only the checks against the company's files still test the list.
  if (std::getenv("VN_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << shown_list;
  }
  EXPECT_TRUE(shown_list == file_text(golden))
      << "the list differs from " << golden << " (VN_UPDATE_GOLDEN=1 writes it anew)";

  const CompanyFigures f = figures();
  const std::vector<std::string> lines = lines_of(printed);
  bool totals_seen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Report totals") != std::string::npos) {
      totals_seen = true;
      ASSERT_EQ(numbers_after(lines[i], "Employees listed"),
                std::vector<double>{1.0 * f.employees});
      // The three period lines are read at i + 3 to i + 5, so the list must go on at least that
      // far.
      ASSERT_LT(i + 5, lines.size());
      const char* const periods[] = {"MTD", "QTD", "YTD"};
      for (int p = 0; p < 3; ++p) {
        std::vector<double> n = numbers_after(lines[i + 3 + p], periods[p]);
        ASSERT_EQ(n.size(), 7u) << lines[i + 3 + p];
        // The hours are the first of the seven numbers. The tolerance is half a unit of the fourth
        // decimal, which is as much as rounding for print can change.
        EXPECT_NEAR(n[0], f.hours[p], 0.00005) << lines[i + 3 + p];
      }
    }
    if (lines[i].find("Earnings totals") != std::string::npos) {
      const char* const periods[] = {"MTD", "QTD", "YTD"};
      for (int p = 0; p < 3; ++p) {
        std::vector<double> n = numbers_after(lines[i + 1 + p], periods[p]);
        ASSERT_EQ(n.size(), 5u) << lines[i + 1 + p];
        // Turns period and column into a position: QTD is p = 1, so its first column, k = 0, is
        // position 6. The tolerance is half a cent.
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(n[k], f.earnings[5 * p + k + 1], 0.005);
      }
    }
    if (lines[i].find("Deduction totals") != std::string::npos) {
      // This line is read with an empty label, so all its numbers are taken, six for the six
      // positions.
      std::vector<double> n = numbers_after(lines[i + 1], "");
      ASSERT_EQ(n.size(), 6u) << lines[i + 1];
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(n[k], f.deductions[k + 1], 0.005);
    }
  }
  EXPECT_TRUE(totals_seen);
  // One earnings record prints no employee total beside its detail.
  size_t several = 0;
  // The comparison adds 1 for an employee with two or more earnings records and 0 for one with a
  // single record.
  for (const auto& [number, count] : f.earnings_records) several += count > 1;
  EXPECT_EQ(count_of(printed, "Total earnings"), several);
  EXPECT_EQ(count_of(printed, "Total deductions"), static_cast<size_t>(f.employees));
}

// With the layout read from its file as it prints (the form of a station
// short of memory), the list and the summary come out the same, and no
// value the summary layout lacks is asked for.
TEST_F(EmployeeListEndToEnd, TheLowMemoryLayoutFormPrintsTheSameLists) {
  // Both lists are made in the ordinary form first, as the measure for the low memory runs. The
  // file name can be used twice because the text has been read by then.
  const std::string list = list_with_defaults(kListLayout, "INMEMORY.TXT");
  const std::string summary = list_with_defaults(kSummaryLayout, "INMEMORY.TXT", false);
  low_memory_ = true;
  EXPECT_TRUE(list_with_defaults(kListLayout, "LOWMEMORY.TXT") == list);
  // This run is driven step by step because the session's output is examined afterwards, and
  // list_with_defaults gives back only the file.
  PtySession s(options());
  start(s);
  choose_layout(s, kSummaryLayout);
  answer(s, defaults(kSelectionFields + 1));
  print_to_file(s, "LOWMEMORY.TXT");
  EXPECT_TRUE(file_text(*dir_ / "LOWMEMORY.TXT") == summary);
  EXPECT_EQ(s.output().find("79/46"), std::string::npos) << s.screen_dump();
}

TEST_F(EmployeeListEndToEnd, AKeyRangeAStatusFlagFirstNamesFirstAndOnlyTheEarningsDetail) {
  PtySession s(options());
  start(s);
  choose_layout(s, kListLayout);
  std::vector<std::string> selection = defaults(kSelectionFields);
  // Fields 1 and 2 are the first and last employee number of the range.
  selection[1] = "000005";
  selection[2] = "000020";
  selection[12] = "N";  // no inactive employees
  answer(s, selection);
  answer(s, {"Y"});       // names first-name-first
  answer(s, {"N", "N"});  // no deductions: their code range is not asked
  answer(s, {"Y", "N"});  // earnings detail without totals
  answer(s, {"", ""});
  print_to_file(s, "RANGE.TXT");
  s.hangup();
  s.wait_for_exit();
  const std::string printed = file_text(*dir_ / "RANGE.TXT");

  const CompanyFigures f = figures();
  int expected = 0;
  for (const auto& [number, name] : f.names) {
    // The numbers are padded with zeros to six digits, so comparing them as text gives the same
    // order as comparing them as numbers.
    const bool in_range = number >= "000005" && number <= "000020";
    const bool listed = in_range && f.status.at(number) != "I";
    expected += listed;
    char reversed[32] = {};
    name.copy(reversed, 25);
    // The expected name is made with the program's own reverse_name over 25 characters. The array
    // is larger and filled with zeros, so the result is still a terminated string.
    reverse_name(reversed, 25);
    std::string first_name_first(reversed);
    first_name_first.erase(first_name_first.find_last_not_of(' ') + 1);
    // Checked both ways: a selected employee must be in the list, and one outside the range or
    // inactive must not.
    EXPECT_EQ(printed.find(number + "  " + first_name_first) != std::string::npos, listed)
        << number << " " << first_name_first;
  }
  // Guards the test itself: with too few employees in the range the checks would prove little.
  ASSERT_GT(expected, 10);
  for (const std::string& line : lines_of(printed)) {
    if (line.find("Report totals") == std::string::npos) continue;
    EXPECT_EQ(numbers_after(line, "Employees listed"), std::vector<double>{1.0 * expected});
  }
  EXPECT_EQ(printed.find("Deductions"), std::string::npos);
  EXPECT_EQ(printed.find("Deduction totals"), std::string::npos);
  EXPECT_EQ(printed.find("Total earnings"), std::string::npos);
  EXPECT_NE(printed.find("Earnings totals"), std::string::npos);
  // The detail heading appears once for each employee listed.
  EXPECT_EQ(count_of(printed, "Earnings    Type"), static_cast<size_t>(expected));
}

TEST_F(EmployeeListEndToEnd, OneEarningsRecordPrintsItsDetailOrItsTotalNeverBoth) {
  const CompanyFigures f = figures();
  std::string single;
  for (const auto& [number, count] : f.earnings_records) {
    // Any such employee will do; the last one found is used.
    if (count == 1) single = number;
  }
  ASSERT_FALSE(single.empty()) << "the demo company has no employee with one earnings record";
  struct Case {
    const char* detail;
    bool detail_printed;
    bool total_printed;
  };
  // Totals are asked for in both runs. With the detail on, the single record already shows the
  // figures and the total is left out; with it off, the total is all there is.
  for (const Case& c : {Case{"Y", true, false}, Case{"N", false, true}}) {
    PtySession s(options());
    start(s);
    choose_layout(s, kListLayout);
    std::vector<std::string> selection = defaults(kSelectionFields);
    selection[1] = single;
    // The same number at both ends limits the list to this one employee.
    selection[2] = single;
    answer(s, selection);
    answer(s, {"", "N", "N", c.detail, "Y", "", ""});
    print_to_file(s, "ONE.TXT");
    s.hangup();
    s.wait_for_exit();
    const std::string printed = file_text(*dir_ / "ONE.TXT");
    EXPECT_EQ(printed.find("Earnings    Type") != std::string::npos, c.detail_printed) << c.detail;
    EXPECT_EQ(printed.find("Total earnings") != std::string::npos, c.total_printed) << c.detail;
  }
}

TEST_F(EmployeeListEndToEnd, NoEmployeeSelectedPrintsNothing) {
  PtySession s(options());
  start(s);
  choose_layout(s, kListLayout);
  std::vector<std::string> selection = defaults(kSelectionFields);
  // The range starts above the numbers in use and its end keeps the default, so nothing is
  // selected.
  selection[1] = "999990";
  answer(s, selection);
  answer(s, defaults(1 + kHistoryFields));
  print_to_file(s, "NONE.TXT");
  // Needed beside the next check, because file_text would also answer an empty text for a file
  // that was never made.
  EXPECT_TRUE(fs::exists(*dir_ / "NONE.TXT"));
  EXPECT_EQ(file_text(*dir_ / "NONE.TXT"), "");
}

TEST_F(EmployeeListEndToEnd, NoStatusChosenIsRefusedAtTheFirstStatusFlag) {
  PtySession s(options());
  start(s);
  choose_layout(s, kListLayout);
  std::vector<std::string> selection = defaults(kSelectionFields);
  // Fields 11 to 13 are the three status flags; with all of them N no employee could be listed.
  selection[11] = selection[12] = selection[13] = "N";
  answer(s, selection);
  ASSERT_TRUE(s.wait_for_row_text(23, "62")) << s.screen_dump();
  // The cursor is back on the first of the three flags, so the next answers begin there and the
  // eleven fields before it are not asked again.
  EXPECT_EQ(s.cursor_row(), 11) << s.screen_dump();
  EXPECT_EQ(s.cursor_column(), 24) << s.screen_dump();
  answer(s, {"Y", "", ""});
  answer(s, defaults(1 + kHistoryFields));
  print_to_file(s, "STATUS.TXT");
}

TEST_F(EmployeeListEndToEnd, TheSummaryLayoutAsksForNoHistoryAndPrintsNone) {
  PtySession s(options());
  start(s);
  choose_layout(s, kSummaryLayout);
  answer(s, defaults(kSelectionFields + 1));
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  EXPECT_EQ(s.screen_dump().find("Deduction Detail"), std::string::npos) << s.screen_dump();
  print_to_file(s, "SUMMARY.TXT");
  const std::string printed = file_text(*dir_ / "SUMMARY.TXT");
  EXPECT_EQ(printed.find("Earnings"), std::string::npos);
  EXPECT_NE(printed.find("Report totals"), std::string::npos);
  const CompanyFigures f = figures();
  EXPECT_EQ(count_of(printed, "Deposit ") + count_of(printed, "Check "),
            static_cast<size_t>(f.employees));
}

// Before a layout is chosen the screens show what the print will take
// unless it is changed: the sequence and the ranges, the order of the
// names, the history choices and their code ranges; the installation's
// layouts are listed below them. Backing out leaves the fields blank.
TEST_F(EmployeeListEndToEnd, TheScreensShowTheirDefaultsWhileTheLayoutIsChosen) {
  PtySession s(options());
  start(s);
  s.send("P\r");
  ASSERT_TRUE(s.wait_for_row(19, "  1  Employee List    2  Mailing Labels   3  Summary List"))
      << s.screen_dump();
  ASSERT_TRUE(s.wait_for_text(kLayoutPrompt)) << s.screen_dump();
  const std::pair<int, std::string> rows[] = {
      {2, "  Sequence:                 1                  1=Number  2=Name 3=Soc.Sec.No."},
      {5, "  Employee Number                                     zzzzzz"},
      {11, "  Include Active (Y/N): Y   Inactive (Y/N): Y         Closed (Y/N): Y"},
      {13, "  Names First-Name-First (Y/N): N"},
      {15, "  Deduction Detail (Y/N): Y             Deduction Totals (Y/N): Y"},
      {16, "  First Deduction Code:       1         Last Deduction Code:      100"},
      {17, "  Earnings Detail (Y/N):  Y             Earnings Totals (Y/N):  Y"},
      {18, "  First Pay Type:             1         Last Pay Type:            100"},
  };
  for (const auto& [row, text] : rows) EXPECT_EQ(s.row_text(row), text) << s.screen_dump();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_EQ(s.row_text(5).find("zzzzzz"), std::string::npos) << s.screen_dump();
  EXPECT_EQ(s.row_text(19), "") << s.screen_dump();
}

// A list to a file tells on the message line how far it has come and that
// S stops it (at once here; after a second in use).
TEST_F(EmployeeListEndToEnd, AListToAFileShowsHowFarItHasCome) {
  PtyOptions o = options();
  o.env.push_back({"VN_PROGRESS_AFTER", "0"});
  PtySession s(o);
  start(s);
  choose_layout(s, kListLayout);
  answer(s, defaults(kSelectionFields + 1));
  answer(s, defaults(kHistoryFields));
  print_to_file(s, "PROGRESS.TXT");
  const size_t at = s.output().find("Printing - 16 employees read, ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(s.output().find(" pages; S stops", at), std::string::npos);
  EXPECT_EQ(s.row_text(kMessageRow).find("Printing"), std::string::npos) << "taken off at the end";
}

// A page that goes on with an employee's history names the employee under
// its headings; a page that starts an employee needs no such line.
TEST_F(EmployeeListEndToEnd, APageThatContinuesAnEmployeeNamesIt) {
  const std::vector<std::string> lines =
      lines_of(list_with_defaults(kListLayout, "PAGES.TXT", true));
  // A page starts an employee after the page heading's three lines; one
  // that goes on has the column heading's two lines as well.
  auto starts_employee = [](const std::string& line) {
    if (line.size() < 34 || line.compare(6, 2, "  ") != 0) return false;
    for (int k = 0; k < 6; ++k)
      if (!std::isdigit(static_cast<unsigned char>(line[k]))) return false;
    return line.find("(continued)") == std::string::npos;
  };
  std::string last;  // number and name of the employee in hand
  int continued = 0;
  for (size_t i = 0; i + 5 < lines.size(); ++i) {
    if (starts_employee(lines[i])) last = lines[i].substr(0, 33);
    if (lines[i].find("Employee Information List") == std::string::npos) continue;
    if (starts_employee(lines[i + 3])) continue;
    const std::string& first = lines[i + 5];
    if (lines[i + 3].find("totals") != std::string::npos) break;
    ASSERT_FALSE(last.empty()) << "page at line " << i + 1;
    EXPECT_EQ(first.substr(0, 46), last + "  (continued)") << "page at line " << i + 1;
    ++continued;
  }
  EXPECT_GT(continued, 0);
}

// The column where the number after |label| in |line| ends, or npos.
size_t end_of_number_after(const std::string& line, const std::string& label) {
  const size_t at = line.find(label);
  if (at == std::string::npos) return std::string::npos;
  const size_t start = line.find_first_not_of(' ', at + label.size());
  if (start == std::string::npos) return std::string::npos;
  return line.find(' ', start);
}

// The hours totals of the totals page end in one column, under the end of
// their caption, whatever their number of digits: the company's month has
// four digits of hours, its quarter and year five.
TEST_F(EmployeeListEndToEnd, TheTotalsPageHoursLineUpInTheirColumn) {
  struct Case {
    int layout;
    bool history;
    const char* heading;  // the line above the captions
  };
  const Case cases[] = {{kListLayout, true, "Earnings totals"},
                        {kListLayout, true, "Report totals"},
                        {kSummaryLayout, false, "Report totals"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout) + " " + c.heading);
    const std::vector<std::string> lines =
        lines_of(list_with_defaults(c.layout, "TOTALS.TXT", c.history));
    size_t at = 0;
    while (at < lines.size() && lines[at].find(c.heading) == std::string::npos) ++at;
    ASSERT_LT(at, lines.size());
    size_t caption = at;
    while (lines[caption].find("Hours") == std::string::npos) ++caption;
    const size_t column = lines[caption].find("Hours") + std::string("Hours").size() - 1;
    int rows = 0;
    for (size_t i = caption + 1; i < lines.size() && rows < 3; ++i) {
      for (const char* period : {"MTD", "QTD", "YTD"}) {
        if (lines[i].find(std::string(period) + " ") == std::string::npos) continue;
        EXPECT_EQ(end_of_number_after(lines[i], period), column) << lines[i];
        ++rows;
      }
    }
    EXPECT_EQ(rows, 3);
  }
}

// Layouts of the company's own: 1 the summary with a totals line of one
// physical line, 2 a list without line 4, 3 labels two across.
constexpr char kCompanyLayouts[] = R"(program 12
layout 1 name="One-line totals" width=80 page=66 bottom=6
line 1 kind="N" lines=1
text sub=1 col=1 "Heading"
line 2 kind="N" lines=1
field sub=1 col=1 number=16 file=1 rectype=2 width=6 type="T"
line 11 kind="N" lines=1
text sub=1 col=1 "Totals"
field sub=1 col=10 number=22 source="V" width=7 type="D" format=128
layout 2 name="No line 4" width=80 page=66 bottom=6
line 1 kind="N" lines=1
text sub=1 col=1 "Heading"
line 2 kind="N" lines=1
field sub=1 col=1 number=16 file=1 rectype=2 width=6 type="T"
line 7 kind="N" lines=1
text sub=1 col=1 "Earnings"
line 11 kind="N" lines=2
text sub=1 col=1 "Totals"
field sub=2 col=10 number=22 source="V" width=7 type="D" format=128
layout 3 name="Two across" width=40 page=3 bottom=0
line 1 kind="R" lines=2
repeat count=2 offsets=0,20
field sub=1 col=1 number=16 file=1 rectype=2 width=6 type="T"
field sub=2 col=1 number=17 file=1 rectype=2 width=18 type="T"
)";

TEST_F(EmployeeListEndToEnd, ATotalsLineOfOnePhysicalLineGivesNoTotalsPage) {
  use_company_layouts(kCompanyLayouts);
  const std::string printed = list_with_defaults(1, "ONELINE.TXT", false);
  EXPECT_EQ(count_of(printed, "000001"), 1u);
  EXPECT_EQ(printed.find("Totals"), std::string::npos);
  EXPECT_EQ(count_of(printed, "Heading"), 1u);
}

TEST_F(EmployeeListEndToEnd, ALayoutWithoutLineFourHasNoHistoryScreensNorSections) {
  use_company_layouts(kCompanyLayouts);
  PtySession s(options());
  start(s);
  choose_layout(s, 2);
  answer(s, defaults(kSelectionFields + 1));
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  EXPECT_EQ(s.screen_dump().find("Deduction Detail"), std::string::npos) << s.screen_dump();
  print_to_file(s, "NOLINE4.TXT");
  const std::string printed = file_text(*dir_ / "NOLINE4.TXT");
  EXPECT_EQ(printed.find("Earnings"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Totals"), std::string::npos);
}

// A list layout with every line but line 4: its lack is told with message
// 52 when the layout is chosen, before the first screen is entered, and the
// print does not tell it again.
TEST_F(EmployeeListEndToEnd, ALayoutLineWithoutItsHeaderIsToldWhenTheLayoutIsChosen) {
  std::string layouts = "program 12\nlayout 1 name=\"All but line 4\" width=80 page=66 bottom=6\n";
  for (int line = 1; line <= 15; ++line) {
    if (line == 4) continue;
    layouts += "line " + std::to_string(line) + " kind=\"N\" lines=1\n";
    layouts += "text sub=1 col=1 \"Line " + std::to_string(line) + "\"\n";
  }
  use_company_layouts(layouts);
  PtySession s(options());
  start(s);
  choose_layout(s, 1);
  const std::string told = ":67/52";
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, told)) << s.screen_dump();
  EXPECT_TRUE(s.wait_until([](const PtySession& p) {
    return p.cursor_row() == 2 && p.cursor_column() == 28;
  })) << "at the sequence\n"
      << s.screen_dump();
  answer(s, defaults(kSelectionFields + 1));
  print_to_file(s, "NOLINE4.TXT");
  EXPECT_NE(file_text(*dir_ / "NOLINE4.TXT").find("Line 2"), std::string::npos);
  EXPECT_EQ(count_of(s.output(), told), 1u);
}

TEST_F(EmployeeListEndToEnd, ThreeLabelsPerEmployeeTwoAcrossFillTheRowsInTurn) {
  use_company_layouts(kCompanyLayouts);
  PtySession s(options());
  start(s);
  choose_layout(s, 3);
  std::vector<std::string> selection = defaults(kSelectionFields);
  // Two employees with three labels each make six labels, which fill three rows of two.
  selection[2] = "000002";
  answer(s, selection);
  answer(s, {"", "3"});
  print_to_file(s, "LABELS2.TXT");
  const std::vector<std::string> lines = lines_of(file_text(*dir_ / "LABELS2.TXT"));
  // Rows of three lines: numbers, names, the blank line below the labels.
  ASSERT_GE(lines.size(), 9u);
  // The second label starts at column 20: six digits, fourteen blanks and six digits make the 26
  // characters compared.
  EXPECT_EQ(lines[0].substr(0, 26), std::string("000001") + std::string(14, ' ') + "000001");
  // The third label of employee 1 and the first of employee 2 share this row: a new employee does
  // not start a new row.
  EXPECT_EQ(lines[3].substr(0, 26), std::string("000001") + std::string(14, ' ') + "000002");
  EXPECT_EQ(lines[6].substr(0, 26), std::string("000002") + std::string(14, ' ') + "000002");
}

TEST_F(EmployeeListEndToEnd, LabelsThreeAcrossThreePerEmployeeAfterTheAlignmentTest) {
  const fs::path printer = *dir_ / "print/LPT1.TXT";
  // The printer's output is a file in this installation, and text from an earlier run would upset
  // the line counts below.
  fs::remove(printer);
  const auto before = data_files();
  PtySession s(options());
  start(s);
  choose_layout(s, kLabelLayout);
  std::vector<std::string> selection = defaults(kSelectionFields);
  selection[2] = "000004";
  answer(s, selection);
  answer(s, {"", "3"});
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  s.send("P\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
  s.send("1\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Alignment Correct")) << s.screen_dump();
  // N to the alignment question prints the test pattern and asks again; Y goes on to the labels.
  s.send("N\r");
  // The pattern reaches the printer before the question is asked again.
  ASSERT_TRUE(s.wait_until([&](const PtySession&) {
    return file_text(printer).find("XXXXX") != std::string::npos;
  })) << s.screen_dump();
  // Takes in what the program has written to the terminal so far before the question is answered
  // for the second time.
  s.drain();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_TRUE(data_files() == before) << "a report wrote to a data file";

  const CompanyFigures f = figures();
  const std::vector<std::string> lines = lines_of(file_text(printer));
  ASSERT_GE(lines.size(), 4u + 4 * 6) << file_text(printer);
  // The alignment pattern: every field of the three labels in X.
  EXPECT_EQ(lines[0].substr(0, 25), std::string(25, 'X'));
  // The three labels start at columns 0, 35 and 70.
  EXPECT_EQ(lines[0].substr(35, 25), std::string(25, 'X'));
  EXPECT_EQ(lines[0].substr(70, 25), std::string(25, 'X'));
  // Then a row of six lines per employee, its three labels side by side.
  size_t first_row = 0;
  // rfind with position 0 matches only at the start of a line. The loop passes over the pattern
  // and stops at the first label of employee 1.
  while (first_row < lines.size() && lines[first_row].rfind(f.names.at("000001"), 0) != 0) {
    ++first_row;
  }
  ASSERT_GE(first_row, 4u);
  // Four employees with six lines each must end the file exactly, so that nothing is printed after
  // the last row.
  ASSERT_EQ(lines.size(), first_row + 4 * 6) << file_text(printer);
  for (int e = 0; e < 4; ++e) {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", e + 1);
    const std::string& row = lines[first_row + 6 * e];
    const std::string& name = f.names.at(number);
    for (int across = 0; across < 3; ++across) {
      // The number ends at 27 + 6 = 33 within its label, so the third label needs a row of at
      // least 70 + 33 = 103 characters. Without this check substr could throw on a short row.
      ASSERT_GE(row.size(), 35u * across + 33) << file_text(printer);
      EXPECT_EQ(row.substr(35 * across, name.size()), name) << row;
      EXPECT_EQ(row.substr(35 * across + 27, 6), number) << row;
    }
  }
}

// A console of its own that is a terminal station (the installation's xterm
// station): what it shows is the program's own bytes in the order written,
// so each screen pause's prompt comes once in the output, where a PC
// display's screen is sent as the cells changed since the last key.
constexpr int kTerminalConsole = 9;

void make_terminal_station(const fs::path& installation, int console) {
  const StationRecord xterm =
      compile_station(read_source(std::string(VN_SOURCE_DIR) + "/install/stations/xterm.txt"));
  std::fstream config(installation / "user" / "UTCONFIG.DAT",
                      std::ios::in | std::ios::out | std::ios::binary);
  config.seekp(static_cast<std::streamoff>(console + 1) * kStationRecordSize);
  config.write(reinterpret_cast<const char*>(xterm.bytes), kStationRecordSize);
  ASSERT_TRUE(config.good());
}

TEST_F(EmployeeListEndToEnd, TheScreenPausesEveryTwentyLinesAndBangBangStopsTheKeyCheck) {
  make_terminal_station(*dir_, kTerminalConsole);
  PtySession s(options(kTerminalConsole));
  start(s);
  choose_layout(s, kSummaryLayout);
  answer(s, defaults(kSelectionFields + 1));
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  // Typed ahead: "!!" switches the key check off before any line, so the
  // S after it is no pause: the first screen pause takes it as its key.
  s.send("S\r!!S");
  // The test answers each later pause once its prompt has come, so every
  // RTN is the key of the one pause it was sent for (a key typed ahead of
  // a pause would be taken by the next and leave one over for the menu).
  size_t pauses = 0;
  std::string screens;
  const auto prompts = [](const PtySession& p) { return count_of(p.output(), kContinuePrompt); };
  for (;;) {
    ASSERT_TRUE(s.wait_until([&](const PtySession& p) {
      return prompts(p) > pauses + 1 || p.row_text(kPromptRow).find(kMenu) != std::string::npos;
    })) << s.screen_dump();
    if (prompts(s) <= pauses + 1) break;
    ASSERT_LT(pauses, 40u) << s.screen_dump();
    ++pauses;
    screens += s.screen_dump();
    s.send("\r");
  }
  EXPECT_EQ(s.output().find(kPausePrompt), std::string::npos);
  EXPECT_GE(pauses, 5u);
  EXPECT_NE(screens.find("Report totals"), std::string::npos) << screens;
}

TEST_F(EmployeeListEndToEnd, TheFirstScreenPauseShowsTwentyLines) {
  PtySession s(options());
  start(s);
  choose_layout(s, kSummaryLayout);
  answer(s, defaults(kSelectionFields + 1));
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  s.send("S\r");
  ASSERT_TRUE(s.wait_for_text(kContinuePrompt)) << s.screen_dump();
  s.drain();
  // The first twenty lines reach employee 6; employee 7 may appear only after RTN.
  EXPECT_NE(s.screen_dump().find("000006  "), std::string::npos) << s.screen_dump();
  EXPECT_EQ(s.screen_dump().find("000007  "), std::string::npos) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_text("000007  ")) << s.screen_dump();
}

TEST_F(EmployeeListEndToEnd, TheSPauseAbortPrintStartsTheProgramAgain) {
  PtySession s(options());
  start(s);
  choose_layout(s, kSummaryLayout);
  answer(s, defaults(kSelectionFields + 1));
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  // The first S with RTN picks the screen. The second is typed ahead without RTN and is the key
  // that pauses the printing.
  s.send("S\rS");
  ASSERT_TRUE(s.wait_for_text(kPausePrompt)) << s.screen_dump();
  s.send("A");
  // The end of the report's last prompt on the screen, then the program anew.
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return count_of(p.output(), kContinuePrompt) >= 1;
  })) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_NE(s.row_text(0).find("Employee Information"), std::string::npos) << s.screen_dump();
  // The program runs again from its start: a second list goes through.
  choose_layout(s, kSummaryLayout);
  answer(s, defaults(kSelectionFields + 1));
  print_to_file(s, "AGAIN.TXT");
  EXPECT_NE(file_text(*dir_ / "AGAIN.TXT").find("Report totals"), std::string::npos);
}

// Up arrow on a screen's first field goes back the way the user came: from
// the selection to the layout choice, from the earnings questions to the
// deduction questions when their code range was not asked; backing out of
// the destination ends the dialogue.
TEST_F(EmployeeListEndToEnd, BackPathsReturnThroughTheScreensTheUserCameBy) {
  PtySession s(options());
  start(s);
  choose_layout(s, kListLayout);
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return p.cursor_row() == 2 && p.cursor_column() == 28;
  })) << s.screen_dump();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_until([](const PtySession& p) { return p.cursor_row() == 20; }))
      << s.screen_dump();
  EXPECT_NE(s.screen_dump().find("Mailing Labels"), std::string::npos) << s.screen_dump();
  s.send("1\r");
  answer(s, defaults(kSelectionFields + 1));
  answer(s, {"N", "N"});
  ASSERT_TRUE(s.wait_until([](const PtySession& p) { return p.cursor_row() == 17; }))
      << s.screen_dump();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return p.cursor_row() == 15 && p.cursor_column() == 26;
  })) << s.screen_dump();
  answer(s, {"", "", "", "", "", ""});
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  // Labels: from the labels per employee back to the order of the names.
  choose_layout(s, kLabelLayout);
  answer(s, defaults(kSelectionFields + 1));
  // The history screens show while the layout is chosen; the label
  // layout's own field takes their place.
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return p.cursor_row() == 15 && p.cursor_column() == 26 &&
           p.row_text(15).find("Labels per Employee") != std::string::npos;
  })) << s.screen_dump();
  EXPECT_EQ(s.screen_dump().find("Deduction Detail"), std::string::npos) << s.screen_dump();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return p.cursor_row() == 13 && p.cursor_column() == 32;
  })) << s.screen_dump();
}

// The hours forms of the company: hours kept as decimals or as hours and
// minutes, shown as decimals or as H:MM. A suite of its own, on an
// installation of its own, as it changes the company's control record.
class EmployeeListHoursForms : public EmployeeListEndToEnd {
 protected:
  void set_number(int32_t record, int group, int field, double value) {
    PayrollFiles::set_number(kFileEmployeeMaster, record, group, field, value);
  }
};

TEST_F(EmployeeListHoursForms, TotalsAndEmployeeHoursInEveryHoursForm) {
  // Employees 1 and 2 get 172 hours 30 minutes and 45 minutes this month;
  // the others keep their whole hours.
  const CompanyFigures f = figures();
  struct Record {
    int32_t record;
    double hours;
  };
  // Starts from the MTD hours of all employees; the loop below takes off employees 1 and 2, whose
  // hours the test sets itself.
  double others = f.hours[0];
  int32_t control = 0;
  int master = -1;
  {
    FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &master},
                              {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
    for (int32_t r : {1, 2}) {
      int32_t record = r;
      ASSERT_EQ(record_op(kEmployeeGroup, record, master, kOpGet), 0) << shown();
      others -= employee_number(EmployeeRecord{master, r}, kFieldMtdHours);
    }
    // The master file is closed here, before set_number opens it again for writing.
    close_files(requests);
  }
  // Whole hours read the same as decimals and as hours and minutes, so the other employees'
  // records need no change between the cases.
  ASSERT_EQ(others, std::trunc(others)) << "the demo's hours are whole";
  // Counting in minutes avoids mixing the two forms. The two employees add 10350 + 45 = 10395
  // minutes, which is 173:15 or 173.2500 hours.
  const long minutes = static_cast<long>(others) * 60 + 172 * 60 + 30 + 45;
  char hm_text[32];
  std::snprintf(hm_text, sizeof hm_text, "%ld:%02ld", minutes / 60, minutes % 60);
  char decimal_text[32];
  std::snprintf(decimal_text, sizeof decimal_text, "%.4f", minutes / 60.0);
  struct Case {
    int stored_hmm;
    int shown_hmm;
    const char* total;
    const char* first_employee;
  };
  const Case cases[] = {
      {1, 1, hm_text, "Hours MTD    172:30"},
      {1, 0, decimal_text, "Hours MTD  172.5000"},
      {0, 1, hm_text, "Hours MTD    172:30"},
  };
  for (const Case& c : cases) {
    set_number(control, kControlGroup, kFieldHoursStoredHmm, c.stored_hmm);
    set_number(control, kControlGroup, kFieldHoursShownHmm, c.shown_hmm);
    // Stored as hours and minutes, the digits after the point are minutes: 172.30 is 172 hours 30
    // minutes, the same time as 172.5 in decimals.
    set_number(1, kEmployeeGroup, kFieldMtdHours, c.stored_hmm ? 172.30 : 172.5);
    // In the same way 0.45 as hours and minutes and 0.75 as decimals are both 45 minutes. Adding
    // the stored values as they are would give 172.75, not 173 hours 15 minutes.
    set_number(2, kEmployeeGroup, kFieldMtdHours, c.stored_hmm ? 0.45 : 0.75);
    const std::string printed = list_with_defaults(kSummaryLayout, "HOURS.TXT", false);
    EXPECT_NE(printed.find(c.first_employee), std::string::npos)
        << c.stored_hmm << c.shown_hmm << "\n"
        << printed;
    const std::vector<std::string> lines = lines_of(printed);
    bool seen = false;
    // The MTD line is read two lines below the heading, so the loop stops while that line still
    // exists.
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
      if (lines[i].find("Report totals") == std::string::npos) continue;
      seen = true;
      std::istringstream mtd(lines[i + 2]);
      std::string label, total;
      mtd >> label >> total;
      EXPECT_EQ(label, "MTD");
      EXPECT_EQ(total, c.total) << c.stored_hmm << c.shown_hmm;
    }
    // Without this the case would pass when no totals heading was printed, since the checks inside
    // the loop would never run.
    EXPECT_TRUE(seen) << printed;
  }
}

}  // namespace
