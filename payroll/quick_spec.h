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

constexpr int kSpecLines = 10;
constexpr int kSpecEntrySize = 11;
constexpr int kSpecConsoles = 32;
constexpr int kSpecTableSize = kSpecEntrySize * kSpecConsoles;
constexpr int kSpecPartSizes[] = {118, 117, 117};
static_assert(kSpecPartSizes[0] + kSpecPartSizes[1] + kSpecPartSizes[2] == kSpecTableSize);

constexpr char kModeView = 'V';
constexpr char kModeEdit = 'E';
constexpr char kModeNone = ' ';

// Lines 1 to 10 are spec_rows[1..10] and spec_modes[1..10]; index 0 is not used.
struct QuickSpec {
  int8_t spec_rows[kSpecLines + 1] = {};
  char spec_modes[kSpecLines + 1] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

// Offset of |console|'s entry in the table.
int spec_entry_offset(int console);

// The field lines of |console| in |table|; false (and no lines) when the
// console has none.
bool spec_from_table(const uint8_t* table, int console, QuickSpec* field_lines);

// Writes |field_lines| into |console|'s entry of |table| (bytes 1 to 10; byte 0
// kept). A line with list number 0 ends the list; the bytes after it are 0.
void spec_to_table(const QuickSpec& field_lines, int console, uint8_t* table);

// The number of specified lines (lines before the first 0).
int spec_line_count(const QuickSpec& field_lines);

// Reads the table from the control record of the settings file open on
// |handle|. Returns 0 or the record_op / get_field error, already reported.
int read_spec_table(int handle, uint8_t* table);

// Stores |console|'s entry of |field_lines|: waits until the control record can be
// locked, reads it, stores the three fields of the new table, puts it and
// unlocks it. Returns 0 or the error, already reported.
int save_spec(int handle, int console, const QuickSpec& field_lines);
