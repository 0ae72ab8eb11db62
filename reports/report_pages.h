#pragma once
// A report's output from start to end: starting the destination, ejecting
// pages, pausing on S, the end-of-report prompt, closing the destination,
// and the forms alignment test.

// Key check on; for the aux port its on-sequence, for a printer with a mode
// the mode's start string, for a file the open for appending (failure:
// place 78 with the file name, returned), for the screen a cleared screen
// with messages shown as text. Returns 0 or the failure.
int start_output();

// Screen: "\n\nPlease Enter RTN To Continue:" after "\n\n" and a wait for a
// key (Ctrl-Z: the exit choices); other destinations: blank lines to the
// page length. The line counter is 0 afterwards.
void page_eject();

// The end of a report: the aux port's off-sequence; the output file ejected
// (when anything is on its page) and closed; on the screen the last "Please
// Enter RTN To Continue:" and messages in windows again.
void end_prompt();

// Closes the destination: printers eject a started page, a mode printer
// gets its end string, the device is closed; the screen is drawn again.
// Destination 0, output file name empty, line counter 0 afterwards.
void close_output();

// Watches the keyboard while printing: "!!" turns the watch off for the
// rest of the report; S pauses with "Select- Continue,Abort Print,Module
// Menu:". Abort Print starts the program again, Module Menu goes to the
// product's menu; neither returns.
void check_report_keys();

// For forms such as labels: "Alignment Correct   (Y/N)"; each N prints the
// sub-lines 1 to `sub_lines` of `line` once per label across as 'X'
// patterns. Returns the number of test prints when answered Y, 0 at once for
// the screen and file destinations, 45 when the user backed out (the
// printer device is then closed).
int alignment_test(int line, int across, int sub_lines);
