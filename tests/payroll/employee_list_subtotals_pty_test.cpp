// The employee information list's subtotals: a pay type or deduction code
// with two history records of one employee prints a subtotal line of their
// sums, one with a single record none. The demo company of each test gets a
// second record of pay type 1 and of deduction code 1 for its first
// employee; VNPY0402 then prints that employee in a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "tests/payroll/posting_fixture.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPromptRow = 22;
constexpr char kMenu[] = "Select- Quit,Print:";
constexpr int32_t kFirstEmployee = 1;

std::vector<std::string> printed_lines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The numbers of a line after `label`.
std::vector<double> numbers_after(const std::string& line, const std::string& label) {
  std::vector<double> numbers;
  size_t at = line.find(label);
  if (at == std::string::npos) return numbers;
  std::istringstream in(line.substr(at + label.size()));
  for (std::string word; in >> word;) {
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    if (end != word.c_str()) numbers.push_back(value);
  }
  return numbers;
}

class EmployeeListSubtotals : public DemoPosting {
 protected:
  bool with_programs() const override { return true; }

  // The first employee's list with its history, to LIST.TXT.
  std::vector<std::string> list_first_employee() {
    PtyOptions o;
    o.argv = {dir_.string() + "/progs/VNPY0402", "VNPY1202.OVR"};
    o.env = {{"AUSER", dir_.string() + "/user/"},
             {"APROGS", dir_.string() + "/progs/"},
             {"AFILES", dir_.string() + "/files/"},
             {"TERMNO", "1"}};
    o.working_dir = dir_.string();
    PtySession s(o);
    EXPECT_TRUE(s.started()) << s.start_error();
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    s.send("P\r");
    EXPECT_TRUE(s.wait_for_text("Layout Number")) << s.screen_dump();
    s.send("1\r\r000001\r000001\r");
    s.send(std::string(11 + 1 + 8, '\r'));
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "Select- Screen,Printer")) << s.screen_dump();
    s.send("F\rLIST.TXT\r");
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    s.hangup();
    s.wait_for_exit();
    return printed_lines(dir_ / "LIST.TXT");
  }

  // The sums of one position of the employee's history records of `code`.
  double history_sum(bool deduction, int code, int field) {
    double sum = 0;
    const int history = deduction ? kFileDeductionHistory : kFileEarningsHistory;
    const int code_field = deduction ? kFieldDeductionHistoryCode : kFieldEarningsHistoryPayType;
    for (int32_t r : history_chain(kFileEmployeeMaster, kFirstEmployee, deduction)) {
      if (whole(history, r, code_field) == code) sum += number(history, r, field);
    }
    return sum;
  }
};

TEST_F(EmployeeListSubtotals, TwoRecordsOfACodePrintTheirSubtotalOneRecordNone) {
  add_history(kFileEmployeeMaster, kFirstEmployee, false,
              {{kFieldEarningsHistoryPayType, 1},
               {kFieldHistoryCostCenter, "SHOP"},
               {kFieldHistoryWorkComp, "8810"},
               {kFieldEarningsHistoryMtdHours, 8},
               {kFieldEarningsHistoryMtdHours + kTotalsOffsetAmount, 300.25}});
  add_history(kFileEmployeeMaster, kFirstEmployee, true,
              {{kFieldDeductionHistoryCode, 1},
               {kFieldHistoryCostCenter, "SHOP"},
               {kFieldDeductionHistoryMtd, 10.5}});
  const std::vector<std::string> lines = list_first_employee();
  int earnings_subtotals = 0;
  int deduction_subtotals = 0;
  for (const std::string& line : lines) {
    if (line.find("Pay type subtotal") != std::string::npos) {
      ++earnings_subtotals;
      std::vector<double> mtd = numbers_after(line, "MTD");
      ASSERT_EQ(mtd.size(), 5u) << line;
      EXPECT_NEAR(mtd[0], history_sum(false, 1, kFieldEarningsHistoryMtdHours), 0.00005);
      EXPECT_NEAR(mtd[3],
                  history_sum(false, 1, kFieldEarningsHistoryMtdHours + kTotalsOffsetAmount),
                  0.005);
      EXPECT_NE(line.find("Regular"), std::string::npos) << line;
    }
    if (line.find("Code subtotal") != std::string::npos) {
      ++deduction_subtotals;
      std::vector<double> amounts = numbers_after(line, "Code subtotal");
      ASSERT_EQ(amounts.size(), 6u) << line;
      EXPECT_NEAR(amounts[0], history_sum(true, 1, kFieldDeductionHistoryMtd), 0.005);
    }
  }
  // Pay type 1 and deduction code 1 have two records; every other code one.
  EXPECT_EQ(earnings_subtotals, 1);
  EXPECT_EQ(deduction_subtotals, 1);
}

}  // namespace
