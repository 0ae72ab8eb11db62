/*
 * Checks both directions between a simulated PC and a terminal: typed escape sequences become PC
 * keyboard bytes, and cells written to screen memory become escape sequences when pc_render()
 * runs. A scripted terminal supplies the keys and collects the output. The renderer remembers what
 * it last sent, so most screen tests render once and throw that output away with take() before
 * they compare what a change sends.
 */
#include "platform/pc_video.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

class PcVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_video_reset();
    set_terminal_device(&term);
  }
  void TearDown() override {
    // The device points into this fixture, so it is taken away before the fixture and its terminal
    // are destroyed.
    set_terminal_device(nullptr);
    pc_video_reset();
  }
  std::string take() {
    std::string out;
    // The swap leaves term.output empty, so the next take() holds only what was sent after this
    // one.
    out.swap(term.output);
    return out;
  }
  ScriptedTerminal term;
};

// A cell is two bytes, the character at the even offset and its attribute after it, and a row is
// 80 cells or 160 bytes. Row 3, column 10 is therefore at 500 and 501.
void put(int row, int col, int ch, int attr) {
  pc_memory_write(kPcColourSegment, row * 160 + col * 2, ch);
  pc_memory_write(kPcColourSegment, row * 160 + col * 2 + 1, attr);
}

struct KeyCase {
  std::string typed;
  std::vector<int> bytes;
};

std::string describe(const std::string& s) {
  std::string out;
  // Taken as unsigned so that a byte such as 0xe9 counts as 233 and not as a negative number.
  for (unsigned char c : s)
    out += (c < 32 || c > 126) ? "\\x" + std::to_string(c) + " " : std::string(1, c);
  return out;
}

TEST_F(PcVideo, XtermSequencesBecomePcKeyboardBytes) {
  // An extended key gives two bytes, 0 and then its scan code, whichever sequence the terminal
  // uses for it: both ESC [ A and ESC O A give 0, 0x48. An unknown sequence such as ESC [ Z is
  // swallowed whole, so the q after it is the first byte read, while ESC x is no sequence and
  // gives both bytes.
  const KeyCase cases[] = {
      {"\x1bOP", {0, 0x3B}},   {"\x1bOQ", {0, 0x3C}},   {"\x1bOS", {0, 0x3E}},
      {"\x1b[15~", {0, 0x3F}}, {"\x1b[17~", {0, 0x40}}, {"\x1b[20~", {0, 0x43}},
      {"\x1b[11~", {0, 0x3B}}, {"\x1b[A", {0, 0x48}},   {"\x1b[B", {0, 0x50}},
      {"\x1b[D", {0, 0x4B}},   {"\x1b[C", {0, 0x4D}},   {"\x1bOA", {0, 0x48}},
      {"\x1bOD", {0, 0x4B}},   {"\x1b[3~", {0, 0x53}},  {"\x1b[1;5A", {0, 0x48}},
      {"\x7f", {8}},           {"\x08", {8}},           {"\r", {13}},
      {"\x03\x1a", {3, 26}},   {"\x1bx", {27, 'x'}},    {"\x1b[Zq", {'q'}},
      {"\xe9", {0xe9}},
  };
  for (const KeyCase& c : cases) {
    term.push(c.typed);
    std::vector<int> got;
    for (size_t i = 0; i < c.bytes.size(); ++i) got.push_back(pc_keyboard_read());
    EXPECT_EQ(got, c.bytes) << "typed " << describe(c.typed);
    // Reading just the expected number of bytes must have used up the whole sequence, or its tail
    // would turn up as typed characters.
    EXPECT_TRUE(term.keys.empty()) << "typed " << describe(c.typed);
    // Bytes still waiting after a failed case are dropped so that they do not spoil the next one.
    pc_keyboard_reset();
    term.keys.clear();
  }
}

TEST_F(PcVideo, ALoneEscapeIsEscape) {
  term.timeout_when_empty = true;
  // An escape byte may begin a sequence, so the reader has to look for more. Nothing follows here,
  // and the byte is delivered as the key itself.
  term.push("\x1b");
  EXPECT_EQ(pc_keyboard_read(), 27);
  EXPECT_EQ(pc_keyboard_read(), kTerminalGone);
}

TEST_F(PcVideo, AnEndingSignalWhileAnEscapeSequenceIsAwaitedIsPassedOn) {
  term.push("\x1b");
  // This entry makes the wait for the rest of the sequence end as a signal would. With SIGTERM
  // pending the read reports the interruption instead of an escape key.
  term.keys.push_back(kTerminalInterrupted);
  raise_pending_signal_for_test(SIGTERM);
  EXPECT_EQ(pc_keyboard_read(), kTerminalInterrupted);
  // The pending signal is shared by the whole process and this fixture does not clear it, so the
  // test does.
  clear_pending_signal();
}

