/*
 * Checks the reader that splits source text into lines of words, with names, quotes and escapes,
 * and the helpers that take checked numbers and named values from those words. Faults must arrive
 * as SourceError with file, line and reason. The last test sends bytes through quote_text and back
 * through the parser.
 */
#include "tools/source_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Flattens the lines into one string for comparison: the line number, then the words in brackets,
// with a closing quote mark after a quoted value. For example, label="two words" becomes
// [label=two words"].
std::string describe(const std::vector<SourceLine>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += std::to_string(l.line) + ":";
    for (const auto& w : l.words) {
      out += "[" + (w.name.empty() ? std::string() : w.name + "=") + w.value +
             (w.quoted ? "\"" : "") + "]";
    }
    out += ";";
  }
  return out;
}

TEST(SourceReader, SplitsWordsNamedValuesAndQuotedTexts) {
  struct Case {
    const char* text;
    const char* words;
  };
  const Case cases[] = {
      {"a b  c", "1:[a][b][c];"},
      {"# comment\n\nx 1 # tail", "3:[x][1];"},
      {"text row=4 \"No.  Name\"", "1:[text][row=4][No.  Name\"];"},
      {"k label=\"two words\" n=5", "1:[k][label=two words\"][n=5];"},
      {"s \"\\e[\\x41\\\\\\\"\"", "1:[s][\x1b[A\\\"\"];"},
      {"z \"#not a comment\"", "1:[z][#not a comment\"];"},
      {"crlf\r\nnext", "1:[crlf];2:[next];"},
      {"e \"\"", "1:[e][\"];"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(parse_source("t.txt", c.text)), c.words) << c.text;
  }
}

TEST(SourceReader, ZeroEscapeKeepsItsByte) {
  auto lines = parse_source("t.txt", "k \"\\0H\"");
  ASSERT_EQ(lines.size(), 1u);
  // The length is given because a plain C string would end at the zero byte.
  EXPECT_EQ(lines[0].words[1].value, std::string("\0H", 2));
}

TEST(SourceReader, FaultsNameFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"ok\nbad \"open", 2, "unterminated"},          {"x \"\\q\"", 1, "unknown escape"},
      {"\n\nx \"\\x4\"", 3, "two hexadecimal"},       {"x a\"b\"", 1, "stray quote"},
      {"x name=\"v\"tail", 1, "separated by blanks"},
  };
  for (const Case& c : cases) {
    try {
      parse_source("src/f.txt", c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SourceError& e) {
      EXPECT_EQ(e.file, "src/f.txt") << c.text;
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.text << " -> " << e.reason;
      // rfind from position 0 tests for a prefix, such as "src/f.txt:2: ".
      EXPECT_EQ(e.text().rfind("src/f.txt:" + std::to_string(c.line) + ": ", 0), 0u) << e.text();
    }
  }
}

TEST(SourceReader, NumbersAndNamedWordsAreChecked) {
  // Word 0 is f, so the numbers are words 1 to 3 and the named words start at 4.
  auto lines = parse_source("t.txt", "f 0x1F -3 12x w=1 w=2 q=5");
  const SourceLine& l = lines[0];
  EXPECT_EQ(int_at(l, 1, 0, 255, "n"), 31);
  EXPECT_EQ(int_at(l, 2, -5, 5, "n"), -3);
  // The same -3 passed with a lower limit of -5, so it is the range that refuses it here.
  EXPECT_THROW(int_at(l, 2, 0, 5, "n"), SourceError);
  EXPECT_THROW(int_at(l, 3, 0, 255, "n"), SourceError);
  EXPECT_THROW(named_words(l, 4, {"w", "q"}), SourceError);  // w twice
  auto ok = parse_source("t.txt", "f w=1 q=5")[0];
  NamedWords named = named_words(ok, 1, {"w", "q"});
  EXPECT_EQ(named.number("w", 0, 0, 9), 1);
  // A name that is not on the line gives the default, here 7.
  EXPECT_EQ(named.number("absent", 7, 0, 9), 7);
  EXPECT_THROW(named_words(ok, 1, {"w"}), SourceError);  // q unknown
}

TEST(SourceReader, QuotedTextReadsBackToTheSameBytes) {
  const std::string samples[] = {"plain", std::string("\0\x48", 2), "\x1b[15~", "quote\" and \\",
                                 "\xb3\xc4\x7f"};
  for (const auto& s : samples) {
    auto lines = parse_source("t.txt", "k " + quote_text(s));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].words[1].value, s) << quote_text(s);
  }
}

}  // namespace
