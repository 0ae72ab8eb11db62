/*
 * Draws character cells on a PC text display, either by storing character and attribute bytes
 * straight into video memory or through the video BIOS. Routines that change the picture or cursor
 * set video_state.unsent before the platform call; the beep and the memory probe leave it alone.
 */
#include "screen/pc_display.h"

#include "platform/pc_video.h"
#include "screen/video_state.h"

namespace {

constexpr int kRowBytes = 160;
constexpr int kCellBytes = 2;

void put_cell_memory(int segment, int row, int column, int cell) {
  // A cell outside the 25 x 80 display would land in another cell's bytes.
  if (row < 0 || row >= kHardwareRows || column < 0 || column >= kScreenColumns) return;
  video_state.unsent = true;
  // Row 2, column 5 gives 2 * 160 + 5 * 2 = 330: the character goes to byte 330, its attribute to
  // 331.
  int offset = row * kRowBytes + column * kCellBytes;
  pc_memory_write(segment, offset, cell & 0xff);
  pc_memory_write(segment, offset + 1, (cell >> 8) & 0xff);
}

}  // namespace

void put_cell_mono(int row, int column, int cell) {
  put_cell_memory(kPcMonoSegment, row, column, cell);
}

void put_cell_colour(int row, int column, int cell) {
  put_cell_memory(kPcColourSegment, row, column, cell);
}

void put_cell_bios(int row, int column, int cell) {
  video_state.unsent = true;
  pc_bios_set_cursor(row, column);
  pc_bios_write_char_attr(cell & 0xff, (cell >> 8) & 0xff);
}

int video_memory_present(int segment) {
  int low = pc_memory_read(segment, 0);
  int high = pc_memory_read(segment, 1);
  pc_memory_write(segment, 0, 0);
  pc_memory_write(segment, 1, 0);
  // Memory that holds what is written goes 0, 1, 0 here; an address that always reads 0xff fails
  // the final test.
  pc_memory_write(segment, 0, (pc_memory_read(segment, 0) + 1) & 0xff);
  pc_memory_write(segment, 0, (pc_memory_read(segment, 0) - 1) & 0xff);
  int present = pc_memory_read(segment, 0) == 0 ? 1 : 0;
  pc_memory_write(segment, 0, low);
  pc_memory_write(segment, 1, high);
  return present;
}

void bios_set_cursor(int row, int column) {
  video_state.unsent = true;
  pc_bios_set_cursor(row, column);
}

void bios_scroll_up(int attribute_word) {
  video_state.unsent = true;
  pc_bios_scroll_up(1, 0, 0, kLastRow, kLastColumn, (attribute_word >> 8) & 0xff);
}

void bios_clear_screen(int attribute_word) {
  video_state.unsent = true;
  // A line count of 0 makes the BIOS blank the whole window instead of scrolling it.
  pc_bios_scroll_up(0, 0, 0, kHardwareRows - 1, kLastColumn, (attribute_word >> 8) & 0xff);
}

void bios_beep() { pc_bios_beep(); }
