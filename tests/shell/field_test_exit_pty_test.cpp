// The exit choices reached by Ctrl-Z in the test program VNPY99, through the
// terminal harness.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace {

// Screen rows are counted from 0.
constexpr int kResultRow = 19;
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr char kExitPrompt[] = "Abort exit, Quit, Product menu, Module menu:";

class ExitEndToEnd : public FieldTestProgram {
 protected:
  // Waiting for the menu makes sure that the keys of a test reach its prompt and not the program
  // start. A failed ASSERT leaves only this method, not the calling test.
  void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
  }
};

TEST_F(ExitEndToEnd, DigitRingsTheBellAndAbortCarriesOn) {
  PtySession s(options());
  start(s);
  s.send(pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, kExitPrompt)) << s.screen_dump();
  // Only output after this point is searched, so an earlier bell cannot satisfy the check.
  size_t before = s.output().size();
  s.send("7");
  s.drain();
  EXPECT_NE(s.output().find('\a', before), std::string::npos);
  // 44 is the length of kExitPrompt.
  EXPECT_EQ(s.row_text(kMessageRow).substr(0, 44), kExitPrompt) << s.screen_dump();
  s.send("a");
  s.drain();
  EXPECT_EQ(s.row_text(kMessageRow), "") << s.screen_dump();
  // A normal choice still works, so the abort left the menu in use.
  s.send("C\r");
  EXPECT_TRUE(s.wait_for_row_text(kResultRow, "CHOSEN 4")) << s.screen_dump();
}

TEST_F(ExitEndToEnd, LowerCaseQuitEndsTheProgram) {
  PtySession s(options());
  start(s);
  s.send(pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, kExitPrompt)) << s.screen_dump();
  s.send("q");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
  EXPECT_EQ(s.row_text(0), "") << s.screen_dump();
}

// Typed or not, a field offers the exit choices; Abort leaves the typed
// text in the field, and Quit ends the program from there too.
TEST_F(ExitEndToEnd, CtrlZAfterTypingOffersTheExitChoices) {
  PtySession s(options());
  start(s);
  s.send("C" + pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, kExitPrompt)) << s.screen_dump();
  s.send("a");
  ASSERT_TRUE(s.wait_for_row(kMessageRow, "")) << s.screen_dump();
  s.send("\r");
  EXPECT_TRUE(s.wait_for_row_text(kResultRow, "CHOSEN 4")) << s.screen_dump();
  s.send("C" + pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, kExitPrompt)) << s.screen_dump();
  s.send("Q");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

}  // namespace