// A signal that ends nothing (the terminal was resized) does not cut a key
// in two: the rest of its sequence is still read as that key.
TEST_F(PcVideo, AResizeWhileAnEscapeSequenceIsAwaitedKeepsTheKey) {
  term.push("\x1b");
  term.keys.push_back(kTerminalInterrupted);
  term.push("[");
  term.keys.push_back(kTerminalInterrupted);
  term.push("A");
  EXPECT_EQ(pc_keyboard_read(), 0);
  EXPECT_EQ(pc_keyboard_read(), kScanUp);
}

TEST_F(PcVideo, TheScanCodeOfAnExtendedKeyIsWaiting) {
  term.push("\x1b[A");
  EXPECT_EQ(pc_keyboard_waiting(), 1);
  EXPECT_EQ(pc_keyboard_read(), 0);
  // The terminal has no more input now. The scan code is held by the keyboard side, and must be
  // announced or a program that polls first would miss the second half of the key.
  EXPECT_EQ(pc_keyboard_waiting(), 1);
  EXPECT_EQ(pc_keyboard_read(), 0x48);
  EXPECT_EQ(pc_keyboard_waiting(), 0);
}

TEST_F(PcVideo, OnlyChangedCellsAreSent) {
  pc_render();
  std::string first = take();
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "the first render clears the terminal";
  pc_render();
  EXPECT_EQ(take(), "") << "nothing changed and the cursor where it was: nothing is sent";
  pc_bios_set_cursor(2, 4);
  pc_render();
  // The cursor counts from 0 and the terminal from 1, so row 2, column 4 becomes 3;5.
  EXPECT_EQ(take(), "\x1b[3;5H") << "only the cursor moved";
  pc_bios_set_cursor(0, 0);
  pc_render();
  take();
  put(3, 10, 'A', 0x1E);
  put(3, 11, 'B', 0x1E);
  // Moved away from the changed cells so that the output shows both positions: 4;11 where the text
  // goes, then 6;1 where the cursor is left. The two neighbouring cells share an attribute and go
  // out as one run.
  pc_bios_set_cursor(5, 0);
  pc_render();
  // CGA yellow on blue: bright ANSI yellow (93) on ANSI blue (44).
  EXPECT_EQ(take(), "\x1b[4;11H\x1b[0;93;44mAB\x1b[0m\x1b[6;1H");
}

TEST_F(PcVideo, ColoursAndMonochromeRenditions) {
  struct Case {
    int segment;
    int attribute;
    std::string rendition;
  };
  // In colour the low four bits are the foreground, the next three the background and the top bit
  // blinks. The PC numbers blue 1 and red 4, ANSI the other way round: 0x31 is blue on cyan, 34 on
  // 46, and 0xA2 is blinking green on green. In monochrome the same byte selects underline,
  // reverse, bold, blink or hidden.
  const Case cases[] = {
      {kPcColourSegment, 0x07, "\x1b[0;37;40m"}, {kPcColourSegment, 0x4F, "\x1b[0;97;41m"},
      {kPcColourSegment, 0x31, "\x1b[0;34;46m"}, {kPcColourSegment, 0xA2, "\x1b[0;32;42;5m"},
      {kPcMonoSegment, 0x07, "\x1b[0m"},         {kPcMonoSegment, 0x70, "\x1b[0;7m"},
      {kPcMonoSegment, 0x01, "\x1b[0;4m"},       {kPcMonoSegment, 0x0F, "\x1b[0;1m"},
      {kPcMonoSegment, 0x87, "\x1b[0;5m"},       {kPcMonoSegment, 0x00, "\x1b[0;8m"},
  };
  for (const Case& c : cases) {
    pc_video_reset();
    pc_select_display(c.segment);
    pc_render();
    // The first drawing of the newly selected display is dropped, so the comparison sees only the
    // one changed cell.
    take();
    pc_memory_write(c.segment, 0, 'x');
    pc_memory_write(c.segment, 1, c.attribute);
    pc_render();
    EXPECT_EQ(take(), "\x1b[1;1H" + c.rendition + "x\x1b[0m\x1b[1;1H")
        << "segment " << std::hex << c.segment << " attribute " << c.attribute;
  }
}

