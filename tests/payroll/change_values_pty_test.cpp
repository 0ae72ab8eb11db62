// The change values VNPY21 driven through the terminal harness on the demo
// company: the group file VNPY0802 runs in a pseudo-terminal, and after
// every run the company's files pass the data check and every employee is
// compared field by field with the employees before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "payroll/change_log.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "tests/payroll/change_values_fixture.h"
#include "tests/support/found_answer.h"
#include "tests/support/tool_run.h"
#include "text/calendar.h"
#include "text/number_text.h"

namespace {

constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr int kRangeRow = 19;

int row_of(int line) { return 3 + line; }

// One change line as it is typed. The entry is the number in the screen's list, not the field
// number of the record: entry 44 changes field 73, the regular rate.
struct Line {
  std::string entry;
  std::string text;
};

// One range of the selection. Its entry numbers are those of the change lines, so 19 means the
// dependents in both. An employee has to lie within all the ranges given.
struct Range {
  std::string entry;
  std::string low;
  std::string high;
};

FieldValue number(double v) { return FieldValue{v, ""}; }

// Rounds its own copy to the nearest value: 10.25 * 1.05 = 10.7625 becomes 10.76 at two decimals.
double rounded(double v, int decimals) {
  round_decimal(v, decimals, kRoundNearest);
  return v;
}

class ChangeValuesEndToEnd : public ChangeValuesInstallation {
 protected:
  static void SetUpTestSuite() { build(DemoOptions{}, "decimal"); }
  static void TearDownTestSuite() { remove(); }

  // Menu choice Change, waiting for line 1's entry number.
  static void open_change(PtySession& s) {
    s.send("C\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Change Selected.")) << s.screen_dump();
  }

  // Types the lines, ends them with Q (unless all 14 are given), the ranges,
  // ends them with Q and answers the confirmation, after the message line
  // shows |told| when one is given.
  static void type_change(PtySession& s, const std::vector<Line>& lines,
                          const std::vector<Range>& ranges, const char* sure = "Y",
                          const char* told = nullptr) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const int line = static_cast<int>(i) + 1;
      s.send(lines[i].entry + "\r");
      s.send(lines[i].text + "\r");
      ASSERT_TRUE(s.wait_until([&](const PtySession& p) {
        return p.cursor_row() == row_of(line + 1) || p.cursor_row() == kRangeRow;
      })) << "line "
          << line << "\n"
          << s.screen_dump();
    }
    if (lines.size() < 14) s.send("Q\r");
    ASSERT_TRUE(s.wait_for_row_text(kRangeRow, "Range of No.:")) << s.screen_dump();
    for (const Range& r : ranges) {
      s.send(r.entry + "\r");
      ASSERT_TRUE(s.wait_for_row_text(kRangeRow, "From:")) << s.screen_dump();
      s.send(r.low + "\r");
      s.send(r.high + "\r");
      ASSERT_TRUE(s.wait_until([](const PtySession& p) {
        return p.cursor_row() == kRangeRow && p.cursor_column() < 19;
      })) << s.screen_dump();
    }
    s.send("Q\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
    if (told != nullptr) {
      ASSERT_TRUE(s.wait_for_row_text(kMessageRow, told)) << s.screen_dump();
    }
    s.send(std::string(sure) + "\r");
  }

  // A whole run: start, the change, its end message, the data check.
  void run(const std::vector<Line>& lines, const std::vector<Range>& ranges,
           const char* done = "/361") {
    // Each run is a program of its own. It is ended before the data check, because the check and
    // the later employees() read the files that the program had open.
    PtySession s(options());
    start(s);
    open_change(s);
    type_change(s, lines, ranges);
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, done)) << s.screen_dump();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Quit,Change")) << s.screen_dump();
    finish(s);
    EXPECT_EQ(check(), "") << "the company's files after the run";
  }

  // The distinct values of a numeric field, lowest first.
  std::vector<double> values_of(const EmployeeImages& all, int field) {
    // The set both sorts the values and drops repeated ones, so the first element is the lowest
    // value and the second the next one that occurs.
    std::set<double> seen;
    for (const auto& [n, e] : all) seen.insert(value(e, field).number);
    return {seen.begin(), seen.end()};
  }

  // Types |text| as the value of a line of |entry| and expects message 62;
  // then backs out. Nothing is stored.
  void expect_refused_value(PtySession& s, const std::string& entry, const std::string& text) {
    // Starts on an empty line's entry number and ends at the menu, so a caller that wants to try
    // another value has to call open_change() again.
    s.send(entry + "\r");
    s.send(text + "\r");
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << entry << " " << text << "\n"
                                                         << s.screen_dump();
    // Takes in what is still being drawn, so that the keys are sent to a screen at rest and old
    // output is not mistaken for the answer to them.
    s.drain();
    // Up arrow to the entry number, then again to the menu.
    s.send_key(PtyKey::kUp);
    s.send_key(PtyKey::kUp);
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "Quit,Change")) << s.screen_dump();
    s.drain();
  }
};

