// The quick edit VNPY20 driven through the terminal harness on the demo
// company: the group file VNPY0802 runs in a pseudo-terminal as one or two
// consoles, and what it stored is read back through the record layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_field_lines.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/pty_session.h"
#include "text/calendar.h"
#include "text/format.h"

namespace {

constexpr int kFirstLineRow = 4;  // line k of the specify or edit screen is row 3 + k
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
// The menu reads like this while saving asks for confirmation. With that turned off its end
// becomes "Turn Sure On", so waiting for this text also proves that the question will come.
constexpr char kMenu[] = "Specify,Edit,Turn Sure Off";

int row_of(int line) { return kFirstLineRow + line - 1; }

struct FieldLine {
  int list_no;
  char mode;
};

class QuickEditEndToEnd : public PayrollFiles {
 protected:
  // The check needs the company's files, so it comes before the base class's own teardown. An
  // empty result means that nothing was found wrong.
  void TearDown() override {
    EXPECT_EQ(check(), "") << "the company's files after the run";
    PayrollFiles::TearDown();
  }

  // The three directories all lie below the test's own directory. TERMNO decides whose field lines
  // the program loads and stores, so two sessions share their lines when their numbers lead to the
  // same console.
  PtyOptions options(int console) const {
    PtyOptions o;
    o.argv = {pty_bin("VNPY0802"), "VNPY2002.OVR"};
    o.env = {{"AUSER", dir_->string() + "/user/"},
             {"APROGS", dir_->string() + "/progs/"},
             {"AFILES", dir_->string() + "/files/"},
             {"TERMNO", std::to_string(console)}};
    o.working_dir = dir_->string();
    return o;
  }

  // A failed ASSERT leaves the helper it stands in, not the test that called it. The screen dump
  // in the message tells where the program stood at that moment.
  static void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  // Menu entry 1, waiting for the first line's input.
  static void open_specify(PtySession& s) {
    s.send("S\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Specify Selected.")) << s.screen_dump();
  }

  // Types the lines (the first without a mode) and ends the list with Q when
  // fewer than ten are given; |sure| answers the confirmation.
  static void type_lines(PtySession& s, const std::vector<FieldLine>& lines, const char* sure) {
    for (size_t i = 0; i < lines.size(); ++i) {
      s.send(std::to_string(lines[i].list_no) + "\r");
      if (i > 0) s.send(std::string(1, lines[i].mode) + "\r");
    }
    if (lines.size() < kFieldLines) s.send("Q\r");
    if (sure != nullptr) {
      ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
      s.send(std::string(sure) + "\r");
    }
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  void specify(int console, const std::vector<FieldLine>& lines) {
    PtySession s(options(console));
    start(s);
    open_specify(s);
    type_lines(s, lines, "Y");
  }

  // Menu entry 2, waiting for the first employee's key.
  static void open_edit(PtySession& s) {
    // The heading appears even when the console has no field lines and editing is refused, so
    // passing this wait does not mean that an employee can be entered.
    s.send("E\r");
    ASSERT_TRUE(s.wait_for_row_text(2, "Value")) << s.screen_dump();
  }

  // The stored field lines of |console|'s entry.
  QuickFieldLines stored_field_lines(int console) {
    int settings = -1;
    FileRequest requests[] = {{kFileSettings, kReadOnlyAccess, 0, &settings}, {0, 0, 0, nullptr}};
    QuickFieldLines field_lines;
    EXPECT_TRUE(open(requests)) << shown();
    uint8_t table[kFieldLinesTableSize] = {};
    EXPECT_EQ(read_field_lines_table(settings, table), 0) << shown();
    field_lines_from_table(table, console, &field_lines);
    close_files(requests);
    return field_lines;
  }

  static std::vector<FieldLine> lines_of(const QuickFieldLines& field_lines) {
    std::vector<FieldLine> lines;
    for (int k = 1; k <= field_line_count(field_lines); ++k)
      lines.push_back({field_lines.field_line_rows[k], field_lines.field_line_modes[k]});
    return lines;
  }

  // A field of employee |record| as stored.
  template <typename Read>
  void read_employee(int32_t record, Read read) {
    EmployeeRecord e;
    FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &e.handle},
                              {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
    e.record_no = record;
    ASSERT_EQ(record_op(2, record, e.handle, kOpGet), 0) << shown();
    read(e);
    close_files(requests);
  }
  std::string stored_text(int32_t record, int field) {
    std::string value;
    read_employee(record, [&](const EmployeeRecord& e) { value = employee_text(e, field); });
    return value;
  }
  double stored_number(int32_t record, int field) {
    double value = 0;
    read_employee(record, [&](const EmployeeRecord& e) { value = employee_number(e, field); });
    return value;
  }
  // Sets the hours forms in the company's control record.
  void set_hours_forms(int stored_hmm, int shown_hmm) {
    int master = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master}, {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
    int32_t control = 0;
    ASSERT_EQ(record_op(kControlGroup, control, master, kOpGet), 0) << shown();
    EXPECT_EQ(put_whole_field(master, kControlGroup, kFieldHoursStoredHmm, stored_hmm), kFopOk);
    EXPECT_EQ(put_whole_field(master, kControlGroup, kFieldHoursShownHmm, shown_hmm), kFopOk);
    ASSERT_EQ(record_op(kControlGroup, control, master, kOpPut), 0) << shown();
    close_files(requests);
  }
  int32_t stored_whole(int32_t record, int field) {
    int32_t value = 0;
    read_employee(record, [&](const EmployeeRecord& e) { value = employee_whole(e, field); });
    return value;
  }
};

bool operator==(const FieldLine& a, const FieldLine& b) {
  return a.list_no == b.list_no && a.mode == b.mode;
}
std::ostream& operator<<(std::ostream& out, const FieldLine& l) {
  return out << l.list_no << l.mode;
}

TEST_F(QuickEditEndToEnd, FieldLinesAreStoredAndShownAgain) {
  const std::vector<FieldLine> lines = {{1, 'V'}, {2, 'E'}, {47, 'E'}, {52, 'V'}};
  specify(3, lines);
  EXPECT_EQ(lines_of(stored_field_lines(3)), lines);
  EXPECT_TRUE(lines_of(stored_field_lines(4)).empty()) << "other consoles keep theirs";

  PtySession s(options(3));
  start(s);
  open_specify(s);
  ASSERT_TRUE(s.wait_for_row_text(row_of(4), "Overtime Pay Rate")) << s.screen_dump();
  const struct {
    int line;
    const char* text;
  } shown_lines[] = {{1, " 1  1   V     Employee Number"},
                     {2, " 2  2   E     Employee Name"},
                     {3, " 3  47  E     Regular Pay Rate"},
                     {4, " 4  52  V     Overtime Pay Rate"}};
  for (const auto& l : shown_lines) {
    // The editor may already stand on line 1's number, drawn with the fill
    // character.
    std::string shown = s.row_text(row_of(l.line)).substr(0, 40);
    std::replace(shown.begin(), shown.end(), '_', ' ');
    EXPECT_NE(shown.find(l.text), std::string::npos) << "line " << l.line << "\n"
                                                     << s.screen_dump();
  }
  EXPECT_NE(s.row_text(3).find("1  Employee Number"), std::string::npos) << s.screen_dump();
}

TEST_F(QuickEditEndToEnd, FirstLineMustBeEmployeeNumberOrName) {
  PtySession s(options(6));
  start(s);
  open_specify(s);
  s.send("3\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/101")) << s.screen_dump();
  // The message names what line 1 takes, not the range of the other lines.
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "1 (Employee Number) or 2 (Employee Name)"))
      << s.screen_dump();
  s.send("87\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/101")) << s.screen_dump();
  // Only the number is typed; the V expected beside it is filled in by the program.
  s.send("2\r");
  EXPECT_TRUE(s.wait_for_row_text(row_of(1), "2   V     Employee Name")) << s.screen_dump();
}

