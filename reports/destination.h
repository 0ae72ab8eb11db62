#pragma once
// Where a report goes: the destination dialogue on line 22 and the control
// strings of the chosen printer.
#include "services/status.h"

// The dialogue "Select- Screen,Printer,Compressed,Aux Port,File,Mode ...".
// Leaves the choice in report_output (destination, printer number, mode,
// output file name; output file closed, line counter 0). For 'P' and 'C' the
// printer device stays open until close_output; for 'F' the file is created
// (or emptied after "File already exists - Delete   (Y/N)" answered Y) and
// closed until start_output opens it for appending. Returns 0 when a
// destination was chosen, 45 when the user backed out (destination 0,
// line 22 cleared).
Status select_destination();

// printer >= 0 (99 meaning 0): reads record 33 + printer of UTCONFIG.DAT
// (AUSER) into report_output's control strings; failures are shown at
// place 78 with the failure code (and the file name for the read) and
// returned. printer -1: sends the loaded start string of `mode` to the
// printer (file_op 11); -2: the end string. Returns 0 or the failure code.
constexpr int kSendStartString = -1;
constexpr int kSendEndString = -2;
Status printer_strings(int printer, int mode);
