/*
 * Loads the chosen print layout into report_output, releases it, and answers questions about its
 * lines. load_layout releases the previous layout, finds the header record, takes the page
 * measures and counts from it and allocates the value slots. It then reads all records into one
 * block, or, when that block is too large, refused or ruled out by force_low_memory_layouts, keeps
 * the file open with a table of program fields. In both forms a program field that occurs more
 * than once on a line shares one slot. A failure while the records are read goes through
 * release_layout, which undoes either form.
 */
#include "reports/print_layout.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "records/record_search.h"
#include "reports/layout_file.h"
#include "reports/layout_lines.h"
#include "reports/layout_record.h"
#include "reports/report_output.h"
#include "screen/field_binding.h"
#include "screen/screen_format.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/run_context.h"

namespace {

constexpr int kPlaceLoad = 62;
constexpr int kPlaceHeader = 72;
constexpr int kPlaceLineInfo = 67;
constexpr Status kMsgNoLayout{55};
constexpr Status kMsgNoLineHeader{52};
constexpr int kMaxArenaRequest = 65535;
constexpr int kSpareSlots = 2;

// The layout's program field `number` of `line` gets the slot that line
// already gave the number, else the next free one. 0 when the slots the
// header counts are used up (the file does not match its header).
uint32_t next_reference(int* next_slot, int slot_capacity) {
  // Looking for an earlier use of the field is the callers' part: every successful call here takes
  // a new slot.
  if (*next_slot >= slot_capacity) return 0;
  uint8_t* slot = report_output.slots + *next_slot * kValueSlotSize;
  ++*next_slot;
  uint32_t ref = add_bound_variable(print_layouts.bound, slot);
  if (ref == 0) out_of_memory(kPlaceLoad, kValueSlotSize);
  return ref;
}

bool is_program_field(const uint8_t* m) {
  return m[kMemLayType] == kItemField && m[kLayFieldSource] == 'V';
}

// Reads the layout's records into memory and gives its program fields their
// slots. Returns 0 or the failure (not yet shown).
Status load_in_memory(int handle, int32_t header_record, int slot_capacity) {
  ReportOutput& r = report_output;
  const int size = r.record_count * kLayoutRecordSize;
  // The whole run is read at once from a byte position, not record by record: header record 3
  // starts at byte 108.
  if (file_seek(handle, header_record * kLayoutRecordSize) != kFopOk) return kFopShort;
  Status status = file_read(r.records, -1, size, handle);
  if (status != kFopOk) return status;
  int next_slot = 0;
  const uint8_t* line_start = r.records;
  for (int i = 0; i < r.record_count; ++i) {
    uint8_t* m = r.records + i * kLayoutRecordSize;
    // The conversion moves bytes 0-5 to other places in the same record, so it needs a separate
    // source. Program and layout number are checked on this copy too, as they are gone from the
    // memory form.
    uint8_t disk[kLayoutRecordSize];
    std::memcpy(disk, m, kLayoutRecordSize);
    if (disk[kDiskLayProgram] != run_context.program_number ||
        disk[kDiskLayLayout] != r.layout_number) {
      return kFopShort;
    }
    layout_record_to_memory(disk, m);
    if (i == 0 || m[kMemLayLine] != line_start[kMemLayLine]) line_start = m;
    if (!is_program_field(m)) continue;
    const int number = get_be16(m + kLayFieldNumber);
    const uint8_t* same = nullptr;
    for (const uint8_t* p = line_start; p < m && same == nullptr; p += kLayoutRecordSize) {
      if (is_program_field(p) && get_be16(p + kLayFieldNumber) == number) same = p;
    }
    if (same != nullptr) {
      std::memcpy(m + kMemLayValueRef, same + kMemLayValueRef, 4);
      continue;
    }
    uint32_t ref = next_reference(&next_slot, slot_capacity);
    if (ref == 0) return kFopShort;
    put_be32(m + kMemLayValueRef, ref);
  }
  std::memset(r.records + size, 0xFF, kLayoutRecordSize);
  // From here the print-layout set holds the records too, and release_layout leaves freeing them
  // to free_screen_formats. If loading fails before this point, release_layout frees the block
  // itself.
  print_layouts.table = reinterpret_cast<FormatEntry*>(r.records);
  print_layouts.count = r.record_count;
  index_layout_lines();
  return kOk;
}

// The low-memory form: the file stays open and only the table of program
// fields is kept, filled by one pass over the layout.
Status load_low_memory(int handle, int32_t header_record, int slot_capacity) {
  ReportOutput& r = report_output;
  // next_reference gives out at most slot_capacity references, so the entries cannot outgrow the
  // table and one zeroed entry remains at its end.
  const int table_size = (slot_capacity + 1) * kLowMemoryEntrySize;
  r.low_memory_table = arena_alloc(table_size);
  if (r.low_memory_table == nullptr) out_of_memory(kPlaceLoad, table_size);
  std::memset(r.low_memory_table, 0, static_cast<size_t>(table_size));
  r.low_memory_entries = 0;
  int next_slot = 0;
  // The pass starts after the layout header, which load_layout has already found by its key and
  // which holds no field.
  for (int32_t n = header_record + 1; n < header_record + r.record_count; ++n) {
    uint8_t disk[kLayoutRecordSize];
    Status status = file_read(disk, n, kLayoutRecordSize, handle);
    if (status != kFopOk) return status;
    if (disk[kDiskLayProgram] != run_context.program_number ||
        disk[kDiskLayLayout] != r.layout_number) {
      return kFopShort;
    }
    uint8_t m[kLayoutRecordSize];
    layout_record_to_memory(disk, m);
    if (!is_program_field(m)) continue;
    const int number = get_be16(m + kLayFieldNumber);
    if (low_memory_reference(m[kMemLayLine], number) != nullptr) continue;
    uint32_t ref = next_reference(&next_slot, slot_capacity);
    if (ref == 0) return kFopShort;
    uint8_t* e = r.low_memory_table + r.low_memory_entries * kLowMemoryEntrySize;
    e[0] = 'V';
    e[kLowMemoryLine] = m[kMemLayLine];
    put_be16(e + kLowMemoryNumber, static_cast<uint16_t>(number));
    put_be32(e + kLowMemoryReference, ref);
    // Counted only once the entry is complete, since low_memory_reference searches just the
    // counted entries.
    ++r.low_memory_entries;
  }
  // Storing the handle makes the line functions read from the file and passes the closing of it to
  // release_layout. On the failures above it stays with load_layout, which closes it.
  r.layout_handle = handle;
  report_reference_finder = low_memory_reference;
  return kOk;
}

}  // namespace

