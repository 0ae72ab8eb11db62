/*
 * Loads one program's entries from the screen format file into an arena table, then searches,
 * draws and binds them. A load finds the program's header record, sizes the table and the value
 * slots from the two counts in it, and gives the value fields references into the set's bound
 * variables. Later calls walk the table to its end marker and turn a reference into an address,
 * which bind_field can redirect to a caller's variable. Print layouts share the searching, binding
 * and freeing but are filled elsewhere. The station record has to be filled before sections are
 * drawn, because line characters come from it.
 */
#include "screen/screen_format.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/record_search.h"
#include "screen/console.h"
#include "screen/field_display.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/system_state.h"
#include "text/format.h"

namespace {

// The kPlace numbers tell report_condition which operation failed; the kMsg values further down
// are the conditions it shows.
constexpr int kPlaceShowValues = 37;
constexpr int kPlaceDrawText = 39;
constexpr int kPlaceGroupOffset = 59;
constexpr int kPlaceLoad = 63;
constexpr int kPlaceValueAddress = 79;
constexpr int kPlaceFieldRange = 94;
constexpr int kPlaceOccurrences = 110;

constexpr Status kMsgNoSection{42};
constexpr int kMsgNotFound = 44;
constexpr Status kMsgNoValueField{46};

constexpr int kFileHeaderSize = 16;
constexpr int kHeaderLastRecord = 12;
constexpr int kMaxArenaRequest = 65535;
constexpr int kNameSize = 128;
// No more records than a 32-bit byte offset reaches (the directory follows
// record N).
constexpr int32_t kMaxEntryRecords = INT32_MAX / kFormatEntrySize - 64;

FormatEntry make_end_marker() {
  FormatEntry e;
  fill_end_marker(e);
  return e;
}

// Each set that holds nothing points at its own end marker, so a search
// meets section 255 at once and nothing is ever written through it.
FormatEntry screen_end_marker = make_end_marker();
FormatEntry layout_end_marker = make_end_marker();

FormatEntry* end_marker_of(const ScreenFormatSet& set) {
  return &set == &print_layouts ? &layout_end_marker : &screen_end_marker;
}

// Closes and frees nothing, so a caller that owns the file or the memory gives it back first.
// References handed out before this call no longer belong to the set.
void empty_set(ScreenFormatSet& set) {
  set.handle = -1;
  set.count = -1;
  set.table = end_marker_of(set);
  set.slots = nullptr;
  clear_bound_variables(set.bound);
}

bool is_end(const FormatEntry* e) { return entry_section(*e) == kEndSection; }

// A header is the record with the program's number and section 0. Byte 1 has to be 0 as well,
// which agrees with the three-byte key of the fallback search.
bool same_key(const uint8_t* record, int program) {
  return record[kDiskProgram] == program && record[1] == 0 && record[kDiskSection] == 0;
}

// The header record named by the program's directory slot, or 0 when the
// directory does not name a record that holds the program's header.
int32_t directory_lookup(int handle, int32_t n, int program) {
  // The direct way to a header: directory record n + 1 + program / kDirectorySlots, then the
  // four-byte slot given by the remainder. Failures return 0 without a report, because the caller
  // then searches the records instead. 0 is free for this, as record 0 holds the file header.
  uint8_t record[kFormatEntrySize];
  if (file_read(record, n + 1 + program / kDirectorySlots, kFormatEntrySize, handle) != 0) return 0;
  if (is_empty_record(record)) return 0;
  uint32_t r = get_be32(record + 4 * (program % kDirectorySlots));
  // The number is compared unsigned, so a slot with its top bit set is rejected here and the casts
  // below cannot turn negative.
  if (r < 1 || r > static_cast<uint32_t>(n)) return 0;
  uint8_t header[kFormatEntrySize];
  if (file_read(header, static_cast<int32_t>(r), kFormatEntrySize, handle) != 0) return 0;
  // The slot is taken as a hint: its record counts only when the key in it belongs to this
  // program.
  return same_key(header, program) ? static_cast<int32_t>(r) : 0;
}

// Common way out of a failed load, usable at any stage of it. The table is compared with the end
// marker because the marker is static and must not reach arena_free. empty_set comes last, since
// it overwrites the handle and pointers needed here.
int fail_load(ScreenFormatSet& set, int status) {
  (void)file_close(set.handle);  // only read
  if (set.table != end_marker_of(set)) arena_free(set.table);
  arena_free(set.slots);
  empty_set(set);
  return status;
}

int station_line_char(int offset) { return station_byte(station_record, offset); }

int translate_line_char(int c) {
  if (c == '|') return station_line_char(kStationVertical);
  if (c == '~') return station_line_char(kStationHorizontal);
  return c;
}

// The highlight letter sits at a different offset in text and line entries, so the caller passes
// it. Either case of H counts.
int entry_flags(const FormatEntry& e, int offset) {
  return (e.bytes[offset] == 'H' || e.bytes[offset] == 'h') ? ATTR_TITLE : ATTR_NORMAL;
}

void draw_text(const FormatEntry& e) {
  std::string text = entry_text(e, kTextChars, kTextWidth);
  // Going through uint8_t keeps characters above 127 from becoming negative ints before they are
  // compared.
  for (char& c : text) c = static_cast<char>(translate_line_char(static_cast<uint8_t>(c)));
  put_text(entry_row(e), entry_column(e), entry_flags(e, kTextHighlight), "%.25s", text.c_str());
}

// Draws one of three forms: a horizontal run of one character, the same text on each row of a
// column, or a column of rising numbers. The sign of the step separates the last two.
void draw_line(const FormatEntry& e) {
  int flags = entry_flags(e, kLineHighlight);
  int row = entry_row(e);
  int column = entry_column(e);
  if (!line_is_vertical(e)) {
    // Both ends belong to the line: column 3 to last column 10 gives 8 characters. A last column
    // left of the start draws nothing.
    int count = e.bytes[kLineLastColumn] - column + 1;
    if (count <= 0) return;
    int ch = e.bytes[kLineText];
    if (ch == '~') ch = station_line_char(kStationHorizontal);
    put_text(row, column, flags, "%*r", count, ch);
    return;
  }
  int last_row = e.bytes[kLineLastRow];
  std::string text = entry_text(e, kLineText, kLineTextWidth);
  int step = line_step(e);
  // With a step of 0 or more the text goes on each row; the size of the step plays no part.
  if (step >= 0) {
    if (!text.empty() && text[0] == '|')
      text[0] = static_cast<char>(station_line_char(kStationVertical));
    for (int r = row; r <= last_row; ++r) put_text(r, column, flags, "%s", text.c_str());
    return;
  }
  int number = std::atoi(text.c_str());
  int width = e.bytes[kLineNumberWidth];
  // The step is negative here, so subtracting it moves down. With text "10", step -2 and rows 5 to
  // 9, the numbers 10, 11 and 12 land on rows 5, 7 and 9.
  for (int r = row; r <= last_row; r -= step) {
    put_text(r, column, flags, "%*d", width, number);
    ++number;
  }
}

// The first entry of `section` in a table (any kind), or null.
FormatEntry* find_section(FormatEntry* table, int section) {
  for (FormatEntry* e = table; !is_end(e); ++e) {
    if (entry_section(*e) == section) return e;
  }
  return nullptr;
}

// The value field of `section` with `data_number`; reports and returns null
// when there is none.
FormatEntry* find_value_field(ScreenFormatSet& set, int section, int data_number) {
  FormatEntry* e = find_section(set.table, section);
  if (e == nullptr) {
    (void)report_condition(kPlaceValueAddress, kMsgNoSection, "");  // shown; null answers it
    return nullptr;
  }
  // The number is cut to signed 16 bits before the comparison, so 65535 and -1 ask for the same
  // field.
  int16_t wanted = static_cast<int16_t>(data_number);
  // Other sections are skipped rather than ending the search, so the section's entries need not
  // stand together here.
  for (; !is_end(e); ++e) {
    if (entry_section(*e) != section) continue;
    if (is_value_field(*e) && entry_data_number(*e) == wanted) return e;
  }
  (void)report_condition(kPlaceValueAddress, kMsgNoValueField, "");  // shown; null answers it
  return nullptr;
}

// The kind-5 entry of the section that belongs to its first field.
const FormatEntry* find_repeat_entry(const FormatEntry* first) {
  // A repeat entry is recognised by carrying the row and column of the first field. The walk ends
  // at the next section, so the entry has to follow the field within the same run.
  int section = entry_section(*first);
  for (const FormatEntry* e = first; !is_end(e) && entry_section(*e) == section; ++e) {
    if (entry_kind(*e) == kKindRepeat && entry_row(*e) == entry_row(*first) &&
        entry_column(*e) == entry_column(*first))
      return e;
  }
  return nullptr;
}

}  // namespace

