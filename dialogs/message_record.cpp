/*
 * Reads and writes the fields of a message record directly in its raw bytes, so a record can go to
 * or from the file without conversion. Each setter changes one field and leaves the rest;
 * make_message applies them to a zeroed record, while make_message_header lays the data-file
 * header over one.
 */
#include "dialogs/message_record.h"

#include <cstring>

#include "records/data_file_header.h"
#include "services/big_endian.h"

char message_kind(const MessageRecord& record) {
  return static_cast<char>(record.bytes[kMessageKindOffset]);
}

char message_style(const MessageRecord& record) {
  return static_cast<char>(record.bytes[kMessageStyleOffset]);
}

int message_line_count(const MessageRecord& record) { return record.bytes[kMessageLinesOffset]; }

std::string message_text(const MessageRecord& record) {
  const char* text = reinterpret_cast<const char*>(record.bytes + kMessageTextOffset);
  // The bound ends the text at 60 characters even where a damaged record has no NUL.
  return std::string(text, strnlen(text, kMessageTextMax));
}

int32_t message_next(const MessageRecord& record) {
  return get_be32s(record.bytes + kMessageNextOffset);
}

void set_message_kind(MessageRecord& record, char kind) {
  record.bytes[kMessageKindOffset] = static_cast<uint8_t>(kind);
}

void set_message_style(MessageRecord& record, char style) {
  record.bytes[kMessageStyleOffset] = static_cast<uint8_t>(style);
}

void set_message_line_count(MessageRecord& record, int lines) {
  record.bytes[kMessageLinesOffset] = static_cast<uint8_t>(lines);
}

void set_message_text(MessageRecord& record, std::string_view text) {
  uint8_t* field = record.bytes + kMessageTextOffset;
  // Clearing all 61 bytes first removes the tail of a longer old text and keeps a NUL after a full
  // 60-character one.
  std::memset(field, 0, kMessageTextSize);
  size_t length = text.size() < kMessageTextMax ? text.size() : kMessageTextMax;
  std::memcpy(field, text.data(), length);
}

void set_message_next(MessageRecord& record, int32_t next) {
  put_be32(record.bytes + kMessageNextOffset, static_cast<uint32_t>(next));
}

MessageRecord make_message(char kind, char style, int lines, std::string_view text, int32_t next) {
  MessageRecord record;
  set_message_kind(record, kind);
  set_message_style(record, style);
  set_message_line_count(record, lines);
  set_message_text(record, text);
  set_message_next(record, next);
  return record;
}

MessageRecord make_message_header(int32_t highest) {
  MessageRecord record;
  DataFileHeader header;
  // Message n sits in record n, so with highest 413 the next free record is 414.
  header.next_free = highest + 1;
  header.record_count = highest;
  header.capacity = highest;
  header.highest_record = highest;
  encode_header(header, record.bytes);
  return record;
}
