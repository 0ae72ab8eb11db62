#pragma once
// The screen formats of the running program ("%s%4sSCFM.DAT" in AFILES) and
// the same machinery for the print-layout set ('R', filled by the report
// layer's load_layout). A set that holds nothing points at a table that is
// only the end marker, so every search meets section 255 at once.
#include <cstdint>

#include "screen/field_binding.h"
#include "screen/format_entry.h"
#include "services/status.h"

struct ScreenFormatSet {
  int handle = -1;       // file handle while loading, -1 afterwards
  int32_t count = -1;    // N, the entry records of the file
  FormatEntry* table;    // the program's T entries and the end marker
  uint8_t* slots;        // V + 2 value slots of 8 bytes, or null
  BoundVariables bound;  // where each value reference points
};

constexpr char kModeScreen = 'S';
constexpr char kModeReport = 'R';
constexpr int kValueSlotSize = 8;

extern ScreenFormatSet screen_formats;
// Filled by the report layer's load_layout: `table` points at the layout's
// records in memory form (byte 0 line, 1 item type, 2 sub-line, 3 column,
// 4-7 value reference) ended by 36 bytes FF, `slots` at its value slots, and
// each program field's reference comes from add_bound_variable(bound, slot).
// free_screen_formats('R') gives table and slots back to the arena.
extern ScreenFormatSet print_layouts;

// The set of a mode letter: 'R' the print layouts, anything else the screens.
ScreenFormatSet& format_set(char mode);

// Loads the entries of `program_number` (RunContext) from the product's
// screen format file. Returns 0 (also when the program has no entries: that
// is reported with message 44 and the set stays empty), the error of a
// failing open or header read, or the negated error of a failing search.
// A damaged file is reported with message 63 and leaves the set empty.
Status load_screen_formats();
// Loads from an explicit file name and program number (used by the above and
// by tests and tools).
Status load_screen_formats_from(const char* file_name, const char* message_name,
                                int program_number);

// Frees the table and the slots, closes the file if open, empties the set.
void free_screen_formats(char mode = kModeScreen);

// Empties both sets without giving their memory back: for the moment the
// whole arena is dropped (a program is left), so that nothing still points
// into it.
void forget_screen_formats();

// The first entry of `section` and `kind` in the screen set (or `mode`'s set),
// or null.
FormatEntry* find_format_entry(int section, int kind, char mode = kModeScreen);

// Draws the texts and lines of a section.
void draw_section_text(int section);

// Shows every field of the section whose display rule is 'D' or 'Z' at its
// position for `occurrence`; returns 0 or the code reported with place 37.
Status show_section_values(int section, int occurrence);

// First field of the section and the row and column offsets of `occurrence`.
// Returns 0, or report_condition(59, 42) when the section has no field.
Status group_offset(int section, int occurrence, FormatEntry** first_field, int* row_offset,
                    int* column_offset);

// count = K + 1 when the section has a repeated line group, else 0.
// Returns 0, or report_condition(110, 42) when the section has no field.
Status occurrence_count(int section, int* count);

// Address of the value of the value field with `data_number` in `section`
// ('S' screens, 'R' print layouts), or null after report_condition(79, 46) (no
// such field) or (79, 42) (no such section).
void* value_address(char mode, int section, int data_number);

// Makes the field with `data_number` show and edit `address` directly.
// Returns 0 or the message number reported as value_address does.
Status bind_field(char mode, int section, int data_number, void* address);

// Sets the limits of the check entry with `data_number` in `section`.
// Returns 0, or report_condition(94, 42) when the section has no such check or it
// is not of type 'F' or '4'.
Status set_field_range(int section, int data_number, const char* low, const char* high);

// For every field with a decimals category c (1-5), format byte = table[c-1].
void apply_decimals(const uint8_t* table);

// Print layouts in their low-memory form keep their program fields in a table
// of their own; while this hook is set, value_address and bind_field with 'R'
// ask it for the 4-byte value reference field of (line, field number), high
// byte first, or null when there is none.
using ReportReferenceFinder = uint8_t* (*)(int line, int number);
extern ReportReferenceFinder report_reference_finder;
