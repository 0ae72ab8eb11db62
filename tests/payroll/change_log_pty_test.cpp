// The company's change log as the quick edit VNPY20 writes it, driven
// through the terminal harness on an installation of the demo company, and
// read back with vndata log as a supervisor reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "platform/clock.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/station_runs.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Drives the quick edit in pseudo-terminal sessions, then compares what the record layer and the
// log reader say about the same employee. Each test first names, in a session of its own, the
// fields that the edit will ask for on that console, and the edit sessions that follow depend on
// that choice. Keys and screen take turns: a helper or test sends input and waits for text on a
// known row before it goes on. Stored values are read before and after the edit, and the log's
// rows are matched to them column by column.
constexpr int kFirstLineRow = 4;
constexpr int kPromptRow = 22;
constexpr char kMenu[] = "Specify,Edit,Turn Sure Off";
constexpr int kSalaried = 2;
// The programs' today, and its entries' day.
constexpr char kToday[] = "2027-01-04 10:30";
// The same day as kToday, in the form the log prints, so the two change together, as does the day
// after it in the --since filter below.
constexpr char kTodayText[] = "01.04.27";

int row_of(int line) { return kFirstLineRow + line - 1; }

using Row = std::vector<std::string>;

// Columns of a field entry of vndata log --tsv.
constexpr int kColConsole = 2;
constexpr int kColProgram = 3;
constexpr int kColKind = 4;
constexpr int kColFile = 5;
constexpr int kColRecord = 6;
constexpr int kColEmployee = 7;
constexpr int kColField = 8;
constexpr int kColLabel = 9;
constexpr int kColOld = 10;
// The last of twelve columns, counted from 0.
constexpr int kColNew = 11;

class ChangeLogEndToEnd : public PayrollFiles {
 protected:
  // Runs after a test that stopped at a failed assertion too, so each test here also ends with a
  // check that must report nothing.
  void TearDown() override {
    EXPECT_EQ(check(), "") << "the company's files after the run";
    PayrollFiles::TearDown();
  }

  // The console number goes in as TERMNO and comes back in the log's console column. A fault such
  // as write:3:kill is passed only when one is given.
  PtyOptions options(int console, const std::string& fault = "") const {
    PtyOptions o;
    o.argv = {pty_bin("VNPY0802"), "VNPY2002.OVR"};
    o.env = {{"AUSER", dir_->string() + "/user/"},
             {"APROGS", dir_->string() + "/progs/"},
             {"AFILES", dir_->string() + "/files/"},
             {"TERMNO", std::to_string(console)},
             {"AFSYNC", "0"},
             {kTestClockVariable, kToday}};
    if (!fault.empty()) o.env.push_back({"VN_FAULT", fault});
    o.working_dir = dir_->string();
    return o;
  }

  // A failed ASSERT in this helper ends the helper alone; the test goes on, so the first failure
  // reported is the one to look at.
  static void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  // The field lines of `console`: the employee number, then `lines` in
  // mode E.
  void specify(int console, const std::vector<int>& lines) {
    PtySession s(options(console));
    start(s);
    s.send("S\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Specify Selected.")) << s.screen_dump();
    s.send("1\r");
    // For {2, 47} this sends 2, E, 47, E, each with its own return.
    for (int n : lines) s.send(std::to_string(n) + "\rE\r");
    s.send("Q\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
    s.send("Y\r");
    // The menu coming back shows that the answer has been dealt with; only then is the line hung
    // up.
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    s.hangup();
    s.wait_for_exit();
  }

  static void open_edit(PtySession& s) {
    s.send("E\r");
    ASSERT_TRUE(s.wait_for_row_text(2, "Value")) << s.screen_dump();
  }

  // Line 1 asks for the next employee: the one in hand is saved or given up.
  static bool back_at_select(PtySession& s) {
    // The six underscores are the blank entry for a six-digit employee number. The result is
    // returned, not asserted, because the kill test expects false when the program dies during the
    // save.
    return s.wait_until([](const PtySession& p) {
      return p.row_text(row_of(1)).find("______") != std::string::npos;
    });
  }

  template <typename Read>
  void read_employee(int32_t record, Read read) {
    EmployeeRecord e;
    // The open fills e.handle through the pointer given here, so record_op can use it afterwards.
    // The zero request ends the list.
    FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &e.handle},
                              {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
    e.record_no = record;
    ASSERT_EQ(record_op(2, record, e.handle, kOpGet), 0) << shown();
    // Called while the file is still open; the callers copy out the value they need.
    read(e);
    close_files(requests);
  }
  std::string stored_text(int32_t record, int field) {
    std::string value;
    read_employee(record, [&](const EmployeeRecord& e) { value = employee_text(e, field); });
    // Trailing blanks are cut. For an all-blank value the search gives npos, npos + 1 wraps to 0,
    // and the whole string is erased.
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
  }
  double stored_number(int32_t record, int field) {
    // Stays 0 if the read fails, since a failed assertion in read_employee does not stop this
    // method.
    double value = 0;
    read_employee(record, [&](const EmployeeRecord& e) { value = employee_number(e, field); });
    return value;
  }
  // The first employee paid by the period: a new rate changes no other field.
  int32_t salaried_employee() {
    // These are record numbers, not employee numbers. A failed read leaves type at 0, which does
    // not match kSalaried.
    for (int32_t n = 1; n <= 40; ++n) {
      int32_t type = 0;
      read_employee(n,
                    [&](const EmployeeRecord& e) { type = employee_whole(e, kFieldEmployeeType); });
      if (type == kSalaried) return n;
    }
    ADD_FAILURE() << "the demo has no salaried employee";
    return 1;
  }

