#pragma once
// A report's output from start to end: starting the destination, ejecting
// pages, pausing on S, the end-of-report prompt, closing the destination,
// and the forms alignment test.
#include "services/status.h"

// The messages of the report output.
constexpr Status kMsgNotForReports{70};   // a name that is the installation's
constexpr int kMsgReportFileFailed = 71;  // a report file that cannot be written
constexpr int kMsgPrinterFailed = 72;     // a printer that stopped taking the report
constexpr int kMsgPrinterRefused = 74;    // "Printer:" and what its command said
constexpr int kMsgNotAFile = 75;          // a folder, a pipe: no file for a report

// Key check on; for the aux port its on-sequence, for a printer with a mode
// the mode's start string, for a file the open for appending (failure:
// place 78 with the file name, returned), for the screen a cleared screen
// with messages shown as text. Returns 0 or the failure.
Status start_output();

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
// A report that went to a file or a PDF printer names the file on the
// message line. Destination 0, output file name empty, line counter 0
// afterwards.
void close_output();

// A write to the destination failed (a full disk, an I/O error, a printer
// that stopped taking the report): the report ends here, with a message
// naming the destination and why. A report file is removed, a printer job
// given up; then the program starts again, as after Abort Print.
[[noreturn]] void report_output_failed();

// Watches the keyboard while printing: "!!" turns the watch off for the
// rest of the report; S pauses with "Select- Continue,Abort Print,Module
// Menu:". Abort Print starts the program again, Module Menu goes to the
// product's menu; neither returns. A stopped report's file or printer gets
// a last line saying it was stopped, and the message line says so. While a
// printer command keeps the station waiting, S, Ctrl-C and Esc pause the
// report as well; Abort Print then gives the printer up.
void check_report_keys();

// For forms such as labels: "Alignment Correct   (Y/N)"; each N prints the
// sub-lines 1 to `sub_lines` of `line` once per label across as 'X'
// patterns. Returns the number of test prints when answered Y, 0 at once for
// the screen and file destinations, 45 when the user backed out (the
// printer device is then closed).
int alignment_test(int line, int across, int sub_lines);
