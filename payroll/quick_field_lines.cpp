/*
 * Converts a console's field lines between signed table bytes and the row and mode arrays, and
 * moves the whole table in and out of the control record. The table is split over three fields,
 * joined in the same order for reading and saving. Saving replaces one console's entry in a
 * freshly read table, so the other consoles' entries are kept.
 */
#include "payroll/quick_field_lines.h"

#include <cstring>

#include "payroll/payroll_files.h"
#include "records/field_access.h"
#include "records/record_locks.h"
#include "records/record_op.h"

namespace {

constexpr int kFieldLineFields[] = {kFieldQuickEditTable1, kFieldQuickEditTable2, kFieldQuickEditTable3};

int read_control(int handle) {
  int32_t record_no = 0;
  return record_op(kControlGroup, record_no, handle, kOpGet);
}

}  // namespace

int field_lines_entry_offset(int console) {
  // Negative numbers fall back to console 0 too. Console 3 starts at offset 33.
  if (console < 0 || console >= kFieldLinesConsoles) console = 0;
  return console * kFieldLinesEntrySize;
}

bool field_lines_from_table(const uint8_t* table, int console, QuickFieldLines* field_lines) {
  *field_lines = QuickFieldLines{};
  const uint8_t* entry = table + field_lines_entry_offset(console);
  if (entry[1] == 0) return false;
  for (int line = 1; line <= kFieldLines; ++line) {
    // The sign carries the mode: byte 241 reads as -15, which is list number 15 as a view line.
    int8_t byte = static_cast<int8_t>(entry[line]);
    if (byte == 0) break;
    field_lines->field_line_rows[line] = static_cast<int8_t>(byte < 0 ? -byte : byte);
    field_lines->field_line_modes[line] = byte < 0 ? kModeView : kModeEdit;
  }
  return true;
}

void field_lines_to_table(const QuickFieldLines& field_lines, int console, uint8_t* table) {
  uint8_t* entry = table + field_lines_entry_offset(console);
  bool ended = false;
  for (int line = 1; line <= kFieldLines; ++line) {
    int row = field_lines.field_line_rows[line];
    // Once set, this zeroes the rest: rows 1, 15, 0, 46 are stored as 1, 15, 0, 0.
    if (row == 0) ended = true;
    int byte = ended ? 0 : (field_lines.field_line_modes[line] == kModeView ? -row : row);
    entry[line] = static_cast<uint8_t>(static_cast<int8_t>(byte));
  }
}

int field_line_count(const QuickFieldLines& field_lines) {
  int n = 0;
  while (n < kFieldLines && field_lines.field_line_rows[n + 1] != 0) ++n;
  return n;
}

int read_field_lines_table(int handle, uint8_t* table) {
  int r = read_control(handle);
  if (r != 0) return r;
  int offset = 0;
  for (int part = 0; part < 3; ++part) {
    r = get_field(kControlGroup, kFieldLineFields[part], table + offset, handle);
    if (r != 0) return r;
    offset += kFieldLinePartSizes[part];
  }
  return 0;
}

Status save_field_lines(int handle, int console, const QuickFieldLines& field_lines) {
  // The lock comes before the read, so another station cannot store its own entry between this
  // read and the put.
  Status r = lock_header(handle);
  if (r != 0) return r;
  uint8_t table[kFieldLinesTableSize];
  r = Status{read_field_lines_table(handle, table)};
  if (r == 0) {
    field_lines_to_table(field_lines, console, table);
    int offset = 0;
    for (int part = 0; part < 3 && r == 0; ++part) {
      r = put_field(kControlGroup, kFieldLineFields[part], table + offset, handle);
      offset += kFieldLinePartSizes[part];
    }
  }
  // The record is put only when all three parts went in, so a half-changed table is not written.
  if (r == 0) {
    int32_t record_no = 0;
    r = record_op(kControlGroup, record_no, handle, kOpPut);
  }
  // Reached on success and failure alike once the lock is held; r still reports the earlier step.
  unlock_record(0, handle);
  return r;
}