// The caller sets report_output.layout_number beforehand. Failures up to the header checks return
// before anything is allocated, so they only have to close the file.
Status load_layout() {
  release_layout();
  ReportOutput& r = report_output;
  std::string name;
  int handle = -1;
  Status status = open_layout_file(run_context.prefix, run_context.company, &handle, &name);
  if (status != kFopOk) return report_condition(kPlaceLoad, status, name.c_str());
  int32_t count = 0;
  status = read_layout_count(handle, &count);
  if (status != kFopOk) {
    (void)file_close(handle);  // only read
    return report_condition(kPlaceHeader, status, name.c_str());
  }
  if (r.layout_number == 0) {
    (void)file_close(handle);  // only read
    return report_condition(kPlaceLoad, kMsgNoLayout, "");
  }
  const uint8_t key[kLayoutKeySize] = {run_context.program_number,
                                       static_cast<uint8_t>(r.layout_number), 0, kItemHeader, 0};
  uint8_t header[kLayoutRecordSize];
  const FoundRecord found =
      count == 0 ? FoundRecord{0, kErrKeyNotFound}
                 : search_records(1, count, key, sizeof key, header, kLayoutRecordSize, 0, handle,
                                  kPlaceLoad, kMsgNoLayout);
  if (!found.found()) {
    (void)file_close(handle);  // only read
    // The search has shown why; a layout that is not there is no success.
    if (count == 0) (void)report_condition(kPlaceLoad, kMsgNoLayout, "");
    return found.status == kErrKeyNotFound ? kMsgNoLayout : found.status;
  }
  const int32_t header_record = found.record;
  r.line_width = header[kLayLineWidth];
  r.page_length = header[kLayPageLength];
  r.bottom_margin = header[kLayBottomMargin];
  r.record_count = get_be16(header + kLayRecordCount);
  const int slot_count = get_be16(header + kLaySlotCount);
  // The layout must lie wholly within the file: a header at record 10 with 5 records needs a count
  // of at least 14.
  if (r.record_count < 1 || r.line_width < 1 || header_record + r.record_count - 1 > count) {
    (void)file_close(handle);  // only read
    r.record_count = 0;
    return report_condition(kPlaceLoad, kFopShort, name.c_str());
  }
  const int slot_capacity = slot_count + kSpareSlots;
  const int slot_size = slot_capacity * kValueSlotSize;
  r.slots = arena_alloc(slot_size);
  if (r.slots == nullptr) out_of_memory(kPlaceLoad, slot_size);
  std::memset(r.slots, 0, static_cast<size_t>(slot_size));
  print_layouts.slots = r.slots;
  std::memset(r.line_buffer, ' ', sizeof r.line_buffer - 1);
  r.line_buffer[r.line_width] = '\0';
  r.header_record = header_record;
  r.loaded = true;
  // Two records more than the layout has, the first of them for the FF terminator. The limit of
  // 65535 bytes allows 1818 records, as 1820 * 36 is 65520; a larger layout uses the low-memory
  // form.
  const int records_size = r.record_count * kLayoutRecordSize + 2 * kLayoutRecordSize;
  if (!force_low_memory_layouts && records_size <= kMaxArenaRequest) {
    r.records = arena_alloc(records_size);
  }
  if (r.records != nullptr) {
    status = load_in_memory(handle, header_record, slot_capacity);
    (void)file_close(handle);  // only read
  } else {
    status = load_low_memory(handle, header_record, slot_capacity);
    if (status != kFopOk) (void)file_close(handle);  // only read
  }
  if (status != kFopOk) {
    // The file is closed by now in both branches; -1 keeps release_layout from closing it a second
    // time.
    r.layout_handle = -1;
    release_layout();
    return report_condition(kPlaceLoad, status, name.c_str());
  }
  return kOk;
}

