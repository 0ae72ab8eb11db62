#pragma once
// Video and keyboard primitives: the console of one program, a PC display
// or a terminal described by the station record.
#include "screen/key_code.h"
#include "screen/pc_display.h"
#include "screen/video_state.h"
#include "screen/window_table.h"
#include "services/station_record.h"

// Chooses the PC cell writer from the station record's display kind and
// makes the console ready. Runs once per process; later calls do nothing.
void setup_video(StationRecord& rec);

// Opens the console (idempotent) and returns the console number 0-31:
// from the OS type's service, replaced by TERMNO when set. Installs the
// signal handlers.
int open_console();

// TERMNO's console number: kTermnoUnset when the variable is unset,
// kTermnoInvalid when it is not a whole number from 0 to 31 (the system
// check refuses it).
constexpr int kTermnoUnset = -1;
constexpr int kTermnoInvalid = -2;
int termno_console();

// Frees the pop-up windows and marks the console closed; on a PC display
// output goes the terminal way until the next setup.
void close_console();

// Ends the process in order: print device, record locks, the signal notice
// when `signal` is not 0, files, console, terminal. Exit status 255 after a
// signal, else 0. Never returns.
[[noreturn]] void end_program(int signal);

// Restores the terminal's own settings (before the launcher is started and
// at every end of the process).
void restore_terminal();

// mode < 0: look ahead without waiting (0 when no key); 0: wait, no echo;
// > 0: wait and echo. Returns the raw key 0-255. A hangup or an ending
// signal ends the program here.
int read_key(int mode);

// One character (0-255) at the cursor of the current window.
void put_char(int c);
// Sends what was drawn since the last flush to the terminal, in one write.
// The drawing routines leave their output for it: read_key flushes before
// it reads, and so do the end of the program and close_console, so a
// typed key costs one write however many drawing calls answer it.
void flush_output();

// In the coordinates of the current window (clipped to a pop-up window).
void move_cursor(int row, int column);

void set_attributes(int flags);
// set_attributes only when the six low bits differ from the current flags.
void use_attributes(int flags);

// move_cursor, use_attributes(flags), the formatter with put_char as its
// output. The attributes stay set.
void put_text(int row, int column, int flags, const char* format, ...);
// The formatter at the cursor with the current attributes; each newline is
// sent as carriage return and newline.
void print_text(const char* format, ...);

// Blanks `row` (all but the screen's bottom-right cell) and returns it.
int clear_line(int row);
