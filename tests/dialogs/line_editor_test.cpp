/*
 * Checks the line editor, and the confirm prompt built on the same screen and keys, by feeding
 * scripted keys and comparing the return code, the edited text and the screen. The fixture puts a
 * snapshot terminal in place of the console's own, so a test can look at the screen as it was
 * during the editing and not only at its end. Keys must be queued before edit_line is called.
 * Message cache, pending message, calculator guard and windows are globals, so tests that change
 * them put them back.
 */
#include "dialogs/line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/confirm.h"
#include "dialogs/message.h"
#include "screen/console.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vntest_screen.h"

namespace {

using namespace vnkey;

constexpr int kRow = 5;
constexpr int kColumn = 10;

class LineEditor : public ::testing::Test {
 protected:
  // The console comes first, then the swap that puts terminal_ in its place; the screen is reset
  // only after that, so its drawing already goes to the snapshot terminal.
  LineEditor() : console_(make_terminal_station()), swap_(&terminal_) {
    reset_screen();
    clear_message_cache();
    // Puts the text into the cache, where the tests of refused answers and pending messages expect
    // to find it.
    cache_message(kMsgInvalidEntry, "Invalid Entry");
  }
  ~LineEditor() override { clear_message_cache(); }

  // Queues the keys and edits one field. The row comes last because few tests change it; a
  // negative one has a meaning of its own for Return.
  int edit(const std::string& keys, int length, char* text, int flags = 0, int column = kColumn,
           int row = kRow) {
    terminal_.push(keys);
    return edit_line(row, column, flags, length, text);
  }

  ScriptedConsole console_;
  SnapshotTerminal terminal_;
  // Declared after terminal_ and therefore destroyed before it, so the swap ends while the
  // terminal still exists.
  TerminalSwap swap_;
};

// Counts the writes that reach the terminal between two key reads.
class CountingTerminal : public ScriptedTerminal {
 public:
  int read_byte(int timeout_ms) override {
    // Stores the writes since the previous read. Entry k is thus the cost of answering key k-1,
    // and entry 0 is the cost of the first picture.
    per_key.push_back(writes - counted_);
    counted_ = writes;
    return ScriptedTerminal::read_byte(timeout_ms);
  }
  std::vector<int> per_key;  // writes before each byte read

