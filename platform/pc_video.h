#pragma once
// The emulated PC display: the monochrome (B000h) and colour (B800h) text
// video memories as cell arrays of 80 x 25 (character, attribute), the video
// BIOS services acting on them, and the rendering of changed cells to the
// terminal as ANSI cursor moves and SGR renditions. Also the PC keyboard:
// the terminal's key sequences become what a PC keyboard delivers.
#include <cstdint>

constexpr int kPcRows = 25;
constexpr int kPcColumns = 80;
constexpr int kPcMemoryBytes = kPcRows * kPcColumns * 2;
constexpr int kPcMonoSegment = 0xB000;
constexpr int kPcColourSegment = 0xB800;

// Scan codes of the extended keys (delivered after a 0 byte).
constexpr int kScanF1 = 0x3B;  // F1..F9 = 3Bh..43h
constexpr int kScanUp = 0x48;
constexpr int kScanDown = 0x50;
constexpr int kScanLeft = 0x4B;
constexpr int kScanRight = 0x4D;
constexpr int kScanDelete = 0x53;
// How long a lone ESC waits for the rest of a sequence.
constexpr int kLoneEscapeMs = 50;

// Byte access to text video memory. A segment without memory (see
// pc_set_memory_present) ignores writes and reads FFh; offsets outside the
// 4000 bytes are ignored likewise.
int pc_memory_read(int segment, int offset);
void pc_memory_write(int segment, int offset, int value);
// For tests: whether memory answers at `segment` (both do by default).
void pc_set_memory_present(int segment, bool present);

// The memory the display shows and the BIOS writes into; colour renders the
// 16 CGA colours, monochrome renders bold, underline, reverse and blink.
void pc_select_display(int segment);
int pc_display_segment();

// A plain rendering for a terminal that cannot show more: every character
// as ASCII (line-drawing characters as '-', '|', '+', blocks as '#', letters
// without their accents) and no colour (a colour cell on a background shows
// reversed, a bright one bold). Off until set.
void pc_set_plain(bool plain);
bool pc_plain();

// Video BIOS on the displayed memory.
void pc_bios_set_cursor(int row, int column);
int pc_bios_cursor_row();
int pc_bios_cursor_column();
void pc_bios_write_char_attr(int ch, int attribute);  // at the cursor, once
// Scrolls rows top..bottom, columns left..right up by `lines` (0 clears the
// region); vacated lines are blanks of `attribute`.
void pc_bios_scroll_up(int lines, int top, int left, int bottom, int right, int attribute);
void pc_bios_beep();

// Sends the changed cells, then the cursor, to the terminal.
void pc_render();
// Forgets what the terminal shows, so the next render sends every cell
// (the terminal was resized or its screen is to be drawn again).
void pc_forget_terminal();
// The rows the terminal has: rows of the display beyond them are not sent
// (on a terminal of 24 rows, the 25th would land on the 24th).
void pc_set_terminal_rows(int rows);
// Forgets what the terminal shows, so the next render sends every cell;
// clears both memories and the cursor.
void pc_video_reset();
// Leaves the terminal in its ordinary rendition with the cursor below the
// display's last row shown (before the process ends).
void pc_video_leave();

// The PC keyboard over the terminal: the next byte a PC keyboard would
// deliver (an extended key is 0 followed by its scan code), or
// kTerminalGone / kTerminalInterrupted.
int pc_keyboard_read();
// 1 when a byte is waiting (a pending scan code or terminal input).
int pc_keyboard_waiting();
// Drops a pending scan code (a new program starts with none).
void pc_keyboard_reset();