// This is the state empty_set produces, so searches work before anything has been loaded.
ScreenFormatSet screen_formats{-1, -1, &screen_end_marker, nullptr, {}};
ScreenFormatSet print_layouts{-1, -1, &layout_end_marker, nullptr, {}};
ReportReferenceFinder report_reference_finder = nullptr;

ScreenFormatSet& format_set(char mode) {
  return mode == kModeReport ? print_layouts : screen_formats;
}

// Probes for the file, then hands over to load_screen_formats_from. The full path serves the
// opens, while the bare name in message_name is what reported conditions show.
Status load_screen_formats() {
  char message_name[kNameSize];
  format_text(message_name, "%4sSCFM.DAT", run_context.prefix);
  // The directory value is the user's and may be of any length.
  std::string name = std::string(files_dir()) + message_name;
  // A program cannot show a screen without its file: that is a fault of
  // the installation, not a condition to report and carry on from.
  int handle = -1;
  // Probing a copy keeps `name` as it was built, because the open changes the text it is given.
  std::string probe = name;
  const int opened = file_open(probe.data(), kModeShared, &handle);
  if (opened == kFopOk) (void)file_close(handle);  // only looked for
  // Other open errors pass through: the load opens the file again and reports its own failure.
  if (opened == kFopNotFound) {
    report_installation_fault(name.c_str(), "cannot be found", directory_origin("AFILES").c_str());
  }
  return load_screen_formats_from(name.c_str(), message_name, run_context.program_number);
}

