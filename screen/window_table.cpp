/*
 * Keeps a shadow copy of what is written into each window, so that covered parts of the screen can
 * be drawn again. record_char fills the buffer of the current window; open_window and close_window
 * treat the table as a stack whose top is video_state.current_window. Repainting takes each cell
 * from the highest window that covers it and falls back to window 0. The recording counter is
 * lowered around such repaints, so that drawn cells do not land in a buffer again.
 */
#include "screen/window_table.h"

#include <cstring>

#include "screen/console.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/failure_report.h"

ScreenWindow window_table[kWindowCount];
uint8_t screen_image[kFullScreenBufferSize];

namespace {

constexpr int kPlaceWindow = 0;
constexpr int kBackspace = 8;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;
constexpr int kSpace = 32;

// Gives an entry without a buffer the size of the whole screen: 24 rows of 80 cells of 2 bytes
// make the 3840 bytes. Window 0 takes the static buffer, so it needs no arena memory. The cursor
// fields are left as they are.
void give_full_screen(ScreenWindow& w, int number) {
  w.top = 0;
  w.left = 0;
  w.last_row = kLastRow;
  w.last_column = kLastColumn;
  w.buffer_size = kFullScreenBufferSize;
  if (number == 0) {
    w.buffer = screen_image;
  } else {
    w.buffer = arena_alloc(kFullScreenBufferSize);
    if (!w.buffer) out_of_memory(kPlaceWindow, kFullScreenBufferSize);
  }
  std::memset(w.buffer, 0, kFullScreenBufferSize);
}

// Takes screen coordinates. Both bounds are inclusive because last_row and last_column are sizes
// less one: top 5 with last_row 3 covers screen rows 5 to 8.
bool contains(const ScreenWindow& w, int row, int column) {
  return row >= w.top && row <= w.top + w.last_row && column >= w.left &&
         column <= w.left + w.last_column;
}

// Called for pop-up entries, never for window 0, whose static buffer must not reach arena_free. An
// entry that is already free is simply emptied again.
void free_window(int number) {
  ScreenWindow& w = window_table[number];
  if (w.buffer_size != 0 && w.buffer) arena_free(w.buffer);
  w = ScreenWindow{};
}

}  // namespace

// Drops the pop-up buffers without freeing them, so it fits a moment when the arena is dropped
// too. Entry 0 gets its buffer back but keeps size 0; record_char or reset_screen gives it its
// dimensions later.
void clear_window_table() {
  for (ScreenWindow& w : window_table) w = ScreenWindow{};
  window_table[0].buffer = screen_image;
  video_state.current_window = 0;
}

int shadow_cell(int window, int row, int column) {
  if (window < 0 || window >= kWindowCount) return 0;
  const ScreenWindow& w = window_table[window];
  if (w.buffer_size == 0 || !w.buffer || row < 0 || column < 0 || row > w.last_row ||
      column > w.last_column)
    return 0;
  // Cells lie row by row, two bytes each: row 2, column 5 of a window 80 wide is at (2 * 80 + 5) *
  // 2 = 330.
  int at = (row * (w.last_column + 1) + column) * 2;
  if (at + 2 > w.buffer_size) return 0;
  return get_be16(w.buffer + at);
}

