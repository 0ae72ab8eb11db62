#pragma once
// The PC display routines: cell writers into text video memory and the
// video BIOS services. Each is one call into platform/pc_video, whose
// kPcMonoSegment and kPcColourSegment name the two video memories.

// Cell = character in the low byte, PC attribute in the high byte.
void put_cell_mono(int row, int column, int cell);
void put_cell_colour(int row, int column, int cell);
void put_cell_bios(int row, int column, int cell);

// 1 when text video memory answers at `segment`, else 0.
int video_memory_present(int segment);

void bios_set_cursor(int row, int column);
// Scrolls rows 0-23 up one line; the new line takes the attribute in the
// high byte of `attribute_word`.
void bios_scroll_up(int attribute_word);
// Clears rows 0-24 with the attribute in the high byte.
void bios_clear_screen(int attribute_word);
void bios_beep();
