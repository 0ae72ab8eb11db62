#include "screen/format_entry.h"

#include <algorithm>
#include <cstring>

#include "services/big_endian.h"
#include "services/fixed_text.h"

uint32_t entry_value_ref(const FormatEntry& e) { return get_be32(e.bytes + kEntryValueRef); }

void set_entry_value_ref(FormatEntry& e, uint32_t ref) { put_be32(e.bytes + kEntryValueRef, ref); }

int entry_data_number(const FormatEntry& e) { return get_be16s(e.bytes + kFieldDataNumber); }

// Never reads past the entry: offset 34 with width 25 yields at most bytes 34 and 35.
std::string entry_text(const FormatEntry& e, int offset, int width) {
  int end = std::min(offset + width, kFormatEntrySize);
  std::string text;
  for (int i = offset; i < end && e.bytes[i] != 0; ++i)
    text.push_back(static_cast<char>(e.bytes[i]));
  return text;
}

bool field_has_group(const FormatEntry& e) { return get_be32(e.bytes + kFieldGroupMark) != 0; }

// The signed cast restores negative steps: a stored 0xFE reads as -2.
int line_step(const FormatEntry& e) { return static_cast<int8_t>(e.bytes[kLineStep]); }

// Byte 0 then reads as section 255, which is kEndSection.
void fill_end_marker(FormatEntry& e) { std::memset(e.bytes, 0xFF, sizeof e.bytes); }

// Cannot mistake a record from entry_to_disk for an empty one, since that function sets byte 1 to
// 0.
bool is_empty_record(const uint8_t* record) {
  for (int i = 0; i < kEmptyMarkBytes; ++i) {
    if (record[i] != 0xFF) return false;
  }
  return true;
}

FormatEntry make_entry(int section, int kind, int row, int column) {
  FormatEntry e{};
  e.bytes[kEntrySection] = static_cast<uint8_t>(section);
  e.bytes[kEntryKind] = static_cast<uint8_t>(kind);
  e.bytes[kEntryRow] = static_cast<uint8_t>(row);
  e.bytes[kEntryColumn] = static_cast<uint8_t>(column);
  return e;
}

void set_entry_byte(FormatEntry& e, int offset, int value) {
  e.bytes[offset] = static_cast<uint8_t>(value);
}

// Keeps the low 16 bits: -1 is stored as FF FF, which entry_data_number reads back as -1.
void set_entry_be16(FormatEntry& e, int offset, int value) {
  put_be16(e.bytes + offset, static_cast<uint16_t>(value));
}

// REQUIRES: offset is at most 36; beyond that the room turns negative and the cast makes it huge.
void set_entry_text(FormatEntry& e, int offset, int width, std::string_view text) {
  pad_text(e.bytes + offset, static_cast<size_t>(std::min(width, kFormatEntrySize - offset)), text);
}

// Text that fills the room is stored without a NUL, so a reader must also stop at the width, as
// entry_text does.
void set_entry_cstring(FormatEntry& e, int offset, int width, std::string_view text) {
  int room = std::min(width, kFormatEntrySize - offset);
  std::memset(e.bytes + offset, 0, static_cast<size_t>(room));
  size_t n = std::min(text.size(), static_cast<size_t>(room));
  std::memcpy(e.bytes + offset, text.data(), n);
}

FormatEntry make_text_entry(int section, int row, int column, std::string_view text,
                            bool highlight) {
  FormatEntry e = make_entry(section, kKindText, row, column);
  e.bytes[kTextHighlight] = highlight ? 'H' : ' ';
  set_entry_cstring(e, kTextChars, kTextWidth, text);
  return e;
}

FormatEntry make_horizontal_line(int section, int row, int column, int last_column, char ch,
                                 bool highlight) {
  FormatEntry e = make_entry(section, kKindLine, row, column);
  e.bytes[kLineHighlight] = highlight ? 'H' : ' ';
  // A last row equal to the row is what makes line_is_vertical answer false.
  e.bytes[kLineLastRow] = static_cast<uint8_t>(row);
  e.bytes[kLineLastColumn] = static_cast<uint8_t>(last_column);
  e.bytes[kLineText] = static_cast<uint8_t>(ch);
  return e;
}

FormatEntry make_vertical_line(int section, int row, int column, int last_row, int step,
                               std::string_view text, int number_width, bool highlight) {
  FormatEntry e = make_entry(section, kKindLine, row, column);
  e.bytes[kLineHighlight] = highlight ? 'H' : ' ';
  e.bytes[kLineStep] = static_cast<uint8_t>(static_cast<int8_t>(step));
  // Must be greater than `row`; otherwise the entry reads as a horizontal line.
  e.bytes[kLineLastRow] = static_cast<uint8_t>(last_row);
  e.bytes[kLineLastColumn] = static_cast<uint8_t>(column);
  set_entry_cstring(e, kLineText, kLineTextWidth, text);
  e.bytes[kLineNumberWidth] = static_cast<uint8_t>(number_width);
  return e;
}