TEST_F(QuickEditEndToEnd, RefusedNumbersAndModes) {
  PtySession s(options(7));
  start(s);
  open_specify(s);
  s.send("1\r");
  for (int list_no : {2, 3, 4}) s.send(std::to_string(list_no) + "\rV\r");
  s.send("1\rE\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(row_of(5), "Employee Number")) << s.screen_dump();
  s.send("V\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(5), "V     Employee Number")) << s.screen_dump();
  const char* refused[] = {"88\r", "0\r", "X\r"};
  for (const char* answer : refused) {
    s.drain();
    s.send(answer);
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << answer << "\n" << s.screen_dump();
  }
  s.send("Q\rY\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_EQ(lines_of(stored_field_lines(7)),
            (std::vector<FieldLine>{{1, 'V'}, {2, 'V'}, {3, 'V'}, {4, 'V'}, {1, 'V'}}));
}

TEST_F(QuickEditEndToEnd, AnsweringNoLeavesTheStoredLines) {
  const std::vector<FieldLine> kept = {{1, 'V'}, {15, 'E'}};
  specify(5, kept);
  PtySession s(options(5));
  start(s);
  open_specify(s);
  type_lines(s, {{2, 'V'}, {3, 'E'}, {4, 'E'}}, "N");
  EXPECT_EQ(lines_of(stored_field_lines(5)), kept);
  // With Sure off the lines are stored without asking.
  s.send("T\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Turn Sure On")) << s.screen_dump();
  s.send("S\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Specify Selected.")) << s.screen_dump();
  s.send("2\r3\rE\rQ\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Turn Sure On")) << s.screen_dump();
  EXPECT_EQ(lines_of(stored_field_lines(5)), (std::vector<FieldLine>{{2, 'V'}, {3, 'E'}}));
}

// Console 8 keeps its lines in console 8's entry (the entry of console 0
// serves only console numbers the table has no entry for).
TEST_F(QuickEditEndToEnd, ConsoleOfTermno8KeepsItsOwnLines) {
  specify(8, {{2, 'V'}, {86, 'E'}});
  EXPECT_EQ(lines_of(stored_field_lines(8)), (std::vector<FieldLine>{{2, 'V'}, {86, 'E'}}));
  EXPECT_TRUE(lines_of(stored_field_lines(0)).empty());
  PtySession s(options(8));
  start(s);
  open_specify(s);
  EXPECT_TRUE(s.wait_for_row_text(row_of(2), "Union Number")) << s.screen_dump();
  s.send("\r");    // line 1 kept
  s.send("\r\r");  // line 2 kept
  s.send("87\rE\rQ\rY\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_EQ(lines_of(stored_field_lines(8)),
            (std::vector<FieldLine>{{2, 'V'}, {86, 'E'}, {87, 'E'}}));
}

