#pragma once
// The look-up list of a field: the records of a data file, by key through
// its index or by record number, seven at a time in a pop-up window.
#include <cstdint>

#include "screen/format_entry.h"

constexpr int kPlaceLookup = 152;
constexpr int kLookupRows = 7;
constexpr int kLookupSearchSize = 40;

// Record number of the row last chosen in a look-up list.
extern int32_t last_lookup_record;

// A list the program gives for a field whose answer is a number of a list
// of its own (a field number of its field list): entry n, 1 to count, shows
// name(n) beside n; an entry without a name is not offered.
struct LookupTable {
  int count;
  const char* (*name)(int number);
};

// Offers `table` as the look-up list of data field `data_number` of screen
// section `section` of the running program (run_context.program_number), in
// place of a file's; nullptr takes it away. A few fields of each program.
void set_lookup_table(int section, int data_number, const LookupTable* table);

// `field` is a kind-3 entry of the loaded screen formats; the list is the
// table set for it, else the kind-6 entry of its section at its row and
// column.
// Mode 0: only tells whether a look-up can run for the field: 0 yes, kBackedOut no,
// without any display or message. Mode 1: runs the list; `text` is the
// search start on entry and receives the chosen key (leading blanks dropped
// for right-aligned keys). Returns 0 when a row was chosen, else kBackedOut (failures
// reported with place 152).
// REQUIRES: text holds the field's width + 1 bytes (at least 81 is safe).
int lookup_list(const FormatEntry* field, char* text, int mode);
