// The destination dialogue answered from a script: what it leaves in the
// report output state and what it shows, where the terminal tests cannot
// reach (a system with one printer).
#include "reports/destination.h"

#include <gtest/gtest.h>

#include <string>

#include "reports/report_output.h"
#include "screen/window_table.h"
#include "services/file_op.h"
#include "services/system_state.h"
#include "tests/reports/report_fixture.h"

namespace {

// Row `row` of the base screen as drawn, trailing blanks removed.
std::string screen_row(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    const int c = shadow_cell(0, row, column) >> 8;
    text += c == 0 ? ' ' : static_cast<char>(c);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class Destination : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The base screen records what is drawn from here on.
    reset_screen();
  }
  void TearDown() override {
    file_close_printer();
    printer_max = kDefaultPrinterMax;
    ReportTest::TearDown();
  }
};

TEST_F(Destination, WithOnePrinterNoNumberIsAsked) {
  struct Case {
    int highest;
    const char* keys;
    const char* shown;
    char destination;
    int mode;
  } cases[] = {{1, "P\r", "Printer Selected.", 'P', 0},
               {0, "C\r", "Printer Selected Compressed.", 'C', 0},
               {1, "4\r", "Printer Selected Mode 4.", 'C', 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    printer_max = c.highest;
    console_->terminal.push(c.keys);
    ASSERT_EQ(select_destination(), 0);
    EXPECT_EQ(report_output.destination, c.destination);
    EXPECT_EQ(report_output.printer_number, kNoPrinter);
    EXPECT_EQ(report_output.mode, c.mode);
    const std::string out = shown();
    EXPECT_EQ(screen_row(22), c.shown);
    EXPECT_EQ(out.find("Printer No."), std::string::npos) << out;
    file_close_printer();
  }
  // The mode's strings come from printer 0's record.
  EXPECT_STREQ(report_output.start_strings[4], "\x1bW1");
  EXPECT_STREQ(report_output.end_strings[0], "\x12");
}

TEST_F(Destination, BackingOutLeavesNoDestination) {
  console_->terminal.push("\x1b[A");
  EXPECT_EQ(select_destination(), 45);
  EXPECT_EQ(report_output.destination, 0);
}

}  // namespace
