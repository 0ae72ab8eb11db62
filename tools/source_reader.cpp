/*
 * Turns line-oriented source text into lines of words and gives callers checked access to them.
 * read_source loads a file's bytes and hands them to parse_source, which returns one SourceLine
 * for each line holding at least one word. word_at and int_at then take words by position, while
 * named_words collects the name=value words that follow, for lookup by name. Faults leave as a
 * thrown SourceError, which source_fail fills from the SourceLine it is given. quote_text works
 * the other way, turning bytes into text that parse_source reads back unchanged.
 */
#include "tools/source_reader.h"

#include <fstream>
#include <sstream>

std::string SourceError::text() const {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + reason;
  return file + ": " + reason;
}

void source_fail(const SourceLine& at, const std::string& reason) {
  throw SourceError{at.file, at.line, reason};
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the quoted text starting at text[pos] == '"'; leaves pos after the
// closing quote.
std::string read_quoted(const SourceLine& at, std::string_view text, size_t& pos) {
  std::string out;
  // Blanks and '#' after the opening quote are ordinary text, since this loop looks only for a
  // quote or a backslash.
  ++pos;
  while (true) {
    if (pos >= text.size()) source_fail(at, "unterminated quoted text");
    char c = text[pos++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= text.size()) source_fail(at, "unterminated quoted text");
    char e = text[pos++];
    switch (e) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'e':
        out += '\x1b';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      // \0 takes no further digits: \012 gives a zero byte followed by the characters 1 and 2.
      case '0':
        out += '\0';
        break;
      case 'x': {
        // Both digits must exist before either is read. A bad first digit forces l to -1, so the
        // single test below covers both. For \x1b, h is 1 and l is 11, giving 27.
        int h = pos + 1 < text.size() ? hex_digit(text[pos]) : -1;
        int l = h >= 0 ? hex_digit(text[pos + 1]) : -1;
        if (l < 0) source_fail(at, "\\x needs two hexadecimal digits");
        out += static_cast<char>(h * 16 + l);
        pos += 2;
        break;
      }
      default:
        source_fail(at, std::string("unknown escape \\") + e);
    }
  }
}

}  // namespace

