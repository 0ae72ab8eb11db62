#pragma once
// The calculator's tape printed through the report layer: the destination
// dialogue, then one line per entry, oldest first. Installed as the
// calculator's tape printer when the program starts.
#include <string>
#include <vector>

// Returns 0, or 45 when the user backed out of the destination. The screen
// is refused (the tape is on it already); a report in hand keeps its
// destination and layout.
int print_calculator_tape(const std::vector<std::string>& lines);
