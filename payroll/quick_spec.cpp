/*
 * Converts a console's quick-edit lines between QuickSpec and the packed table in the control
 * record, and reads and stores that table. The table is spread over three fields, which are joined
 * before an entry is decoded and split again when saved. save_spec runs the whole read, change and
 * write under the header lock.
 */
#include "payroll/quick_spec.h"

#include <cstring>

#include "payroll/payroll_files.h"
#include "records/field_access.h"
#include "records/record_locks.h"
#include "records/record_op.h"

namespace {

constexpr int kSpecFields[] = {kFieldQuickEditTable1, kFieldQuickEditTable2, kFieldQuickEditTable3};

int read_control(int handle) {
  int32_t record_no = 0;
  return record_op(kControlGroup, record_no, handle, kOpGet);
}

}  // namespace

int spec_entry_offset(int console) {
  if (console < 0 || console >= kSpecConsoles) console = 0;
  return console * kSpecEntrySize;
}

bool spec_from_table(const uint8_t* table, int console, QuickSpec* field_lines) {
  *field_lines = QuickSpec{};
  const uint8_t* entry = table + spec_entry_offset(console);
  if (entry[1] == 0) return false;
  for (int line = 1; line <= kSpecLines; ++line) {
    int8_t byte = static_cast<int8_t>(entry[line]);
    if (byte == 0) break;
    // The sign carries the mode: a stored byte of 0xE9 is -23, which gives list number 23 in view
    // mode, while 23 itself means edit.
    field_lines->spec_rows[line] = static_cast<int8_t>(byte < 0 ? -byte : byte);
    field_lines->spec_modes[line] = byte < 0 ? kModeView : kModeEdit;
  }
  return true;
}

void spec_to_table(const QuickSpec& field_lines, int console, uint8_t* table) {
  uint8_t* entry = table + spec_entry_offset(console);
  bool ended = false;
  for (int line = 1; line <= kSpecLines; ++line) {
    int row = field_lines.spec_rows[line];
    // Once a 0 is met the remaining bytes are written as 0 too, so a shorter list leaves nothing
    // of a longer one behind.
    if (row == 0) ended = true;
    int byte = ended ? 0 : (field_lines.spec_modes[line] == kModeView ? -row : row);
    entry[line] = static_cast<uint8_t>(static_cast<int8_t>(byte));
  }
}

int spec_line_count(const QuickSpec& field_lines) {
  int n = 0;
  while (n < kSpecLines && field_lines.spec_rows[n + 1] != 0) ++n;
  return n;
}

int read_spec_table(int handle, uint8_t* table) {
  int r = read_control(handle);
  if (r != 0) return r;
  int offset = 0;
  for (int part = 0; part < 3; ++part) {
    r = get_field(kControlGroup, kSpecFields[part], table + offset, handle);
    if (r != 0) return r;
    // The parts start at 0, 118 and 235. Console 10's entry covers bytes 110 to 120 and so crosses
    // from the first part into the second.
    offset += kSpecPartSizes[part];
  }
  return 0;
}

int save_spec(int handle, int console, const QuickSpec& field_lines) {
  int r = lock_header(handle);
  if (r != 0) return r;
  uint8_t table[kSpecTableSize];
  // Read again under the lock, so entries that other consoles have saved in the meantime are
  // written back unchanged.
  r = read_spec_table(handle, table);
  if (r == 0) {
    spec_to_table(field_lines, console, table);
    int offset = 0;
    for (int part = 0; part < 3 && r == 0; ++part) {
      r = put_field(kControlGroup, kSpecFields[part], table + offset, handle);
      offset += kSpecPartSizes[part];
    }
  }
  // The record is put only when all three fields were set, so a partly changed table is not
  // stored.
  if (r == 0) {
    int32_t record_no = 0;
    r = record_op(kControlGroup, record_no, handle, kOpPut);
  }
  // Reached on success and failure alike once the lock is held; record 0 is the header locked
  // above.
  unlock_record(0, handle);
  return r;
}