std::vector<SourceLine> parse_source(const std::string& file, std::string_view text) {
  std::vector<SourceLine> lines;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then passes text.size() and
    // the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view row = text.substr(start, end - start);
    start = end + 1;
    // Counted for blank and comment lines too, so that the number in an error matches the line in
    // the file.
    ++number;
    // Accepts files with CR LF line ends; otherwise the CR would become part of the last word.
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    SourceLine line{file, number, {}};
    size_t pos = 0;
    while (pos < row.size()) {
      char c = row[pos];
      if (c == ' ' || c == '\t') {
        ++pos;
        continue;
      }
      if (c == '#') break;
      SourceWord word;
      if (c == '"') {
        word.value = read_quoted(line, row, pos);
        word.quoted = true;
      } else {
        std::string plain;
        // Stops at a quote as well as at a blank, so that in name="a b" the part after '=' can go
        // to read_quoted.
        while (pos < row.size() && row[pos] != ' ' && row[pos] != '\t' && row[pos] != '"') {
          plain += row[pos++];
        }
        size_t eq = plain.find('=');
        // The first '=' divides the word: a=b=c has the name a and the value b=c. A word that
        // starts with '=' has no name and stays plain.
        if (eq != std::string::npos && eq > 0) {
          word.name = plain.substr(0, eq);
          word.value = plain.substr(eq + 1);
          if (pos < row.size() && row[pos] == '"') {
            if (!word.value.empty()) source_fail(line, "stray quote in '" + plain + "'");
            word.value = read_quoted(line, row, pos);
            word.quoted = true;
          }
        } else {
          if (pos < row.size() && row[pos] == '"')
            source_fail(line, "stray quote after '" + plain + "'");
          word.value = plain;
        }
        // Catches text glued to a closing quote, as in "a"b, which would otherwise be read as two
        // words.
        if (pos < row.size() && row[pos] != ' ' && row[pos] != '\t') {
          source_fail(line, "words must be separated by blanks");
        }
      }
      line.words.push_back(std::move(word));
    }
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<SourceLine> read_source(const std::string& path) {
  // Binary mode keeps the bytes as stored; parse_source deals with the line ends itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError{path, 0, "cannot be read"};
  std::ostringstream all;
  all << in.rdbuf();
  return parse_source(path, all.str());
}

const std::string& word_at(const SourceLine& at, size_t i, const char* what) {
  // A name=value word standing at this position counts as missing, because its name is not empty.
  if (i >= at.words.size() || !at.words[i].name.empty())
    source_fail(at, std::string("missing ") + what);
  return at.words[i].value;
}

int parse_int(const SourceLine& at, const std::string& text, int low, int high, const char* what) {
  if (text.empty()) source_fail(at, std::string(what) + " is empty");
  long value = 0;
  size_t pos = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    pos = 1;
  }
  int base = 10;
  // Needs at least one character after the prefix. A bare 0x is therefore read as decimal and
  // refused at the x, while -0x10 gives -16.
  if (text.size() > pos + 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos >= text.size()) source_fail(at, std::string(what) + " '" + text + "' is not a number");
  for (; pos < text.size(); ++pos) {
    int d = base == 16 ? hex_digit(text[pos])
                       : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
    if (d < 0) source_fail(at, std::string(what) + " '" + text + "' is not a number");
    value = value * base + d;
    // Tested after each digit, so a long run of digits is refused early instead of overflowing a
    // 64-bit value.
    if (value > 0x7fffffffL) source_fail(at, std::string(what) + " '" + text + "' is too large");
  }
  if (negative) value = -value;
  if (value < low || value > high) {
    source_fail(at, std::string(what) + " " + text + " is outside " + std::to_string(low) + " to " +
                        std::to_string(high));
  }
  return static_cast<int>(value);
}

int int_at(const SourceLine& at, size_t i, int low, int high, const char* what) {
  return parse_int(at, word_at(at, i, what), low, high, what);
}

bool NamedWords::has(const char* name) const {
  for (const auto& w : words) {
    if (w.name == name) return true;
  }
  return false;
}

std::string NamedWords::text(const char* name, const std::string& fallback) const {
  for (const auto& w : words) {
    if (w.name == name) return w.value;
  }
  return fallback;
}

// The fallback is returned without a range check, so a caller may pass one outside low to high to
// recognise an absent setting.
int NamedWords::number(const char* name, int fallback, int low, int high) const {
  for (const auto& w : words) {
    if (w.name == name) return parse_int(*at, w.value, low, high, name);
  }
  return fallback;
}

char NamedWords::letter(const char* name, char fallback) const {
  for (const auto& w : words) {
    if (w.name != name) continue;
    if (w.value.size() != 1) source_fail(*at, std::string(name) + " must be one character");
    return w.value[0];
  }
  return fallback;
}

NamedWords named_words(const SourceLine& at, size_t first,
                       const std::vector<std::string>& allowed) {
  NamedWords named;
  // Only the address is kept, for use in later error messages, so the SourceLine must outlive the
  // NamedWords. The words themselves are copied.
  named.at = &at;
  for (size_t i = first; i < at.words.size(); ++i) {
    const SourceWord& w = at.words[i];
    if (w.name.empty()) source_fail(at, "unexpected word '" + w.value + "'");
    bool known = false;
    for (const auto& a : allowed) known = known || a == w.name;
    if (!known) source_fail(at, "unknown setting '" + w.name + "'");
    // With duplicates refused, the lookups can stop at the first match.
    if (named.has(w.name.c_str())) source_fail(at, "setting '" + w.name + "' given twice");
    named.words.push_back(w);
  }
  return named;
}

std::string quote_text(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // The bytes must be unsigned: as a negative char, 0xe9 would index outside kHex. Here it becomes
  // \xe9, from 14 and 9. A newline comes out as \x0a, which read_quoted decodes to the same byte
  // as \n.
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c > 0x7e) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}
