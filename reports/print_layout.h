#pragma once
// Print layouts: the user's choice of a layout of the running program, its
// loading from the print layout file ("%s%4s%2sPL.DAT" in AUSER, else the
// default "%s%4s00PL.DAT" in AFILES), and what a report program asks of a
// loaded layout.
//
// A report program binds its variables to the layout's program fields with
// bind_field('R', line, field number, &variable) (screen/screen_format.h)
// after load_layout; the variable's form follows the field's value type:
// 'D', 'F', 'J' double; 'I' int16_t; 'L' int32_t; 'Y' uint8_t; 'T' a
// NUL-terminated text. Data fields print from the current record of the
// program's open data file that the field names.
#include "services/status.h"

constexpr int kLayoutNameSize = 17;  // 16 bytes in the header record and a NUL

// Lists the layouts of the running program on screen 2 and asks for a number
// on screen 3 (field 1; default the lowest number listed; "R" lists the next
// rows). `position` is the layout number listed last, -1 before the first
// listing; it is kept by the caller between calls. Stores the chosen number
// in report_output.layout_number and returns 0, or 45 when the user backed
// out.
Status choose_layout(int* position);

// The name of layout `layout_number` of the running program in the layout
// file of `prefix` and `company` (at most 16 characters, NUL-terminated, in
// `name` of kLayoutNameSize bytes). Returns 0, 55 when the layout does not
// exist, or the open or read error (a failing open is shown at place 52
// with the file name).
Status layout_name(const char* prefix, const char* company, int layout_number, char* name);

// Loads report_output.layout_number of the running program: in memory, or
// in the low-memory form when the arena cannot hold it (or
// force_low_memory_layouts). Failures are shown with place 62 and returned
// nonzero: the open's code with the file name, 55 for layout number 0, the
// negated search result when the layout is not in the file.
Status load_layout();

// Frees the layout's records, slots and table, closes the layout file when
// it is open; no layout is loaded afterwards. Harmless when none is.
void release_layout();

// usable = page length - bottom margin; counter = the line counter of the
// current page; sub_lines = the physical lines of `line`; across = the
// labels across when the line is of kind 'R' with a repeat record, else 0.
// A line without header: message 52 (place 67) is shown and returned, and
// sub_lines and across are left as they were. Any out pointer may be null.
Status line_info(int line, int* usable, int* counter, int* sub_lines, int* across);

// The physical lines of `line`, 0 when the layout has no such line (nothing
// is shown).
int line_count(int line);