TEST_F(QuickEditEndToEnd, EditingWithoutFieldLinesIsRefused) {
  PtySession s(options(9));
  start(s);
  open_edit(s);
  // The refusal leads back to the menu without any key being sent, so the program does not stay on
  // an edit screen that has no lines.
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
}

TEST_F(QuickEditEndToEnd, BlankEntriesBrowseToTheNextEmployeeUntilTheLast) {
  // Line 3 shows the number again: it stays while line 1 asks for the next key.
  specify(10, {{1, 'V'}, {2, 'V'}, {1, 'V'}});
  PtySession s(options(10));
  start(s);
  open_edit(s);
  for (int n = 1; n <= kDemoEmployees; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", n);
    s.send("\r");
    ASSERT_TRUE(s.wait_for_row_text(row_of(3), number)) << n << "\n" << s.screen_dump();
  }
  s.send("\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/5")) << s.screen_dump();
  // After the last the browsing starts again at the first.
  s.send("\r");
  EXPECT_TRUE(s.wait_for_row_text(row_of(3), "000001")) << s.screen_dump();
  // A typed beginning finds the first employee with it, a number without
  // its leading zeros the employee of that number; an unknown one is
  // reported.
  s.send("00002\r");
  EXPECT_TRUE(s.wait_for_row_text(row_of(3), "000020")) << s.screen_dump();
  s.send("9\r");
  EXPECT_TRUE(s.wait_for_row_text(row_of(3), "000009")) << s.screen_dump();
  s.send("99\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/33")) << s.screen_dump();
}

TEST_F(QuickEditEndToEnd, EmployeeTypeOutsideOneToFourIsRefused) {
  specify(11, {{1, 'V'}, {15, 'E'}, {86, 'E'}});
  // Union number 0 is stored further down. If it were 0 already, the last check would pass without
  // anything having been saved.
  ASSERT_NE(stored_whole(2, kFieldUnionNumber), 0) << "employee 2 belongs to a union";
  PtySession s(options(11));
  start(s);
  open_edit(s);
  s.send("000002\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000002")) << s.screen_dump();
  s.send("5\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << s.screen_dump();
  s.drain();
  // The refused 5 left the cursor on the same line, so this answer goes to the employee type
  // again, and the 0 after it to the union number.
  s.send("4\r");
  // Union number 0 needs no union record.
  s.send("0\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  EXPECT_EQ(s.row_text(kMessageRow), "") << "no refusal of union 0";
  s.send("Y\r");
  // The whole row is compared, so it must end after the label with no value behind it. That
  // happens once the employee has been put away, and hanging up before it could cut the save
  // short.
  ASSERT_TRUE(s.wait_for_row(row_of(2), "  2  E  Employee Type  1-4")) << s.screen_dump();
  s.hangup();
  // The record is read after the program has ended, so nothing can still be on its way to the
  // file.
  s.wait_for_exit();
  EXPECT_EQ(stored_whole(2, kFieldEmployeeType), 4);
  EXPECT_EQ(stored_whole(2, kFieldUnionNumber), 0);
}

// Every kind of wrong entry is refused with message 62 on its own line: the
// field shows its stored value again, and saving the employee afterwards
// stores nothing of what was refused. A blank date is no date.
TEST_F(QuickEditEndToEnd, RefusedEntriesKeepTheStoredValue) {
  constexpr int32_t kEmployee = 17;
  constexpr int kValueColumn = 28;
  char rate[32];
  format_text(rate, "%.2lf", stored_number(kEmployee, kFieldRegularPayRate));
  const std::string hired = date_to_text(stored_whole(kEmployee, kFieldHireDate));
  ASSERT_NE(stored_whole(kEmployee, kFieldBirthDate), 0);
  const struct {
    int list_no;
    int field;
    const char* typed;
    std::string shown;  // the stored value, shown again after the refusal
  } cases[] = {
      {17, kFieldEmployeeStatus, "X", stored_text(kEmployee, kFieldEmployeeStatus)},
      {15, kFieldEmployeeType, "5", std::to_string(stored_whole(kEmployee, kFieldEmployeeType))},
      {87, kFieldPayPeriodStartDay, "7",
       std::to_string(stored_whole(kEmployee, kFieldPayPeriodStartDay))},
      {9, kFieldHireDate, "134599", hired},
      {9, kFieldHireDate, "023024", hired},
      {9, kFieldHireDate, "abcdef", hired},
      {9, kFieldHireDate, "1/2/3", hired},
      {47, kFieldRegularPayRate, "1.2.3", rate},
  };
  std::vector<FieldLine> lines = {{1, 'V'}};
  for (const auto& c : cases) lines.push_back({c.list_no, 'E'});
  lines.push_back({10, 'E'});
  specify(24, lines);
  const std::string status = stored_text(kEmployee, kFieldEmployeeStatus);
  const int32_t type = stored_whole(kEmployee, kFieldEmployeeType);
  const int32_t start_day = stored_whole(kEmployee, kFieldPayPeriodStartDay);
  const int32_t hire_day = stored_whole(kEmployee, kFieldHireDate);

  PtySession s(options(24));
  start(s);
  open_edit(s);
  s.send("000017\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000017")) << s.screen_dump();
  int line = 2;
  for (const auto& c : cases) {
    s.send(std::string(c.typed) + "\r");
    EXPECT_TRUE(s.wait_until([&](const PtySession& p) {
      return p.row_text(kMessageRow).find("/62") != std::string::npos &&
             p.row_text(row_of(line)).compare(kValueColumn, c.shown.size(), c.shown) == 0;
    })) << "'"
        << c.typed << "' on line " << line << "\n"
        << s.screen_dump();
    // RTN takes the stored value; leaving the field clears the message.
    s.send("\r");
    ASSERT_TRUE(s.wait_for_row(kMessageRow, "")) << s.screen_dump();
    ++line;
  }
  s.send_key(PtyKey::kF7);
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  EXPECT_EQ(s.row_text(kMessageRow), "") << "a blank date is no date, not a wrong one";
  EXPECT_NE(s.row_text(row_of(line)).find("00/00/00"), std::string::npos) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "______")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_EQ(stored_text(kEmployee, kFieldEmployeeStatus), status);
  EXPECT_EQ(stored_whole(kEmployee, kFieldEmployeeType), type);
  EXPECT_EQ(stored_whole(kEmployee, kFieldPayPeriodStartDay), start_day);
  EXPECT_EQ(stored_whole(kEmployee, kFieldHireDate), hire_day);
  EXPECT_EQ(stored_whole(kEmployee, kFieldBirthDate), 0);
  char stored_rate[32];
  format_text(stored_rate, "%.2lf", stored_number(kEmployee, kFieldRegularPayRate));
  EXPECT_STREQ(stored_rate, rate);
}

