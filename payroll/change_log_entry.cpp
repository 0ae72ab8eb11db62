/*
 * Converts change log entries to and from fixed-size records. Every record starts with the same
 * stamp, numbers are big-endian, and texts are padded with blanks. The kind byte decides what
 * follows the stamp: a field change fits in one record, while a run carries its text on into as
 * many continuation records as it needs. Encoding and decoding share the offsets below, so both
 * sides, and logs already written, depend on them.
 */
#include "payroll/change_log_entry.h"

#include <algorithm>
#include <cstring>

#include "services/big_endian.h"

namespace {

// The stamp takes bytes 0 to 17 of every record; byte 1 is not written and stays zero.
constexpr int kAtKind = 0;
constexpr int kAtDay = 2;
constexpr int kAtSeconds = 6;
constexpr int kAtConsole = 10;
constexpr int kAtPrefix = 12;
constexpr int kPrefixSize = 4;
constexpr int kAtProgram = 16;

// The layout of a field change. Each offset also limits the item before it: the label has bytes 32
// to 49, the old value 50 to 84.
constexpr int kAtFile = 18;
constexpr int kAtRecord = 20;
constexpr int kAtEmployee = 24;
constexpr int kAtField = 30;
constexpr int kAtLabel = 32;
constexpr int kAtOld = 50;
constexpr int kAtNew = 85;

// The layout of a run, which uses the same bytes as a field change, so the kind must be known
// before anything past the stamp is read.
constexpr int kAtRunDay = 18;
constexpr int kAtRunSeconds = 22;
constexpr int kAtPart = 26;
constexpr int kAtLastPart = 28;
constexpr int kAtStatus = 30;
constexpr int kAtDateFrom = 32;
constexpr int kAtDateTo = 36;
constexpr int kAtCount1 = 40;
constexpr int kAtCount2 = 44;
constexpr int kAtRunText = 48;

constexpr int kAtMoreText = 18;

// "AB" in a room of 4 is stored with two blanks after it; a longer text loses its end without
// notice.
void put_text(uint8_t* at, int size, const std::string& text) {
  std::memset(at, ' ', static_cast<size_t>(size));
  std::memcpy(at, text.data(), std::min(text.size(), static_cast<size_t>(size)));
}

// Trailing blanks cannot be told from padding and are dropped; a room of blanks gives an empty
// string.
std::string get_text(const uint8_t* at, int size) {
  std::string s(reinterpret_cast<const char*>(at), static_cast<size_t>(size));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void put_stamp(uint8_t* r, char kind, const ChangeLogStamp& s) {
  r[kAtKind] = static_cast<uint8_t>(kind);
  put_be32(r + kAtDay, static_cast<uint32_t>(s.day));
  put_be32(r + kAtSeconds, static_cast<uint32_t>(s.seconds));
  put_be16(r + kAtConsole, static_cast<uint16_t>(s.console));
  put_text(r + kAtPrefix, kPrefixSize, s.prefix);
  put_be16(r + kAtProgram, static_cast<uint16_t>(s.program));
}

}  // namespace

// Names the kinds that can begin an entry. kEntryMoreText is left out, so decoding never starts in
// the middle of a run's text.
bool is_entry_kind(char kind) {
  return kind == kEntryField || kind == kEntryUpdateRun || kind == kEntryClearRun ||
         kind == kEntryChangeRun || kind == kEntryRestore;
}

void encode_change_log_entry(const ChangeLogEntry& e, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  out.resize(start + kChangeLogRecordSize, 0);
  // The pointer is taken after resize, which may move the vector's storage. For the same reason
  // each continuation record below gets a pointer of its own.
  uint8_t* r = out.data() + start;
  put_stamp(r, e.kind, e.stamp);
  if (e.kind == kEntryField) {
    put_be16(r + kAtFile, static_cast<uint16_t>(e.file));
    put_be32(r + kAtRecord, static_cast<uint32_t>(e.record_no));
    put_text(r + kAtEmployee, kEntryEmployeeSize, e.employee);
    put_be16(r + kAtField, static_cast<uint16_t>(e.field));
    put_text(r + kAtLabel, kEntryLabelSize, e.label);
    put_text(r + kAtOld, kEntryValueSize, e.old_text);
    put_text(r + kAtNew, kEntryValueSize, e.new_text);
    return;
  }
  put_be32(r + kAtRunDay, static_cast<uint32_t>(e.run_day));
  put_be32(r + kAtRunSeconds, static_cast<uint32_t>(e.run_seconds));
  put_be16(r + kAtPart, static_cast<uint16_t>(e.part));
  r[kAtLastPart] = e.last_part ? 1 : 0;
  put_be16(r + kAtStatus, static_cast<uint16_t>(e.status));
  put_be32(r + kAtDateFrom, static_cast<uint32_t>(e.date_from));
  put_be32(r + kAtDateTo, static_cast<uint32_t>(e.date_to));
  put_be32(r + kAtCount1, static_cast<uint32_t>(e.count1));
  put_be32(r + kAtCount2, static_cast<uint32_t>(e.count2));
  put_text(r + kAtRunText, kRunTextSize, e.text.substr(0, kRunTextSize));
  // A text of exactly kRunTextSize characters needs no continuation; one character more adds a
  // record.
  for (size_t at = kRunTextSize; at < e.text.size(); at += kMoreTextSize) {
    const size_t more = out.size();
    out.resize(more + kChangeLogRecordSize, 0);
    uint8_t* m = out.data() + more;
    // Continuation records repeat the run's stamp under their own kind, which is how decoding
    // recognises them.
    put_stamp(m, kEntryMoreText, e.stamp);
    put_text(m + kAtMoreText, kMoreTextSize, e.text.substr(at, kMoreTextSize));
  }
}

// Returns how many records the entry took, so that a reader can step to the next one, or 0 when
// there is none or the first record does not begin an entry. |e| is overwritten even when the kind
// is refused.
int decode_change_log_entry(const uint8_t* records, int count, ChangeLogEntry& e) {
  if (count < 1) return 0;
  const uint8_t* r = records;
  e = ChangeLogEntry{};
  e.kind = static_cast<char>(r[kAtKind]);
  if (!is_entry_kind(e.kind)) return 0;
  e.stamp.day = get_be32s(r + kAtDay);
  e.stamp.seconds = get_be32s(r + kAtSeconds);
  e.stamp.console = get_be16(r + kAtConsole);
  e.stamp.prefix = get_text(r + kAtPrefix, kPrefixSize);
  e.stamp.program = get_be16(r + kAtProgram);
  if (e.kind == kEntryField) {
    e.file = get_be16(r + kAtFile);
    e.record_no = get_be32s(r + kAtRecord);
    e.employee = get_text(r + kAtEmployee, kEntryEmployeeSize);
    e.field = get_be16(r + kAtField);
    e.label = get_text(r + kAtLabel, kEntryLabelSize);
    e.old_text = get_text(r + kAtOld, kEntryValueSize);
    e.new_text = get_text(r + kAtNew, kEntryValueSize);
    return 1;
  }
  e.run_day = get_be32s(r + kAtRunDay);
  e.run_seconds = get_be32s(r + kAtRunSeconds);
  e.part = get_be16(r + kAtPart);
  e.last_part = r[kAtLastPart] != 0;
  e.status = get_be16(r + kAtStatus);
  e.date_from = get_be32s(r + kAtDateFrom);
  e.date_to = get_be32s(r + kAtDateTo);
  e.count1 = get_be32s(r + kAtCount1);
  e.count2 = get_be32s(r + kAtCount2);
  // The text keeps its blanks until the last record, so that a blank at
  // the end of one record's room stays between words.
  std::string text(reinterpret_cast<const char*>(r + kAtRunText), kRunTextSize);
  int used = 1;
  // The count is tested first, so no kind byte is read past the last record given. A run whose
  // continuation lies beyond |count| comes back with its text cut short.
  while (used < count && records[static_cast<size_t>(used) * kChangeLogRecordSize + kAtKind] ==
                             static_cast<uint8_t>(kEntryMoreText)) {
    const uint8_t* m = records + static_cast<size_t>(used) * kChangeLogRecordSize;
    text.append(reinterpret_cast<const char*>(m + kAtMoreText), kMoreTextSize);
    ++used;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  e.text = text;
  return used;
}
