// The calculator and help as a user sees them: a real program in a
// pseudo-terminal, its screen read back through a terminal emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "services/big_endian.h"
#include "tests/support/demo_folder.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;

// The calculator window's place on the screen and its display line.
constexpr int kTop = 4;
constexpr int kLeft = 12;
// Both are worked out from the window's corner, giving row 7 and column 19, so they follow when
// the corner is changed.
constexpr int kDisplayRow = kTop + 3;
constexpr int kDisplayColumn = kLeft + 7;

// Shared by the calculator and the help tests through the two aliases below. Each test gets a
// scratch folder of its own, so a help file written by one is not seen by another.
class DialogScreen : public ::testing::Test {
 protected:
  // Options for running format_demo on the given station, with `args` choosing the dialog to open.
  // With show_keys the variable AHELP is set in the program's environment.
  PtyOptions demo(const std::string& station, std::vector<std::string> args,
                  bool show_keys = false) {
    PtyOptions o = demo_options(pty_bin("format_demo"), station, directory_, args);
    if (show_keys) o.env.push_back({"AHELP", "1"});
    return o;
  }

  // The product's help file with one text of three lines.
  void write_help() {
    // Record 0 is kept free for the header, whose count can be filled in only when the others have
    // been added.
    std::vector<HelpRecord> records(1);
    const char* lines[] = {"Pay rate of the employee", "in dollars per hour", "third line"};
    for (int i = 0; i < 3; ++i)
      records.push_back(make_help_record(19, 3, 'D', 12, i + 1, i == 0 ? 3 : 0, lines[i]));
    // Has the same numbers as the 'D' records and differs in its type, so that a look-up ignoring
    // the type would show this text too.
    records.push_back(make_help_record(19, 3, 'V', 12, 1, 1, "Value field text"));
    // The count leaves out the header itself: five records are in the vector, so 4 is stored,
    // big-endian, at byte 12.
    put_be32(records[0].bytes + 12, static_cast<uint32_t>(records.size() - 1));
    std::ofstream file(directory_ / "VNPYHELP.DAT", std::ios::binary | std::ios::trunc);
    for (const HelpRecord& r : records)
      file.write(reinterpret_cast<const char*>(r.bytes), kHelpRecordSize);
  }

  // Waits until the display line shows `text` (15 characters) and returns
  // what its cells hold then.
  static std::string display(PtySession& s, const std::string& text) {
    // The answer of the wait is not checked here: after a timeout the cells read below differ from
    // `text`, and the caller's comparison fails with the screen dump.
    s.wait_for_row_text(kDisplayRow, text);
    // The same digits may stand on the tape of that row: let the display
    // line itself be written before reading it.
    s.drain();
    // Read at the display's own column, since the wait above is satisfied by the text anywhere in
    // the row.
    return cells(s, kDisplayRow, kDisplayColumn, static_cast<int>(text.size()));
  }

  // Joins the text of `width` cells from `column` on. Blanks inside the range are part of the
  // result, so the padding of a number is compared as well.
  static std::string cells(const PtySession& s, int row, int column, int width) {
    std::string text;
    for (int c = column; c < column + width; ++c) text += s.cell(row, c).text;
    return text;
  }

  // Has to stay ahead of directory_, which is initialised from it: members are initialised in the
  // order of their declaration.
  ScratchFolder folder_{"vncalc_pty_"};
  fs::path directory_ = folder_.path();
};

using CalculatorScreen = DialogScreen;

TEST_F(CalculatorScreen, PercentThenEqualsAndSelectWritesTheField) {
  // The same keys have to give the same screens on both kinds of station.
  for (const char* station : {"pc", "terminal"}) {
    PtySession s(demo(station, {"calc:12"}));
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_text("Calculator-02.00")) << station << "\n" << s.screen_dump();
    EXPECT_EQ(display(s, "         0.0000"), "         0.0000") << s.screen_dump();
    s.send("200+10%");
    // Waiting for the tape line first makes sure the percentage has been worked out before the
    // display is read.
    ASSERT_TRUE(s.wait_for_text("10.0000  %")) << s.screen_dump();
    EXPECT_EQ(display(s, "        20.0000"), "        20.0000") << s.screen_dump();
    s.send("=");
    ASSERT_TRUE(s.wait_for_text("20.0000  =")) << s.screen_dump();
    ASSERT_TRUE(s.wait_for_text("220.0000")) << s.screen_dump();
    EXPECT_EQ(display(s, "       220.0000"), "       220.0000") << s.screen_dump();
    s.send("s");
    // Result 1 with the value in brackets: the field of 12 characters gets the number without the
    // display's padding.
    ASSERT_TRUE(s.wait_for_row_text(0, "CALC 1 [220.0000]")) << s.screen_dump();
    // The window is gone and what it covered is shown again.
    EXPECT_EQ(s.row_text(kDisplayRow), "") << s.screen_dump();
    s.send("x");
    EXPECT_EQ(s.wait_for_exit(), 0);
  }
}

