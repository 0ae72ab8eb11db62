#pragma once
// The report output state of the console: the chosen destination, the
// loaded print layout and the current page. One per process; reset when a
// program starts (program_init) and when a report's destination is closed.
#include <cstdint>

#include "services/printer_record.h"

// Destination letters; 0 = none chosen.
constexpr char kDestScreen = 'S';
constexpr char kDestPrinter = 'P';
constexpr char kDestPrinterMode = 'C';  // a printer with mode 0 (compressed) to 9
constexpr char kDestAuxPort = 'A';
constexpr char kDestFile = 'F';

constexpr int kNoPrinter = 99;         // no printer number chosen
constexpr int kOutputClosed = 255;     // output file handle when closed
constexpr int kOutputNameSize = 51;    // up to 50 characters
constexpr int kOutputPathSize = 4096;  // the file's absolute name, links followed
constexpr int kMaxLineWidth = 255;     // a layout's line width is one byte
constexpr int kScreenPauseLines = 20;  // the screen destination pauses every 20 lines

struct ReportOutput {
  // Layout.
  int layout_handle;          // -1 when the layout is in memory or none is loaded
  int layout_number;          // the current layout number (choose_layout), 0 = none
  int32_t record_count;       // records of the loaded layout, header included
  uint8_t* records;           // in-memory form: the layout's records and the terminator
  uint8_t* slots;             // value slots of the program fields
  uint8_t* low_memory_table;  // low-memory form: 12-byte entries of the program fields
  int low_memory_entries;
  int32_t header_record;  // low-memory form: record number of the layout header
  bool loaded;
  // Destination.
  char destination;   // kDest... or 0
  int output_handle;  // kOutputClosed when closed
  char output_name[kOutputNameSize];
  char output_path[kOutputPathSize];  // where the file went, once opened
  bool output_started;                // the report's output has begun
  int printer_number;                 // kNoPrinter when none chosen
  int mode;                           // 0-9 for kDestPrinterMode
  bool printer_open;                  // the printer device is open (file_op 8)
  // Page.
  int line_width;
  int page_length;
  int bottom_margin;
  uint8_t line_counter;  // physical lines output on the current page
  int across_index;      // label being collected on a repeated line
  char line_buffer[kMaxLineWidth + 1];
  // Key check while printing.
  bool key_check;
  int bang_count;  // consecutive "!" keys
  // The printer record's control strings (printer_strings).
  char start_strings[kPrinterModes][kPrinterStringSize];
  char end_strings[kPrinterModes][kPrinterStringSize];
};

extern ReportOutput report_output;

// No print file, layout file or destination open; no layout loaded. Forgets
// arena blocks without freeing them (the arena is reset with the program).
void reset_report_output();

// When set, load_layout always uses the low-memory form (the layout file
// kept open, records read by key), as it does when the arena cannot hold the
// layout's records. For tests and for stations short of memory; the output
// is the same either way. VN_LOW_MEMORY_LAYOUTS=1 in the environment sets it
// when the program starts.
extern bool force_low_memory_layouts;