// Field numbers of the record, for value() and expect_changed(). They differ from the entry
// numbers typed on the screen: entry 12 is field 38, entry 19 is field 47 and entry 47 is field
// 76.
constexpr int kFieldDepartment = 50;
constexpr int kFieldRate = 73;
constexpr int kFieldReference = 38;
constexpr int kFieldName = 17;
constexpr int kFieldDependents = 47;
constexpr int kFieldHire = 35;
constexpr int kFieldLastPaid = 37;
constexpr int kFieldRegularHours = 76;
constexpr int kFieldPension = 39;

TEST_F(ChangeValuesEndToEnd, RegularRateTimesOnePointOhFiveInADepartmentRange) {
  const EmployeeImages before = employees();
  const std::vector<double> departments = values_of(before, kFieldDepartment);
  ASSERT_GE(departments.size(), 3u);
  const double low = departments[0];
  const double high = departments[1];
  run({{"44", "*1.05"}},
      {{"22", std::to_string(static_cast<int>(low)), std::to_string(static_cast<int>(high))}});
  expect_changed_each(
      before, employees(),
      [&](const StoredEmployee& e) {
        const double d = value(e, kFieldDepartment).number;
        return d >= low && d <= high;
      },
      regular_rate_change([](double v) { return rounded(v * 1.05, 2); }));
}

// The change log holds an entry for every field the run changed, with the
// old and the new text, and one for the run that names its lines and its
// selection.
TEST_F(ChangeValuesEndToEnd, ARunOverThirtyEmployeesLogsEachChangedFieldAndTheRun) {
  const EmployeeImages before = employees();
  run({{"44", "*1.05"}, {"12", "LOGGED"}}, {{"1", "000001", "000030"}});
  const ToolRun log = run_vndata("log '" + dir_->string() + "' --tsv");
  ASSERT_EQ(log.status, 0) << log.out;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(log.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cols;
    std::istringstream fields(line);
    for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
    rows.push_back(cols);
  }
  // Each employee's changed fields in the record's order: the reference,
  // the rate and the rates that follow it.
  const EmployeeChanges changes = regular_rate_change([](double v) { return rounded(v * 1.05, 2); },
                                                      {{kFieldReference, [](const FieldValue&) {
                                                          return FieldValue{0, "LOGGED"};
                                                        }}});
  const std::map<int, std::string> labels = {{kFieldReference, "Reference"},
                                             {kFieldRate, "Regular Pay Rate"},
                                             {kFieldOvertimePayRate, "Overtime Pay Rate"},
                                             {kFieldPremiumPayRate, "Premium Pay Rate"}};
  // A value as the log writes it: through the field's own form.
  auto text_of = [&](int field_no, const FieldValue& v) {
    if (field_no == kFieldReference) return v.text;
    const StoredField& f = field(field_no);
    std::vector<uint8_t> stored(static_cast<size_t>(f.length));
    encode_field(f.type, f.length, &v.number, stored.data());
    return field_value_text(field_no, f.type, f.length, stored.data());
  };
  size_t at = 0;
  long changed_fields = 0;
  for (const auto& [number, e] : before) {
    if (number > "000030") continue;
    SCOPED_TRACE(number);
    for (const auto& [field, change] : changes(e)) {
      const FieldValue old_value = value(e, field);
      const std::vector<std::string> want = {"VNPY21",
                                             "field",
                                             "1",
                                             std::to_string(e.record),
                                             number,
                                             std::to_string(field),
                                             labels.at(field),
                                             text_of(field, old_value),
                                             text_of(field, change(old_value))};
      ASSERT_LT(at, rows.size());
      EXPECT_EQ(std::vector<std::string>(rows[at].begin() + 3, rows[at].end()), want);
      ++at;
      ++changed_fields;
    }
  }
  ASSERT_EQ(rows.size(), at + 1) << log.out;
  EXPECT_GT(changed_fields, 60) << "some hourly employee's rates followed";
  const std::vector<std::string>& r = rows[at];
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(r.begin() + 3, r.end() - 1),
            (std::vector<std::string>{"VNPY21", "change", "00/00/00", "00/00/00", "30",
                                      std::to_string(changed_fields), "done"}));
  EXPECT_EQ(r[10],
            "Regular Pay Rate *1.05; Reference LOGGED; selected: Employee Number 000001 to 000030");
}