// The set is emptied without freeing, so a loaded set goes through free_screen_formats first. On
// each failure fail_load runs before the return, leaving no half-filled table for later searches.
Status load_screen_formats_from(const char* file_name, const char* message_name,
                                int program_number) {
  ScreenFormatSet& set = screen_formats;
  empty_set(set);
  // The open upper-cases the name in place.
  std::string name = file_name;
  Status status = file_open(name.data(), kModeShared, &set.handle);
  if (status != 0) {
    fail_load(set, status);
    return report_condition(kPlaceLoad, status, message_name);
  }
  uint8_t header[kFileHeaderSize];
  status = file_read(header, 0, kFileHeaderSize, set.handle);
  if (status != 0) {
    fail_load(set, status);
    return report_condition(kPlaceLoad, status, message_name);
  }
  int32_t n = get_be32s(header + kHeaderLastRecord);
  // n bounds the search and also locates the directory, so an impossible value is refused before
  // either uses it.
  if (n < 0 || n > kMaxEntryRecords) {
    fail_load(set, kFopShort);
    return report_condition(kPlaceLoad, kFopShort, message_name);
  }
  set.count = n;
  // The key holds one byte for the program, so 258 would look up program 2.
  int program = program_number & 0xFF;
  int32_t header_record = directory_lookup(set.handle, n, program);
  uint8_t record[kFormatEntrySize];
  // No usable directory slot, so the entry records themselves are searched for the key.
  if (header_record == 0) {
    const uint8_t key[3] = {static_cast<uint8_t>(program), 0, 0};
    // Reports a read error or the missing key itself.
    const FoundRecord found = search_records(1, n, key, sizeof key, record, kFormatEntrySize, 0,
                                             set.handle, kPlaceLoad, kMsgNotFound);
    if (!found.found()) {
      fail_load(set, 0);
      // A program without entries is shown and keeps an empty set.
      // A read error comes back negated, as the screen format demo shows it.
      return found.status == kErrKeyNotFound ? kOk : Status{-found.status};
    }
    header_record = found.record;
  }
  // Both ways of finding the header meet here; this read makes sure `record` holds it before the
  // counts are taken.
  status = file_read(record, header_record, kFormatEntrySize, set.handle);
  if (status != 0) {
    fail_load(set, status);
    return report_condition(kPlaceLoad, status, "");
  }
  // t includes the header itself: the entries are read from header_record onward, t in a row.
  int t = get_be16(record + kHeaderEntryCount);
  int v = get_be16(record + kHeaderValueCount);
  // Room for v + 2 slots: v = 10 gives 96 bytes, which is 12 slots of 8.
  int slot_size = v * kValueSlotSize + 16;
  // Room for the t entries and the two end markers behind them.
  int table_size = t * kFormatEntrySize + 2 * kFormatEntrySize;
  // A count no arena could hold, or no header at all, is a damaged file.
  if (t < 1 || slot_size > kMaxArenaRequest || table_size > kMaxArenaRequest ||
      v + 2 > kMaxBoundVariables) {
    fail_load(set, kFopShort);
    return report_condition(kPlaceLoad, kFopShort, "");
  }
  set.slots = arena_alloc(slot_size);
  if (set.slots == nullptr) out_of_memory(kPlaceLoad, slot_size);
  std::memset(set.slots, 0, static_cast<size_t>(slot_size));
  uint8_t* table = arena_alloc(table_size);
  if (table == nullptr) out_of_memory(kPlaceLoad, table_size);
  // Stored before the entries are read, so that a read error lets fail_load free the table.
  set.table = reinterpret_cast<FormatEntry*>(table);
  for (int i = 0; i < t; ++i) {
    status = file_read(record, header_record + i, kFormatEntrySize, set.handle);
    if (status != 0) {
      fail_load(set, status);
      return report_condition(kPlaceLoad, status, "");
    }
    set.table[i] = entry_from_disk(record);
  }
  fill_end_marker(set.table[t]);
  fill_end_marker(set.table[t + 1]);
  int next_slot = 0;
  for (int i = 0; i < t; ++i) {
    FormatEntry& e = set.table[i];
    // The header's own bytes 8-11 are its counts; it is no field.
    if (i == 0 || !is_value_field(e)) continue;
    // The header's count and the fields present may disagree; this stops before a slot beyond the
    // allocated block is handed out.
    if (next_slot >= v + 2) {
      fail_load(set, kFopShort);
      return report_condition(kPlaceLoad, kFopShort, "");
    }
    // The entry keeps a four-byte reference instead of a pointer, and the bound variables
    // translate it. That is what lets bind_field swap the address later.
    uint32_t ref = add_bound_variable(set.bound, set.slots + next_slot * kValueSlotSize);
    set_entry_value_ref(e, ref);
    ++next_slot;
  }
  (void)file_close(set.handle);  // only read
  set.handle = -1;
  return kOk;
}