// Can be called with nothing loaded, as load_layout does at its start. layout_number is left
// alone, because load_layout still needs it after this call.
void release_layout() {
  ReportOutput& r = report_output;
  // Must go with the records: a later layout could get a block at the same address with the same
  // record count, and the old stops would be taken for its own.
  forget_layout_lines();
  // The records and slots the print-layout set holds go back with it.
  if (reinterpret_cast<uint8_t*>(print_layouts.table) != r.records) arena_free(r.records);
  free_screen_formats(kModeReport);
  arena_free(r.low_memory_table);
  if (r.layout_handle >= 0) (void)file_close(r.layout_handle);  // only read
  report_reference_finder = nullptr;
  r.layout_handle = -1;
  r.records = nullptr;
  r.slots = nullptr;
  r.low_memory_table = nullptr;
  r.low_memory_entries = 0;
  r.record_count = 0;
  r.header_record = 0;
  r.loaded = false;
}

// Each result pointer may be null. `usable` and `counter` are set even when the line has no header
// and 52 is returned; the other two are then left untouched. With a page length of 66 and a bottom
// margin of 6, `usable` is 60.
Status line_info(int line, int* usable, int* counter, int* sub_lines, int* across) {
  const ReportOutput& r = report_output;
  if (usable != nullptr) *usable = r.page_length - r.bottom_margin;
  if (counter != nullptr) *counter = r.line_counter;
  uint8_t header[kLayoutRecordSize];
  if (!line_header(line, header)) return report_condition(kPlaceLineInfo, kMsgNoLineHeader, "");
  if (sub_lines != nullptr) *sub_lines = header[kLayPhysicalLines];
  // `across` is 0 for a line that is not of kind 'R', and also for an 'R' line without a repeat
  // record.
  if (across != nullptr) {
    uint8_t repeat[kLayoutRecordSize];
    *across = header[kLayLineKind] == kLineRepeated && line_repeat(line, repeat)
                  ? repeat[kLayRepeatCount]
                  : 0;
  }
  return kOk;
}

// A line without a header counts as 0 physical lines and, unlike in line_info, no message 52 is
// reported.
int line_count(int line) {
  uint8_t header[kLayoutRecordSize];
  return line_header(line, header) ? header[kLayPhysicalLines] : 0;
}
