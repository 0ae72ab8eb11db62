// The menu prompt, the confirmation, help and the look-up lists of the test
// program VNPY99, driven key by key through the terminal harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace {

// Screen rows count from 0. The test program reports what a dialog returned on this row, and most
// tests read their result there.
constexpr int kResultRow = 19;
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;

// Steps shared by the tests: start() brings up the menu, open_lookup() goes on from there to an
// open list, and choose() takes the highlighted row and carries the edit through to the result.
// Each begins by waiting for, or relying on, the screen the step before it left.
class DialogsEndToEnd : public FieldTestProgram {
 protected:
  // Waits for the menu so that no key is sent before the prompt is there. A failed ASSERT here
  // returns from this helper only; the calling test goes on and fails at its own next wait.
  void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
  }
  // The look-up window of section 2 or 3, open on its first page.
  void open_lookup(PtySession& s, const char* menu_key) {
    start(s);
    s.send(std::string(menu_key) + "\r");
    // The F6 hint shows that the field is being edited; F6 sent earlier would go to the menu
    // prompt.
    ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
    s.send_key(PtyKey::kF6);
    ASSERT_TRUE(s.wait_for_text("<RTN>=Select")) << s.screen_dump();
  }
  // Chooses the highlighted row, accepts the field and returns the result row.
  std::string choose(PtySession& s, const char* label) {
    // Two Returns are needed: this one picks the row and closes the list, the second accepts the
    // field. The wait and drain between them make sure that the field, not the list, gets the
    // second. EXPECT is used because ASSERT cannot be used in a function that returns a value.
    s.send_key(PtyKey::kEnter);
    EXPECT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
    s.drain();
    s.send_key(PtyKey::kEnter);
    EXPECT_TRUE(s.wait_for_row_text(kResultRow, label)) << s.screen_dump();
    return s.row_text(kResultRow);
  }
};

TEST_F(DialogsEndToEnd, HeaderAndQuit) {
  PtySession s(options());
  start(s);
  EXPECT_NE(s.row_text(0).find("Ver.VNPY99:01.00"), std::string::npos) << s.screen_dump();
  EXPECT_NE(s.row_text(0).find("Field Test"), std::string::npos);
  EXPECT_NE(s.row_text(21).find("F1=Help"), std::string::npos);
  s.send("q\r");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

// A letter and a longer beginning of the word choose the same option: "C" and "ch" both give 4.
// The number 7 gives 15 and has no confirmation text, so the empty string skips that check. The
// PRINT row shows one amount in two forms, with CR behind it and in parentheses.
TEST_F(DialogsEndToEnd, AnswersSelectOptions) {
  const struct {
    const char* keys;
    const char* selected;
    const char* result;
  } cases[] = {
      {"C\r", "Change Selected.", "CHOSEN 4"},
      {"ch\r", "Change Selected.", "CHOSEN 4"},
      {"P\r", "Print Selected.", "PRINT ' 1234.50CR' '(1234.50)'"},
      {"PR\r", "Print Selected.", "PRINT ' 1234.50CR' '(1234.50)'"},
      {"7\r", "", "CHOSEN 15"},
  };
  for (const auto& c : cases) {
    PtySession s(options());
    start(s);
    s.send(c.keys);
    // The confirmation is shown before the program acts on the choice and
    // may be cleared soon after, so it is looked for first.
    if (c.selected[0] != '\0') {
      EXPECT_TRUE(s.wait_for_text(c.selected)) << c.keys << "\n" << s.screen_dump();
    }
    EXPECT_TRUE(s.wait_for_row_text(kResultRow, c.result)) << c.keys << "\n" << s.screen_dump();
  }
}

// The answers cover a wrong second letter, an unknown letter, a number too many, an empty answer
// and a letter with a malformed number.
TEST_F(DialogsEndToEnd, UnknownAnswersRedisplayThePrompt) {
  const char* const answers[] = {"PO\r", "X\r", "100\r", "\r", "P1X\r"};
  for (const char* answer : answers) {
    PtySession s(options());
    start(s);
    s.send(answer);
    s.drain();
    // The entry must be emptied as well: the menu text is followed by 15 fill characters with
    // nothing of the refused answer left.
    EXPECT_EQ(s.row_text(kPromptRow), std::string(kFieldTestMenu) + std::string(15, '_'))
        << answer << "\n"
        << s.screen_dump();
    EXPECT_EQ(s.row_text(kResultRow), "") << answer;
    EXPECT_EQ(s.cursor_row(), kPromptRow);
    // A valid answer in the same session shows that the prompt is really waiting for input again
    // and was not just redrawn.
    s.send("C\r");
    EXPECT_TRUE(s.wait_for_row_text(kResultRow, "CHOSEN 4")) << answer << "\n" << s.screen_dump();
  }
}

TEST_F(DialogsEndToEnd, NumberSignAnswerAsksForANumber) {
  PtySession s(options());
  start(s);
  s.send("#\r");
  EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "Please Enter A Number From The Above Menu"))
      << s.screen_dump();
}

