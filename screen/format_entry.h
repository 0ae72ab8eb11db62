#pragma once
// The 36-byte entries of screen-format sections and print layouts, in memory
// and on disk. Entries are byte arrays read and written at the offsets below;
// the value reference of a value field is an index into the bound-variable
// table of its set (screen/field_binding.h), never a host address.
//
// Entry in memory (all kinds):
//   offset size meaning
//   0      1    section (print layouts: line number)
//   1      1    kind (print layouts: item type)
//   2      1    row (print layouts: sub-line)
//   3      1    column
//   4      4    value reference, high byte first (0 = none)
//
// Entry record on disk: byte 0 program number, 1 zero, 2 section, 3 kind,
// 4 row, 5 column, 6-7 not read, 8-35 as in memory.
//
// Kind 0, section area: 2 top row, 3 left column, 13 bottom row,
//   14 right column.
// Kind 1, text: 8 'H'/'h' = attribute flags 1, 10-34 text (25 characters,
//   '|' = station vertical line, '~' = station horizontal line).
// Kind 2, line: 8 'H'/'h' = flags 1, 9 step (signed), 10 last row, 11 last
//   column, 12-33 horizontal: the line character; vertical: the text of each
//   row, or with a negative step the decimal start number; 34 width of the row
//   numbers. A line whose last row is not below its row is horizontal.
// Kind 3, field:
//   8-9  data number, high byte first
//   10-14 data field: file name in the program's file table
//   15   data field: distinguishing letter
//   16   data field: record type code
//   17   source: 'V' value field, 'D' data field
//   18   width on the screen
//   19   value type 'D' 'F' 'I' 'J' 'L' 'T' 'Y' 'C'
//   20   format byte: bit 7 = no sign column, low seven bits = decimals
//   21   rounding mode 'N', 'U', other = truncate
//   22   style 'H' 'h' 'L' 'l' (print layouts: edit code)
//   23   input mode 'I', 'M', 'V'; other = display only
//   24   display rule 'D', 'Z'; other = not shown automatically
//   25   text alignment 'L', 'R'
//   26   'Y' = the value must pass the field's check entry
//   28-31 non-zero in a section's first field when it has a line group
//   32   decimals category 1-5, 0 = none
// Kind 4, check: 34 check type; '3'/'S': 8 count, 9- values separated by '|';
//   '1' '2' 'D' 'V': 8-12 file name, 13 letter; others: 8-19 low limit,
//   20-31 high limit (texts); 32-33 data number to find the entry by.
// Kind 5, repeat positions: 2-3 row and column of the first field, 8 K extra
//   occurrences, 9-32 twelve (row, column) pairs for occurrences 2 to 13;
//   further pairs continue in the following entries at the same bytes.
// Kind 6, look-up list: 8-9 key data number (signed), 10-11 shown data
//   number, 12-16 listed file name (blank = own file), 17 data letter,
//   18 index letter, 19 'R' = keys right-aligned.
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kFormatEntrySize = 36;

struct FormatEntry {
  uint8_t bytes[kFormatEntrySize];
};
static_assert(sizeof(FormatEntry) == kFormatEntrySize);

constexpr int kKindArea = 0;
constexpr int kKindText = 1;
constexpr int kKindLine = 2;
constexpr int kKindField = 3;
constexpr int kKindCheck = 4;
constexpr int kKindRepeat = 5;
constexpr int kKindLookup = 6;

// A section number of 255 ends every search of a table.
constexpr int kEndSection = 255;

constexpr int kEntrySection = 0;
constexpr int kEntryKind = 1;
constexpr int kEntryRow = 2;
constexpr int kEntryColumn = 3;
constexpr int kEntryValueRef = 4;

constexpr int kAreaBottomRow = 13;
constexpr int kAreaRightColumn = 14;

constexpr int kTextHighlight = 8;
constexpr int kTextChars = 10;
constexpr int kTextWidth = 25;

constexpr int kLineHighlight = 8;
constexpr int kLineStep = 9;
constexpr int kLineLastRow = 10;
constexpr int kLineLastColumn = 11;
constexpr int kLineText = 12;
constexpr int kLineTextWidth = 22;
constexpr int kLineNumberWidth = 34;

constexpr int kFieldDataNumber = 8;
constexpr int kFieldFileName = 10;
constexpr int kFieldFileNameWidth = 5;
constexpr int kFieldFileLetter = 15;
constexpr int kFieldRecordType = 16;
constexpr int kFieldSource = 17;
constexpr int kFieldWidth = 18;
constexpr int kFieldType = 19;
constexpr int kFieldFormat = 20;
constexpr int kFieldRounding = 21;
constexpr int kFieldStyle = 22;
constexpr int kFieldInputMode = 23;
constexpr int kFieldDisplayRule = 24;
constexpr int kFieldAlignment = 25;
constexpr int kFieldCheckFlag = 26;
constexpr int kFieldGroupMark = 28;
constexpr int kFieldDecimalsCategory = 32;

constexpr int kCheckCount = 8;
constexpr int kCheckValues = 9;
constexpr int kCheckValuesWidth = 25;
constexpr int kCheckFileName = 8;
constexpr int kCheckFileLetter = 13;
constexpr int kCheckLow = 8;
constexpr int kCheckHigh = 20;
constexpr int kCheckLimitWidth = 12;
constexpr int kCheckDataNumber = 32;
constexpr int kCheckType = 34;