void record_char(int c) {
  if (video_state.recording <= 0) return;
  int number = video_state.current_window;
  ScreenWindow& w = window_table[number];
  // A current window without a buffer becomes a full-screen one at its first recorded character.
  if (w.buffer_size == 0) give_full_screen(w, number);
  switch (c) {
    case kBackspace:
      // Backspace moves the cursor but leaves the recorded cell; a following space is what blanks
      // it.
      if (w.cursor_column > 0) --w.cursor_column;
      return;
    case kLineFeed:
      // A line feed also returns to column 0. On the last row the cursor stays there, and the
      // shadow buffer does not scroll.
      w.cursor_column = 0;
      if (w.cursor_row < w.last_row) ++w.cursor_row;
      return;
    case kCarriageReturn:
      w.cursor_column = 0;
      return;
    default:
      break;
  }
  if (c < kSpace) return;
  // The wrap is delayed: writing the last column leaves the cursor one past it, and the next
  // printable character moves on. On the last row it starts again at column 0 of that same row.
  if (w.cursor_column > w.last_column) {
    w.cursor_column = 0;
    if (w.cursor_row < w.last_row) ++w.cursor_row;
  }
  if (w.cursor_row < 0 || w.cursor_row > w.last_row || w.cursor_column < 0) return;
  int at = (w.cursor_row * (w.last_column + 1) + w.cursor_column) * 2;
  // An 'A' (41h) written with flags 2 is stored as 4102h.
  if (at + 2 <= w.buffer_size)
    put_be16(w.buffer + at, static_cast<uint16_t>((c << 8) | (video_state.flags & kAttrFlagMask)));
  ++w.cursor_column;
}

// Takes window coordinates. The characters come from the buffer, while the attributes recorded
// with them give way to `flags`. A rectangle that is empty after clipping draws nothing and still
// returns 0.
int repaint_region(int first_row, int first_column, int last_row, int last_column, int flags) {
  const ScreenWindow& w = window_table[video_state.current_window];
  if (w.buffer_size == 0) return -1;
  if (last_row > w.last_row) last_row = w.last_row;
  if (last_column > w.last_column) last_column = w.last_column;
  if (first_row < 0) first_row = 0;
  if (first_column < 0) first_column = 0;
  int window = video_state.current_window;
  for (int row = first_row; row <= last_row; ++row) {
    move_cursor(row, first_column);
    use_attributes(flags);
    for (int col = first_column; col <= last_column; ++col) {
      int cell = shadow_cell(window, row, col);
      put_char(cell < kBlankCell ? ' ' : cell >> 8);
    }
  }
  return 0;
}

int open_window(int top, int left, int last_row, int last_column, int flags) {
  if (video_state.current_window >= kMaxWindow) return -1;
  // last_row and last_column are extents, not screen positions. A window at top 20 with last_row
  // 10 would end at row 30, so last_row is cut to 3.
  if (top + last_row > kLastRow) last_row = kLastRow - top;
  if (left + last_column > kLastColumn) last_column = kLastColumn - left;
  // A frame needs two rows and two columns on the screen.
  if (top < 0 || left < 0 || last_row < 1 || last_column < 1) return -1;
  int size = (last_row + 1) * (last_column + 1) * 2;
  uint8_t* buffer = arena_alloc(size);
  if (!buffer) out_of_memory(kPlaceWindow, size);
  std::memset(buffer, 0, static_cast<size_t>(size));

  // The number goes up after the size checks and the allocation, so a refused window leaves the
  // table unchanged. The frame is drawn with the new window current and so belongs to its own
  // buffer.
  int number = ++video_state.current_window;
  ScreenWindow& w = window_table[number];
  w = ScreenWindow{0, 0, top, left, last_row, last_column, size, buffer};

  const int vertical = station_record.bytes[kStationVertical];
  const int horizontal = station_record.bytes[kStationHorizontal];
  // The two corners take two of the last_column + 1 columns, which leaves last_column - 1 between
  // them: 18 for a window 20 wide.
  put_text(0, 0, flags, "%c%*r%c", station_record.bytes[kStationTopLeft], last_column - 1,
           horizontal, station_record.bytes[kStationTopRight]);
  for (int row = 1; row < last_row; ++row)
    put_text(row, 0, flags, "%c%*r%c", vertical, last_column - 1, ' ', vertical);
  put_text(last_row, 0, flags, "%c%*r%c", station_record.bytes[kStationBottomLeft], last_column - 1,
           horizontal, station_record.bytes[kStationBottomRight]);
  return 0;
}