// Addresses that value_address gave out for the slots end here. Variables bound by a caller remain
// the caller's and are not freed.
void free_screen_formats(char mode) {
  ScreenFormatSet& set = format_set(mode);
  if (set.handle >= 0) (void)file_close(set.handle);  // only read
  if (set.table != end_marker_of(set)) arena_free(set.table);
  arena_free(set.slots);
  empty_set(set);
}

void forget_screen_formats() {
  empty_set(screen_formats);
  empty_set(print_layouts);
}

FormatEntry* find_format_entry(int section, int kind, char mode) {
  for (FormatEntry* e = format_set(mode).table; !is_end(e); ++e) {
    if (entry_section(*e) == section && entry_kind(*e) == kind) return e;
  }
  return nullptr;
}

void draw_section_text(int section) {
  FormatEntry* e = find_format_entry(section, kKindArea);
  if (e == nullptr) {
    report_condition(kPlaceDrawText, kMsgNotFound, "");
    return;
  }
  // Relies on the file's order: the section's entries stand together, from the area entry through
  // texts and lines to the fields. The first field or another section ends the drawing.
  for (; !is_end(e) && entry_section(*e) == section && entry_kind(*e) < kKindField; ++e) {
    if (entry_kind(*e) == kKindText) draw_text(*e);
    if (entry_kind(*e) == kKindLine) draw_line(*e);
  }
}