TEST_F(QuickEditEndToEnd, OvertimeAndPremiumFollowTheRegularRate) {
  specify(12, {{1, 'V'}, {47, 'E'}, {52, 'V'}, {55, 'V'}});
  PtySession s(options(12));
  start(s);
  open_edit(s);
  s.send("000005\r10\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row(row_of(2), "  2  E  Regular Pay Rate")) << s.screen_dump();
  s.send("000005\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "10.00")) << s.screen_dump();
  // Fetched anew, the overtime rate is 10 x 1.5 = 15, so it was stored along with the regular rate
  // and not just shown.
  ASSERT_TRUE(s.wait_for_row_text(row_of(3), "15.00")) << s.screen_dump();
  s.send("12\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  // The question is still open here, so the viewed lines were worked out again when the rate was
  // typed: 12 x 1.5 = 18 and 12 x 2 = 24.
  EXPECT_NE(s.row_text(row_of(3)).find("18.00"), std::string::npos) << s.screen_dump();
  EXPECT_NE(s.row_text(row_of(4)).find("24.00"), std::string::npos) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row(row_of(2), "  2  E  Regular Pay Rate")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_DOUBLE_EQ(stored_number(5, kFieldRegularPayRate), 12.0);
  EXPECT_DOUBLE_EQ(stored_number(5, kFieldOvertimePayRate), 18.0);
  EXPECT_DOUBLE_EQ(stored_number(5, kFieldPremiumPayRate), 24.0);
}

TEST_F(QuickEditEndToEnd, BackingOutOfTheFirstEditLineSavesNothing) {
  specify(13, {{1, 'V'}, {2, 'E'}, {47, 'E'}});
  // Name and rate are noted before the session, to be compared first with the screen and at the
  // end with the record.
  const std::string name = stored_text(7, kFieldEmployeeName);
  const double rate = stored_number(7, kFieldRegularPayRate);
  PtySession s(options(13));
  start(s);
  open_edit(s);
  s.send("000007\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000007")) << s.screen_dump();
  s.send("NOT SAVED\r");
  s.send("99\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("N\r");  // back to line 2
  s.drain();
  // Up on the first edit line gives the employee up and goes back to the key, without a question
  // about saving.
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "______")) << s.screen_dump();
  // The lines show what is stored again, not what was typed and dropped.
  char shown_rate[32];
  format_text(shown_rate, "%.2lf", rate);
  EXPECT_TRUE(s.wait_for_row_text(row_of(2), name)) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(row_of(3), shown_rate)) << s.screen_dump();
  // The key line is blank by now, but the other lines still show the employee last fetched, so a
  // typed name left standing there would look as if it had been saved.
  EXPECT_EQ(s.row_text(row_of(2)).find("NOT SAVED"), std::string::npos) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_EQ(stored_text(7, kFieldEmployeeName), name);
  EXPECT_DOUBLE_EQ(stored_number(7, kFieldRegularPayRate), rate);
}

TEST_F(QuickEditEndToEnd, BackingOutReleasesTheEmployeeForAnotherConsole) {
  specify(14, {{1, 'V'}, {2, 'E'}});
  specify(15, {{1, 'V'}, {2, 'V'}, {1, 'V'}});
  PtySession a(options(14));
  start(a);
  open_edit(a);
  a.send("000008\r");
  ASSERT_TRUE(a.wait_for_row_text(row_of(1), "000008")) << a.screen_dump();
  a.drain();
  // Session a keeps running after this. Console 15 can then get the employee only if backing out
  // released it, not because the other program ended.
  a.send_key(PtyKey::kUp);
  ASSERT_TRUE(a.wait_for_row_text(row_of(1), "______")) << a.screen_dump();
  PtySession b(options(15));
  start(b);
  open_edit(b);
  b.send("000008\r");
  ASSERT_TRUE(b.wait_for_row_text(row_of(3), "000008")) << b.screen_dump();
  // Message 6 would stand here if the employee were still held, as in the test with two consoles
  // below.
  EXPECT_EQ(b.row_text(kMessageRow), "") << b.screen_dump();
}