int close_window() {
  int closing = video_state.current_window;
  if (closing == 0) return -1;
  const ScreenWindow w = window_table[closing];
  // With the counter at 1 this stops recording; otherwise the repaint would be written into window
  // 0's buffer.
  --video_state.recording;
  // Window 0 starts at the screen's corner, so the loops below can pass screen coordinates to
  // move_cursor.
  video_state.current_window = 0;
  set_attributes(0);
  for (int row = w.top; row <= w.top + w.last_row; ++row) {
    move_cursor(row, w.left);
    for (int col = w.left; col <= w.left + w.last_column; ++col) {
      int below = 0;
      // Searches downwards from the window under the closing one, so the first hit is the one that
      // was visible there. Without a hit, window 0 supplies the cell.
      for (int n = closing - 1; n >= 1; --n) {
        if (window_table[n].buffer_size != 0 && contains(window_table[n], row, col)) {
          below = n;
          break;
        }
      }
      const ScreenWindow& b = window_table[below];
      // Turns screen coordinates into those of the window below: screen row 7 is row 2 of a window
      // with top 5.
      int cell = shadow_cell(below, row - b.top, col - b.left);
      use_attributes(cell & 0xff);
      put_char(cell < kBlankCell ? ' ' : cell >> 8);
    }
  }
  free_window(closing);
  ++video_state.recording;
  video_state.current_window = closing - 1;
  return 0;
}

void reset_screen() {
  set_attributes(0);
  for (int n = kMaxWindow; n >= 1; --n) free_window(n);
  // Stays at 0 until the screen is cleared, so that a terminal's clear sequence is not recorded as
  // text.
  video_state.recording = 0;
  video_state.current_window = 0;
  ScreenWindow& w = window_table[0];
  w.cursor_row = 0;
  w.cursor_column = 0;
  if (w.buffer_size == 0) give_full_screen(w, 0);
  std::memset(w.buffer, 0, static_cast<size_t>(w.buffer_size));
  if (pc_display_ready()) {
    bios_clear_screen(video_state.attribute_word);
    video_state.cursor_row = 0;
    video_state.cursor_column = 0;
    bios_set_cursor(0, 0);
  } else {
    put_text(0, 0, ATTR_HEADER, "%s",
             station_sequence(station_record, kStationClearScreen).c_str());
  }
  video_state.recording = 1;
}

void repaint_windows() {
  const int current = video_state.current_window;
  // Moving the cursor and drawing as window 0 may disturb the entries' cursors, so copies of the
  // current entry and of entry 0 are put back at the end.
  const ScreenWindow saved = window_table[current];
  const ScreenWindow saved_full_screen = window_table[0];
  const int flags = video_state.flags;
  --video_state.recording;
  video_state.current_window = 0;
  set_attributes(0);
  const uint8_t* clear = station_record.bytes + kStationClearScreen;
  // The sequence ends at a zero byte or at its full field width, whichever comes first.
  for (int i = 0; i < kStationSequenceWidth && clear[i] != 0; ++i) put_char(clear[i]);
  for (int row = 0; row <= kLastRow; ++row) {
    move_cursor(row, 0);
    // The bottom-right cell is never written, so the terminal does not
    // scroll.
    int last = row == kLastRow ? kLastColumn - 1 : kLastColumn;
    for (int col = 0; col <= last; ++col) {
      int top = 0;
      for (int n = current; n >= 1; --n) {
        if (window_table[n].buffer_size != 0 && contains(window_table[n], row, col)) {
          top = n;
          break;
        }
      }
      const ScreenWindow& w = window_table[top];
      int cell = shadow_cell(top, row - w.top, col - w.left);
      use_attributes(cell & 0xff);
      put_char(cell < kBlankCell ? ' ' : cell >> 8);
    }
  }
  window_table[0] = saved_full_screen;
  // The window must be current again before move_cursor, because the saved cursor position is
  // relative to it.
  video_state.current_window = current;
  window_table[current] = saved;
  move_cursor(saved.cursor_row, saved.cursor_column);
  set_attributes(flags);
  flush_output();
  ++video_state.recording;
}
