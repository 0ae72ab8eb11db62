#pragma once
// The single-line editor every typed answer goes through, and the key
// reader of every other dialog (length 0).
#include "services/status.h"

// Process-wide editor state. The insert flag is cleared at the start of
// every edit; the calculator guard is set while the calculator runs from
// the editor so that Ctrl-C inside it does not start another.
extern bool editor_insert_mode;
extern bool calculator_running;

constexpr int kEditBufferSize = 81;
constexpr int kLookupColumnOffset = 80;
constexpr int kEditFlagUpper = 0x40;
constexpr int kEditFlagEditing = 8;

// edit_line answers kBackedOut for backing up (up arrow, or Tab at the
// start), which the field input and the look-up lists pass on, and
// kDownUnchanged for the down arrow over an unchanged text
// (services/status.h).

// edit_line(row, column, flags, length, text):
//   row < 0      the edit is cut at the cursor on RTN in any mode; the row
//                is the absolute value.
//   column >= 80 a look-up is offered ("F6=Look-Up" on row 21, F6 enabled);
//                the column is column - 80.
//   flags        attribute flags of the finished field (8 is added while
//                editing); bit 40 hex forces letters to upper case.
//   length > 0   edit up to `length` characters starting from `text`;
//   length < 0   edit an empty field of -length characters;
//   length 0     read one translated key and return it.
// REQUIRES: text holds at least |length| + 1 bytes (at most 81) and is
// NUL-terminated when length > 0.
// Returns 0 (accepted with RTN, or changed and accepted with the down
// arrow; the text is in `text`), kDownUnchanged, kBackedOut, KEY_F1,
// KEY_F6 (only when offered), or the key itself for length 0.
int edit_line(int row, int column, int flags, int length, char* text);
