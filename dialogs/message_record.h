#pragma once
// The records of the message file UTMESSAG.DAT: record n holds message n;
// record 0 holds the common data-file header, whose highest-record field
// (bytes 12-15, high byte first) is the highest message number in the file.
//
// MessageRecord, 68 bytes:
// Offset  Size  Meaning
//   0      1    kind character, shown after the message number; 'F' is fatal
//   1      1    display style: 'W' shows the message in a window
//   2      1    text lines of the message, this record and its continuations
//               (0 is taken as 1)
//   3     61    text line, NUL-terminated, at most 60 characters; a format
//               for format_text that may hold one "%s" for the caller's text
//  64      4    record number of the next line of a long message, 0 for
//               none; 32-bit, high byte first
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kMessageRecordSize = 68;
constexpr int kMessageKindOffset = 0;
constexpr int kMessageStyleOffset = 1;
constexpr int kMessageLinesOffset = 2;
constexpr int kMessageTextOffset = 3;
constexpr int kMessageTextSize = 61;
constexpr int kMessageNextOffset = 64;
constexpr int kMessageTextMax = kMessageTextSize - 1;

constexpr char kMessageKindFatal = 'F';
constexpr char kMessageStyleWindow = 'W';

struct MessageRecord {
  uint8_t bytes[kMessageRecordSize] = {};
};
static_assert(sizeof(MessageRecord) == kMessageRecordSize);
static_assert(kMessageNextOffset + 4 == kMessageRecordSize);

char message_kind(const MessageRecord& record);
char message_style(const MessageRecord& record);
// The line count as stored (0 included).
int message_line_count(const MessageRecord& record);
// The text line up to its NUL, never more than 60 characters.
std::string message_text(const MessageRecord& record);
int32_t message_next(const MessageRecord& record);

void set_message_kind(MessageRecord& record, char kind);
void set_message_style(MessageRecord& record, char style);
void set_message_line_count(MessageRecord& record, int lines);
// Stores `text` cut at 60 characters, NUL-filled to the field's end.
void set_message_text(MessageRecord& record, std::string_view text);
void set_message_next(MessageRecord& record, int32_t next);

// One record built from its fields.
MessageRecord make_message(char kind, char style, int lines, std::string_view text,
                           int32_t next = 0);

// Record 0 of a message file whose highest message number is `highest`: the
// data-file header (next free highest + 1, records in use, capacity and
// highest record all `highest`), the rest zero.
MessageRecord make_message_header(int32_t highest);