TEST_F(QuickEditEndToEnd, TwoConsolesOneEmployee) {
  specify(16, {{1, 'V'}, {2, 'E'}});
  specify(17, {{1, 'V'}, {2, 'V'}, {1, 'V'}});
  PtySession a(options(16));
  start(a);
  open_edit(a);
  a.send("000009\r");
  // From here on console 16 holds employee 9, since its second line may be edited, and keeps it
  // until the save further down.
  ASSERT_TRUE(a.wait_for_row_text(row_of(1), "000009")) << a.screen_dump();
  a.drain();

  PtySession b(options(17));
  start(b);
  open_edit(b);
  b.send("000009\r");
  // The refusal comes at once as a message; the second console does not hang until the first has
  // finished, and it can go on to employee 10.
  ASSERT_TRUE(b.wait_for_row_text(kMessageRow, "/6")) << b.screen_dump();
  b.send("000010\r");
  ASSERT_TRUE(b.wait_for_row_text(row_of(3), "000010")) << b.screen_dump();

  a.send("CHANGED BY A\rY\r");
  // Line 1 asks for the next key once the employee is put back and released.
  ASSERT_TRUE(a.wait_for_row(row_of(2), "  2  E  Employee Name")) << a.screen_dump();
  ASSERT_TRUE(a.wait_for_row_text(row_of(1), "______")) << a.screen_dump();

  // Console 17 must fetch the record again to see the new name, which also shows that the save
  // released the employee.
  b.send("000009\r");
  ASSERT_TRUE(b.wait_for_row_text(row_of(3), "000009")) << b.screen_dump();
  EXPECT_TRUE(b.wait_for_row_text(row_of(2), "CHANGED BY A")) << b.screen_dump();
  EXPECT_EQ(stored_text(9, kFieldEmployeeName), "CHANGED BY A");
}

TEST_F(QuickEditEndToEnd, HoursAreEditedInTheCompanysHoursForm) {
  set_hours_forms(1, 1);
  specify(18, {{1, 'V'}, {53, 'E'}, {61, 'V'}});
  PtySession s(options(18));
  start(s);
  open_edit(s);
  s.send("000011\r");
  // The edit line holds the stored form; viewed lines the shown form.
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "     4:00")) << s.screen_dump();
  s.send("7:x\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/21")) << s.screen_dump();
  s.drain();
  // Ninety minutes are one hour and thirty, so 7:90 is accepted and becomes 8:30, while letters as
  // in 7:x bring message 21.
  s.send("7:90\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  EXPECT_NE(s.row_text(row_of(2)).find("     8:30"), std::string::npos) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "______")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  // In this form the digits after the point are minutes: 8:30 is stored as 8.30, not as 8.5 hours.
  EXPECT_NEAR(stored_number(11, kFieldOvertimeHours), 8.30, 1e-9);
  // Both flags are cleared again before TearDown checks the company's files.
  set_hours_forms(0, 0);
}