Status show_section_values(int section, int occurrence) {
  FormatEntry* first = nullptr;
  int row_offset = 0;
  int column_offset = 0;
  Status status = group_offset(section, occurrence, &first, &row_offset, &column_offset);
  if (status != 0) return status;
  for (FormatEntry* e = first; !is_end(e) && entry_section(*e) == section; ++e) {
    if (entry_kind(*e) != kKindField) continue;
    int rule = e->bytes[kFieldDisplayRule];
    if (rule != 'D' && rule != 'Z') continue;
    int code = display_field(e, entry_row(*e) + row_offset, entry_column(*e) + column_offset);
    // The first field that fails ends the loop; fields shown before it stay on the screen.
    if (code != 0) return report_condition(kPlaceShowValues, Status{code}, "");
  }
  return kOk;
}

Status group_offset(int section, int occurrence, FormatEntry** first_field, int* row_offset,
                    int* column_offset) {
  // The outputs are set before the first return, so without a field the caller gets null and zero
  // offsets.
  FormatEntry* first = find_format_entry(section, kKindField);
  *row_offset = 0;
  *column_offset = 0;
  *first_field = first;
  if (first == nullptr) return report_condition(kPlaceGroupOffset, kMsgNoSection, "");
  if (!field_has_group(*first) || occurrence <= 1) return kOk;
  const FormatEntry* repeat = find_repeat_entry(first);
  if (repeat == nullptr) return kOk;
  // The repeat entry lists positions for the occurrences after the first, so a count of 3 means
  // four places. Occurrence 4 gives k = 3, occurrence 5 wraps to k = 0 at the original place, and
  // occurrence 6 gives k = 1.
  int k = (occurrence - 1) % (repeat->bytes[kRepeatCount] + 1);
  if (k == 0) return kOk;
  // Pairs run on into the following entries, so k - 1 divided by the pairs per entry picks the
  // entry and the remainder picks the pair.
  const FormatEntry* holder = repeat + (k - 1) / kRepeatPairsPerEntry;
  // Pairs beyond the entries the file holds give no offset.
  for (const FormatEntry* e = repeat + 1; e <= holder; ++e) {
    if (is_end(e) || entry_section(*e) != section || entry_kind(*e) != kKindRepeat) return kOk;
  }
  // Pairs hold absolute positions, turned into distances from the first field. With that field on
  // row 5 and a pair row of 7, the offset is 2, and a field on row 6 of the group appears on row
  // 8.
  int pair = kRepeatPairs + 2 * ((k - 1) % kRepeatPairsPerEntry);
  *row_offset = holder->bytes[pair] - entry_row(*first);
  *column_offset = holder->bytes[pair + 1] - entry_column(*first);
  return kOk;
}

