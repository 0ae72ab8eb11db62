/*
 * Checks the stack of screen windows from two sides: what reaches the display, and what
 * shadow_cell says each window has recorded. A test builds a ScriptedConsole for a PC or a
 * terminal station, in most cases calls reset_screen, and then opens, writes, repaints or closes
 * windows. Window 0 is the full screen and current_window is the top of the stack; put_text and
 * repaint_region take positions relative to that top window. PC results are read back from colour
 * memory, terminal results from the bytes sent.
 */
#include "screen/window_table.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc_video.h"
#include "screen/console.h"
#include "tests/support/console_fixture.h"

namespace {

// Entry 0 is for no flags and entry b + 1 for flag bit b, so flag 16 (bit 4) shows as entry 5,
// 0x30.
constexpr int kPcAttr[7] = {0x07, 0x0F, 0x4F, 0x1F, 0x70, 0x30, 0x2F};

// A row is 80 cells of two bytes, character first and attribute second: row 3, column 10 has its
// character at 500 and its attribute at 501.
int colour_char(int row, int col) { return pc_memory_read(kPcColourSegment, row * 160 + col * 2); }
int colour_attr(int row, int col) {
  return pc_memory_read(kPcColourSegment, row * 160 + col * 2 + 1);
}

// When several flags are set the highest bit wins, so the search runs downwards; bits above 5 are
// ignored.
int pc_attribute_of(int flags) {
  for (int bit = 5; bit >= 0; --bit)
    if (flags & (1 << bit)) return kPcAttr[bit + 1];
  return kPcAttr[0];
}

TEST(WindowTable, OpenWindowDrawsAndRecordsItsFrame) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  // The third and fourth arguments are the last row and column inside the window, not counts: 4
  // and 6 make 5 rows of 7 cells.
  ASSERT_EQ(open_window(3, 10, 4, 6, 16), 0);
  EXPECT_EQ(video_state.current_window, 1);
  const ScreenWindow& w = window_table[1];
  EXPECT_EQ(w.buffer_size, 5 * 7 * 2);
  const char* rows[] = {"\xDA\xC4\xC4\xC4\xC4\xC4\xBF", "\xB3     \xB3", "\xB3     \xB3",
                        "\xB3     \xB3", "\xC0\xC4\xC4\xC4\xC4\xC4\xD9"};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 7; ++c) {
      // Without the cast a signed char would turn 0xDA negative, and it would never equal the byte
      // read from memory.
      int expected = static_cast<unsigned char>(rows[r][c]);
      EXPECT_EQ(colour_char(3 + r, 10 + c), expected) << r << "," << c;
      EXPECT_EQ(colour_attr(3 + r, 10 + c), kPcAttr[5]) << r << "," << c;
      // A recorded cell has the character in its high byte and the flags in its low byte: the
      // corner 0xDA with flags 16 is 0xDA10.
      EXPECT_EQ(shadow_cell(1, r, c), (expected << 8) | 16) << r << "," << c;
    }
  }
  EXPECT_EQ(shadow_cell(0, 3, 10), 0) << "the full screen keeps what was beneath";
}

TEST(WindowTable, OpenWindowClipsToTheScreen) {
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  ASSERT_EQ(open_window(20, 70, 10, 20, 0), 0);
  // The window is cut at the last row and column of the screen: 20 + 3 is row 23 and 70 + 9 is
  // column 79.
  EXPECT_EQ(window_table[1].last_row, 3);
  EXPECT_EQ(window_table[1].last_column, 9);
}

TEST(WindowTable, ATenthWindowIsRefusedAndChangesNothing) {
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  for (int i = 0; i < 9; ++i) ASSERT_EQ(open_window(i, i, 5, 10, 0), 0) << "window " << i + 1;
  con.take_output();
  const ScreenWindow before = window_table[9];
  EXPECT_EQ(open_window(1, 1, 3, 3, 0), -1);
  EXPECT_EQ(video_state.current_window, 9);
  // The same buffer pointer shows that the refused call did not replace the top window's storage.
  EXPECT_EQ(window_table[9].buffer, before.buffer);
  EXPECT_EQ(con.take_output(), "");
  for (int i = 9; i >= 1; --i) EXPECT_EQ(close_window(), 0) << "window " << i;
  // With the nine windows gone only the full screen is left, and that cannot be closed.
  EXPECT_EQ(close_window(), -1);
}