// "13" typed for the employee number finds employee 000013, as a clerk
// means it; a number no employee has is still not found.
TEST_F(QuickEditEndToEnd, AnEmployeeNumberTypedWithoutItsLeadingZerosFindsTheEmployee) {
  specify(17, {{1, 'V'}, {2, 'V'}});
  PtySession s(options(17));
  start(s);
  open_edit(s);
  // Both lines only shown: the employee's name comes up, and the key is
  // asked for again.
  std::string name = stored_text(13, kFieldEmployeeName);
  name.erase(name.find_last_not_of(' ') + 1);
  s.send("13\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), name)) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "______")) << s.screen_dump();
  s.send("999\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/33")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
}

TEST_F(QuickEditEndToEnd, PayTypesMustNameAPayTypeOrNone) {
  specify(19, {{1, 'V'}, {51, 'E'}});
  PtySession s(options(19));
  start(s);
  open_edit(s);
  s.send("000013\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000013")) << s.screen_dump();
  // Neither number belongs to a pay type. The 0 sent afterwards stands for no pay type and is
  // accepted without a lookup.
  const char* refused[] = {"12\r", "99999\r"};
  for (const char* answer : refused) {
    s.drain();
    s.send(answer);
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << answer << "\n" << s.screen_dump();
  }
  s.drain();
  s.send("0\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "______")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_EQ(stored_whole(13, kFieldOvertimePayType), 0);
}

TEST_F(QuickEditEndToEnd, RShowsTheFieldListPageByPage) {
  PtySession s(options(20));
  start(s);
  open_specify(s);
  // Page 1 is on the screen when specifying begins, so the first R brings page 2 and the fifth
  // comes round to page 1. Entries start at row 3: page 2 ends at 3 + 36 - 19 = 20, and page 5 at
  // 3 + 87 - 73 = 17.
  const struct {
    const char* first;  // row 3
    const char* last;   // the page's last entry
    int last_row;
  } pages[] = {{" 19  State Exempt", " 36  Vac. Hours Freq.", 20},
               {" 37  Other Hours Earned", " 54  Premium Pay Type", 20},
               {" 55  Premium Pay Rate", " 72  QTD W.C. Wages", 20},
               {" 73  QTD Direct Deposit", " 87  Pay Per. Start/Day", 17},
               {"  1  Employee Number", " 18  Federal Exempt", 20}};
  for (const auto& p : pages) {
    s.send("R\r");
    ASSERT_TRUE(s.wait_for_row_text(3, p.first)) << s.screen_dump();
    ASSERT_TRUE(s.wait_for_row_text(p.last_row, p.last)) << s.screen_dump();
    const std::string rule = "\u2502";
    auto list_blank_below = [&](const PtySession& session) {
      // Just the last page ends above row 20, so the loop looks at rows 18 to 20 there and at none
      // for a full page. A row counts as blank when nothing follows the vertical rule to the left
      // of the list; otherwise entries of the page before are still standing.
      for (int row = p.last_row + 1; row <= 20; ++row) {
        const std::string text = session.row_text(row);
        if (text.size() < rule.size() || text.substr(text.size() - rule.size()) != rule) {
          return false;
        }
      }
      return true;
    };
    EXPECT_TRUE(s.wait_until(list_blank_below)) << "the list's rows after its last entry\n"
                                                << s.screen_dump();
  }
  // The field is shown again after the page, so its clearing is waited for.
  EXPECT_TRUE(s.wait_until([](const PtySession& session) {
    return session.row_text(row_of(1)).find("R") == std::string::npos;
  })) << "R is no list number\n"
      << s.screen_dump();
}

TEST_F(QuickEditEndToEnd, AnsweringNoGoesBackToTheFirstEditLineWithTheTypedValues) {
  specify(21, {{1, 'V'}, {2, 'E'}, {48, 'E'}});
  PtySession s(options(21));
  start(s);
  open_edit(s);
  s.send("000015\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000015")) << s.screen_dump();
  s.send("SECOND PASS\r3.5\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("N\r");
  // The fill character after the name shows that the cursor is back in this field, and not on the
  // line where the question was asked.
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "SECOND PASS_")) << s.screen_dump();
  EXPECT_NE(s.row_text(row_of(3)).find("3.50"), std::string::npos) << s.screen_dump();
  // Two returns take both values as they stand, the typed ones and not the stored ones.
  s.send("\r\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "______")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_EQ(stored_text(15, kFieldEmployeeName), "SECOND PASS");
  EXPECT_DOUBLE_EQ(stored_number(15, kFieldDefaultUnits), 3.5);
}

TEST_F(QuickEditEndToEnd, F1ExplainsTheMenuTheFieldLinesAndTheEmployeeKey) {
  PtySession s(options(22));
  start(s);
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("Turn Sure Off/On: whether saving asks")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  open_specify(s);
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("Line 1 is the field employees are found by")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  s.send("1\r2\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "Employee Name")) << s.screen_dump();
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("The Employee Number cannot be edited.")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  s.send("V\r");
  // With no lines to type this sends the Q and the Y, which ends the list begun above.
  type_lines(s, {}, "Y");
  open_edit(s);
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("The number of the employee to edit.")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  // The key is accepted right after the explanation is closed, so F1 has changed nothing in the
  // field.
  s.send("000003\r");
  EXPECT_TRUE(s.wait_for_row_text(row_of(1), "000003")) << s.screen_dump();
}

// F1 on an ordinary edit line explains that field: a date tells its two
// series, a code its values; the field is edited on as before.
TEST_F(QuickEditEndToEnd, F1OnAnEditLineExplainsThatField) {
  specify(25, {{1, 'V'}, {9, 'E'}, {17, 'E'}});
  PtySession s(options(25));
  start(s);
  open_edit(s);
  s.send("000019\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000019")) << s.screen_dump();
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("Hire Date")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("MM.DD.YY one of the 2000s")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  // The explanation has to be gone before the next key, or the return could go to its window
  // instead of the field.
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return p.screen_dump().find("the 2000s") == std::string::npos;
  })) << s.screen_dump();
  s.send("\r");
  s.send_key(PtyKey::kF1);
  EXPECT_TRUE(s.wait_for_text("A active, I inactive, C closed")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
}

// Home and End move to the start and the end of the field; F10 and the
// other keys no field uses are ignored instead of typing letters.
TEST_F(QuickEditEndToEnd, HomeEndAndUnusedKeysTypeNothing) {
  specify(26, {{1, 'V'}, {2, 'E'}});
  const std::string name = stored_text(21, kFieldEmployeeName);
  // The name field holds 25 characters, and the Q added at the end needs a free place.
  ASSERT_LT(name.size(), 25u);
  PtySession s(options(26));
  start(s);
  open_edit(s);
  s.send("000021\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), name)) << s.screen_dump();
  // The cursor is moved away from the start first, so Home has something to do.
  s.send_key(PtyKey::kRight);
  s.send_key(PtyKey::kRight);
  s.send_key(PtyKey::kHome);
  s.send("Z");
  // A letter typed by any of these keys would stand right after the Z and spoil the name expected
  // below.
  for (PtyKey key : {PtyKey::kF10, PtyKey::kF11, PtyKey::kF12, PtyKey::kPageUp, PtyKey::kPageDown,
                     PtyKey::kInsert}) {
    s.send_key(key);
  }
  s.send_key(PtyKey::kEnd);
  s.send("Q");
  // Typing replaces the character under the cursor, so the Z takes the place of the first letter,
  // while the Q is added after the last: ABC would become ZBCQ.
  const std::string edited = "Z" + name.substr(1) + "Q";
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), edited)) << s.screen_dump();
  // Down leaves the last edit line just as a return would, and the question about saving follows.
  s.send_key(PtyKey::kDown);
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "______")) << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_EQ(stored_text(21, kFieldEmployeeName), edited);
}

