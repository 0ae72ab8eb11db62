/*
 * Turns parsed source lines into the bytes of two kinds of record file, messages and help texts.
 * Each kind takes two steps: a compile function checks the lines and gathers them into a sorted
 * list, then a bytes function lays that list out as fixed-size records behind a record 0. The
 * second step relies on what the first ensures: sorted order, unique keys and at least one line in
 * every entry. Faults are reported against the source line they stand on, except a help key
 * without lines, which shows only once the whole source has been read.
 */
#include "tools/message_compiler.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dialogs/help.h"
#include "dialogs/message_record.h"
#include "services/big_endian.h"
#include "tools/framework_file.h"

namespace {

constexpr int kHighestMessage = 32767;

// A message line is a format: allow one %s and literal %%, nothing else that
// the formatter would take an argument for.
void check_message_text(const SourceLine& at, const std::string& text) {
  if (text.size() > static_cast<size_t>(kMessageTextMax)) {
    source_fail(at, "text is " + std::to_string(text.size()) +
                        " characters, more than its record holds (" +
                        std::to_string(kMessageTextMax) + ")");
  }
  int conversions = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') source_fail(at, "text holds a NUL");
    if (text[i] != '%') continue;
    // Both characters of a pair are stepped over, so in "%%s" the s is plain text and no
    // conversion is counted. A lone % at the end of the text matches neither pair and is refused.
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == 's') {
      ++conversions;
      ++i;
      continue;
    }
    source_fail(at, "only %s and %% may appear in a message text");
  }
  if (conversions > 1) source_fail(at, "a message text takes at most one %s");
}

}  // namespace

// A numbered line opens a message and each + line is added to the message opened last, so source
// order matters until the final sort.
std::vector<MessageSource> compile_messages(const std::vector<SourceLine>& lines) {
  std::vector<MessageSource> out;
  std::map<int, int> seen;
  for (const auto& line : lines) {
    const std::string& first = word_at(line, 0, "message number");
    if (first == "+") {
      if (out.empty()) source_fail(line, "continuation before any message");
      if (line.words.size() != 2 || !line.words[1].quoted)
        source_fail(line, "a continuation is + \"text\"");
      check_message_text(line, line.words[1].value);
      if (out.back().lines.size() >= 255) source_fail(line, "more than 255 lines");
      out.back().lines.push_back(line.words[1].value);
      continue;
    }
    MessageSource m;
    m.number = int_at(line, 0, 1, kHighestMessage, "message number");
    // The number is also the message's record place, so a second use would overwrite the first in
    // message_file_bytes. The map keeps the line of the first use for the error text.
    if (seen.count(m.number)) {
      source_fail(line, "message " + std::to_string(m.number) + " already given on line " +
                            std::to_string(seen[m.number]));
    }
    seen[m.number] = line.line;
    const std::string& kind = word_at(line, 1, "kind");
    if (kind.size() != 1) source_fail(line, "kind must be one character");
    m.kind = kind[0];
    const std::string& style = word_at(line, 2, "style");
    if (style != "W" && style != "-") source_fail(line, "style must be W or -");
    m.style = style == "W" ? 'W' : ' ';
    if (line.words.size() != 4 || !line.words[3].quoted)
      source_fail(line, "a message is NUMBER KIND STYLE \"text\"");
    check_message_text(line, line.words[3].value);
    m.lines.push_back(line.words[3].value);
    out.push_back(m);
  }
  // message_file_bytes takes the last element's number as the highest, which holds only after this
  // sort.
  std::sort(out.begin(), out.end(),
            [](const MessageSource& a, const MessageSource& b) { return a.number < b.number; });
  return out;
}

