/*
 * Checks the question asked when a user wants to leave: abort, quit, or go to one of two menus.
 * exit_choices() returns normally only for an abort; the other answers leave it by an exception,
 * which run() catches and turns into an Outcome. The menu answers also leave the name of the
 * program to load in the global next_program. A terminal that records its output and pictures of
 * the screen stands in for the console's own, so the prompt can be checked as it was when each key
 * was read.
 */
#include "dialogs/exit_choices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/console.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vntest_screen.h"

namespace {

constexpr char kPrompt[] = "Abort exit, Quit, Product menu, Module menu:";

// Exactly one way out is recorded: returned, ended with a status, or neither flag set and next
// naming the program to load. The status stays -1 unless the program ended.
struct Outcome {
  bool returned = false;
  bool ended = false;
  int status = -1;
  std::string next;
};

class ExitChoices : public ::testing::Test {
 protected:
  // The globals are set afresh for each test. next_program is emptied so that a name left by an
  // earlier test is not taken for a result.
  ExitChoices() : console_(make_terminal_station()), swap_(&terminal_) {
    reset_screen();
    run_context = RunContext{};
    std::strcpy(run_context.prefix, "ABCD");
    run_context.release = kRelease;
    next_program[0] = '\0';
  }

  // Clears the earlier keys, output and pictures first, so a table of cases can call it repeatedly
  // within one test.
  Outcome run(const std::string& keys, bool on_screen) {
    terminal_.keys.clear();
    terminal_.output.clear();
    terminal_.pictures.clear();
    terminal_.push(keys);
    Outcome out;
    try {
      exit_choices(on_screen);
      out.returned = true;
    } catch (const ReturnToDispatcher&) {
      out.next = next_program;
    } catch (const ProgramEnded& e) {
      out.ended = true;
      out.status = e.status;
    }
    // What the console still holds goes out at the next key read.
    if (video_state.unsent) flush_output();
    return out;
  }

  ScriptedConsole console_;
  SnapshotTerminal terminal_;
  // Declared after terminal_, so it is destroyed first and does not outlive the terminal it points
  // to.
  TerminalSwap swap_;
};

// "M" builds the overlay name from the prefix, ABCD giving ABCD0002.OVR, but with the prefix NTRA
// it leads to the same VNTRA.OVR as "P". In "7a" and "xq" the first key is refused and the second
// one answers.
TEST_F(ExitChoices, AnswersInEitherCase) {
  const struct {
    const char* keys;
    const char* prefix;
    bool returned;
    bool ended;
    const char* next;
  } cases[] = {
      {"A", "ABCD", true, false, ""},
      {"a", "ABCD", true, false, ""},
      {"Q", "ABCD", false, true, ""},
      {"q", "ABCD", false, true, ""},
      {"P", "ABCD", false, false, "VNTRA.OVR"},
      {"p", "ABCD", false, false, "VNTRA.OVR"},
      {"M", "ABCD", false, false, "ABCD0002.OVR"},
      {"m", "ABCD", false, false, "ABCD0002.OVR"},
      {"m", "NTRA", false, false, "VNTRA.OVR"},
      {"7a", "ABCD", true, false, ""},
      {"xq", "ABCD", false, true, ""},
  };
  for (const auto& c : cases) {
    std::strcpy(run_context.prefix, c.prefix);
    Outcome out = run(c.keys, true);
    EXPECT_EQ(out.returned, c.returned) << c.keys << " " << c.prefix;
    EXPECT_EQ(out.ended, c.ended) << c.keys << " " << c.prefix;
    if (c.ended) {
      EXPECT_EQ(out.status, 0) << c.keys;
    }
    EXPECT_EQ(out.next, c.next) << c.keys << " " << c.prefix;
  }
}

TEST_F(ExitChoices, OtherKeyRingsTheBellAndAsksAgain) {
  Outcome out = run("7a", true);
  EXPECT_TRUE(out.returned);
  EXPECT_NE(terminal_.output.find('\a'), std::string::npos);
  // One picture for each key read: the refused "7" and the accepted "a". Both must show the
  // complete prompt with its fill character.
  ASSERT_EQ(terminal_.pictures.size(), 2u) << terminal_.dump_all();
  for (const ScreenPicture& p : terminal_.pictures) {
    EXPECT_EQ(p[kMessageRow], std::string(kPrompt) + "_") << terminal_.dump_all();
  }
  EXPECT_EQ(screen_row(kMessageRow), "");
}

TEST_F(ExitChoices, QuitClearsTheScreenFirst) {
  put_text(5, 0, 0, "work");
  Outcome out = run("Q", true);
  EXPECT_TRUE(out.ended);
  EXPECT_EQ(screen_row(5), "");
}

TEST_F(ExitChoices, AbortLeavesTheInterruptedWindowIntact) {
  // Text placed in the window counts from the window's corner: row 3 + 2 = 5 and column 20 + 2 =
  // 22 on the screen, which is where it is looked for below.
  ASSERT_EQ(open_window(3, 20, 6, 30, ATTR_POPUP), 0);
  put_text(2, 2, ATTR_POPUP, "dialog text");
  Outcome out = run("A", true);
  EXPECT_TRUE(out.returned);
  EXPECT_EQ(video_state.current_window, 1);
  EXPECT_EQ(screen_row(5).substr(22, 11), "dialog text");
  EXPECT_NE(terminal_.pictures.at(0)[kMessageRow].find(kPrompt), std::string::npos)
      << terminal_.dump_all();
  // Written with window coordinates again, so it lands on screen row 3 + 3 = 6 only if the window
  // is still the current one.
  put_text(3, 2, ATTR_POPUP, "still here");
  EXPECT_EQ(screen_row(6).substr(22, 10), "still here");
  close_window();
}

TEST_F(ExitChoices, PlainConsoleForm) {
  Outcome out = run("a", false);
  EXPECT_TRUE(out.returned);
  // The backspace puts the cursor on the fill character. After the answer the line is wiped with
  // 70 blanks between two carriage returns, enough for the 45 characters of prompt and fill.
  std::string expected = std::string("\r\n") + kPrompt + "_\b\r" + std::string(70, ' ') + "\r";
  EXPECT_NE(terminal_.output.find(expected), std::string::npos) << terminal_.output;
}

}  // namespace