// Before its confirmation a run tells how many employees its ranges hold;
// at its end, how many it changed. Answered no, it changes nothing.
TEST_F(ChangeValuesEndToEnd, ARunTellsHowManyEmployeesItsRangesHoldAndHowManyItChanged) {
  const EmployeeImages before = employees();
  {
    PtySession s(options());
    start(s);
    open_change(s);
    type_change(s, {{"12", "COUNTED"}}, {{"1", "000003", "000009"}}, "N",
                "/364R-The ranges hold 7 employees");
    ASSERT_TRUE(s.wait_until([](const PtySession& p) { return p.cursor_row() == row_of(1); }))
        << s.screen_dump();
    finish(s);
  }
  EXPECT_EQ(changed_fields(before, employees()), 0);
  PtySession s(options());
  start(s);
  open_change(s);
  type_change(s, {{"12", "COUNTED"}}, {{"1", "000003", "000009"}}, "Y",
              "/364R-The ranges hold 7 employees");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/361R-Change done - 7 employees changed"))
      << s.screen_dump();
  finish(s);
  EXPECT_EQ(changed_fields(before, employees()), 7);
}

// S typed while a run changes the employees stops it: the message line
// showed how far it had come, and the run is put back whole.
TEST_F(ChangeValuesEndToEnd, SStopsARunAndPutsItBack) {
  const EmployeeImages before = employees();
  PtyOptions o = options();
  o.env.push_back({"VN_PROGRESS_AFTER", "0"});
  PtySession s(o);
  start(s);
  open_change(s);
  s.send("12\rSTOPPED\rQ\r");
  ASSERT_TRUE(s.wait_for_row_text(kRangeRow, "Range of No.:")) << s.screen_dump();
  s.send("Q\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  // Typed ahead: the S is there before the run looks at the keyboard.
  s.send("Y\rS");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/365R-Change stopped")) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Quit,Change")) << s.screen_dump();
  EXPECT_NE(s.output().find("Changing - 16 employees read; S stops"), std::string::npos);
  finish(s);
  EXPECT_EQ(changed_fields(before, employees()), 0);
  EXPECT_EQ(check(), "");
}

// A date range reads in the run's entry as it was typed, its low and its
// high date each in its own series.
TEST_F(ChangeValuesEndToEnd, TheRunsEntryNamesBothDatesOfADateRange) {
  const EmployeeImages before = employees();
  run({{"12", "HIRED"}}, {{"9", "01/01/95", "12.31.05"}});
  const int32_t low = text_to_date("01/01/95");
  const int32_t high = text_to_date("12.31.05");
  expect_changed(before, employees(),
                 [&](const StoredEmployee& e) {
                   const double hired = value(e, kFieldHire).number;
                   return hired >= low && hired <= high;
                 },
                 {{kFieldReference, [](const FieldValue&) {
                     return FieldValue{0, "HIRED"};
                   }}});
  const ToolRun log = run_vndata("log '" + dir_->string() + "' --tsv");
  ASSERT_EQ(log.status, 0) << log.out;
  EXPECT_NE(log.out.find("\tReference HIRED; selected: Hire Date 01/01/95 to 12.31.05\n"),
            std::string::npos)
      << log.out;
}

