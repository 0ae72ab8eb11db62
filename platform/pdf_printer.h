#pragma once
// The pdf: printer target: what a report sends to the printer, from the
// open of the device to its close, becomes one PDF file (pdf_pages.h),
// named by the target's pattern (report_file.h). The bytes wait in memory
// that the system frees with the process, and the file is written only at
// the close, so a report that is killed leaves nothing behind.
//
// Routines return 0 or a Linux errno value.
#include <string>

// Checks the target's folder, removes what killed writers left there and
// gives the descriptor that receives the bytes.
int pdf_printer_open(const std::string& pattern, int* fd);

// The handle the descriptor was bound to: its close writes the file.
void pdf_printer_bound(int handle, const std::string& pattern, const std::string& title);

// The page of the job on `handle`: lines a page (0: 66) and whether the
// printer starts in condensed print. No effect on other handles.
void pdf_printer_set_page(int handle, int page_length, bool compressed);

// The jobs open now are dropped at their close: no file is written.
void pdf_printer_abandon_jobs();

// The name of the PDF file the last closed job wrote ("" when it wrote none).
const std::string& pdf_printer_last_saved();
