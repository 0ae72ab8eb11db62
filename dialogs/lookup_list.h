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

// `field` is a kind-3 entry of the loaded screen formats; the list is the
// kind-6 entry of its section at its row and column.
// Mode 0: only tells whether a look-up can run for the field: 0 yes, kBackedOut no,
// without any display or message. Mode 1: runs the list; `text` is the
// search start on entry and receives the chosen key (leading blanks dropped
// for right-aligned keys). Returns 0 when a row was chosen, else kBackedOut (failures
// reported with place 152).
// REQUIRES: text holds the field's width + 1 bytes (at least 81 is safe).
int lookup_list(const FormatEntry* field, char* text, int mode);