// A changed regular rate is followed by the overtime and premium rates as
// in the quick edit: 1.5 and 2 times the new rate where the employee's
// regular and that pay type are hourly; a rate the run changes itself takes
// its own change.
TEST_F(ChangeValuesEndToEnd, OvertimeAndPremiumRatesFollowTheRegularRate) {
  std::map<int32_t, bool> hourly;
  {
    int pay_types = -1;
    FileRequest requests[] = {{kFilePayTypes, kReadOnlyAccess, 0, &pay_types}, {0, 0, 0, nullptr}};
    ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
    for (int32_t code = 1; code <= 20; ++code) {
      int32_t r = code;
      std::string mark;
      hourly[code] = record_op(kEmployeeGroup, r, pay_types, kOpGet) == 0 &&
                     get_text_field(pay_types, kEmployeeGroup, kFieldPayTypeHourly, &mark) == 0 &&
                     mark == "Y";
    }
    close_files(requests);
  }
  auto is_hourly = [&](const StoredEmployee& e, int field) {
    return hourly[static_cast<int32_t>(value(e, field).number)];
  };
  struct Case {
    std::vector<Line> lines;
    bool overtime_own;  // the run's own line changes the overtime rate: +1
  };
  const Case cases[] = {{{{"44", "*1.10"}}, false}, {{{"44", "*1.10"}, {"48", "+1"}}, true}};
  int followed = 0;
  for (const Case& c : cases) {
    const EmployeeImages before = employees();
    run(c.lines, {});
    const EmployeeImages after = employees();
    for (const auto& [number, b] : before) {
      SCOPED_TRACE(number);
      const StoredEmployee& a = after.at(number);
      const double rate = rounded(value(b, kFieldRate).number * 1.10, 2);
      ASSERT_DOUBLE_EQ(value(a, kFieldRate).number, rate);
      const bool follows =
          is_hourly(b, kFieldRegularPayType) && rate != value(b, kFieldRate).number;
      double overtime = value(b, kFieldOvertimePayRate).number;
      if (c.overtime_own) {
        overtime = rounded(overtime + 1, 2);
      } else if (follows && is_hourly(b, kFieldOvertimePayType)) {
        overtime = rounded(rate * 1.5, 2);
        ++followed;
      }
      double premium = value(b, kFieldPremiumPayRate).number;
      if (follows && is_hourly(b, kFieldPremiumPayType)) premium = rounded(rate * 2, 2);
      EXPECT_DOUBLE_EQ(value(a, kFieldOvertimePayRate).number, overtime);
      EXPECT_DOUBLE_EQ(value(a, kFieldPremiumPayRate).number, premium);
    }
  }
  EXPECT_GT(followed, 0) << "no hourly employee with an hourly overtime pay type";
}

TEST_F(ChangeValuesEndToEnd, ATextFieldGetsANewValueWithinATextAndANumericRange) {
  const EmployeeImages before = employees();
  run({{"12", "NEWREF"}}, {{"2", "B", "M"}, {"19", "1", "3"}});
  // A text bound is expected to count for as many letters as it has: a name that begins with M is
  // in the range up to "M", although the whole name sorts behind that single letter. An employee
  // must also have one to three dependents.
  expect_changed(before, employees(),
                 [&](const StoredEmployee& e) {
                   const std::string name = value(e, kFieldName).text;
                   const double dependents = value(e, kFieldDependents).number;
                   return name.substr(0, 1) >= "B" && name.substr(0, 1) <= "M" && dependents >= 1 &&
                          dependents <= 3;
                 },
                 {{kFieldReference, [](const FieldValue&) {
                     return FieldValue{0, "NEWREF"};
                   }}});
}

