/*
 * Gives the callers one way to walk a layout line's records, whether the layout lies in memory or
 * is read from its open file. first_line_record places a cursor and next_line_record moves it on
 * until the line changes; line_header and line_repeat are built on these two. Both forms depend on
 * the records being sorted by line. report_output says which form is loaded, and line_index
 * shortens the walk in memory only while it matches the loaded records.
 */
#include "reports/layout_lines.h"

#include <cstring>

#include "records/record_search.h"
#include "reports/report_output.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/run_context.h"

namespace {

constexpr int kPlaceLineRecords = 67;

// An open layout handle marks the low-memory form; load_low_memory sets it only once its table is
// complete.
bool in_memory() { return report_output.loaded && report_output.layout_handle < 0; }

constexpr int kLines = 256;

// Where the walk from the first record for line L stops (the first record
// whose line is L or more, as the records are kept in line order), for the
// records at `indexed`.
struct LineIndex {
  const uint8_t* indexed = nullptr;
  int count = 0;
  int stop[kLines] = {};
};

LineIndex line_index;

// A disk record of the loaded layout in memory form, with its value
// reference from the table when it is a program field.
void take_disk_record(const uint8_t* disk, LineRecords* cursor) {
  // The conversion clears the value reference, so a field missing from the table keeps zero there.
  layout_record_to_memory(disk, cursor->buffer);
  const uint8_t* m = cursor->buffer;
  if (m[kMemLayType] != kItemField || m[kLayFieldSource] != 'V') return;
  uint8_t* ref = low_memory_reference(m[kMemLayLine], get_be16(m + kLayFieldNumber));
  if (ref != nullptr) std::memcpy(cursor->buffer + kMemLayValueRef, ref, 4);
}

bool same_line(const uint8_t* disk, int line) {
  return disk[kDiskLayProgram] == run_context.program_number &&
         disk[kDiskLayLayout] == report_output.layout_number && disk[kDiskLayLine] == line;
}

}  // namespace

// In the low-memory form `*record` points into the cursor's own buffer, which the next step
// overwrites; callers copy what they want to keep.
bool first_line_record(int line, LineRecords* cursor, const uint8_t** record) {
  const ReportOutput& r = report_output;
  cursor->line = line;
  if (!r.loaded || line < 0 || line > 255) return false;
  if (in_memory()) {
    const uint8_t* p = r.records;
    const uint8_t* end = r.records + static_cast<size_t>(r.record_count) * kLayoutRecordSize;
    // The index counts only for the very block and record count it was built from; otherwise the
    // walk starts at the first record and finds the same result more slowly.
    if (line_index.indexed == r.records && line_index.count == r.record_count) {
      p += static_cast<size_t>(line_index.stop[line]) * kLayoutRecordSize;
    }
    while (p < end && p[kMemLayLine] < line) p += kLayoutRecordSize;
    if (p >= end || p[kMemLayLine] != line) return false;
    *record = p;
    cursor->next = p + kLayoutRecordSize;
    cursor->end = end;
    return true;
  }
  // The key stops after the line byte, so the first match is the line's lowest sub-line and type,
  // which is its header when it has one.
  const uint8_t key[3] = {run_context.program_number, static_cast<uint8_t>(r.layout_number),
                          static_cast<uint8_t>(line)};
  uint8_t disk[kLayoutRecordSize];
  cursor->last = r.header_record + r.record_count - 1;
  const FoundRecord found =
      search_first(r.header_record, cursor->last, key, sizeof key, disk, kLayoutRecordSize, 0,
                   r.layout_handle, kPlaceLineRecords, 0);
  if (!found.found()) return false;
  cursor->record = found.record;
  take_disk_record(disk, cursor);
  *record = cursor->buffer;
  return true;
}

void index_layout_lines() {
  const ReportOutput& r = report_output;
  line_index.indexed = r.records;
  line_index.count = r.record_count;
  int highest = -1;
  for (int i = 0; i < r.record_count; ++i) {
    const int line = r.records[static_cast<size_t>(i) * kLayoutRecordSize + kMemLayLine];
    for (; highest < line; ++highest) line_index.stop[highest + 1] = i;
  }
  for (; highest < kLines - 1; ++highest) line_index.stop[highest + 1] = r.record_count;
}

void forget_layout_lines() { line_index = LineIndex{}; }

bool next_line_record(LineRecords* cursor, const uint8_t** record) {
  if (in_memory()) {
    if (cursor->next >= cursor->end || cursor->next[kMemLayLine] != cursor->line) return false;
    *record = cursor->next;
    cursor->next += kLayoutRecordSize;
    return true;
  }
  // The last record of the layout bounds the walk, so the file is not read beyond it.
  if (!report_output.loaded || cursor->record >= cursor->last) return false;
  uint8_t disk[kLayoutRecordSize];
  if (file_read(disk, cursor->record + 1, kLayoutRecordSize, report_output.layout_handle) !=
      kFopOk) {
    return false;
  }
  if (!same_line(disk, cursor->line)) return false;
  // The cursor moves only after the read and the line test succeed; a failed step leaves the
  // record and its buffer as they were.
  ++cursor->record;
  take_disk_record(disk, cursor);
  *record = cursor->buffer;
  return true;
}

bool line_header(int line, uint8_t* header) {
  LineRecords cursor;
  const uint8_t* rec = nullptr;
  if (!first_line_record(line, &cursor, &rec)) return false;
  if (rec[kMemLayType] != kItemHeader || rec[kMemLaySubLine] != 0) return false;
  std::memcpy(header, rec, kLayoutRecordSize);
  return true;
}

bool line_repeat(int line, uint8_t* repeat) {
  LineRecords cursor;
  const uint8_t* rec = nullptr;
  for (bool more = first_line_record(line, &cursor, &rec); more && rec[kMemLaySubLine] == 0;
       more = next_line_record(&cursor, &rec)) {
    if (rec[kMemLayType] == kItemRepeat) {
      std::memcpy(repeat, rec, kLayoutRecordSize);
      return true;
    }
  }
  return false;
}

// The pointer leads into the table itself and is valid until release_layout frees it.
// load_low_memory also calls this while filling the table, to find fields already entered.
uint8_t* low_memory_reference(int line, int number) {
  ReportOutput& r = report_output;
  if (r.low_memory_table == nullptr) return nullptr;
  for (int i = 0; i < r.low_memory_entries; ++i) {
    uint8_t* e = r.low_memory_table + i * kLowMemoryEntrySize;
    if (e[kLowMemoryLine] == line && get_be16(e + kLowMemoryNumber) == number) {
      return e + kLowMemoryReference;
    }
  }
  return nullptr;
}