TEST_F(DialogsEndToEnd, NumberEditsThatLineOfTheGroup) {
  PtySession s(options());
  start(s);
  s.send("3\r");
  ASSERT_TRUE(s.wait_for_row_text(4, "Item")) << s.screen_dump();
  s.send("bolt\r4\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "LINE 3 0 'bolt    ' 4")) << s.screen_dump();
  EXPECT_EQ(s.row_text(7).substr(10, 4), "bolt") << s.screen_dump();
  EXPECT_EQ(s.row_text(5).substr(10, 4), "    ") << "other lines are left alone\n"
                                                 << s.screen_dump();
}

// "P12" asks for another program, which this menu refuses with a message while staying where it
// is. "A" then still works, and "Q" goes back to the first menu instead of ending the program.
TEST_F(DialogsEndToEnd, QuitStyleThreeRefusesAProgramJump) {
  PtySession s(options());
  start(s);
  s.send("O\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestOtherMenu)) << s.screen_dump();
  s.send("P12\r");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, "This program cannot be left from here"))
      << s.screen_dump();
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestOtherMenu)) << s.screen_dump();
  s.send("A\r");
  EXPECT_TRUE(s.wait_for_row_text(kResultRow, "OTHER 1")) << s.screen_dump();
  s.send("Q\r");
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
}

TEST_F(DialogsEndToEnd, ConfirmationRefusesAnEmptyAnswer) {
  PtySession s(options());
  start(s);
  s.send("O\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestOtherMenu)) << s.screen_dump();
  s.send("D\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
  // Return alone is no answer to this question: it brings the error message, and the same question
  // then accepts "y".
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, "Invalid Entry")) << s.screen_dump();
  s.send("y\r");
  EXPECT_TRUE(s.wait_for_row_text(kResultRow, "CONFIRM 1")) << s.screen_dump();
  // The choice and its answer are sent together, so the answer may arrive before the question is
  // shown. The result changes from 1 to 0, so the row left by the first round cannot satisfy the
  // wait.
  s.send("D\rn\r");
  EXPECT_TRUE(s.wait_for_row_text(kResultRow, "CONFIRM 0")) << s.screen_dump();
}

TEST_F(DialogsEndToEnd, HelpOfTheMenu) {
  PtySession s(options());
  start(s);
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("Fields edits a field of every type.")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  // Lets the help window close before the next answer is typed at the menu.
  s.drain();
  s.send("C\r");
  EXPECT_TRUE(s.wait_for_row_text(kResultRow, "CHOSEN 4")) << s.screen_dump();
}