TEST(WindowTable, ClosingTheUpperOfTwoWindowsRepaintsFromTheWindowsBeneath) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  // The full screen: rows 0-14 of letters, each row with its own flags.
  for (int r = 0; r < 15; ++r)
    put_text(r, 0, r % 3 == 0 ? 0 : 1 << (r % 6), "%-60.60s",
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567");
  ASSERT_EQ(open_window(2, 5, 6, 20, 2), 0);
  // Relative to the window at (2,5), this text lands on screen cell (6,17), which the next window
  // will cover.
  put_text(4, 12, 8, "lower");
  ASSERT_EQ(open_window(5, 15, 6, 20, 4), 0);
  put_text(1, 1, 32, "upper");

  struct Cell {
    int ch;
    int flags;
  };
  // Works out what a screen cell must show once the upper window is gone: the lower window's
  // record inside its rectangle, the full screen's elsewhere. A cell without a character counts as
  // a space but keeps its flags.
  auto expected_at = [&](int row, int col) -> Cell {
    const ScreenWindow& lower = window_table[1];
    int from;
    int r;
    int c;
    if (row >= lower.top && row <= lower.top + lower.last_row && col >= lower.left &&
        col <= lower.left + lower.last_column) {
      from = 1;
      r = row - lower.top;
      c = col - lower.left;
    } else {
      from = 0;
      r = row;
      c = col;
    }
    int cell = shadow_cell(from, r, c);
    return {cell < kBlankCell ? ' ' : cell >> 8, cell & 0xff};
  };
  ASSERT_EQ(close_window(), 0);
  EXPECT_EQ(video_state.current_window, 1);
  // Rows 5 to 11 and columns 15 to 35 are the whole rectangle of the closed window, borders
  // included.
  for (int row = 5; row <= 11; ++row) {
    for (int col = 15; col <= 35; ++col) {
      Cell e = expected_at(row, col);
      EXPECT_EQ(colour_char(row, col), e.ch) << "cell " << row << "," << col;
      EXPECT_EQ(colour_attr(row, col), pc_attribute_of(e.flags)) << "cell " << row << "," << col;
    }
  }
  // The overlap shows the lower window's border and text, the rest the
  // full screen.
  EXPECT_EQ(colour_char(6, 17), 'l') << "lower window's text at its (4,12)";
  EXPECT_EQ(colour_attr(6, 17), pc_attribute_of(8));
  EXPECT_EQ(colour_char(8, 15), 0xC4) << "lower window's bottom border";
  EXPECT_EQ(colour_attr(8, 15), pc_attribute_of(2));
  EXPECT_EQ(colour_char(8, 25), 0xD9) << "lower window's bottom-right corner";
  // Column 26 is the first one right of the lower window, where the full screen's text has reached
  // "a". Row 8 was written with flag 1 << 2.
  EXPECT_EQ(colour_char(8, 26), 'a');
  EXPECT_EQ(colour_attr(8, 26), pc_attribute_of(1 << (8 % 6)));
  EXPECT_EQ(colour_char(11, 30), 'a' + 4);
  EXPECT_EQ(colour_attr(11, 30), pc_attribute_of(1 << (11 % 6)));
}

TEST(WindowTable, ClosingRepaintsATerminalWithSpacesForEmptyCells) {
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  put_text(1, 1, 0, "xy");
  ASSERT_EQ(open_window(1, 1, 1, 2, 0), 0);
  con.take_output();
  ASSERT_EQ(close_window(), 0);
  // Cursor positions count from 1, so window cell (1,1) is 02;02. The 2 by 3 area comes back row
  // by row, its unwritten cells sent as spaces.
  EXPECT_EQ(con.take_output(), "\x1b[0m\x1b[02;02Hxy \x1b[03;02H   ");
  EXPECT_EQ(shadow_cell(0, 1, 1), 'x' << 8) << "the repaint is not recorded again";
}

TEST(WindowTable, RepaintRegionRedrawsFromTheWindowsOwnBuffer) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  ASSERT_EQ(open_window(4, 4, 5, 20, 16), 0);
  put_text(2, 1, 16, "%s", "line");
  // The column limit of 100 is cut to the window's last column, 20, which is screen column 24. The
  // flags passed here replace the recorded 16.
  ASSERT_EQ(repaint_region(2, 1, 2, 100, 8), 0);
  EXPECT_EQ(colour_char(6, 5), 'l');
  EXPECT_EQ(colour_attr(6, 5), pc_attribute_of(8));
  EXPECT_EQ(colour_attr(6, 24), pc_attribute_of(8)) << "the right border is the last column";
  EXPECT_EQ(colour_attr(6, 25), kPcAttr[0]) << "nothing past the window";
}

TEST(WindowTable, RepaintRegionWithoutABufferFails) {
  // No reset_screen comes first here, so there is no buffer to repaint from.
  ScriptedConsole con(make_terminal_station());
  EXPECT_EQ(repaint_region(0, 0, 2, 2, 0), -1);
}

TEST(WindowTable, ResetScreenClosesEveryWindowAndClears) {
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  put_text(3, 3, 0, "abc");
  open_window(2, 2, 4, 10, 0);
  open_window(3, 3, 4, 10, 0);
  con.take_output();
  reset_screen();
  EXPECT_EQ(video_state.current_window, 0);
  EXPECT_EQ(window_table[1].buffer_size, 0);
  EXPECT_EQ(window_table[2].buffer_size, 0);
  EXPECT_EQ(shadow_cell(0, 3, 3), 0);
  EXPECT_EQ(video_state.recording, 1);
  // Cursor home followed by erase display, the standard terminal sequences for clearing the
  // screen.
  EXPECT_NE(con.take_output().find("\x1b[H\x1b[2J"), std::string::npos);
}

TEST(WindowTable, ResetScreenClearsAPcDisplay) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  put_text(24 - 1, 5, 1, "abc");
  reset_screen();
  EXPECT_EQ(colour_char(23, 5), ' ');
  EXPECT_EQ(colour_attr(23, 5), kPcAttr[0]);
  // The PC display has a 25th row, row 24, and the reset must blank that one too.
  EXPECT_EQ(colour_char(24, 79), ' ');
}

}  // namespace