TEST_F(PcVideo, LineDrawingCharactersAreSentAsUtf8) {
  pc_render();
  take();
  // The last code, 0x00, has no picture and must come out as a space.
  const int chars[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xDB, 0x00};
  for (int i = 0; i < 8; ++i) put(0, i, chars[i], 0x07);
  pc_render();
  std::string out = take();
  EXPECT_NE(out.find("┌─┐│└┘█ "), std::string::npos) << out;
}

// For a terminal without UTF-8 or colour: every byte sent is ASCII, lines
// read as lines, and the cells that stood out by their colours stand out
// by renditions that are no colour.
TEST_F(PcVideo, APlainRenderingSendsAsciiAndNoColour) {
  pc_set_plain(true);
  pc_render();
  take();
  const int chars[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xDB, 0x00, 0xC9, 0xCD,
                       0xBA, 0x82, 0x9A, 0x01, 0x1A, 0x7F, 0xE1, 0xFF, 0xF1, 0xB1};
  const int count = static_cast<int>(sizeof chars / sizeof chars[0]);
  // Twenty codes fill twenty cells and must give twenty ASCII characters, one for each, or the
  // columns behind them would shift. For example 0xC9 becomes +, 0xCD becomes = and 0x82 becomes a
  // bare e.
  for (int i = 0; i < count; ++i) put(0, i, chars[i], 0x07);
  pc_render();
  std::string out = take();
  EXPECT_NE(out.find("+-+|++# +=|eUo>^B +#"), std::string::npos) << out;
  struct Case {
    int attribute;
    const char* rendition;
  };
  // A background other than black becomes reverse and a bright foreground becomes bold: 0x1F has
  // both and gives 7;1, 0x30 only the background and gives 7.
  const Case cases[] = {
      {0x07, "\x1b[0m"},     {0x0F, "\x1b[0;1m"}, {0x1F, "\x1b[0;7;1m"}, {0x70, "\x1b[0;7m"},
      {0x4F, "\x1b[0;7;1m"}, {0x30, "\x1b[0;7m"}, {0x87, "\x1b[0;5m"},
  };
  for (const Case& c : cases) {
    // The same cell is used each time, and only changed cells are sent, so neighbouring rows of
    // the table need different attributes.
    put(1, 0, 'x', c.attribute);
    pc_render();
    out = take();
    EXPECT_EQ(out, "\x1b[2;1H" + std::string(c.rendition) + "x\x1b[0m\x1b[1;1H")
        << "attribute " << std::hex << c.attribute;
  }
  for (int i = 0; i < kPcColumns; ++i) put(2, i, 0x80 + i, 0x10 + (i % 0x70));
  pc_render();
  out = take();
  for (unsigned char byte : out) ASSERT_LT(byte, 0x80) << out;
  EXPECT_EQ(out.find(";3"), std::string::npos) << "a foreground colour: " << out;
  EXPECT_EQ(out.find(";4"), std::string::npos) << "a background colour: " << out;
  // Back to the full rendering, the terminal is drawn anew.
  pc_set_plain(false);
  pc_render();
  EXPECT_NE(take().find("┌─┐│└┘█"), std::string::npos);
}

TEST_F(PcVideo, ScrollMovesRowsUpAndFillsWithTheAttribute) {
  // Each row starts with its own letter, a in row 0 to y in row 24, so a letter tells which row it
  // came from. After scrolling rows 0 to 23 by one, row 0 shows b and row 22 shows x.
  for (int r = 0; r < 25; ++r) put(r, 0, 'a' + r, 0x07);
  pc_bios_scroll_up(1, 0, 0, 23, 79, 0x1F);
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 0), 'b');
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 22 * 160), 'x');
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 23 * 160), ' ');
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 23 * 160 + 1), 0x1F);
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 24 * 160), 'y') << "row 24 is outside the scroll";
  // A count of 0 blanks the whole window, as the PC's BIOS does.
  pc_bios_scroll_up(0, 0, 0, 24, 79, 0x07);
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 24 * 160), ' ');
}

TEST_F(PcVideo, AbsentMemoryIgnoresWritesAndOutOfRangeIsIgnored) {
  pc_set_memory_present(kPcMonoSegment, false);
  pc_memory_write(kPcMonoSegment, 0, 0x41);
  EXPECT_EQ(pc_memory_read(kPcMonoSegment, 0), 0xff);
  // kPcMemoryBytes is the first offset past the end. The write must be dropped, and a read there
  // gives 0xff like a read of absent memory.
  pc_memory_write(kPcColourSegment, kPcMemoryBytes, 0x41);
  EXPECT_EQ(pc_memory_read(kPcColourSegment, kPcMemoryBytes), 0xff);
  EXPECT_EQ(pc_memory_read(0xA000, 0), 0xff);
}

}  // namespace