// With seven rows a page the first page runs from 000001 to 000007, so the last of these is waited
// for and 000008 must be absent.
TEST_F(DialogsEndToEnd, KeyedListShowsKeysAndNames) {
  PtySession s(options());
  open_lookup(s, "K");
  ASSERT_TRUE(s.wait_for_text("000007")) << s.screen_dump();
  std::string dump = s.screen_dump();
  EXPECT_NE(dump.find("000001"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("000008"), std::string::npos) << "seven rows a page\n" << dump;
  EXPECT_NE(dump.find("Up/Dn"), std::string::npos) << dump;
  EXPECT_NE(dump.find("<ESC>=Quit"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Select:"), std::string::npos) << dump;
  EXPECT_NE(dump.find(", "), std::string::npos) << "names beside the keys\n" << dump;
}

// The list holds the keys 000001 to 000040 and wraps at both ends. Seven times Down from the first
// row reaches 1 + 7 = 8, the top of the next page, and one Up from there goes back across the page
// boundary to 7.
TEST_F(DialogsEndToEnd, KeyedListChoosesByMovingAndPaging) {
  const struct {
    const char* name;
    std::vector<PtyKey> keys;
    const char* key;
  } cases[] = {
      {"first row", {}, "000001"},
      {"down once", {PtyKey::kDown}, "000002"},
      {"down to the next page", std::vector<PtyKey>(7, PtyKey::kDown), "000008"},
      {"up from the first page goes to the end", {PtyKey::kUp}, "000040"},
      {"down after the end starts again", {PtyKey::kUp, PtyKey::kDown}, "000001"},
      {"up from a page's first row",
       {PtyKey::kDown, PtyKey::kDown, PtyKey::kDown, PtyKey::kDown, PtyKey::kDown, PtyKey::kDown,
        PtyKey::kDown, PtyKey::kUp},
       "000007"},
      {"left and right do nothing", {PtyKey::kRight, PtyKey::kLeft}, "000001"},
  };
  for (const auto& c : cases) {
    PtySession s(options());
    open_lookup(s, "K");
    for (PtyKey k : c.keys) s.send_key(k);
    s.drain();
    std::string line = choose(s, "KEY");
    // Twelve characters cover "KEY '", the six digits and the closing quote; the record number and
    // result behind them are not compared here.
    EXPECT_EQ(line.substr(0, 12), std::string("KEY '") + c.key + "'") << c.name << "\n"
                                                                      << s.screen_dump();
  }
}

// Typed digits move the start of the list: "00002" shows 000020 to 000026. Backspace takes off the
// 2, and with the 3 the list starts at 000030 and ends at 000036, so Return picks record 30.
TEST_F(DialogsEndToEnd, TypingNarrowsTheKeyedList) {
  PtySession s(options());
  open_lookup(s, "K");
  s.send("00002");
  ASSERT_TRUE(s.wait_for_text("000026")) << s.screen_dump();
  EXPECT_EQ(s.screen_dump().find("000019"), std::string::npos) << s.screen_dump();
  s.send_key(PtyKey::kBackspace);
  s.send("3");
  ASSERT_TRUE(s.wait_for_text("000036")) << s.screen_dump();
  std::string line = choose(s, "KEY");
  EXPECT_EQ(line, "KEY '000030' RECORD 30 RESULT 0") << s.screen_dump();
  // Record 3 was in the program's buffer before the look-up. The list reads other records to fill
  // its rows, so the buffer must hold 3 again afterwards, not the chosen 30.
  EXPECT_EQ(s.row_text(20), "BUFFER '000003'") << "the current record is put back\n"
                                               << s.screen_dump();
}

// Here the key is typed in the field before F6, and the list opens at it: 000015 on the first row
// and 000021 on the seventh.
TEST_F(DialogsEndToEnd, StartsAtTheFieldsText) {
  PtySession s(options());
  start(s);
  s.send("K\r");
  ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
  s.send("000015");
  s.send_key(PtyKey::kF6);
  ASSERT_TRUE(s.wait_for_text("000021")) << s.screen_dump();
  EXPECT_EQ(s.screen_dump().find("000014"), std::string::npos) << s.screen_dump();
  std::string line = choose(s, "KEY");
  EXPECT_EQ(line, "KEY '000015' RECORD 15 RESULT 0") << s.screen_dump();
}

// After the choice the next field is edited with the record's own value. REF15 and five fill
// characters make up its ten positions; "NEW1" replaces the whole value, and is stored padded with
// six blanks.
TEST_F(DialogsEndToEnd, ChosenRecordsFieldsAreShownAndStored) {
  PtySession s(options());
  open_lookup(s, "K");
  s.send("000015");
  ASSERT_TRUE(s.wait_for_text("000021")) << s.screen_dump();
  std::string line = choose(s, "KEY");
  ASSERT_EQ(line, "KEY '000015' RECORD 15 RESULT 0") << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(10, "Reference")) << s.screen_dump();
  s.drain();
  EXPECT_NE(s.row_text(9).find(", "), std::string::npos) << s.screen_dump();
  EXPECT_EQ(s.row_text(10), "  Reference         REF15_____") << s.screen_dump();
  s.send("NEW1\r");
  EXPECT_TRUE(s.wait_for_row_text(20, "DATA 0 'NEW1      '")) << s.screen_dump();
  EXPECT_EQ(s.row_text(10), "  Reference         NEW1") << s.screen_dump();
}

// Leaving the list goes back to the edit with the field still empty, so accepting it reports six
// blanks and record 0.
TEST_F(DialogsEndToEnd, EscapeLeavesTheFieldAsItWas) {
  PtySession s(options());
  open_lookup(s, "K");
  s.send_key(PtyKey::kEscape);
  ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
  s.drain();
  // Without this check the Return below could still go to the list and choose its first row.
  EXPECT_EQ(s.screen_dump().find("<RTN>=Select"), std::string::npos) << s.screen_dump();
  s.send_key(PtyKey::kEnter);
  EXPECT_TRUE(s.wait_for_row_text(kResultRow, "KEY '      ' RECORD 0 RESULT 0")) << s.screen_dump();
}

// In this list the typed digits are a record number, so the field receives "12" without leading
// zeros, unlike the six-digit keys of the other list.
TEST_F(DialogsEndToEnd, NumberedListChoosesARecordNumber) {
  PtySession s(options());
  open_lookup(s, "N");
  s.send("12");
  s.drain();
  std::string line = choose(s, "NUMBER");
  EXPECT_EQ(line, "NUMBER '12' RECORD 12 RESULT 0") << s.screen_dump();
  EXPECT_EQ(s.row_text(20), "BUFFER '000003'") << "the current record is put back\n"
                                               << s.screen_dump();
}

// Up from the first row must skip unused records at the end of the file and stop at 40, the last
// one in use; Down from there comes back to 1.
TEST_F(DialogsEndToEnd, NumberedListWrapsOverFreeRecords) {
  const struct {
    const char* name;
    std::vector<PtyKey> keys;
    const char* number;
  } cases[] = {
      {"up from the first page: the last record in use", {PtyKey::kUp}, "40"},
      {"and down again: the first", {PtyKey::kUp, PtyKey::kDown}, "1"},
      {"down to the second page", std::vector<PtyKey>(7, PtyKey::kDown), "8"},
  };
  for (const auto& c : cases) {
    PtySession s(options());
    open_lookup(s, "N");
    for (PtyKey k : c.keys) s.send_key(k);
    s.drain();
    std::string line = choose(s, "NUMBER");
    EXPECT_EQ(line, std::string("NUMBER '") + c.number + "' RECORD " + c.number + " RESULT 0")
        << c.name << "\n"
        << s.screen_dump();
  }
}

TEST_F(DialogsEndToEnd, NumberedListTakesOnlyDigits) {
  PtySession s(options());
  open_lookup(s, "N");
  // The "x" is dropped without disturbing the entry, so the "3" after it still finds record 3.
  s.send("x3");
  s.drain();
  std::string line = choose(s, "NUMBER");
  EXPECT_EQ(line, "NUMBER '3' RECORD 3 RESULT 0") << s.screen_dump();
}

TEST_F(DialogsEndToEnd, RecordsLockedElsewhereAreLeftOut) {
  // Lives until the end of the test, so the records are held while both sessions run. The checks
  // that follow make sure the locks were really obtained and number more than the 40 records the
  // lists show.
  EmployeeLocks locks(installation_);
  ASSERT_TRUE(locks.held());
  ASSERT_GT(locks.count(), 40);
  for (const char* menu_key : {"K", "N"}) {
    PtySession s(options());
    // open_lookup() is no use here, as it waits for a list window; with the records locked a
    // message comes up in its place.
    start(s);
    s.send(std::string(menu_key) + "\r");
    ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
    s.send_key(PtyKey::kF6);
    ASSERT_TRUE(s.wait_for_text("No Data To Display")) << menu_key << "\n" << s.screen_dump();
    // Any key should do to dismiss the message; the program then returns to the edit of the field.
    s.send("x");
    ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
    s.drain();
    EXPECT_EQ(s.screen_dump().find("No Data To Display"), std::string::npos) << s.screen_dump();
  }
}

// The exit prompt uses the message row beneath the open list. After the abort both the rows and
// the highlight must be as before: one Down moves from 000001 to 000002.
TEST_F(DialogsEndToEnd, ExitPromptInAListKeepsTheWindow) {
  PtySession s(options());
  open_lookup(s, "K");
  ASSERT_TRUE(s.wait_for_text("000007")) << s.screen_dump();
  s.send(pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, "Abort exit, Quit, Product menu, Module menu:"))
      << s.screen_dump();
  EXPECT_NE(s.screen_dump().find("000007"), std::string::npos) << s.screen_dump();
  s.send("a");
  s.drain();
  EXPECT_EQ(s.row_text(kMessageRow), "") << s.screen_dump();
  EXPECT_NE(s.screen_dump().find("000007"), std::string::npos) << s.screen_dump();
  s.send_key(PtyKey::kDown);
  std::string line = choose(s, "KEY");
  EXPECT_EQ(line.substr(0, 13), "KEY '000002' ") << s.screen_dump();
}

// Two separate sessions, one for F1 and one for F6, each pressed after a row has been chosen and
// the field is being edited again.
TEST_F(DialogsEndToEnd, HelpAndLookUpKeysWorkInTheEditAfterAChoice) {
  {
    PtyOptions with_keys = options();
    // With AHELP set the help window names the key asked for, so the section number can be checked
    // without depending on a help text.
    with_keys.env.emplace_back("AHELP", "1");
    PtySession s(with_keys);
    open_lookup(s, "K");
    s.send_key(PtyKey::kEnter);
    ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
    s.drain();
    s.send_key(PtyKey::kF1);
    ASSERT_TRUE(s.wait_for_text("Section:2:")) << "F1 after a choice asks for help\n"
                                               << s.screen_dump();
    s.send_key(PtyKey::kEscape);
    s.drain();
    s.send_key(PtyKey::kEnter);
    EXPECT_TRUE(s.wait_for_row_text(kResultRow, "KEY")) << s.screen_dump();
  }
  {
    PtySession s(options());
    open_lookup(s, "K");
    s.send("000012");
    ASSERT_TRUE(s.wait_for_text("000018")) << s.screen_dump();
    s.send_key(PtyKey::kEnter);
    ASSERT_TRUE(s.wait_for_row_text(21, "F6=Look-Up")) << s.screen_dump();
    s.drain();
    // The first list must be gone before F6 is sent, otherwise the wait after it would be met by
    // the old window.
    ASSERT_EQ(s.screen_dump().find("<RTN>=Select"), std::string::npos) << s.screen_dump();
    s.send_key(PtyKey::kF6);
    ASSERT_TRUE(s.wait_for_text("<RTN>=Select")) << "F6 after a choice opens the list again\n"
                                                 << s.screen_dump();
    ASSERT_TRUE(s.wait_for_text("000018")) << s.screen_dump();
    // Pages counted from the first key would put 12 in the middle of 8 to 14. That 000011 is
    // absent shows that the list starts at the key itself.
    EXPECT_EQ(s.screen_dump().find("000011"), std::string::npos)
        << "the list starts at the chosen key\n"
        << s.screen_dump();
    std::string line = choose(s, "KEY");
    EXPECT_EQ(line, "KEY '000012' RECORD 12 RESULT 0") << s.screen_dump();
  }
}

}  // namespace
