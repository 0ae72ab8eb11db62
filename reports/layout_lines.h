#pragma once
// The records of one line of the loaded layout, in memory form and file
// order, whichever form the layout is loaded in: walked in place in memory,
// or read from the open layout file one by one in the low-memory form
// (program fields then carry their value reference from the table).
#include <cstdint>

#include "reports/layout_record.h"

struct LineRecords {
  int line = 0;
  const uint8_t* next = nullptr;  // in memory: the record after the current one
  const uint8_t* end = nullptr;   // in memory: the terminator
  int32_t record = 0;             // low-memory form: the current record number
  int32_t last = 0;               // low-memory form: the layout's last record
  uint8_t buffer[kLayoutRecordSize] = {};
};

// The first record of `line` (its header when it has one) in `*record`;
// false when the layout has no record of the line or a read failed (shown
// at place 67).
bool first_line_record(int line, LineRecords* cursor, const uint8_t** record);
// The loaded layout's records in memory are indexed by line, so that a
// line's first record is found at once: after they are loaded, and before
// they go.
void index_layout_lines();
void forget_layout_lines();

// The next record of the same line; false after its last.
bool next_line_record(LineRecords* cursor, const uint8_t** record);

// The line's header record (item type 0) copied into `header`; false when
// the line has none.
bool line_header(int line, uint8_t* header);
// The line's repeat record (item type 5) copied into `repeat`; false when
// the line has none.
bool line_repeat(int line, uint8_t* repeat);

// The low-memory form's table of program fields, 12 bytes an entry:
//   0 'V', 1 line, 2-3 field number, 4-7 value reference, 8-11 zero.
constexpr int kLowMemoryEntrySize = 12;
constexpr int kLowMemoryLine = 1;
constexpr int kLowMemoryNumber = 2;
constexpr int kLowMemoryReference = 4;

// Low-memory form: the value reference bytes of program field `number` of
// `line` in the table, or null.
uint8_t* low_memory_reference(int line, int number);