TEST_F(ChangeValuesEndToEnd, MinusThreeMovesEveryDateThreeDaysBack) {
  const EmployeeImages before = employees();
  run({{"9", "-3"}}, {});
  // Dates are day numbers, and the result stops at 0, which means no date: day 100 becomes 97, day
  // 2 becomes 0. No range was given, so everybody is selected and some_left has to be false.
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return true; },
      {{kFieldHire, [](const FieldValue& v) { return number(std::max(0.0, v.number - 3)); }}},
      false);
}

// The high bound of a date is the calendar's last day: a date of today's
// series is taken, and moving dates forward keeps them in that series.
TEST_F(ChangeValuesEndToEnd, ADateOfTheDotSeriesIsTakenAndKept) {
  const EmployeeImages before = employees();
  run({{"11", "12.25.26"}, {"10", "+3"}}, {});
  const int32_t christmas = text_to_date("12.25.26");
  // Makes sure that the date typed really lies behind the slash series; otherwise the test would
  // show nothing about the dot series.
  ASSERT_GT(christmas, kDaysOfSlashSeries);
  // Field 37 gets the same date for everybody, whatever it held. Field 36 moves three days on and
  // stops at kLastDay, so a date two days before the last one moves by two.
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return true; },
      {{kFieldLastPaid, [&](const FieldValue&) { return number(christmas); }},
       {36, [](const FieldValue& v) { return number(std::min<double>(kLastDay, v.number + 3)); }}},
      false);
}

TEST_F(ChangeValuesEndToEnd, HoursInDecimalFormTakeDecimalHoursOnly) {
  const EmployeeImages before = employees();
  PtySession s(options());
  start(s);
  open_change(s);
  // This installation keeps hours in decimal form, where 8:30 is no number. The same half hour is
  // typed as 8.5 in the run below.
  expect_refused_value(s, "47", "+8:30");
  finish(s);
  EXPECT_EQ(employees().size(), before.size());
  run({{"47", "+8.5"}}, {});
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return true; },
      {{kFieldRegularHours, [](const FieldValue& v) { return number(v.number + 8.5); }}}, false);
}

TEST_F(ChangeValuesEndToEnd, EdgeCasesOfTheArithmetic) {
  const EmployeeImages first = employees();
  const std::string a = first.begin()->first;
  const std::string b = std::next(first.begin())->first;
  set_employee_field(a, kFieldRate, 10.00);
  set_employee_field(b, kFieldDependents, 250);
  const EmployeeImages before = employees();
  run({{"44", "*1.05"}, {"19", "+10"}, {"46", "/0"}}, {});
  const EmployeeImages after = employees();
  EXPECT_DOUBLE_EQ(value(after.at(a), kFieldRate).number, 10.50);
  EXPECT_EQ(value(after.at(b), kFieldDependents).number, 255);
  expect_changed_each(
      before, after, [](const StoredEmployee&) { return true; },
      regular_rate_change(
          [](double v) { return rounded(v * 1.05, 2); },
          {{kFieldDependents,
            [](const FieldValue& v) { return number(std::min(255.0, v.number + 10)); }}}),
      false);
}

TEST_F(ChangeValuesEndToEnd, EveryRefusedEntryGetsMessage62AndNothingIsStored) {
  const EmployeeImages before = employees();
  PtySession s(options());
  start(s);
  open_change(s);
  // Entry 1 is the employee number, which may select employees but not be changed. The others are
  // outside the list or no number. The cursor stays at the entry number after each refusal, so the
  // next one can be typed at once and a single up arrow leads back to the menu.
  for (const char* entry : {"1", "81", "0", "x"}) {
    s.send(std::string(entry) + "\r");
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << entry << "\n" << s.screen_dump();
    s.drain();
  }
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Quit,Change")) << s.screen_dump();
  const struct {
    const char* entry;
    const char* text;
  } refused[] = {
      {"79", "-3"},       // no arithmetic on the union number
      {"55", "100000"},   // beyond MTD days' bound
      {"13", "x"},        // pension plan Y or N
      {"21", "~~~001"},   // a union key is no W.C. code
      {"21", "NOSUCH"},   // not on file
      {"20", "NOSUCH"},   // no such cost center
      {"79", "250"},      // no union record 250
      {"44", "*abc"},     // not a number
      {"19", "+300"},     // beyond a byte's bound
      {"9", "02.30.26"},  // no such date
      {"44", "abc"},      // neither a value nor an operator
  };
  // Each case starts from the menu, where expect_refused_value() leaves the session.
  for (const auto& r : refused) {
    open_change(s);
    expect_refused_value(s, r.entry, r.text);
  }
  finish(s);
  EXPECT_EQ(check(), "");
  // Nobody is selected and no change is listed, so every byte of every employee has to be as
  // before.
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return false; }, {}, true);
}