TEST_F(CalculatorScreen, DivisionByZeroShowsTheErrorAndClears) {
  PtySession s(demo("terminal", {"calc:12"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Calculator-02.00")) << s.screen_dump();
  s.send("25/0=");
  ASSERT_TRUE(s.wait_for_text("Overflow Error")) << s.screen_dump();
  EXPECT_EQ(display(s, "Error"), "Error") << s.screen_dump();
  s.send("3+4=");
  // The tape line proves that the new sum was taken in after the error; 7.0000 can come only from
  // 3+4, with nothing left of 25/0.
  ASSERT_TRUE(s.wait_for_text("4.0000  =")) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_text("7.0000")) << s.screen_dump();
  s.send("q");
  // Leaving with "q" gives 0 and an empty field, although the display held 7.
  ASSERT_TRUE(s.wait_for_row_text(0, "CALC 0 []")) << s.screen_dump();
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

TEST_F(CalculatorScreen, TenthIntegerDigitIsRefused) {
  PtySession s(demo("terminal", {"calc:20"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Calculator-02.00")) << s.screen_dump();
  s.send("9999999999");
  // Ten nines are sent and nine remain. The display has commas, but the field written by "s" below
  // has none.
  ASSERT_TRUE(s.wait_for_text("999,999,999.0000")) << s.screen_dump();
  s.send("s");
  ASSERT_TRUE(s.wait_for_row_text(0, "CALC 1 [999999999.0000]")) << s.screen_dump();
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

TEST_F(CalculatorScreen, CtrlCInAFieldOpensItAndSelectFillsTheField) {
  PtySession s(demo("terminal", {"edit:10"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  // Keys go to the field once it is shown (its fill characters).
  ASSERT_TRUE(s.wait_for_row_text(20, "__________")) << s.screen_dump();
  // Opens the calculator over the field being edited. "s" then puts 36.0000 into that field, and
  // editing goes on until the Return below accepts it.
  s.send(pty_ctrl('C'));
  ASSERT_TRUE(s.wait_for_text("Calculator-02.00")) << s.screen_dump();
  s.send("12*3=s");
  ASSERT_TRUE(s.wait_for_row_text(20, "36.0000")) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(0, "EDIT 0 [36.0000]")) << s.screen_dump();
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

using HelpScreen = DialogScreen;

TEST_F(HelpScreen, FieldHelpShowsItsTextInAWindow) {
  write_help();
  PtySession s(demo("pc", {"help:19:3:D:12"}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Pay rate of the employee")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("in dollars per hour")) << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("third line")) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(0, "HELP 0")) << s.screen_dump();
  // Searches what the program sent and not just the final screen, so the wrong text fails the test
  // even if it was covered or erased afterwards.
  EXPECT_EQ(s.output().find("Value field text"), std::string::npos);
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

TEST_F(HelpScreen, WithAhelpSetTheKeyWindowStaysUntilEscape) {
  // The third argument sets AHELP, which makes the window show the look-up keys given on the
  // command line: program 0, section 19, type X, number 0.
  PtySession s(demo("terminal", {"help:0:19:X:0"}, true));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Help for application:VNPY:")) << s.screen_dump();
  for (const char* line :
       {"Program:0:", "Section:19:", "Data or Value:X:", "Data Number:0:", "<ESC>=Quit"}) {
    EXPECT_TRUE(s.wait_for_text(line)) << line << "\n" << s.screen_dump();
  }
  // Return must not close this window. The drain lets the program's answer arrive first, since the
  // checks below would otherwise pass on a screen that is merely late.
  s.send("\r");
  s.drain();
  EXPECT_TRUE(s.wait_for_text("Section:19:")) << s.screen_dump();
  EXPECT_EQ(s.row_text(0).find("HELP"), std::string::npos) << s.screen_dump();
  s.send("\x1b\x1b");  // the terminal station's Escape
  ASSERT_TRUE(s.wait_for_row_text(0, "HELP 0")) << s.screen_dump();
  s.send("x");
  EXPECT_EQ(s.wait_for_exit(), 0);
}

}  // namespace
