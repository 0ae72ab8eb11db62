#pragma once
// The readable sources of an installation are line-oriented text files. A
// line is a list of words separated by blanks; '#' at the start of a word
// begins a comment to the end of the line. A word is either plain text, a
// double-quoted text (escapes \\ \" \e \n \r \t \0 and \xHH), or name=value
// where the value may be quoted. Every fault found in a source is thrown as
// a SourceError naming the file and line, and caught by the builder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SourceWord {
  std::string name;   // before '=' in name=value, else empty
  std::string value;  // the text, escapes decoded
  bool quoted = false;
};

struct SourceLine {
  std::string file;
  int line = 0;
  std::vector<SourceWord> words;
};

struct SourceError {
  std::string file;
  int line = 0;  // 0 when the fault is not on one line (a file that cannot be read)
  std::string reason;
  std::string text() const;  // "file:line: reason"
};

// Splits `text` into its non-empty lines. Throws SourceError.
std::vector<SourceLine> parse_source(const std::string& file, std::string_view text);
// Reads and splits the file at `path`; the file is named by `path` in errors.
std::vector<SourceLine> read_source(const std::string& path);

[[noreturn]] void source_fail(const SourceLine& at, const std::string& reason);

// The plain word i (a bare keyword or positional value); fails when absent.
const std::string& word_at(const SourceLine& at, size_t i, const char* what);
// Word i as an integer in [low, high] (decimal, or 0x hexadecimal).
int int_at(const SourceLine& at, size_t i, int low, int high, const char* what);
// Parses `text` as an integer in [low, high]; fails on `at` otherwise.
int parse_int(const SourceLine& at, const std::string& text, int low, int high, const char* what);

// Named values (name=value words) from word `first` on. Each name may be
// given once and must be one of `allowed`; fails otherwise.
struct NamedWords {
  const SourceLine* at = nullptr;
  std::vector<SourceWord> words;
  bool has(const char* name) const;
  std::string text(const char* name, const std::string& fallback) const;
  int number(const char* name, int fallback, int low, int high) const;
  char letter(const char* name, char fallback) const;  // one character
};
NamedWords named_words(const SourceLine& at, size_t first, const std::vector<std::string>& allowed);

// The source form of a byte string: a double-quoted text with escapes for
// quotes, backslashes and every byte outside printable ASCII.
std::string quote_text(std::string_view bytes);