FormatEntry make_field_entry(int section, int row, int column, const FieldDefinition& field_definition) {
  FormatEntry e = make_entry(section, kKindField, row, column);
  set_entry_be16(e, kFieldDataNumber, field_definition.data_number);
  if (field_definition.source != 'V') {
    set_entry_text(e, kFieldFileName, kFieldFileNameWidth, field_definition.file_name);
    e.bytes[kFieldFileLetter] = static_cast<uint8_t>(field_definition.file_letter);
    e.bytes[kFieldRecordType] = static_cast<uint8_t>(field_definition.record_type);
  }
  e.bytes[kFieldSource] = static_cast<uint8_t>(field_definition.source);
  e.bytes[kFieldWidth] = static_cast<uint8_t>(field_definition.width);
  e.bytes[kFieldType] = static_cast<uint8_t>(field_definition.type);
  e.bytes[kFieldFormat] = static_cast<uint8_t>(field_definition.format);
  e.bytes[kFieldRounding] = static_cast<uint8_t>(field_definition.rounding);
  e.bytes[kFieldStyle] = static_cast<uint8_t>(field_definition.style);
  e.bytes[kFieldInputMode] = static_cast<uint8_t>(field_definition.input_mode);
  e.bytes[kFieldDisplayRule] = static_cast<uint8_t>(field_definition.display_rule);
  e.bytes[kFieldAlignment] = static_cast<uint8_t>(field_definition.alignment);
  e.bytes[kFieldCheckFlag] = static_cast<uint8_t>(field_definition.check);
  if (field_definition.group) put_be32(e.bytes + kFieldGroupMark, 1);
  e.bytes[kFieldDecimalsCategory] = static_cast<uint8_t>(field_definition.decimals_category);
  return e;
}

FormatEntry make_range_check(int section, int row, int column, char type, std::string_view low,
                             std::string_view high, int data_number) {
  FormatEntry e = make_entry(section, kKindCheck, row, column);
  set_entry_cstring(e, kCheckLow, kCheckLimitWidth, low);
  set_entry_cstring(e, kCheckHigh, kCheckLimitWidth, high);
  set_entry_be16(e, kCheckDataNumber, data_number);
  e.bytes[kCheckType] = static_cast<uint8_t>(type);
  return e;
}

FormatEntry make_list_check(int section, int row, int column, char type, int count,
                            std::string_view values) {
  FormatEntry e = make_entry(section, kKindCheck, row, column);
  e.bytes[kCheckCount] = static_cast<uint8_t>(count);
  // The values may fill bytes 9-33, covering bytes 32-33 where a range check keeps its data
  // number; a list check therefore takes none.
  set_entry_cstring(e, kCheckValues, kCheckValuesWidth, values);
  e.bytes[kCheckType] = static_cast<uint8_t>(type);
  return e;
}

FormatEntry make_repeat_entry(int section, int row, int column, int extra, const int* pairs,
                              int pair_count) {
  FormatEntry e = make_entry(section, kKindRepeat, row, column);
  e.bytes[kRepeatCount] = static_cast<uint8_t>(extra);
  // Pair i goes to bytes 9 + 2i and 10 + 2i, so the twelfth ends at byte 32. Pairs beyond it are
  // dropped here, though the count byte keeps `extra` as given.
  int n = std::min(pair_count, kRepeatPairsPerEntry);
  for (int i = 0; i < n; ++i) {
    e.bytes[kRepeatPairs + 2 * i] = static_cast<uint8_t>(pairs[2 * i]);
    e.bytes[kRepeatPairs + 2 * i + 1] = static_cast<uint8_t>(pairs[2 * i + 1]);
  }
  return e;
}

void entry_to_disk(const FormatEntry& e, int program, uint8_t* record) {
  std::memcpy(record, e.bytes, kFormatEntrySize);
  record[kDiskProgram] = static_cast<uint8_t>(program);
  record[1] = 0;
  record[kDiskSection] = e.bytes[kEntrySection];
  record[kDiskKind] = e.bytes[kEntryKind];
  record[kDiskRow] = e.bytes[kEntryRow];
  record[kDiskColumn] = e.bytes[kEntryColumn];
  // Bytes 6 and 7 still hold the low half of the value reference from the copy; zeroing them keeps
  // it off the disk.
  record[6] = 0;
  record[7] = 0;
}

FormatEntry entry_from_disk(const uint8_t* record) {
  FormatEntry e;
  std::memcpy(e.bytes, record, kFormatEntrySize);
  e.bytes[kEntrySection] = record[kDiskSection];
  e.bytes[kEntryKind] = record[kDiskKind];
  e.bytes[kEntryRow] = record[kDiskRow];
  e.bytes[kEntryColumn] = record[kDiskColumn];
  // Bytes 4-7 now hold the disk row and column: row 5, column 10 would read as reference
  // 0x050A0000.
  set_entry_value_ref(e, 0);
  return e;
}

// Both counts lie at byte 8 or later, so entry_to_disk carries them over unchanged. A count of 300
// is stored as bytes 1 and 44.
FormatEntry make_program_header(int entry_count, int value_count) {
  FormatEntry e = make_entry(0, 0, 0, 0);
  set_entry_be16(e, kHeaderEntryCount, entry_count);
  set_entry_be16(e, kHeaderValueCount, value_count);
  return e;
}