 private:
  int counted_ = 0;
};

// However many drawing calls answer a typed character, the terminal gets
// them in one write, before the next key is read; and the screen shows the
// text as typed.
TEST(LineEditorOutput, ATypedCharacterCostsOneWrite) {
  for (bool pc : {true, false}) {
    SCOPED_TRACE(pc ? "PC display" : "terminal");
    ScriptedConsole console(pc ? make_pc_station() : make_terminal_station());
    CountingTerminal terminal;
    TerminalSwap swap(&terminal);
    reset_screen();
    char text[9] = "";
    terminal.push("abcd" + kBackspace + "e" + kReturn);
    EXPECT_EQ(edit_line(kRow, kColumn, 0, 8, text), 0);
    EXPECT_STREQ(text, "abce");
    // Four letters, the backspace, "e" and Return make seven reads. What is drawn after the Return
    // has no later read and is not counted.
    ASSERT_EQ(terminal.per_key.size(), 7u);
    // The field's first picture (drawing after a pause goes out at once, the
    // rest before the key), then one write per key that changed it.
    EXPECT_LE(terminal.per_key[0], 2);
    for (size_t k = 1; k < terminal.per_key.size(); ++k)
      EXPECT_EQ(terminal.per_key[k], 1) << "before key " << k;
    EXPECT_EQ(screen_row(kRow).substr(kColumn, 4), "abce");
  }
}

// One editing session: the field starts with `start`, takes `keys`, and must return `result` and
// leave `text` in the buffer.
struct EditCase {
  const char* name;
  const char* start;
  int length;
  std::string keys;
  int result;
  const char* text;
};

TEST_F(LineEditor, KeysGiveTheirResultAndText) {
  // Result 0 means accepted with a change or by Return, -45 is Down with nothing changed, and 45
  // is going back with Up or Tab. Return cuts the text at the cursor in change mode: "9" typed
  // over 12345 leaves the cursor at 1, so only "9" remains, while Down accepts 92345. At cursor 0,
  // or in insert mode, Return keeps everything. Refused keys change nothing: End then "S" in a
  // full SMITH still gives -45. A starting text cut to the field's length counts as a change,
  // hence 0 for 1234567 in three places.
  const EditCase cases[] = {
      {"change mode: 9 at the start, RTN cuts at the cursor", "12345", 5, "9" + kReturn, 0, "9"},
      {"insert mode with room keeps the rest", "12345", 6, kF9 + "9" + kReturn, 0, "912345"},
      {"insert mode in a full field refuses the key", "12345", 5, kF9 + "9" + kReturn, 0, "12345"},
      {"RTN at cursor 0 keeps the text", "12345", 5, kReturn, 0, "12345"},
      {"down at cursor 0 unchanged", "12345", 5, kDown, -45, "12345"},
      {"down after a change accepts the whole text", "12345", 5, "9" + kDown, 0, "92345"},
      {"Tab after moving does nothing", "12345", 5, kRight + kTab + kReturn, 0, "1"},
      {"Tab at cursor 0 drops the edit", "12345", 5, "9" + kLeft + kTab, 45, "12345"},
      {"up keeps the edited text", "12345", 5, "9" + kUp, 45, "92345"},
      {"up does not keep a jump text", "", 5, ";4" + kUp, 45, ""},
      {"';4' accepted after the 4", "", 5, ";4" + kDown, 0, ";4"},
      {"';4' accepted after the ';'", "", 5, ";4" + kLeft + kDown, 0, ";"},
      {"backspace at the end", "123", 5, kRight + kRight + kRight + kBackspace + kReturn, 0, "12"},
      {"backspace inside the text", "12345", 5, kRight + kRight + kBackspace + kDown, 0, "1345"},
      {"backspace at cursor 0 does nothing", "12345", 5, kBackspace + kDown, -45, "12345"},
      {"delete on a character", "12345", 5, kRight + kDelete + kDown, 0, "1345"},
      {"delete past the text does nothing", "12", 5, kRight + kRight + kDelete + kDown, -45, "12"},
      {"F7 blanks the tail", "12345", 5, kRight + kRight + kF7 + kDown, 0, "12   "},
      {"F8 restores the starting text", "12345", 5, "99" + kF8 + kDown, -45, "12345"},
      {"right stops at the end of the text", "12", 5, kRight + kRight + kRight + "9" + kDown, 0,
       "129"},
      {"left stops at 0", "12", 5, kLeft + kLeft + "9" + kDown, 0, "92"},
      {"change mode extends at the end", "ab", 4, kRight + kRight + "cd" + kDown, 0, "abcd"},
      {"full field in change mode refuses at the end", "abcd", 4,
       kRight + kRight + kRight + kRight + "x" + kDown, -45, "abcd"},
      {"insert in the middle", "abd", 5, kRight + kRight + kF9 + "c" + kDown, 0, "abcd"},
      {"F9 twice is change mode again", "12345", 5, kF9 + kF9 + "9" + kReturn, 0, "9"},
      {"starting text longer than the field is cut", "1234567", 3, kDown, 0, "123"},
      {"F6 without a look-up is ignored", "12", 5, kF6 + kDown, -45, "12"},
      {"F1 returns with the edit text", "12", 5, "9" + kF1, KEY_F1, "92"},
      {"other control keys are ignored", "12", 5, std::string("\x01\x02") + kDown, -45, "12"},
      {"Home goes to the start", "SMITH", 5, kRight + kRight + kHome + "G" + kDown, 0, "GMITH"},
      {"Home at the start changes nothing", "SMITH", 5, kHome + kDown, -45, "SMITH"},
      {"End goes after the text", "SMIT", 6, kEnd + "H" + kReturn, 0, "SMITH"},
      {"End in a full field is where Right stops", "SMITH", 5, kEnd + "S" + kDown, -45, "SMITH"},
      {"End then Left reaches the last character", "SMITH", 5, kEnd + kLeft + "S" + kDown, 0,
       "SMITS"},
      {"F10 is ignored", "SMITH", 5, kF10 + kDown, -45, "SMITH"},
      {"other keys of the terminal are ignored", "SMITH", 5, kPageDown + "\x1b[1;5C" + kDown, -45,
       "SMITH"},
  };
  for (const EditCase& c : cases) {
    // The full buffer size and not the field's length, since a starting text may be longer than
    // its field.
    char text[kEditBufferSize] = {};
    std::strcpy(text, c.start);
    int r = edit(c.keys, c.length, text);
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
    // A case that ends early would otherwise leave its keys to the next one.
    terminal_.keys.clear();
  }
}

TEST_F(LineEditor, UpperCaseFlagTurnsLettersToCapitals) {
  char text[kEditBufferSize] = "";
  // Only the letters change; the digit and the semicolon come through as typed.
  EXPECT_EQ(edit("ab1;" + kReturn, 6, text, kEditFlagUpper), 0);
  EXPECT_STREQ(text, "AB1;");
}

TEST_F(LineEditor, FullFieldRingsTheBell) {
  char text[kEditBufferSize] = "12345";
  edit(kF9 + "9" + kReturn, 5, text);
  EXPECT_NE(terminal_.output.find('\a'), std::string::npos);
}

// The sign of the length is a flag and its size is the width: -3 is a field of three places that
// starts out empty. The old text is dropped from the buffer as well, so Down returns -45,
// unchanged, and still leaves "" where "xyz" was.
TEST_F(LineEditor, EmptyFieldOfNegativeLengthHidesTheStartingText) {
  char text[kEditBufferSize] = "xyz";
  EXPECT_EQ(edit("a" + kReturn, -3, text), 0);
  EXPECT_STREQ(text, "a");
  ASSERT_FALSE(terminal_.pictures.empty());
  EXPECT_EQ(terminal_.pictures.front()[kRow].substr(kColumn), "___");
  std::strcpy(text, "xyz");
  EXPECT_EQ(edit(kDown, -3, text), -45);
  EXPECT_STREQ(text, "");
}

TEST_F(LineEditor, FieldShowsTextFillAndModeLabel) {
  char text[kEditBufferSize] = "ab";
  edit(kF9 + kReturn, 5, text);
  ASSERT_GE(terminal_.pictures.size(), 2u) << terminal_.dump_all();
  // The first picture has the field as it is before any key is handled: the text, then fill
  // characters up to the length of 5. After leaving, the fill is gone and only "ab" stays.
  EXPECT_EQ(terminal_.pictures[0][kRow].substr(kColumn), "ab___");
  EXPECT_EQ(terminal_.pictures[0][21].substr(72, 3), "Chg");
  EXPECT_TRUE(terminal_.showed(21, "Ins")) << terminal_.dump_all();
  EXPECT_EQ(screen_row(kRow).substr(kColumn), "ab");
}

TEST_F(LineEditor, BackspaceShowsTheFreedPositionAsFill) {
  char text[kEditBufferSize] = "12345";
  // Backspace at cursor 2 removes the 2, and the rest moves left: four characters remain in a
  // field of six, followed by two fill characters.
  edit(kRight + kRight + kBackspace + kDown, 6, text);
  EXPECT_TRUE(terminal_.showed(kRow, "1345__")) << terminal_.dump_all();
}

TEST_F(LineEditor, ModeLabelGoesIntoTheBorderOfAPopUpWindow) {
  ASSERT_EQ(open_window(3, 20, 6, 30, ATTR_POPUP), 0);
  char text[kEditBufferSize] = "";
  terminal_.push(kReturn);
  edit_line(2, 2, 0, 5, text);
  // The label follows the window and not the screen: with the window at row 3, column 20, of size
  // 6 by 30, it stands on row 9 from column 43.
  EXPECT_EQ(terminal_.pictures[0][3 + 6].substr(20 + 30 - 7, 3), "Chg") << terminal_.dump_all();
  close_window();
}

TEST_F(LineEditor, LookUpLabelIsOfferedAndTheRuleRestored) {
  char text[kEditBufferSize] = "12";
  // The offset added to the column announces a look-up. It makes F6 return to the caller, where a
  // plain field ignores the key, and it is taken off again before drawing: the text still appears
  // at kColumn.
  EXPECT_EQ(edit(kF6, 5, text, 0, kColumn + kLookupColumnOffset), KEY_F6);
  ASSERT_FALSE(terminal_.pictures.empty());
  EXPECT_EQ(terminal_.pictures[0][21].substr(17, 10), "F6=Look-Up");
  EXPECT_EQ(terminal_.pictures[0][kRow].substr(kColumn), "12___") << terminal_.dump_all();
  // The label covered part of the ruled line, and leaving the field must put the dashes back.
  EXPECT_EQ(screen_row(21).substr(17, 10), std::string(10, '-'));
}

// With no room to edit, the call just waits for one key and returns its code. Keys that act inside
// a field are passed on too: Ctrl-Z comes back as 26 and Ctrl-C as 3.
TEST_F(LineEditor, LengthZeroReturnsTheTranslatedKey) {
  const struct {
    std::string keys;
    int key;
  } cases[] = {{kF6, KEY_F6}, {"x", 'x'},   {kUp, KEY_UP}, {kEscape, KEY_ESCAPE},
               {kTab, 9},     {kCtrlZ, 26}, {"\x03", 3}};
  for (const auto& c : cases) {
    char text[2] = "";
    terminal_.push(c.keys);
    EXPECT_EQ(edit_line(kRow, kColumn, 0, 0, text), c.key) << c.keys;
  }
}

TEST_F(LineEditor, CutAtTheCursorWhenTheRowIsNegative) {
  char text[kEditBufferSize] = "12345";
  // Insert mode normally keeps the whole text on Return. The negative row makes it cut at the
  // cursor all the same: two steps right leave "12", and the same keys on the positive row keep
  // 12345.
  EXPECT_EQ(edit(kF9 + kRight + kRight + kReturn, 5, text, 0, kColumn, -kRow), 0);
  EXPECT_STREQ(text, "12");
  std::strcpy(text, "12345");
  EXPECT_EQ(edit(kF9 + kRight + kRight + kReturn, 5, text), 0);
  EXPECT_STREQ(text, "12345");
}

TEST_F(LineEditor, LeavingAFieldClearsAPendingMessage) {
  show_message(1, kMsgInvalidEntry, "");
  // Without a message pending at this point the checks after the edit would prove nothing.
  ASSERT_TRUE(message_pending);
  EXPECT_NE(screen_row(kMessageRow).find("Invalid Entry"), std::string::npos);
  char text[kEditBufferSize] = "1";
  edit(kReturn, 3, text);
  EXPECT_FALSE(message_pending);
  EXPECT_EQ(screen_row(kMessageRow), "");
}

// Wherever the cursor stands, typed or not: the exit choices, and Abort
// carries on with the text and the cursor where they were.
TEST_F(LineEditor, CtrlZAnywhereAsksForTheExitChoiceAndAbortCarriesOn) {
  struct Case {
    const char* name;
    int length;
    std::string keys;
    const char* text;
  };
  // Each case types on after the abort to show where the cursor was. In "after typing" the 9 has
  // replaced the 1 and the cursor is at 1, so the 8 replaces the 2 and gives 98. In the full field
  // the backspace removes the 2, which shows that the cursor was still behind it.
  const Case cases[] = {
      {"at the start", 5, kCtrlZ + "a" + "9" + kDown, "92"},
      {"after typing", 5, "9" + kCtrlZ + "a" + "8" + kDown, "98"},
      {"after moving", 5, kRight + kCtrlZ + "A" + "9" + kDown, "19"},
      {"at the end of a full field", 2, kEnd + kCtrlZ + "a" + kBackspace + kDown, "1"},
  };
  for (const Case& c : cases) {
    // showed() looks through the stored pictures, so those of the previous case must go or its
    // prompt would satisfy this one.
    terminal_.pictures.clear();
    char text[kEditBufferSize] = "12";
    EXPECT_EQ(edit(c.keys, c.length, text), 0) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
    EXPECT_TRUE(terminal_.showed(kMessageRow, "Abort exit, Quit, Product menu, Module menu:"))
        << c.name << "\n"
        << terminal_.dump_all();
  }
}

TEST_F(LineEditor, CalculatorGuardKeepsCtrlCFromStartingAnother) {
  // Set by hand to stand for a calculator that is already open. Ctrl-C is then ignored: no window
  // opens and the field counts as unchanged.
  calculator_running = true;
  char text[kEditBufferSize] = "12";
  EXPECT_EQ(edit("\x03" + kDown, 5, text), -45);
  EXPECT_EQ(video_state.current_window, 0);
  // The guard is global; left set, it would keep Ctrl-C from working in later tests.
  calculator_running = false;
}

// `refused` tells whether an answer before the last one was turned down with the Invalid Entry
// message.
struct ConfirmCase {
  const char* name;
  std::string keys;
  int result;
  bool refused;
};

TEST_F(LineEditor, ConfirmTakesOnlyYOrN) {
  const ConfirmCase cases[] = {
      {"Y", "Y" + kReturn, 1, false},
      {"lower-case n", "n" + kReturn, 0, false},
      {"empty answer, then y", kReturn + "y" + kReturn, 1, true},
      {"other letter, then N", "x" + kReturn + "N" + kReturn, 0, true},
  };
  for (const ConfirmCase& c : cases) {
    terminal_.pictures.clear();
    terminal_.push(c.keys);
    EXPECT_EQ(confirm(), c.result) << c.name;
    EXPECT_TRUE(terminal_.showed(kPromptRow, "ARE YOU SURE _ (Y/N)")) << c.name << "\n"
                                                                      << terminal_.dump_all();
    // Compared with the flag in both directions: the message must appear after a wrong or empty
    // answer and must not appear after a good one.
    EXPECT_EQ(terminal_.showed(kMessageRow, "Invalid Entry"), c.refused) << c.name << "\n"
                                                                         << terminal_.dump_all();
    EXPECT_EQ(screen_row(kPromptRow), "") << c.name;
    // Keeps the message of a refused answer from still counting as pending when the next case
    // starts.
    message_pending = false;
  }
}

}  // namespace
