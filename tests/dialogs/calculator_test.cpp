/*
 * Runs the whole calculator dialog inside the test process, with scripted keys and captured
 * output. Keys are pushed before the call, because calculator() reads them until one leaves the
 * window; the tests then compare its result, the field and the text drawn. Station record, version
 * and window state are globals that the fixture sets up for each test.
 */
#include "dialogs/calculator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/line_editor.h"
#include "screen/video_state.h"
#include "screen/window_table.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "tests/support/console_fixture.h"

namespace {

constexpr char kEscape[] = "\x1b\x1b";

struct CalculatorFixture : ::testing::Test {
  CalculatorFixture() : console(make_terminal_station()) {
    station_record = make_terminal_station();
    // The version ends up in the window title, "Calculator-02.00"; the destructor empties it again
    // for tests that follow.
    std::strcpy(run_context.version, "02.00");
    reset_screen();
  }
  ~CalculatorFixture() override { run_context.version[0] = 0; }
  ScriptedConsole console;
};

using Calculator = CalculatorFixture;

TEST_F(Calculator, SelectWritesTheDisplayedValueIntoTheField) {
  // Without "=" the pending addition is not done, so "200+10%S" gives 20. A narrow field cuts the
  // text on the right: 5.0000 in three characters is "5.0". After an error, select still returns 1
  // and writes zero.
  struct Case {
    const char* keys;
    int width;
    int result;
    const char* field;
  } cases[] = {
      {"200+10%=s", 12, 1, "220.0000"},
      {"200+10%S", 12, 1, "20.0000"},
      {"5s", 3, 1, "5.0"},
      {"9999999999s", 20, 1, "999999999.0000"},
      {"12.5ns", 10, 1, "-12.5000"},
      {"7*6q", 10, 0, "unchanged"},
      {"25/0=s", 10, 1, "0.0000"},
  };
  for (const auto& c : cases) {
    char field[32] = "unchanged";
    console.terminal.push(c.keys);
    EXPECT_EQ(calculator(field, c.width), c.result) << c.keys;
    EXPECT_STREQ(field, c.field) << c.keys;
    // No key may be left over, and the window must be closed, or the next case would start from a
    // different state.
    EXPECT_TRUE(console.terminal.keys.empty()) << c.keys;
    EXPECT_EQ(video_state.current_window, 0) << c.keys;
  }
}

TEST_F(Calculator, EscapeLeavesWithoutWriting) {
  char field[16] = "42";
  console.terminal.push("123");
  console.terminal.push(kEscape);
  EXPECT_EQ(calculator(field, 10), 0);
  EXPECT_STREQ(field, "42");
}

TEST_F(Calculator, DivisionByZeroShowsTheErrorAndClears) {
  char field[16] = "";
  // Drops what was drawn before, so that the searches below see the calculator's output only.
  console.take_output();
  console.terminal.push("25/0=");
  console.terminal.push("3+4=s");
  EXPECT_EQ(calculator(field, 10), 1);
  std::string out = console.take_output();
  // The bell comes directly before the word on the display line; the longer text belongs to the
  // tape.
  EXPECT_NE(out.find("\aError"), std::string::npos);
  EXPECT_NE(out.find("Overflow Error"), std::string::npos);
  EXPECT_STREQ(field, "7.0000");
}

TEST_F(Calculator, WindowShowsKeypadTitleAndTape) {
  char field[16] = "";
  console.take_output();
  console.terminal.push("200+10%=q");
  EXPECT_EQ(calculator(field, 10), 0);
  std::string out = console.take_output();
  for (const char* text : {"Calculator-02.00", "Memory", "F1=Help", "MC", "M+", "200.0000  +",
                           "10.0000  %", "20.0000  =", "     220.0000"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text;
  }
}

TEST_F(Calculator, TenthIntegerDigitRingsTheBell) {
  char field[32] = "";
  console.take_output();
  console.terminal.push("999999999");
  console.terminal.push("9s");
  EXPECT_EQ(calculator(field, 20), 1);
  EXPECT_STREQ(field, "999999999.0000");
  std::string out = console.take_output();
  EXPECT_NE(out.find('\a'), std::string::npos);
}

TEST_F(Calculator, CtrlCInTheLineEditorPutsTheResultIntoTheField) {
  char text[16] = "";
  console.terminal.push("\x03");
  console.terminal.push("12*3=s");
  console.terminal.push("\r");
  EXPECT_EQ(edit_line(5, 10, 0, 10, text), 0);
  EXPECT_STREQ(text, "36.0000");
  // The guard is released on the way out, so Ctrl-C can open the calculator again.
  EXPECT_FALSE(calculator_running);
}

}  // namespace