  static std::vector<Row> log_rows(const std::string& filters = "") {
    const ToolRun log = run_vndata("log '" + dir_->string() + "' --tsv " + filters);
    EXPECT_EQ(log.status, 0) << log.out;
    std::vector<Row> rows;
    std::istringstream lines(log.out);
    for (std::string line; std::getline(lines, line);) {
      Row cols;
      std::istringstream fields(line);
      for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
      // getline yields no field after a final tab: "a", tab, "b", tab gives two columns. The empty
      // third is added here, so an entry with an empty new value keeps its full width.
      if (!line.empty() && line.back() == '\t') cols.emplace_back();
      rows.push_back(cols);
    }
    return rows;
  }

  std::vector<fs::path> data_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(*dir_ / "data")) files.push_back(entry.path());
    return files;
  }
};

// Matches the log's form of a rate with at most two decimals, 12.5 as "12.50"; the log shows a
// finer rate with more digits.
std::string text_of(double amount) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

TEST_F(ChangeLogEndToEnd, ASaveWritesAnEntryForEachChangedFieldAndNoneWithoutAChange) {
  // The old values must be read now, because the save overwrites them and the log's old column is
  // compared with them.
  const int32_t n = salaried_employee();
  const std::string number = stored_text(n, kFieldEmployeeNumber);
  const std::string name = stored_text(n, kFieldEmployeeName);
  const double rate = stored_number(n, kFieldRegularPayRate);
  specify(3, {2, 47});
  PtySession s(options(3));
  start(s);
  open_edit(s);

  // Name and rate changed.
  s.send(number + "\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), number)) << s.screen_dump();
  s.send("LOGGED, NEW NAME\r1234.5\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(back_at_select(s)) << s.screen_dump();

  // Every line passed with RTN: saved, but nothing differs.
  s.send(number + "\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "LOGGED, NEW NAME")) << s.screen_dump();
  s.send("\r\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(back_at_select(s)) << s.screen_dump();

  // Typed, then abandoned: answered no and backed out of the first line.
  s.send(number + "\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "LOGGED, NEW NAME")) << s.screen_dump();
  s.send("ABANDONED\r99\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("N\r");
  s.drain();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(back_at_select(s)) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();

  EXPECT_EQ(stored_text(n, kFieldEmployeeName), "LOGGED, NEW NAME");
  const std::vector<Row> rows = log_rows();
  // Three rounds of input, but only the first changed anything, by two fields.
  ASSERT_EQ(rows.size(), 2u);
  // Column 1 is copied from the row itself, so this comparison does not test it; the two entries
  // are compared on it further down.
  const Row name_entry = {kTodayText, rows[0][1],        "3",    "VNPY20", "field",
                          "1",        std::to_string(n), number, "17",     "Employee Name",
                          name,       "LOGGED, NEW NAME"};
  EXPECT_EQ(rows[0], name_entry);
  const Row rate_entry = {rows[1][0],    rows[1][1],        "3",    "VNPY20", "field",
                          "1",           std::to_string(n), number, "73",     "Regular Pay Rate",
                          text_of(rate), "1234.50"};
  EXPECT_EQ(rows[1], rate_entry);
  EXPECT_EQ(rows[0][0], rows[1][0]) << "one save, one moment";
  EXPECT_EQ(rows[0][1], rows[1][1]);

  // The filters keep what they name.
  EXPECT_EQ(log_rows("--field 73").size(), 1u);
  EXPECT_EQ(log_rows("--employee " + number).size(), 2u);
  EXPECT_EQ(log_rows("--employee 999999").size(), 0u);
  // A number typed without its leading zeros names the same employee.
  ASSERT_EQ(number.find_first_not_of('0'),
            number.size() - std::to_string(std::stoi(number)).size());
  // The assertion above makes sure only zeros were dropped: in 000009 the first other digit is at
  // 5, and 6 - 1 is 5.
  EXPECT_EQ(log_rows("--employee " + std::to_string(std::stoi(number))).size(), 2u);
  // The day given is included: the entries' own day keeps both, the next day neither.
  EXPECT_EQ(log_rows("--since " + rows[0][0]).size(), 2u);
  EXPECT_EQ(log_rows("--since 01.05.27").size(), 0u);
  const ToolRun shown_log = run_vndata("log '" + dir_->string() + "'");
  EXPECT_NE(shown_log.out.find("VNPY0101.DAT record " + std::to_string(n) + " employee " + number +
                               " field 17 Employee Name: \"" + name + "\" -> \"LOGGED, NEW NAME\""),
            std::string::npos)
      << shown_log.out;
}

// Killed at each write of a save: after the next start (which puts the
// journal back) the employee's name and the log tell the same story.
TEST_F(ChangeLogEndToEnd, KilledAtAnyWriteOfASaveTheLogAndTheRecordAgree) {
  // A record number; it must stay the record of the employee typed below as 000009.
  constexpr int32_t kEmployee = 9;
  constexpr char kNewName[] = "RENAMED WHILE KILLED";
  specify(23, {2});
  const std::vector<fs::path> files = data_files();
  // Taken once the field is specified and before any save, so each round starts with the old name
  // and no entries.
  const FileImages specified = read_images(files);
  const std::string old_name = stored_text(kEmployee, kFieldEmployeeName);
  bool survived = false;
  // Each round kills one write later, until a save gets through; 60 bounds the search.
  for (long write = 1; write <= 60 && !survived; ++write) {
    SCOPED_TRACE("killed at write " + std::to_string(write));
    write_images(specified);
    {
      PtySession s(options(23, "write:" + std::to_string(write) + ":kill"));
      start(s);
      open_edit(s);
      s.send("000009\r");
      ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000009")) << s.screen_dump();
      // Name and answer go out together, without waiting for the question, as the program may be
      // killed before it can ask.
      s.send(std::string(kNewName) + "\rY\r");
      if (back_at_select(s)) {
        survived = true;
        s.hangup();
        s.wait_for_exit();
      } else {
        // 128 + 9 is the usual status for an end by signal 9, SIGKILL, so any other kind of exit
        // fails here.
        EXPECT_EQ(s.wait_for_exit(), 128 + 9) << s.screen_dump();
      }
    }
    // Started without a fault; the name and the log are read only after this session has ended.
    PtySession next(options(23));
    start(next);
    next.hangup();
    next.wait_for_exit();
    const std::string name = stored_text(kEmployee, kFieldEmployeeName);
    const std::vector<Row> rows = log_rows();
    if (name == kNewName) {
      ASSERT_EQ(rows.size(), 1u) << "the new name without its entry";
      EXPECT_EQ(rows[0][kColOld], old_name);
      EXPECT_EQ(rows[0][kColNew], kNewName);
    } else {
      EXPECT_EQ(name, old_name);
      EXPECT_EQ(rows.size(), 0u) << "an entry of a change that is not in the file";
    }
    EXPECT_EQ(check(), "");
  }
  // Without a surviving round the loop would have stopped at its bound, with later writes of the
  // save untried.
  EXPECT_TRUE(survived) << "the save never got through";
}

// Two consoles that save at the same moment, round after round: every
// entry is there, whole, with its own console's values, and the log's
// chain of checksums holds.
TEST_F(ChangeLogEndToEnd, TwoConsolesSavingAtOnceLoseNoEntryAndMixNone) {
  constexpr int kRounds = 8;
  specify(21, {2});
  specify(22, {2});
  PtySession a(options(21));
  PtySession b(options(22));
  start(a);
  start(b);
  open_edit(a);
  open_edit(b);
  for (int round = 1; round <= kRounds; ++round) {
    // Both consoles are brought to the question before either is answered, so the two saves start
    // together. They edit different employees, so what they share is the log.
    for (auto [s, number, who] : {std::tuple{&a, "000011", "A"}, std::tuple{&b, "000012", "B"}}) {
      s->send(std::string(number) + "\r");
      ASSERT_TRUE(s->wait_for_row_text(row_of(1), number)) << s->screen_dump();
      s->send(std::string("CONSOLE ") + who + " ROUND " + std::to_string(round) + "\r");
      ASSERT_TRUE(s->wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s->screen_dump();
    }
    a.send("Y\r");
    b.send("Y\r");
    ASSERT_TRUE(back_at_select(a)) << a.screen_dump();
    ASSERT_TRUE(back_at_select(b)) << b.screen_dump();
  }
  a.hangup();
  b.hangup();
  a.wait_for_exit();
  b.wait_for_exit();
  const std::vector<Row> rows = log_rows();
  // One changed field a save, two consoles and 8 rounds: 16 entries.
  ASSERT_EQ(rows.size(), 2u * kRounds);
  // The consoles' entries may interleave in either order, but each console's own must come in
  // rising rounds, so each has its own counter.
  int next_round[2] = {1, 1};
  for (const Row& r : rows) {
    ASSERT_EQ(r.size(), 12u);
    const int console = r[kColConsole] == "21" ? 0 : 1;
    EXPECT_EQ(r[kColEmployee], console == 0 ? "000011" : "000012");
    EXPECT_EQ(r[kColField], "17");
    EXPECT_EQ(r[kColNew], std::string("CONSOLE ") + (console == 0 ? "A" : "B") + " ROUND " +
                              std::to_string(next_round[console]));
    // In round 1 the old value is the demo's name, which is not compared; from round 2 on it must
    // be what the round before wrote.
    if (next_round[console] > 1) {
      EXPECT_EQ(r[kColOld], std::string("CONSOLE ") + (console == 0 ? "A" : "B") + " ROUND " +
                                std::to_string(next_round[console] - 1));
    }
    ++next_round[console];
  }
}

}  // namespace
