#pragma once
// The pop-up desk calculator, opened from the line editor by Ctrl-C while a
// field is edited.

#include <string>
#include <vector>

// "P" prints the tape, oldest entry first, through the report layer, which
// sits above the dialogs and installs its printer here when the program
// starts. It asks for the destination and returns 0, or 45 when the user
// backed out. Without one installed "P" rings the bell.
using TapePrinter = int (*)(const std::vector<std::string>& lines);
void install_tape_printer(TapePrinter printer);

// Runs the calculator in its window (row 4, column 12, 14 x 54). On "S" the
// displayed value, formatted with four decimals, is copied into
// `field_text` (at most `field_width` characters, then a NUL; the buffer
// must hold field_width + 1 bytes) and 1 is returned; "Q" or Escape leave
// without writing and return 0.
int calculator(char* field_text, int field_width);