// The selection refuses entry numbers outside the list and hours that are
// no hours; backing out of it goes back to the last line's change, and on
// no to the confirmation the lines are typed again: nothing is stored.
TEST_F(ChangeValuesEndToEnd, TheSelectionRefusesWhatIsNoRangeAndBacksOutToTheLines) {
  const EmployeeImages before = employees();
  PtySession s(options());
  start(s);
  open_change(s);
  s.send("44\r*2\rQ\r");
  ASSERT_TRUE(s.wait_for_row_text(kRangeRow, "Range of No.:")) << s.screen_dump();
  // Entry 1 is missing from this list on purpose, as a range may be given on the employee number.
  for (const char* entry : {"81", "0", "x"}) {
    s.send(std::string(entry) + "\r");
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << entry << "\n" << s.screen_dump();
    s.drain();
  }
  s.send("47\r");
  ASSERT_TRUE(s.wait_for_row_text(kRangeRow, "From:")) << s.screen_dump();
  s.send("abc\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/62")) << s.screen_dump();
  s.drain();
  // The first up arrow leaves the bound for the entry number of the range, the second leaves the
  // ranges for the change lines.
  s.send_key(PtyKey::kUp);
  s.drain();
  s.send_key(PtyKey::kUp);
  // Back on line 1's change, which shows as checked.
  EXPECT_TRUE(s.wait_until([](const PtySession& p) { return p.cursor_row() == row_of(1); }))
      << s.screen_dump();
  EXPECT_NE(s.row_text(row_of(1)).find("*2"), std::string::npos) << s.screen_dump();
  s.send("\rQ\r");
  ASSERT_TRUE(s.wait_for_row_text(kRangeRow, "Range of No.:")) << s.screen_dump();
  s.send("Q\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  s.send("N\r");
  EXPECT_TRUE(s.wait_until([](const PtySession& p) { return p.cursor_row() == row_of(1); }))
      << "the lines again\n"
      << s.screen_dump();
  finish(s);
  EXPECT_EQ(check(), "");
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return false; }, {}, true);
}

TEST_F(ChangeValuesEndToEnd, AUnionKeyIsRefusedAsAWorkCompensationCodeThoughItsRecordExists) {
  // The demo company's union 7 has its record "~~~007" in file 9.
  int index = -1;
  FileRequest requests[] = {{10, kReadOnlyAccess, 0, &index}, {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  uint8_t key[512] = {};
  std::memcpy(key, "~~~007", 6);
  const bool exists = signed_answer(find_key(key, 6, 0, index)) > 0;
  close_files(requests);
  ASSERT_TRUE(exists) << "the demo company has no union 7";
  PtySession s(options());
  start(s);
  open_change(s);
  expect_refused_value(s, "21", "~~~007");
  finish(s);
}

TEST_F(ChangeValuesEndToEnd, PensionPlanTakesASmallY) {
  const EmployeeImages before = employees();
  run({{"13", "y"}}, {});
  // A small y is accepted but stored as the capital letter, and the comparison is with the stored
  // text.
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return true; },
      {{kFieldPension,
        [](const FieldValue&) {
          return FieldValue{0, "Y"};
        }}},
      false);
}