// First lines sit at the record of their message number, further lines after the highest number.
// With message 3 of three lines and message 5 of one, the highest is 5 and there are 2
// continuations: record 3 links to 6, 6 links to 7, and 7 and 5 have link 0.
std::vector<uint8_t> message_file_bytes(const std::vector<MessageSource>& messages) {
  int highest = messages.empty() ? 0 : messages.back().number;
  int continuations = 0;
  for (const auto& m : messages) continuations += static_cast<int>(m.lines.size()) - 1;
  FrameworkFile file = make_framework_file(kMessageRecordSize, highest + continuations);
  MessageRecord header = make_message_header(highest);
  std::memcpy(file.record(0), header.bytes, kMessageRecordSize);
  int next = highest + 1;
  for (const auto& m : messages) {
    int at = m.number;
    const int count = static_cast<int>(m.lines.size());
    for (int i = 0; i < count; ++i) {
      // The next free place is claimed only when another line follows; link 0 ends the chain.
      int link = i + 1 < count ? next++ : 0;
      MessageRecord r = make_message(m.kind, m.style, count, m.lines[i], link);
      std::memcpy(file.record(at), r.bytes, kMessageRecordSize);
      at = link;
    }
  }
  return file.bytes;
}

std::vector<HelpSource> compile_help(const std::vector<SourceLine>& lines) {
  std::vector<HelpSource> out;
  std::map<std::string, int> seen;
  for (const auto& line : lines) {
    if (line.words[0].quoted) {
      if (out.empty()) source_fail(line, "help line before any help key");
      if (line.words.size() != 1) source_fail(line, "a help line is one quoted text");
      const std::string& text = line.words[0].value;
      if (text.size() > static_cast<size_t>(kHelpLineChars)) {
        source_fail(line, "line is " + std::to_string(text.size()) +
                              " characters, more than its record holds (" +
                              std::to_string(kHelpLineChars) + ")");
      }
      if (text.find('\0') != std::string::npos) source_fail(line, "line holds a NUL");
      if (out.back().lines.size() >= 255) source_fail(line, "more than 255 lines");
      out.back().lines.push_back(text);
      continue;
    }
    if (word_at(line, 0, "keyword") != "help")
      source_fail(line, "unknown keyword '" + line.words[0].value + "'");
    NamedWords named = named_words(line, 1, {"program", "section", "kind", "number"});
    HelpSource h;
    h.key[0] = static_cast<uint8_t>(named.number("program", 0, 0, 255));
    h.key[1] = static_cast<uint8_t>(named.number("section", 0, 0, 255));
    char kind = named.letter("kind", 0);
    if (kind == 0) source_fail(line, "help needs kind=");
    h.key[2] = static_cast<uint8_t>(kind);
    int number = named.number("number", 0, 0, 65535);
    // High byte first, so that the byte comparison in the sort below orders numbers by value: 255
    // is 00 ff and comes before 256, 01 00.
    put_be16(&h.key[4], static_cast<uint16_t>(number));
    // The length is given because the key holds zero bytes, byte 3 among them, which would
    // otherwise end the string early.
    std::string k(reinterpret_cast<const char*>(h.key), 6);
    if (seen.count(k))
      source_fail(line, "help key already given on line " + std::to_string(seen[k]));
    seen[k] = line.line;
    out.push_back(h);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].lines.empty()) {
      throw SourceError{lines.empty() ? "" : lines.front().file, 0, "a help key has no lines"};
    }
  }
  std::sort(out.begin(), out.end(), [](const HelpSource& a, const HelpSource& b) {
    return std::memcmp(a.key, b.key, 6) < 0;
  });
  return out;
}

std::vector<uint8_t> help_file_bytes(const std::vector<HelpSource>& texts) {
  int total = 0;
  for (const auto& t : texts) total += static_cast<int>(t.lines.size());
  FrameworkFile file = make_framework_file(kHelpRecordSize, total);
  int n = 1;
  for (const auto& t : texts) {
    const int count = static_cast<int>(t.lines.size());
    // Lines are numbered from 1 within their key, and only the first record carries the line
    // count; the others carry 0.
    for (int i = 0; i < count; ++i) {
      HelpRecord r = make_help_record(t.key[0], t.key[1], static_cast<char>(t.key[2]),
                                      get_be16(&t.key[4]), i + 1, i == 0 ? count : 0, t.lines[i]);
      std::memcpy(file.record(n++), r.bytes, kHelpRecordSize);
    }
  }
  // Every place is in use, so count, capacity and highest record agree. Without any texts they are
  // 0 and the next free record is 1.
  DataFileHeader h;
  h.record_count = h.capacity = h.highest_record = total;
  h.next_free = total + 1;
  encode_header(h, file.record(0));
  return file.bytes;
}
