#pragma once
// The pop-up desk calculator, opened from the line editor by Ctrl-C while a
// field is edited.

// Runs the calculator in its window (row 4, column 12, 14 x 54). On "S" the
// displayed value, formatted with four decimals, is copied into
// `field_text` (at most `field_width` characters, then a NUL; the buffer
// must hold field_width + 1 bytes) and 1 is returned; "Q" or Escape leave
// without writing and return 0.
int calculator(char* field_text, int field_width);