// Ctrl-L and a resized terminal draw the whole screen again; a terminal
// smaller than 80 x 24 shows one line instead and takes no keys until it
// is big enough.
TEST_F(QuickEditEndToEnd, CtrlLAndResizeDrawTheScreenAgain) {
  PtySession s(options(27));
  start(s);
  const std::string header = s.row_text(0);
  ASSERT_FALSE(header.empty()) << s.screen_dump();
  // The top row and the menu row near the bottom stand for the whole screen; a partial redraw
  // would miss one of them.
  auto whole_screen = [&](const PtySession& p) {
    return p.row_text(0) == header && p.row_text(kPromptRow).find(kMenu) != std::string::npos;
  };
  // The harness drops its picture of the screen, so both rows must come from output sent after
  // Ctrl-L.
  s.forget_screen();
  s.send(pty_ctrl('L'));
  EXPECT_TRUE(s.wait_until(whole_screen)) << s.screen_dump();

  s.resize(20, 70);
  EXPECT_TRUE(s.wait_for_row_text(0, "Terminal too small (70 x 20): make it at least 80 x 24."))
      << s.screen_dump();
  s.send("S\r");
  // The S must have been read while the terminal was still too small. If it were still waiting at
  // the resize, the program could take it afterwards and open the specify screen.
  ASSERT_TRUE(s.wait_input_read()) << s.screen_dump();
  s.drain();
  EXPECT_EQ(s.row_text(1), "") << "nothing but the notice\n" << s.screen_dump();
  s.resize(24, 80);
  EXPECT_TRUE(s.wait_until(whole_screen)) << s.screen_dump();
  EXPECT_EQ(s.row_text(kPromptRow).find("Specify Selected."), std::string::npos)
      << "keys typed while too small are not taken\n"
      << s.screen_dump();
  s.resize(30, 100);
  EXPECT_TRUE(s.wait_until(whole_screen)) << s.screen_dump();
  // The program goes on as before.
  open_specify(s);
}

// Run with its input from a pipe or a file, the program ends at the end of
// that input with one line saying so and status 1, not as on a hangup.
TEST_F(QuickEditEndToEnd, TheEndOfPipedInputEndsTheProgramWithItsReason) {
  // No pseudo-terminal here: /dev/null as input is at its end from the first read. Error output is
  // joined to the rest, and the echo adds the program's exit status, so one text holds all there
  // is to check.
  const std::string command = "cd '" + dir_->string() + "' && AUSER='" + dir_->string() +
                              "/user/' APROGS='" + dir_->string() + "/progs/' AFILES='" +
                              dir_->string() + "/files/' TERMNO=28 '" + pty_bin("VNPY0802") +
                              "' VNPY2002.OVR < /dev/null 2>&1; echo \"exit=$?\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  // The line ends in a carriage return and a newline as the program writes it, and the status
  // comes right behind it, so nothing else may be printed in between.
  EXPECT_NE(out.find("Input ended: standard input is not a terminal and has no more keys.\r\n"
                     "exit=1\n"),
            std::string::npos)
      << out;
  // The word would show that the end of input was handled like a signal such as a hangup.
  EXPECT_EQ(out.find("SIGNAL"), std::string::npos) << out;
}

// This text is on the screen as long as a look-up list is open, so both its appearance and its
// absence are waited for.
constexpr char kListOpen[] = "<ESC>=Quit";
// Row 21 shows this while the cursor is in a field that has a list to offer.
constexpr char kLookUpLabel[] = "F6=Look-Up";

bool list_closed(const PtySession& p) {
  return p.screen_dump().find(kListOpen) == std::string::npos;
}

// F6 on the employee key lists the employees by number; the chosen one is
// the employee edited.
TEST_F(QuickEditEndToEnd, F6ListsTheEmployeesByNumber) {
  specify(30, {{1, 'V'}, {2, 'V'}});
  PtySession s(options(30));
  start(s);
  open_edit(s);
  ASSERT_TRUE(s.wait_for_row_text(21, kLookUpLabel)) << s.screen_dump();
  s.send_key(PtyKey::kF6);
  ASSERT_TRUE(s.wait_for_text(kListOpen)) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("000001")) << s.screen_dump();
  // The list opens on employee 000001, so one step down chooses 000002.
  s.send_key(PtyKey::kDown);
  s.send("\r");
  ASSERT_TRUE(s.wait_until(list_closed)) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000002")) << s.screen_dump();
  // Choosing from the list just fills the key field; this return is what fetches the employee.
  s.send("\r");
  EXPECT_TRUE(s.wait_for_row_text(row_of(2), stored_text(2, kFieldEmployeeName)))
      << s.screen_dump();
}

