#pragma once
// The virtual screen: window 0 is the full screen, 1-9 pop-up windows. Each
// window records what is written into it in a shadow buffer, so the part of
// the screen a closing window covered can be repainted on any console.
//
// A shadow cell is two bytes, high first: the character, then the
// AttributeFlags current when it was written. A cell below 2000h (a
// character below space, or never written) shows as a space.
#include <cstdint>

constexpr int kWindowCount = 10;
constexpr int kMaxWindow = 9;
constexpr int kFullScreenBufferSize = 3840;
constexpr int kBlankCell = 0x2000;

struct ScreenWindow {
  int cursor_row;  // within the window
  int cursor_column;
  int top;  // screen row of the window's row 0
  int left;
  int last_row;     // height - 1
  int last_column;  // width - 1
  int buffer_size;  // bytes; 0 = free entry
  uint8_t* buffer;
};

extern ScreenWindow window_table[kWindowCount];
// The static shadow buffer of window 0; the system check clears it.
extern uint8_t screen_image[kFullScreenBufferSize];

// Clears all ten entries and points entry 0 at the static buffer (open
// console, and the arena reset: the pop-up buffers are gone with it).
void clear_window_table();

// The 16-bit shadow cell at (row, column) of `window`, 0 outside its buffer.
int shadow_cell(int window, int row, int column);

// Records `c` (0-255) into the current window's shadow buffer at its cursor
// when the recording counter is above 0 (put_char calls it).
void record_char(int c);

// Redraws a rectangle of the current window from its own shadow buffer with
// `flags`; bounds are clipped to the window. -1 when it has no buffer.
int repaint_region(int first_row, int first_column, int last_row, int last_column, int flags);

// Opens a framed pop-up window; -1 when nine are open (nothing changes).
// No arena memory is fatal (out_of_memory).
int open_window(int top, int left, int last_row, int last_column, int flags);

// Closes the current pop-up window and repaints what it covered from the
// windows below; -1 when none is open.
int close_window();

// Clears the screen and every window; the recording counter becomes 1.
void reset_screen();

// Draws the whole screen again on a terminal station from the shadow
// buffers, each cell from the highest open window that covers it, and puts
// the cursor and the attributes back where they were (the terminal was
// resized or its screen lost). Records nothing.
void repaint_windows();
