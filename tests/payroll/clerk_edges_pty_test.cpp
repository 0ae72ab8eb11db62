// The edges a clerk meets in every program, through the real group file in
// a pseudo-terminal on an installation the builder makes: the calculator's
// tape, Ctrl-Z in a field already typed in, and the plain screen for a
// terminal without UTF-8 or colour.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/payroll/installed_programs_fixture.h"
#include "tests/support/pty_session.h"

namespace {

constexpr int kRuleRow = 1;
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr char kQuickEditMenu[] = "Select- Quit,Specify,Edit,Turn Sure Off:";
constexpr char kExitPrompt[] = "Abort exit, Quit, Product menu, Module menu:";
// The calculator's window (row 4, column 12) and its tape (column 28 of the
// window, from its row 1).
constexpr int kCalculatorTop = 4;
constexpr int kCalculatorLeft = 12;
constexpr int kTapeRow = kCalculatorTop + 1;
constexpr int kTapeColumn = kCalculatorLeft + 28;

class ClerkEdges : public InstalledPrograms {
 protected:
  // Quick edit, started as the README starts a group file by hand.
  static PtyOptions quick_edit(std::vector<std::pair<std::string, std::string>> env = {}) {
    return program_options("VNPY0802", {"VNPY2002.OVR"}, std::move(env));
  }

  static void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kQuickEditMenu)) << s.screen_dump();
  }

  static std::string cells(const PtySession& s, int row, int column, int width) {
    std::string text;
    for (int c = column; c < column + width; ++c) text += s.cell(row, c).text;
    return text;
  }
};

TEST_F(ClerkEdges, TheCalculatorsTapeShowsBothOperandsAndTheResult) {
  PtySession s(quick_edit());
  start(s);
  s.send(pty_ctrl('C'));
  ASSERT_TRUE(s.wait_for_text("Calculator-")) << s.screen_dump();
  s.send("40*21.25=");
  ASSERT_TRUE(s.wait_for_row_text(kTapeRow + 2, "850.0000")) << s.screen_dump();
  const std::vector<std::string> tape = {"        40.0000  *",
                                         "        21.2500  =", "       850.0000   "};
  for (size_t i = 0; i < tape.size(); ++i) {
    EXPECT_EQ(cells(s, kTapeRow + static_cast<int>(i), kTapeColumn, 18), tape[i])
        << "tape line " << i + 1 << "\n"
        << s.screen_dump();
  }
  s.send_key(PtyKey::kEscape);
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return p.row_text(kTapeRow).find("Calculator") == std::string::npos &&
           p.row_text(kTapeRow).find("40.0000") == std::string::npos;
  })) << s.screen_dump();
  s.send("\x1aq");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

TEST_F(ClerkEdges, CtrlZInAFieldTypedInOffersTheExitChoices) {
  PtySession s(quick_edit());
  start(s);
  s.send("E");
  ASSERT_TRUE(s.wait_input_read()) << s.screen_dump();
  s.send(pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, kExitPrompt)) << s.screen_dump();
  s.send("A");
  ASSERT_TRUE(s.wait_for_row(kMessageRow, "")) << s.screen_dump();
  // The "E" typed before is still the answer.
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Edit Selected.")) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(2, "Value")) << s.screen_dump();
  // In the employee's key, half typed: Quit ends the program from there.
  s.send("0000");
  ASSERT_TRUE(s.wait_input_read()) << s.screen_dump();
  s.send(pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, kExitPrompt)) << s.screen_dump();
  s.send("q");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

// Whether every cell of the screen is ASCII in the terminal's own colours.
std::string first_coloured_or_wide_cell(const PtySession& s) {
  for (int row = 0; row < s.rows(); ++row) {
    for (int column = 0; column < s.columns(); ++column) {
      const PtyCell cell = s.cell(row, column);
      if (cell.code > 0x7e || cell.foreground != -1 || cell.background != -1)
        return "row " + std::to_string(row) + " column " + std::to_string(column) + " '" +
               cell.text + "' colours " + std::to_string(cell.foreground) + "/" +
               std::to_string(cell.background);
    }
  }
  return "";
}

TEST_F(ClerkEdges, ATerminalWithoutUtf8OrColourGetsPlainAsciiLinesAndNoColour) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    bool plain;
  };
  const Case cases[] = {
      {"a UTF-8 locale", {}, false},
      {"TERM=dumb", {{"TERM", "dumb"}}, true},
      {"NO_COLOR", {{"NO_COLOR", "1"}}, true},
      {"the C locale", {{"LANG", "C"}}, true},
      {"no locale", {{"LANG", ""}}, true},
      {"LC_ALL without UTF-8", {{"LC_ALL", "en_US.ISO-8859-1"}}, true},
  };
  for (const Case& c : cases) {
    PtySession s(quick_edit(c.env));
    start(s);
    s.send(pty_ctrl('C'));
    ASSERT_TRUE(s.wait_for_text("Calculator-")) << c.what << "\n" << s.screen_dump();
    s.drain();
    const std::string rule = s.row_text(kRuleRow);
    const std::string frame = cells(s, kCalculatorTop, kCalculatorLeft, 2);
    if (c.plain) {
      EXPECT_EQ(rule.substr(0, 10), std::string(10, '-')) << c.what << "\n" << s.screen_dump();
      EXPECT_EQ(frame, "+-") << c.what << "\n" << s.screen_dump();
      EXPECT_EQ(first_coloured_or_wide_cell(s), "") << c.what << "\n" << s.screen_dump();
      // What colour set apart still stands out: the calculator's window.
      EXPECT_TRUE(s.cell(kCalculatorTop + 3, kCalculatorLeft + 2).reverse) << c.what;
    } else {
      EXPECT_EQ(rule.substr(0, 9), "───") << c.what << "\n" << s.screen_dump();
      EXPECT_EQ(frame, "┌─") << c.what << "\n" << s.screen_dump();
      EXPECT_NE(first_coloured_or_wide_cell(s), "") << c.what;
    }
    s.send("q\x1aq");
    EXPECT_EQ(s.wait_for_exit(), 0) << c.what << "\n" << s.screen_dump();
  }
}

}  // namespace