TEST_F(ChangeValuesEndToEnd, NoChangeLineGoesBackToTheMenuWithPageTwoNext) {
  const EmployeeImages before = employees();
  PtySession s(options());
  start(s);
  EXPECT_NE(s.row_text(row_of(1)).find("1  Employee Number"), std::string::npos) << s.screen_dump();
  open_change(s);
  s.send("R\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "15  A/R Salesperson No")) << s.screen_dump();
  s.send("R\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "29  Sick Hours Freq.")) << s.screen_dump();
  s.send("Q\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Quit,Change")) << s.screen_dump();
  EXPECT_EQ(s.row_text(row_of(1)).find("Sick Hours"), std::string::npos)
      << "the change screen is drawn afresh\n"
      << s.screen_dump();
  // After the return to the menu a single R leads to entry 15 again, so the paging has started
  // over and did not go on from entry 29.
  open_change(s);
  s.send("R\r");
  EXPECT_TRUE(s.wait_for_row_text(row_of(1), "15  A/R Salesperson No")) << s.screen_dump();
  finish(s);
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return false; }, {}, true);
}

// F6 on a line's entry number lists the entries a line may change with
// their labels, F6 on the range's entry number every entry; a number typed
// or chosen shows its label at once, on the line or below the range.
TEST_F(ChangeValuesEndToEnd, F6ListsTheEntriesAndATypedNumberShowsItsLabel) {
  constexpr char kListOpen[] = "<ESC>=Quit";
  auto list_closed = [&](const PtySession& p) {
    return p.screen_dump().find(kListOpen) == std::string::npos;
  };
  PtySession s(options());
  start(s);
  open_change(s);
  ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
  s.send_key(PtyKey::kF6);
  ASSERT_TRUE(s.wait_for_text("2 \u2502Employee Name")) << s.screen_dump();
  EXPECT_EQ(s.screen_dump().find("1 \u2502Employee Number"), std::string::npos)
      << "entry 1 is not changed\n"
      << s.screen_dump();
  s.send("44");
  ASSERT_TRUE(s.wait_for_text("44\u2502Regular Pay Rate")) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_until(list_closed)) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(1), "44  Regular Pay Rate")) << s.screen_dump();
  s.send("*1\r");
  // A number typed shows its label before its value is asked.
  s.send("12\r");
  ASSERT_TRUE(s.wait_for_row_text(row_of(2), "12  Reference")) << s.screen_dump();
  s.send("X\rQ\r");
  ASSERT_TRUE(s.wait_for_row_text(kRangeRow, "Range of No.:")) << s.screen_dump();
  s.send_key(PtyKey::kF6);
  ASSERT_TRUE(s.wait_for_text("1 \u2502Employee Number")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  ASSERT_TRUE(s.wait_until(list_closed)) << s.screen_dump();
  s.send("9\r");
  ASSERT_TRUE(s.wait_for_row(kRangeRow + 1, "Hire Date          To:")) << s.screen_dump();
  finish(s);
}

// A full disk while the run writes: the message says so and every employee
// is as before the run.
TEST_F(ChangeValuesEndToEnd, AFullDiskLeavesEveryEmployeeAsBefore) {
  const EmployeeImages before = employees();
  // The run is one unit: its journal's one sync is the first of the process.
  for (const char* fault : {"write:3:enospc", "write:20:enospc", "sync:1:enospc"}) {
    SCOPED_TRACE(fault);
    PtyOptions o = options(1, true);
    o.env.push_back({"VN_FAULT", fault});
    PtySession s(o);
    start(s);
    open_change(s);
    type_change(s, {{"44", "*1.05"}}, {});
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "No space left on the disk")) << s.screen_dump();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Please Enter RTN To Continue:"))
        << s.screen_dump();
    s.send("\r");
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/363")) << s.screen_dump();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Quit,Change")) << s.screen_dump();
    finish(s);
    EXPECT_EQ(check(), "");
    expect_changed(
        before, employees(), [](const StoredEmployee&) { return false; }, {}, true);
  }
}

