/*
 * Decides whether a field's text is acceptable under the check entry that the screen format holds
 * at the field's position. check_field_value works on current_field, finds the entry and hands the
 * text to a list, key, record number or range check. store_field_text converts the buffer after
 * this check, so a key completed here is what gets stored; the other callers in field input check
 * a local copy.
 */
#include "forms/field_check.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "forms/field_input.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/key_index.h"
#include "records/record_probe.h"
#include "screen/field_display.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "text/calendar.h"
#include "text/number_parse.h"

namespace {

constexpr int kCheckFailed = -1;
constexpr int kValueSeparator = '|';
// The checked text is an edit buffer of 81 bytes.
constexpr int kTextLimit = 80;

bool is_blank(const char* s) {
  for (; *s; ++s) {
    if (*s != ' ') return false;
  }
  return true;
}

bool in_list(const FormatEntry& check, const char* text) {
  int count = entry_byte(check, kCheckCount);
  std::string values = entry_text(check, kCheckValues, kCheckValuesWidth);
  std::string wanted = trim_text(text);
  size_t start = 0;
  // Both the count and the text end the list: with count 2, "A|B|C" accepts A and B but not C.
  // After the last value start is size + 1, which stops the loop.
  for (int i = 0; i < count && start <= values.size(); ++i) {
    size_t end = values.find(static_cast<char>(kValueSeparator), start);
    if (end == std::string::npos) end = values.size();
    if (trim_text(values.substr(start, end - start).c_str()) == wanted) return true;
    start = end + 1;
  }
  return false;
}

// The first index of the file on `data_handle` that is open, or -1.
int first_open_index(int data_handle) {
  const FileSlot* slot = slot_of(data_handle);
  if (slot == nullptr) return -1;
  for (int k = 0; k < kIndexPairs; ++k) {
    int number = index_file_no(*slot, k);
    if (number == kIndexListEnd) break;
    if (number == kNoIndex) continue;
    // The first number that is not a gap decides; a negative result here makes check_key accept
    // the text unchecked.
    return find_slot(slot->file_prefix, slot->file_company, number);
  }
  return -1;
}

int check_key(const FormatEntry& check, char* text, int width) {
  if (is_blank(text)) return kCheckFailed;
  int data_handle = find_field_file(&check, kCheckFileName, kCheckFileLetter);
  // A file or index that cannot be reached lets the text pass, while a failed read of the index
  // header refuses it.
  if (data_handle < 0) return 0;
  int index_handle = first_open_index(data_handle);
  if (index_handle < 0) return 0;
  uint8_t header_bytes[kIndexHeaderSize];
  if (file_read(header_bytes, 0, kIndexHeaderSize, index_handle) != 0) return kCheckFailed;
  IndexHeader header = get_index_header(header_bytes);
  std::string wanted = trim_text(text);
  // Only the typed part is searched for, so a beginning of a key is enough: "AB" can find "ABEL",
  // and text then becomes "ABEL".
  int known = static_cast<int>(wanted.size());
  if (known > header.key_length) known = header.key_length;
  uint8_t key[kMaxKeyLength] = {};
  std::memcpy(key, wanted.data(), known);
  const FoundRecord found = find_key(key, known, kFindEqual, index_handle);
  // The found key must still begin with the typed characters, whatever find_key reports.
  if (!found.found() || std::memcmp(key, wanted.data(), known) != 0) return kCheckFailed;
  // The record number's bytes are left out of the text, but n never falls below what was typed.
  // The limit of 80 leaves room for the terminator in the 81-byte buffer.
  int n =
      width < header.key_length - kRecordNumberSize ? width : header.key_length - kRecordNumberSize;
  if (n < known) n = known;
  if (n > kTextLimit) n = kTextLimit;
  std::string got(reinterpret_cast<const char*>(key), n);
  got = trim_text(got.c_str());
  std::strcpy(text, got.c_str());
  return 0;
}

bool record_exists(int handle, int32_t record_no) {
  // Any probe result other than kRecordAbsent counts as existing.
  return probe_record(handle, record_no) != kRecordAbsent;
}

int check_record_number(const FormatEntry& check, const char* text, int type) {
  int handle = find_field_file(&check, kCheckFileName, kCheckFileLetter);
  if (handle < 0) return 0;
  int32_t number = 0;
  if (parse_long(text, &number) != 0) return kCheckFailed;
  // Type '2' refuses record 0 outright; type 'D' leaves it to the probe.
  if (type == '2' && number == 0) return kCheckFailed;
  return record_exists(handle, number) ? 0 : kCheckFailed;
}

int check_range(const FormatEntry& check, const char* text, int field_type) {
  std::string low = trim_text(check.bytes + kCheckLow, kCheckLimitWidth);
  std::string high = trim_text(check.bytes + kCheckHigh, kCheckLimitWidth);
  // Texts compare character by character, so with limits "A" and "M" the entry "MA" fails because
  // it sorts after "M". Other field types compare as numbers, and a limit that does not parse
  // refuses the entry.
  if (field_type == 'T') {
    std::string t = trim_text(text);
    return (low <= t && t <= high) ? 0 : kCheckFailed;
  }
  double lo = 0, hi = 0, value = 0;
  if (parse_double(low.c_str(), &lo) != 0 || parse_double(high.c_str(), &hi) != 0 ||
      parse_double(text, &value) != 0) {
    return kCheckFailed;
  }
  return (lo <= value && value <= hi) ? 0 : kCheckFailed;
}

const FormatEntry* find_check(int section, const FormatEntry& field) {
  // The scan runs on to kEndSection rather than stopping where the section changes, so the section
  // is tested on each entry.
  for (const FormatEntry* e = find_format_entry(section, kKindCheck);
       e != nullptr && entry_section(*e) != kEndSection; ++e) {
    if (entry_section(*e) == section && entry_kind(*e) == kKindCheck &&
        entry_row(*e) == entry_row(field) && entry_column(*e) == entry_column(field)) {
      return e;
    }
  }
  return nullptr;
}

}  // namespace

int check_field_value(int section, char* text) {
  const FormatEntry* field = current_field;
  if (field == nullptr || !is_input_field(field)) return 0;
  if (entry_byte(*field, kFieldCheckFlag) != 'Y') return 0;
  int type = entry_byte(*field, kFieldType);
  // A flagged date needs no check entry; it only has to be filled in.
  if (type == 'J') {
    // A blank date field is shown for day 0, so it means no date as well.
    return (is_blank(text) || std::strncmp(text, kNoDateText, 8) == 0) ? kCheckFailed : 0;
  }
  // A negative section is input_section's way to ask for cut editing; the entries are looked up
  // under the positive number.
  if (section < 0) section = -section;
  const FormatEntry* check = find_check(section, *field);
  if (check == nullptr) return 0;
  int check_type = entry_byte(*check, kCheckType);
  switch (check_type) {
    case '3':
    case 'S':
      return in_list(*check, text) ? 0 : kCheckFailed;
    case '1':
    case 'V':
      return check_key(*check, text, entry_byte(*field, kFieldWidth));
    case '2':
    case 'D':
      return check_record_number(*check, text, check_type);
    default:
      return check_range(*check, text, type);
  }
}