Status occurrence_count(int section, int* count) {
  *count = 0;
  FormatEntry* first = find_format_entry(section, kKindField);
  if (first == nullptr) return report_condition(kPlaceOccurrences, kMsgNoSection, "");
  if (!field_has_group(*first)) return kOk;
  const FormatEntry* repeat = find_repeat_entry(first);
  // A grouped field without its repeat entry leaves the count at 0.
  if (repeat != nullptr) *count = repeat->bytes[kRepeatCount] + 1;
  return kOk;
}

void* value_address(char mode, int section, int data_number) {
  ScreenFormatSet& set = format_set(mode);
  if (mode == kModeReport && report_reference_finder != nullptr) {
    uint8_t* ref = report_reference_finder(section, data_number);
    // A missing field and a reference that leads to no address both end as null with the same
    // message.
    void* address = ref == nullptr ? nullptr : bound_address(set.bound, get_be32(ref));
    // Shown; null answers it.
    if (address == nullptr) (void)report_condition(kPlaceValueAddress, kMsgNoValueField, "");
    return address;
  }
  FormatEntry* e = find_value_field(set, section, data_number);
  if (e == nullptr) return nullptr;
  void* address = bound_address(set.bound, entry_value_ref(*e));
  // Shown; null answers it.
  if (address == nullptr) (void)report_condition(kPlaceValueAddress, kMsgNoValueField, "");
  return address;
}

Status bind_field(char mode, int section, int data_number, void* address) {
  ScreenFormatSet& set = format_set(mode);
  uint8_t* ref_bytes = nullptr;
  if (mode == kModeReport && report_reference_finder != nullptr) {
    ref_bytes = report_reference_finder(section, data_number);
    if (ref_bytes == nullptr) return report_condition(kPlaceValueAddress, kMsgNoValueField, "");
  } else {
    FormatEntry* e = find_value_field(set, section, data_number);
    if (e == nullptr) {
      // The failed search has already reported; this second look just picks the matching code to
      // return, so nothing is shown twice.
      FormatEntry* any = find_section(set.table, section);
      return any == nullptr ? kMsgNoSection : kMsgNoValueField;
    }
    ref_bytes = e->bytes + kEntryValueRef;
  }
  uint32_t ref = get_be32(ref_bytes);
  // An existing reference is redirected in place. When that is refused, a new one is made and
  // written back into the field's four bytes, where value_address will find it.
  if (rebind_variable(set.bound, ref, address)) return kOk;
  ref = add_bound_variable(set.bound, address);
  if (ref == 0) out_of_memory(kPlaceValueAddress, kValueSlotSize);
  put_be32(ref_bytes, ref);
  return kOk;
}

Status set_field_range(int section, int data_number, const char* low, const char* high) {
  int16_t wanted = static_cast<int16_t>(data_number);
  for (FormatEntry* e = screen_formats.table; !is_end(e); ++e) {
    if (entry_section(*e) != section || entry_kind(*e) != kKindCheck) continue;
    if (get_be16s(e->bytes + kCheckDataNumber) != wanted) continue;
    int type = e->bytes[kCheckType];
    // The first check with this number decides: a wrong type ends the search and is reported like
    // a missing check.
    if (type != 'F' && type != '4') break;
    set_entry_cstring(*e, kCheckLow, kCheckLimitWidth, low);
    set_entry_cstring(*e, kCheckHigh, kCheckLimitWidth, high);
    return kOk;
  }
  return report_condition(kPlaceFieldRange, kMsgNoSection, "");
}

void apply_decimals(const uint8_t* table) {
  for (FormatEntry* e = screen_formats.table; !is_end(e); ++e) {
    if (entry_kind(*e) != kKindField) continue;
    int category = e->bytes[kFieldDecimalsCategory];
    // Category 1 takes table[0] and category 5 takes table[4], so the table needs five bytes.
    // Fields with another category keep their format.
    if (category >= 1 && category <= 5) e->bytes[kFieldFormat] = table[category - 1];
  }
}