TEST_F(ChangeValuesEndToEnd, AnotherConsoleHoldingTheEmployeesIsToldNotWaitedFor) {
  int handle = -1;
  FileRequest requests[] = {{1, 0, 0, &handle}, {0, 0, 0, nullptr}};
  // This process keeps the employee master open while the program starts, so the program finds it
  // in use.
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  PtySession s(options());
  // start() cannot be used here, because it waits for the menu and the program stops at the
  // message instead.
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/7")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "File in use")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "Please Enter RTN To Continue:")) << s.screen_dump();
  // The master is released after the message has been seen; doing it sooner could let the program
  // open the file.
  close_files(requests);
  finish(s);
}

TEST_F(ChangeValuesEndToEnd, HelpOnTheLinesAndTheRanges) {
  PtySession s(options());
  start(s);
  // Help is asked for at three places: at the menu, at a line's entry number and, after entry 44
  // was typed, at its value. Escape closes each of the first two so that typing can go on.
  s.send_key(PtyKey::kF1);
  EXPECT_TRUE(s.wait_for_text("Change changes fields of many employees")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  open_change(s);
  s.send_key(PtyKey::kF1);
  EXPECT_TRUE(s.wait_for_text("The number of the field this line changes")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  s.send("44\r");
  s.send_key(PtyKey::kF1);
  EXPECT_TRUE(s.wait_for_text("A new value for the field")) << s.screen_dump();
  finish(s);
}

// Runs on an installation of its own that takes hours as hours and minutes. It shares dir_ with
// the other suites, which works because each suite removes its installation before the next one
// builds.
class ChangeValuesHoursMinutes : public ChangeValuesEndToEnd {
 protected:
  static void SetUpTestSuite() {
    DemoOptions demo;
    demo.hours_hmm = true;
    build(demo, "hmm");
  }
  static void TearDownTestSuite() { remove(); }
};

TEST_F(ChangeValuesHoursMinutes, EightThirtyIsAddedAsHoursAndMinutes) {
  const EmployeeImages before = employees();
  // The range is on the same field that the first line changes. Employees are chosen by the hours
  // they had before the run, which is also how expect_changed() judges them.
  run({{"47", "+8:30"}, {"54", "+0:45"}}, {{"47", "0:00", "100:00"}});
  expect_changed(
      before, employees(), [](const StoredEmployee&) { return true; },
      {{kFieldRegularHours,
        [](const FieldValue& v) {
          // The sum is made in decimal hours and turned back into the stored form: 8:30 is 8 +
          // 30/60 = 8.5 hours, and the 0:45 of the other line is 45/60 = 0.75.
          return number(decimal_to_hours(hours_to_decimal(v.number) + 8.5));
        }},
       {87,
        [](const FieldValue& v) {
          return number(decimal_to_hours(hours_to_decimal(v.number) + 0.75));
        }}},
      false);
}

// Some OS types keep every lock of the process in a table of 100 entries;
// a run holds the employee master alone and so needs no record locks,
// however many employees it changes.
class ChangeValuesOsTypes : public ChangeValuesEndToEnd {
 protected:
  static void SetUpTestSuite() {
    DemoOptions demo;
    // Three hundred employees are well over the 100 entries of the lock table, so a run that
    // locked each record would fill it.
    demo.employees = 300;
    build(demo, "ostypes");
  }
  static void TearDownTestSuite() { remove(); }
};

TEST_F(ChangeValuesOsTypes, ARunOverMoreEmployeesThanTheLockTableHoldsEndsOnEveryOsType) {
  for (const char* os : {"0", "6", "7", "8", "23"}) {
    SCOPED_TRACE(std::string("OSTYPE ") + os);
    const EmployeeImages before = employees();
    PtyOptions o = options();
    o.env.push_back({"OSTYPE", os});
    PtySession s(o);
    start(s);
    open_change(s);
    type_change(s, {{"44", "*1.05"}}, {});
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/361")) << s.screen_dump();
    finish(s);
    EXPECT_EQ(check(), "");
    expect_changed_each(
        before, employees(), [](const StoredEmployee&) { return true; },
        regular_rate_change([](double v) { return rounded(v * 1.05, 2); }), false);
  }
}

}  // namespace
