#pragma once
// What each printer number is, for the printer prompt: a line of every
// printer ("0 LPT1.TXT  1 LPT1.TXT  2 PDF file  3 queue office") and, on
// F6, the list of them in a window to choose from.
#include <string>

// "n what" for the printers 0 to printer_max, two blanks apart, cut to
// `width` characters.
std::string printer_line(int width);

// The list of the printers in a pop-up window: Up and Down move, RTN takes
// the printer shown highlighted, Esc (or Up on the first) leaves. Returns 0
// with `printer` set, or 45 when none was taken.
int choose_from_printer_list(int* printer);
