/*
 * Drives the console layer through its own calls and checks the result from two sides: the
 * simulated PC video memory and the bytes a scripted terminal received. A test usually builds a
 * station record, changes it if needed, hands it to a ScriptedConsole, and then moves the cursor,
 * writes text or reads keys. The window table and the video state are shared by all the console
 * calls, and many checks read them directly. Tests that look at windows or shadow cells call
 * reset_screen first, because nothing is recorded before it. Where a test cares about later bytes
 * alone, it calls take_output to discard the earlier ones.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

#include "platform/pc_video.h"
#include "platform/signals.h"
#include "tests/support/console_fixture.h"

namespace {

// PC attribute bytes of make_pc_station: normal, then bits 0..5.
constexpr int kPcAttr[7] = {0x07, 0x0F, 0x4F, 0x1F, 0x70, 0x30, 0x2F};

// A row is 80 cells of two bytes, the character first and its attribute after it. Row 3, column 5
// has its character at 3 * 160 + 10 = 490 and its attribute at 491.
int colour_char(int row, int col) { return pc_memory_read(kPcColourSegment, row * 160 + col * 2); }
int colour_attr(int row, int col) {
  return pc_memory_read(kPcColourSegment, row * 160 + col * 2 + 1);
}

// The range is not checked: a count that runs past column 79 goes on into the next row of video
// memory.
std::string colour_row(int row, int from, int count) {
  std::string s;
  for (int c = from; c < from + count; ++c) s += static_cast<char>(colour_char(row, c));
  return s;
}

// Row and column are zero-based, before the offsets are added. The expected text shows the
// lead-in, separator and trailer as "<", "," and ">".
struct AddressCase {
  int encoding;
  int row_offset;
  int column_offset;
  char row_first;
  int row;
  int column;
  std::string expected;
};

// Encoding 3 pads to three digits, so row 5 with offset 32 becomes 037. Encodings 2 and 0 pad to
// two, and encoding 1 sends the sum as a single character: 5 + 32 = 37 and 9 + 32 = 41. With 'N'
// the column goes first. The 'X' case sends two equal coordinates, so it shows that the value is
// accepted but not which order it picks.
TEST(Console, CursorAddressingFollowsTheStationRecord) {
  const AddressCase cases[] = {
      {3, 32, 32, 'Y', 5, 0, "<037,032>"},
      {3, 0, 0, 'Y', 5, 79, "<005,079>"},
      {2, 1, 1, 'Y', 5, 9, "<06,10>"},
      {0, 0, 0, 'Y', 23, 7, "<23,07>"},
      {2, 1, 1, 'N', 5, 9, "<10,06>"},
      {1, 32, 32, 'Y', 5, 9, std::string("<") + char(37) + "," + char(41) + ">"},
      {1, 32, 32, 'X', 0, 0, "< , >"},
  };
  for (const AddressCase& c : cases) {
    StationRecord rec = make_terminal_station();
    set_station_sequence(rec, kStationCursorLeadIn, "<");
    set_station_sequence(rec, kStationCursorSeparator, ",");
    set_station_sequence(rec, kStationCursorTrailer, ">");
    set_station_byte(rec, kStationCoordEncoding, c.encoding);
    set_station_byte(rec, kStationRowOffset, c.row_offset);
    set_station_byte(rec, kStationColumnOffset, c.column_offset);
    set_station_byte(rec, kStationRowFirst, c.row_first);
    ScriptedConsole con(rec);
    move_cursor(c.row, c.column);
    flush_output();
    EXPECT_EQ(con.take_output(), c.expected)
        << "encoding " << c.encoding << " offsets " << c.row_offset << "/" << c.column_offset
        << " row-first " << c.row_first << " at " << c.row << "," << c.column;
  }
}

// The request is first clipped to the window's limits 6 and 20, then the corner is added: 4 + 6 =
// 10 and 10 + 20 = 30. This station counts from one, hence 11;31. The window table keeps the
// position relative to the window.
TEST(Console, CursorAddressingInAWindowAddsItsCorner) {
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  ASSERT_EQ(open_window(4, 10, 6, 20, 0), 0);
  con.take_output();
  move_cursor(30, 100);
  flush_output();
  EXPECT_EQ(con.take_output(), "\x1b[11;31H");
  EXPECT_EQ(window_table[1].cursor_row, 6);
  EXPECT_EQ(window_table[1].cursor_column, 20);
}

// The limits themselves are reachable positions, not limit minus one. Two coordinate systems are
// kept: window_table holds 8 and 40 within the window, while video_state holds the screen
// position, 2 + 8 = 10 and 3 + 40 = 43.
TEST(Console, MoveCursorIsClippedToThePopUpWindow) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  ASSERT_EQ(open_window(2, 3, 8, 40, 0), 0);
  move_cursor(30, 100);
  EXPECT_EQ(window_table[1].cursor_row, 8);
  EXPECT_EQ(window_table[1].cursor_column, 40);
  EXPECT_EQ(video_state.cursor_row, 10);
  EXPECT_EQ(video_state.cursor_column, 43);
}

struct AttrCase {
  int flags;
  int pc_attribute;
  std::string terminal;
};

// Flags 1 + 4 set bits 0 and 2: the PC shows the attribute of bit 2 alone, kPcAttr[3], while the
// terminal gets both sequences, lowest bit first. When bit 0 is clear the normal sequence leads,
// as in [N][P][R] for 2 + 8. Bit 6 lies outside the six flags, so 64 + 2 acts like 2.
TEST(Console, PcShowsTheHighestFlagWhileTerminalRenditionsCombine) {
  StationRecord term = make_terminal_station();
  // Bit -1 stands for the normal entry. A different letter in each sequence lets the output show
  // which were sent and in what order.
  for (int bit = -1; bit < 6; ++bit)
    set_station_sequence(term, attribute_entry_offset(bit),
                         "[" + std::string(1, char('N' + bit + 1)) + "]");
  // Normal is "[N]", bit 0 "[O]", bit 1 "[P]" ... bit 5 "[T]".
  const AttrCase cases[] = {
      {0, kPcAttr[0], "[N]"},
      {1, kPcAttr[1], "[O]"},
      {1 + 4, kPcAttr[3], "[O][Q]"},
      {2 + 8, kPcAttr[4], "[N][P][R]"},
      {63, kPcAttr[6], "[O][P][Q][R][S][T]"},
      {64 + 2, kPcAttr[2], "[N][P]"},
  };
  for (const AttrCase& c : cases) {
    {
      ScriptedConsole con(make_pc_station());
      set_attributes(c.flags);
      // The attribute sits in the high byte of the word, so 0x0F is held as 0x0F00.
      EXPECT_EQ(video_state.attribute_word, c.pc_attribute << 8) << "flags " << c.flags;
      EXPECT_EQ(video_state.flags, c.flags & 0x3f);
      put_char('A');
      EXPECT_EQ(colour_attr(0, 0), c.pc_attribute) << "flags " << c.flags;
    }
    {
      ScriptedConsole con(term);
      set_attributes(c.flags);
      EXPECT_EQ(con.take_output(), c.terminal) << "flags " << c.flags;
    }
  }
}

// 2 + 64 is masked to 2, which is already in force, so nothing is sent. Changing to 1 sends a
// single sequence, without the normal one before it, because bit 0 is set.
TEST(Console, UseAttributesSendsOnlyAChange) {
  ScriptedConsole con(make_terminal_station());
  set_attributes(2);
  con.take_output();
  use_attributes(2 + 64);
  EXPECT_EQ(con.take_output(), "");
  use_attributes(1);
  EXPECT_EQ(con.take_output(), "\x1b[1m");
}

// The PC drops these characters without moving the cursor, so 'Z' lands in the cell where the
// control character was aimed. A terminal gets the byte unchanged, but the shadow buffer does not
// record it.
TEST(Console, ControlCharactersOnEachKindOfConsole) {
  for (int c = 1; c < 32; ++c) {
    // Bell, backspace, line feed and carriage return have effects of their own; the last three are
    // tested on the PC below.
    if (c == 7 || c == 8 || c == 10 || c == 13) continue;
    {
      ScriptedConsole con(make_pc_station());
      reset_screen();
      move_cursor(3, 5);
      put_char(c);
      put_char('Z');
      flush_output();
      EXPECT_EQ(colour_char(3, 5), 'Z') << "control " << c;
      // A shadow cell holds the character in its high byte and the flags in its low byte.
      EXPECT_EQ(shadow_cell(0, 3, 5) >> 8, 'Z') << "control " << c;
    }
    {
      ScriptedConsole con(make_terminal_station());
      reset_screen();
      move_cursor(3, 5);
      flush_output();
      con.take_output();
      put_char(c);
      flush_output();
      EXPECT_EQ(con.take_output(), std::string(1, char(c))) << "control " << c;
      EXPECT_EQ(shadow_cell(0, 3, 5), 0) << "control " << c;
    }
  }
}

// Backspace steps the cursor back, and the next character overwrites the cell. At column 0 it
// stays there.
TEST(Console, PcBackspaceReturnAndLineFeedMoveTheCursor) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  move_cursor(4, 10);
  put_char('a');
  put_char(8);
  put_char('b');
  EXPECT_EQ(colour_char(4, 10), 'b');
  put_char(13);
  EXPECT_EQ(video_state.cursor_column, 0);
  put_char(10);
  EXPECT_EQ(video_state.cursor_row, 5);
  move_cursor(4, 0);
  put_char(8);
  EXPECT_EQ(video_state.cursor_column, 0);
}

// The full row leaves the cursor at column 80, one past the last cell, without scrolling. The next
// character triggers the scroll: the bottom row moves up to 22, 'X' starts a fresh row 23, and the
// cursor ends at column 1.
TEST(Console, WritingPastTheLastColumnOfRow23Scrolls) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  put_text(0, 0, 0, "top");
  put_text(23, 0, 0, "%-80s", "bottom row");
  EXPECT_EQ(video_state.cursor_column, 80);
  put_char('X');
  EXPECT_EQ(colour_row(22, 0, 10), "bottom row");
  EXPECT_EQ(colour_char(23, 0), 'X');
  EXPECT_EQ(colour_char(23, 1), ' ');
  EXPECT_NE(colour_row(0, 0, 3), "top");
  EXPECT_EQ(video_state.cursor_row, 23);
  EXPECT_EQ(video_state.cursor_column, 1);
}

// Flag 4 is bit 2, hence kPcAttr[3]. Column 40 was not written by the test, so its attribute comes
// from the fill of the scrolled-in row. The line feed also takes the cursor from column 5 to
// column 0.
TEST(Console, LineFeedOnRow23ScrollsWithTheCurrentAttribute) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  set_attributes(4);
  move_cursor(23, 5);
  put_char(10);
  EXPECT_EQ(colour_attr(23, 40), kPcAttr[3]);
  EXPECT_EQ(pc_bios_cursor_row(), 23);
  EXPECT_EQ(pc_bios_cursor_column(), 0);
}

// The two texts adjoin, so a change of flags must not spill into neighbouring cells.
TEST(Console, RecordingKeepsEachCellsFlags) {
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  put_text(2, 3, 1, "ab");
  put_text(2, 5, 16, "c");
  EXPECT_EQ(shadow_cell(0, 2, 3), ('a' << 8) | 1);
  EXPECT_EQ(shadow_cell(0, 2, 4), ('b' << 8) | 1);
  EXPECT_EQ(shadow_cell(0, 2, 5), ('c' << 8) | 16);
}

// Leaving out reset_screen is the point here: window 0 has no buffer yet, and writing text must
// cope with that.
TEST(Console, NothingIsRecordedBeforeTheFirstScreen) {
  ScriptedConsole con(make_terminal_station());
  put_text(2, 3, 1, "ab");
  EXPECT_EQ(window_table[0].buffer_size, 0);
  EXPECT_EQ(shadow_cell(0, 2, 3), 0);
}

// Row 23 gets 79 blanks instead of 80, since writing the last cell of the bottom row can make a
// terminal scroll.
TEST(Console, ClearLineLeavesTheBottomRightCell) {
  struct Case {
    int row;
    int blanks;
  };
  for (Case c : {Case{23, 79}, Case{22, 80}, Case{0, 80}}) {
    ScriptedConsole con(make_terminal_station());
    reset_screen();
    con.take_output();
    EXPECT_EQ(clear_line(c.row), c.row);
    std::string out = con.take_output();
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), c.blanks) << "row " << c.row;
  }
  // Inside a window the blanks stop at its width, 30, instead of filling the screen row.
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  open_window(3, 3, 5, 30, 0);
  con.take_output();
  clear_line(2);
  std::string out = con.take_output();
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 30);
}

TEST(Console, PrintTextSendsNewlineAsReturnAndNewline) {
  ScriptedConsole con;
  print_text("one\ntwo %d\n", 5);
  EXPECT_EQ(con.take_output(), "one\r\ntwo 5\r\n");
}

// Without a station record there are no sequences to use, so position and flags produce no bytes
// and the bare text goes out.
TEST(Console, BeforeTheStationSetUpOutputGoesTheTerminalWay) {
  ScriptedConsole con;
  put_text(5, 5, 1, "hello");
  EXPECT_EQ(con.take_output(), "hello");
}

// 170 characters make two full blocks, 160 bytes; the last ten wait for flush_output.
TEST(Console, TerminalOutputIsSentInBlocksOf80) {
  ScriptedConsole con(make_terminal_station());
  for (int i = 0; i < 170; ++i) put_char('x');
  EXPECT_EQ(con.terminal.output.size(), 160u);
  flush_output();
  EXPECT_EQ(con.terminal.output.size(), 170u);
}

// The kind is what the record asks for, and chosen is what setup_video writes back into it.
struct SetupCase {
  int kind;
  bool mono;
  bool colour;
  int chosen;
  PutCellRoutine writer;
};

// Kind 1 prefers mono memory and kind 2 colour; each falls back to the other, then to the BIOS
// writer. Other kinds, such as 9, take the BIOS writer even with both memories present, and the
// record then reads 3.
TEST(Console, SetupVideoChoosesTheCellWriter) {
  const SetupCase cases[] = {
      {1, true, true, 1, put_cell_mono},   {1, false, true, 2, put_cell_colour},
      {1, false, false, 3, put_cell_bios}, {2, true, true, 2, put_cell_colour},
      {2, true, false, 1, put_cell_mono},  {2, false, false, 3, put_cell_bios},
      {3, true, true, 3, put_cell_bios},   {9, true, true, 3, put_cell_bios},
  };
  for (const SetupCase& c : cases) {
    ScriptedConsole con;
    pc_set_memory_present(kPcMonoSegment, c.mono);
    pc_set_memory_present(kPcColourSegment, c.colour);
    StationRecord rec = make_pc_station();
    set_station_byte(rec, kStationDisplayKind, c.kind);
    setup_video(rec);
    EXPECT_EQ(station_byte(rec, kStationDisplayKind), c.chosen) << "kind " << c.kind;
    EXPECT_EQ(video_state.put_cell, c.writer) << "kind " << c.kind;
    EXPECT_TRUE(video_state.video_ready);
    EXPECT_EQ(video_state.attribute_word, 0x0700);
  }
}

// While video_ready is set, a second call leaves the writer alone, so kind 7 has no effect until
// the console is closed and opened again.
TEST(Console, SetupVideoRunsAgainOnlyAfterTheConsoleWasClosed) {
  ScriptedConsole con;
  StationRecord rec = make_pc_station();
  setup_video(rec);
  StationRecord other = make_pc_station();
  set_station_byte(other, kStationDisplayKind, 7);
  setup_video(other);
  EXPECT_EQ(video_state.put_cell, put_cell_colour);
  close_console();
  EXPECT_FALSE(video_state.video_ready);
  open_console();
  setup_video(other);
  EXPECT_EQ(video_state.put_cell, put_cell_bios);
  EXPECT_TRUE(pc_display_ready());
}

// Both bytes of the first cell must survive the probe, as that memory may be on display.
TEST(Console, VideoMemoryPresentProbesAndRestores) {
  ScriptedConsole con;
  pc_memory_write(kPcColourSegment, 0, 'Q');
  pc_memory_write(kPcColourSegment, 1, 0x1e);
  EXPECT_EQ(video_memory_present(kPcColourSegment), 1);
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 0), 'Q');
  EXPECT_EQ(pc_memory_read(kPcColourSegment, 1), 0x1e);
  pc_set_memory_present(kPcMonoSegment, false);
  EXPECT_EQ(video_memory_present(kPcMonoSegment), 0);
}

// TERMNO names the console only as a whole number of the range: the system
// check refuses any other value, and a console opened without that check
// keeps the system's answer (0 here) rather than a number another station
// may own.
TEST(Console, TermnoReplacesTheConsoleNumberWithinTheRange) {
  struct Case {
    const char* value;
    int number;
  };
  // "08" shows that a leading zero does not mean octal, and 31 is the highest number accepted.
  // Trailing letters, leading blanks, signs and overflowing digits all give 0. A null value stands
  // for the variable being unset.
  for (Case c : {Case{"3", 3}, Case{"08", 8}, Case{"0", 0}, Case{"31", 31}, Case{"32", 0},
                 Case{"35", 0}, Case{"abc", 0}, Case{"", 0}, Case{"3x", 0}, Case{" 3", 0},
                 Case{"99999999999999999999", 0}, Case{"-1", 0}, Case{nullptr, 0}}) {
    if (c.value)
      setenv("TERMNO", c.value, 1);
    else
      unsetenv("TERMNO");
    ScriptedConsole con;
    EXPECT_EQ(open_console(), c.number) << "TERMNO " << (c.value ? c.value : "unset");
    EXPECT_EQ(video_state.console_number, c.number);
  }
  // The environment belongs to the whole process, so a value left here would reach later tests.
  unsetenv("TERMNO");
}

// Mode -1 returns the waiting key without consuming it, or 0 if there is none. A real zero byte
// also returns 0, so look_ahead holds kLookAheadZero to keep it apart from an empty look-ahead;
// the next read_key(0) delivers it before 'b'.
TEST(Console, ReadKeyLooksAheadWithoutLosingTheKey) {
  ScriptedConsole con(make_terminal_station());
  EXPECT_EQ(read_key(-1), 0);
  con.terminal.push("a");
  EXPECT_EQ(read_key(-1), 'a');
  EXPECT_EQ(read_key(-1), 'a');
  EXPECT_EQ(read_key(0), 'a');
  con.terminal.push(std::string(1, '\0'));
  EXPECT_EQ(read_key(-1), 0);
  EXPECT_EQ(video_state.look_ahead, kLookAheadZero);
  con.terminal.push("b");
  EXPECT_EQ(read_key(0), 0);
  EXPECT_EQ(read_key(0), 'b');
}

// On a terminal the echo is sent as a byte; on the PC it is drawn in the cell under the cursor.
TEST(Console, ReadKeyEchoesInModeAboveZero) {
  ScriptedConsole con(make_terminal_station());
  con.terminal.push("k");
  con.take_output();
  EXPECT_EQ(read_key(1), 'k');
  EXPECT_EQ(con.take_output(), "k");
  ScriptedConsole pc(make_pc_station());
  reset_screen();
  move_cursor(2, 2);
  pc.terminal.push("k");
  EXPECT_EQ(read_key(1), 'k');
  EXPECT_EQ(colour_char(2, 2), 'k');
}

// With no keys scripted, a blocking read finds the terminal gone, which is treated as signal 1.
// The program's end arrives as a ProgramEnded exception, so the test can go on to check that the
// terminal was restored and the console closed.
TEST(Console, AHangupEndsTheProgramWithTheSignalNotice) {
  ScriptedConsole con(make_terminal_station());
  try {
    read_key(0);
    FAIL() << "read_key returned after the terminal had gone";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 255);
  }
  EXPECT_NE(con.take_output().find("\r\n  SIGNAL 1 CAUGHT!\r"), std::string::npos);
  EXPECT_GE(con.terminal.restores, 1);
  EXPECT_FALSE(video_state.console_open);
}

// Input from a pipe that ends is no hangup: one plain line says why, and
// the status is not the signal's.
TEST(Console, TheEndOfInputOnAPipeEndsWithItsReason) {
  ScriptedConsole con(make_terminal_station());
  con.terminal.pipe = true;
  try {
    read_key(0);
    FAIL() << "read_key returned after the input had ended";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  std::string out = con.take_output();
  EXPECT_EQ(out.find("SIGNAL"), std::string::npos) << out;
  EXPECT_NE(out.find("Input ended: standard input is not a terminal and has no more keys.\r\n"),
            std::string::npos)
      << out;
  EXPECT_GE(con.terminal.restores, 1);
}

// Ctrl-L is no key: the screen is sent again whole from the video memory,
// and the key after it is read.
TEST(Console, CtrlLSendsTheWholePcScreenAgain) {
  ScriptedConsole pc(make_pc_station());
  reset_screen();
  put_text(3, 4, 0, "HELLO");
  pc.terminal.push("x");
  EXPECT_EQ(read_key(0), 'x');
  // Dropping the first drawing means that HELLO in the next output can come only from the redraw.
  pc.take_output();
  pc.terminal.push("\x0cy");
  EXPECT_EQ(read_key(0), 'y');
  std::string again = pc.take_output();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "the terminal is cleared first";
  EXPECT_NE(again.find("HELLO"), std::string::npos) << again;
}

// A terminal whose size changes where the script says: the change arrives
// as SIGWINCH does, interrupting the read.
class ResizingTerminal : public ScriptedTerminal {
 public:
  // Marks a resize within the key queue, so that size changes and keys keep their scripted order.
  static constexpr int kResize = -100;
  // One marker goes with one entry in sizes; the two queues must grow and shrink together.
  void resize_at_this_point(int new_rows, int new_columns) {
    keys.push_back(kResize);
    sizes.push_back({new_rows, new_columns});
  }
  // The new size is in place before the window change is raised, so whoever reacts to it reads the
  // new rows and columns. The marker is consumed here and never returned as a key.
  int read_byte(int timeout_ms) override {
    if (!keys.empty() && keys.front() == kResize) {
      keys.pop_front();
      rows = sizes.front().first;
      columns = sizes.front().second;
      sizes.pop_front();
      raise_window_change_for_test();
      return kTerminalInterrupted;
    }
    return ScriptedTerminal::read_byte(timeout_ms);
  }
  std::deque<std::pair<int, int>> sizes;
};

// A terminal smaller than the screen shows one line in its place and takes
// no keys until it is big enough; then the screen comes back whole.
TEST(Console, ATooSmallTerminalShowsANoticeUntilItFits) {
  // The keys "ab" and Ctrl-L arrive while the terminal is 60 x 20 and are dropped. After it grows
  // to 80 x 24, the screen is redrawn and 'z' is the first key delivered.
  ScriptedConsole pc(make_pc_station());
  ResizingTerminal t;
  t.rows = 25;
  t.columns = 80;
  set_terminal_device(&t);
  reset_screen();
  put_text(5, 0, 0, "EMPLOYEE");
  t.resize_at_this_point(20, 60);
  t.push("ab\x0c");
  t.resize_at_this_point(24, 80);
  t.push("z");
  EXPECT_EQ(read_key(0), 'z') << "keys typed while the terminal was too small are not taken";
  const std::string& out = t.output;
  size_t notice = out.find("Terminal too small (60 x 20): make it at least 80 x 24.");
  ASSERT_NE(notice, std::string::npos) << out;
  // Searching from the notice onwards skips the first drawing of EMPLOYEE.
  size_t again = out.find("EMPLOYEE", notice);
  EXPECT_NE(again, std::string::npos) << "the screen once the terminal fits\n" << out;
  EXPECT_EQ(out.find("\x1b[25;", notice), std::string::npos)
      << "no row beyond a terminal of 24 rows\n"
      << out;
  // The local terminal is destroyed before the console, so the device must point back to the
  // console's own terminal by then.
  set_terminal_device(&pc.terminal);
}

// On a terminal station the screen comes back from the windows' shadow
// buffers, the pop-up window over the screen beneath it.
TEST(Console, CtrlLRedrawsATerminalStationFromItsWindows) {
  // The window starts at column 5 and covers screen row 2, so of the text beneath it columns 0 to
  // 4, "BENEA", remain visible.
  ScriptedConsole con(make_terminal_station());
  reset_screen();
  put_text(2, 0, 0, "BENEATH THE WINDOW");
  open_window(1, 5, 3, 20, 16);
  put_text(1, 1, 16, "TOP");
  con.take_output();
  con.terminal.push("\x0cy");
  EXPECT_EQ(read_key(0), 'y');
  std::string out = con.take_output();
  EXPECT_NE(out.find("BENEA"), std::string::npos) << out;
  EXPECT_NE(out.find("TOP"), std::string::npos) << out;
  EXPECT_EQ(out.find("BENEATH"), std::string::npos) << "the window covers the rest" << out;
  close_window();
}

// The pending signal wins over the waiting keys, even in look-ahead mode, which would otherwise
// return 'a'.
TEST(Console, AnEndingSignalIsActedOnByTheKeyReader) {
  ScriptedConsole con(make_terminal_station());
  con.terminal.push("abc");
  raise_pending_signal_for_test(15);
  try {
    read_key(-1);
    FAIL() << "read_key returned with a signal pending";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 255);
  }
  EXPECT_NE(con.take_output().find("SIGNAL 15 CAUGHT!"), std::string::npos);
}

// Ending normally also frees the open window's buffer and leaves the video marked as not set up.
TEST(Console, EndProgramWithoutASignalExitsWithZero) {
  ScriptedConsole con(make_pc_station());
  reset_screen();
  open_window(2, 2, 5, 20, 0);
  try {
    end_program(0);
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(con.take_output().find("SIGNAL"), std::string::npos);
  EXPECT_EQ(window_table[1].buffer_size, 0);
  EXPECT_FALSE(video_state.video_ready);
}

}  // namespace