// F6 on a line's list number lists the fields with their labels; typing a
// number goes to it, and the field chosen is the line's, its label shown.
TEST_F(QuickEditEndToEnd, F6OnAListNumberListsTheFieldsWithTheirLabels) {
  PtySession s(options(28));
  start(s);
  open_specify(s);
  s.send("1\r");
  ASSERT_TRUE(s.wait_until([](const PtySession& p) { return p.cursor_row() == row_of(2); }))
      << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(21, kLookUpLabel)) << s.screen_dump();
  s.send_key(PtyKey::kF6);
  ASSERT_TRUE(s.wait_for_text(kListOpen)) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("1 \u2502Employee Number")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("2 \u2502Employee Name")) << s.screen_dump();
  s.send("47");
  ASSERT_TRUE(s.wait_for_text("47\u2502Regular Pay Rate")) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_until(list_closed)) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "Regular Pay Rate")) << s.screen_dump();
  s.send("E\rQ\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  EXPECT_EQ(lines_of(stored_field_lines(28)), (std::vector<FieldLine>{{1, 'V'}, {47, 'E'}}));
}

// By name, and on the lines a clerk fills from a file: cost center, W.C.
// code and pay type each list their file; an address line in the name's
// section offers no list of names.
TEST_F(QuickEditEndToEnd, F6ListsNamesCostCentersCodesAndPayTypes) {
  specify(31, {{2, 'V'}, {22, 'E'}, {23, 'E'}, {46, 'E'}, {3, 'E'}});
  PtySession s(options(31));
  start(s);
  open_edit(s);
  s.send_key(PtyKey::kF6);
  ASSERT_TRUE(s.wait_for_text(kListOpen)) << s.screen_dump();
  // The first row of the list: the first name in name order.
  // Its first row is drawn whole when the rule after the name is; the row
  // begins with the window's frame, one character of three bytes.
  const std::string rule = "\u2502";
  ASSERT_TRUE(s.wait_until([&](const PtySession& p) {
    const std::string text = p.row_text(6);
    size_t frame = text.find(rule);
    // A second rule in the row means that the name column has been written to its end. Reading the
    // row earlier could give half a name.
    return frame != std::string::npos && text.find(rule, frame + rule.size()) != std::string::npos;
  })) << s.screen_dump();
  const std::string row = s.row_text(6);
  std::string first = row.substr(row.find(rule) + rule.size() + 1, 25);
  first.erase(first.find_last_not_of(' ') + 1);
  ASSERT_FALSE(first.empty()) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_until(list_closed)) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), first)) << "'" << first << "'\n" << s.screen_dump();

  const struct {
    const char* listed;  // a row of the list
    // Steps from the top of the list to the wanted row; 0 takes the first one. The code that must
    // then stand in the field is given beside it, as the list shows descriptions too.
    int downs;
    const char* chosen;
  } lines[] = {{"Administration", 1, "FIELD"}, {"Carpentry", 0, "5403"}, {"Regular", 2, "3"}};
  int line = 2;
  for (const auto& l : lines) {
    ASSERT_TRUE(s.wait_for_row_text(21, kLookUpLabel)) << "line " << line << "\n"
                                                       << s.screen_dump();
    // Blank, the field's list starts at its beginning (else at its text).
    s.send_key(PtyKey::kF7);
    s.send_key(PtyKey::kF6);
    ASSERT_TRUE(s.wait_for_text(l.listed)) << s.screen_dump();
    for (int k = 0; k < l.downs; ++k) s.send_key(PtyKey::kDown);
    s.send("\r");
    ASSERT_TRUE(s.wait_until(list_closed)) << s.screen_dump();
    EXPECT_TRUE(s.wait_until([&](const PtySession& p) {
      // The code has to begin at column 28, where the value of an edit line starts.
      return p.row_text(row_of(line)).compare(28, std::strlen(l.chosen), l.chosen) == 0;
    })) << l.chosen
        << "\n"
        << s.screen_dump();
    s.send("\r");
    ++line;
  }
  // The address line: no list is offered, F6 does nothing.
  ASSERT_TRUE(s.wait_until([&](const PtySession& p) {
    return p.cursor_row() == row_of(5) && p.row_text(21).find(kLookUpLabel) == std::string::npos;
  })) << s.screen_dump();
  s.send_key(PtyKey::kF6);
  s.drain();
  EXPECT_TRUE(list_closed(s)) << s.screen_dump();
  const std::string employee_name = first;
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row(row_of(1), "  1  V  Employee Name       _________________________"))
      << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  int32_t record = 0;
  // The employee was chosen by name, so the record number is not known yet. The search reads the
  // records in turn and stops at the first with that name; if none has it, record stays 0 and the
  // check below reports it.
  for (int32_t r = 1; r <= 40 && record == 0; ++r) {
    if (stored_text(r, kFieldEmployeeName) == employee_name) record = r;
  }
  ASSERT_NE(record, 0) << employee_name;
  EXPECT_EQ(stored_text(record, kFieldCostCenter), "FIELD");
  EXPECT_EQ(stored_text(record, kFieldWorkCompCode), "5403");
  EXPECT_EQ(stored_whole(record, kFieldRegularPayType), 3);
}

}  // namespace
