#pragma once
// Printing one layout line of the loaded layout to the chosen destination.
#include "services/status.h"

// Modes of print_line.
constexpr int kPrintBlank = 'A';     // one blank physical line
constexpr int kPrintPattern = 'X';   // fields as runs of 'X' (alignment test)
constexpr int kPrintNoFields = 'Y';  // texts and rules only (an empty label)
constexpr int kPrintNormal = 'N';    // fields formatted with their values

// Renders layout line `line` and outputs it. Kind 'N': every physical line
// of the line (sub_line ignored). Kind 'R' (labels side by side): sub-line
// `sub_line` of one label at the position of the next label across; the
// physical line is output when the last label across is in. Any other
// mode than 'A', 'X', 'Y' formats fields in print mode with edit code
// -(mode + 3). A negative line number prints line -line without the key
// check. Returns 0, or a failure already shown (52 for a line without
// header); a pause answered "Abort Print" or "Module Menu" does not return.
Status print_line(int line, int sub_line, int mode);

// Outputs the line buffer as one physical line to the destination (the
// 20-line screen pause, printer, aux port, or file) and blanks it; checks
// the keyboard when `key_check` is set. Used by print_line and page_eject.
void output_line(bool key_check);

constexpr char kContinuePrompt[] = "Please Enter RTN To Continue:";

// `lead`, then "Please Enter RTN To Continue:" padded to 79 as plain text,
// and a key (Ctrl-Z opens the exit choices, then the prompt again); keys
// typed ahead are dropped.
void continue_prompt(const char* lead);
// Drops the keys typed ahead.
void discard_pending_keys();
