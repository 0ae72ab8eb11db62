#pragma once
// The quick-edit field lines of a console: up to ten lines, each a
// list number of the employee field list and a mode, "V" view or "E" edit.
// The first line names the field by which employees are found.
//
// Stored form: the control record of the payroll settings file (file 7)
// holds in its fields 347, 348 and 349, read one after the other into one
// table, an entry of 11 bytes per console for consoles 0 to 31:
//   offset size meaning
//    0     1    not used
//    1    10    lines 1 to 10: the list number, negated for a view line;
//               0 ends the list (byte 1 0: no field lines)
// A console number of 32 or more uses the entry of console 0.
#include <cstdint>

#include "services/status.h"

constexpr int kFieldLines = 10;
constexpr int kFieldLinesEntrySize = 11;
constexpr int kFieldLinesConsoles = 32;
constexpr int kFieldLinesTableSize = kFieldLinesEntrySize * kFieldLinesConsoles;
constexpr int kFieldLinePartSizes[] = {118, 117, 117};
static_assert(kFieldLinePartSizes[0] + kFieldLinePartSizes[1] + kFieldLinePartSizes[2] == kFieldLinesTableSize);

constexpr char kModeView = 'V';
constexpr char kModeEdit = 'E';
constexpr char kModeNone = ' ';

// Lines 1 to 10 are field_line_rows[1..10] and field_line_modes[1..10]; index 0 is not used.
struct QuickFieldLines {
  int8_t field_line_rows[kFieldLines + 1] = {};
  char field_line_modes[kFieldLines + 1] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

// Offset of |console|'s entry in the table.
int field_lines_entry_offset(int console);

// The field lines of |console| in |table|; false (and no lines) when the
// console has none.
bool field_lines_from_table(const uint8_t* table, int console, QuickFieldLines* field_lines);

// Writes |field_lines| into |console|'s entry of |table| (bytes 1 to 10; byte 0
// kept). A line with list number 0 ends the list; the bytes after it are 0.
void field_lines_to_table(const QuickFieldLines& field_lines, int console, uint8_t* table);

// The number of specified lines (lines before the first 0).
int field_line_count(const QuickFieldLines& field_lines);

// Reads the table from the control record of the settings file open on
// |handle|. Returns 0 or the record_op / get_field error, already reported.
int read_field_lines_table(int handle, uint8_t* table);

// Stores |console|'s entry of |field_lines|: waits until the control record can be
// locked, reads it, stores the three fields of the new table, puts it and
// unlocks it. Returns 0 or the error, already reported.
Status save_field_lines(int handle, int console, const QuickFieldLines& field_lines);