constexpr int kRepeatCount = 8;
constexpr int kRepeatPairs = 9;
constexpr int kRepeatPairsPerEntry = 12;

constexpr int kLookupKeyNumber = 8;
constexpr int kLookupShownNumber = 10;
constexpr int kLookupFileName = 12;
constexpr int kLookupDataLetter = 17;
constexpr int kLookupIndexLetter = 18;
constexpr int kLookupAlignment = 19;

constexpr uint8_t kSourceValue = 'V';
constexpr uint8_t kSourceData = 'D';

// Disk record bytes that differ from the entry in memory.
constexpr int kDiskProgram = 0;
constexpr int kDiskSection = 2;
constexpr int kDiskKind = 3;
constexpr int kDiskRow = 4;
constexpr int kDiskColumn = 5;
constexpr int kDiskSharedFrom = 8;
// A program's header record: section 0, T entries including the header at
// bytes 8-9, V value fields at bytes 10-11.
constexpr int kHeaderEntryCount = 8;
constexpr int kHeaderValueCount = 10;
// Directory records: eight 32-bit record numbers; first six bytes FF = empty.
constexpr int kDirectorySlots = 8;
constexpr int kEmptyMarkBytes = 6;

inline int entry_section(const FormatEntry& e) { return e.bytes[kEntrySection]; }
inline int entry_kind(const FormatEntry& e) { return e.bytes[kEntryKind]; }
inline int entry_row(const FormatEntry& e) { return e.bytes[kEntryRow]; }
inline int entry_column(const FormatEntry& e) { return e.bytes[kEntryColumn]; }
uint32_t entry_value_ref(const FormatEntry& e);
void set_entry_value_ref(FormatEntry& e, uint32_t ref);
// Signed 16-bit data number at bytes 8-9 (fields; look-up key number).
int entry_data_number(const FormatEntry& e);
inline int entry_byte(const FormatEntry& e, int offset) { return e.bytes[offset]; }
// The text of `width` bytes at `offset`, up to its first NUL, trailing blanks
// kept.
std::string entry_text(const FormatEntry& e, int offset, int width);

inline bool is_value_field(const FormatEntry& e) {
  return entry_kind(e) == kKindField && e.bytes[kFieldSource] == kSourceValue;
}
// Bytes 28-31 of a section's first field: a repeated line group follows.
bool field_has_group(const FormatEntry& e);
// Step of a kind-2 line, signed 8-bit.
int line_step(const FormatEntry& e);
inline bool line_is_vertical(const FormatEntry& e) {
  return e.bytes[kLineLastRow] > e.bytes[kEntryRow];
}
// All 36 bytes FF: the end marker of a table, or a set that holds nothing.
void fill_end_marker(FormatEntry& e);
// First six bytes FF: an empty record on disk.
bool is_empty_record(const uint8_t* record);

// Builders, used by the screen-format compiler and by tests. Each returns an
// entry in memory form with every unnamed byte 0; callers set the remaining
// bytes through set_entry_* below.
FormatEntry make_entry(int section, int kind, int row, int column);
void set_entry_byte(FormatEntry& e, int offset, int value);
void set_entry_be16(FormatEntry& e, int offset, int value);
// Pads `text` with blanks to `width` at `offset` (cut at width).
void set_entry_text(FormatEntry& e, int offset, int width, std::string_view text);
// As set_entry_text but NUL-terminated within the width (line texts, help).
void set_entry_cstring(FormatEntry& e, int offset, int width, std::string_view text);

FormatEntry make_text_entry(int section, int row, int column, std::string_view text,
                            bool highlight);
FormatEntry make_horizontal_line(int section, int row, int column, int last_column, char ch,
                                 bool highlight);
// step >= 0: `text` on every row; step < 0: rows numbered from the decimal
// number in `text`, `number_width` wide, every |step| rows.
FormatEntry make_vertical_line(int section, int row, int column, int last_row, int step,
                               std::string_view text, int number_width, bool highlight);
struct FieldDefinition {
  int data_number = 0;
  char source = 'V';
  int width = 0;
  char type = 'T';
  int format = 0;
  char rounding = 'N';
  char style = 'l';
  char input_mode = 'I';
  char display_rule = 'D';
  char alignment = 'L';
  char check = 'N';
  std::string file_name;
  char file_letter = ' ';
  int record_type = 0;
  bool group = false;
  int decimals_category = 0;
};
FormatEntry make_field_entry(int section, int row, int column, const FieldDefinition& field_definition);
// Check of type 'F', '4' or another limit type.
FormatEntry make_range_check(int section, int row, int column, char type, std::string_view low,
                             std::string_view high, int data_number);
// Check of type '3' or 'S': values separated by '|'.
FormatEntry make_list_check(int section, int row, int column, char type, int count,
                            std::string_view values);
// Repeat positions: `pairs` holds up to twelve (row, column) pairs as
// row0, col0, row1, col1, ...; `extra` is K.
FormatEntry make_repeat_entry(int section, int row, int column, int extra, const int* pairs,
                              int pair_count);

// Disk form of an entry of `program`, and back.
void entry_to_disk(const FormatEntry& e, int program, uint8_t* record);
FormatEntry entry_from_disk(const uint8_t* record);
// Header record of a program's run: T entries (header included), V value fields.
FormatEntry make_program_header(int entry_count, int value_count);
