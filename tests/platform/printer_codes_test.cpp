/*
 * Feeds printer byte streams to the interpreter and checks the pages, lines and styled cells that
 * come back. Two helpers flatten a line into a string of text and a string of style letters of the
 * same length, so a case fits in one row of a table. The later tests cover where pages break and
 * what becomes of input that is cut off or far too long.
 */
#include "platform/printer_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the length from the string, so a NUL inside the bytes reaches the interpreter.
std::vector<PrintedPage> interpret(const std::string& bytes, int page_length = 66,
                                   bool compressed = false) {
  return interpret_printer_codes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 page_length, compressed);
}

std::string text_of(const PrintedLine& line) {
  std::string text;
  for (const PrintCell& cell : line.cells) text += static_cast<char>(cell.ch);
  return text;
}

// The styles of a line as one letter a cell: . normal, c condensed, e elite,
// w wide, b bold, i italic, u underlined (the highest bit that is set).
std::string styles_of(const PrintedLine& line) {
  std::string styles;
  for (const PrintCell& cell : line.cells) {
    char s = '.';
    const std::pair<uint8_t, char> letters[] = {{kPrintCondensed, 'c'},  {kPrintElite, 'e'},
                                                {kPrintDoubleWide, 'w'}, {kPrintBold, 'b'},
                                                {kPrintItalic, 'i'},     {kPrintUnderline, 'u'}};
    // A later match overwrites an earlier one, so the order of the table is the precedence: a cell
    // both bold and condensed shows as b.
    for (auto [bit, letter] : letters)
      if (cell.style & bit) s = letter;
    styles += s;
  }
  return styles;
}

TEST(PrinterCodes, ControlCodesChangeThePrintAndAreNeverText) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
    const char* styles;
  };
  // Literals are split where a hex digit follows an escape, since \x0f would swallow the bc after
  // it. Cases with a NUL inside give their length, or the string would stop there: ESC K 3 0 is 4
  // bytes, xyz the 3 of the image, and ab, CR and LF 4 more, 11 together. The tab case puts b in
  // column 8 counted from 0, so 7 blanks lie between and the line has 9 cells.
  const Case cases[] = {
      {"plain line", "Payroll\r\n", "Payroll", "......."},
      {"condensed SI, DC2",
       "a\x0f"
       "bc\x12"
       "d\r\n",
       "abcd", ".cc."},
      {"condensed ESC SI",
       "\x1b\x0f"
       "ab\r\n",
       "ab", "cc"},
      {"elite ESC M, ESC P",
       "\x1bM"
       "ab\x1bP"
       "c\r\n",
       "abc", "ee."},
      {"bold ESC E, ESC F",
       "\x1b"
       "Eab\x1b"
       "Fc\r\n",
       "abc", "bb."},
      {"double strike ESC G", "\x1bGab\x1bHc\r\n", "abc", "bb."},
      {"italic ESC 4, ESC 5",
       "\x1b"
       "4ab\x1b"
       "5c\r\n",
       "abc", "ii."},
      {"underline ESC - 1", "\x1b-1ab\x1b-0c\r\n", "abc", "uu."},
      {"underline ESC - binary",
       std::string("\x1b-\x01"
                   "ab\x1b-\x00"
                   "c\r\n",
                   11),
       "abc", "uu."},
      {"double width ESC W", "\x1bW1ab\x1bW0c\r\n", "abc", "ww."},
      {"double width SO to the line's end",
       "\x0e"
       "ab\r\ncd\r\n",
       "ab", "ww"},
      {"master select",
       "\x1b!\x04"
       "ab\x1b!\x01"
       "c\r\n",
       "abc", "cce"},
      {"reset ESC @",
       "\x1b"
       "E\x0f"
       "a\x1b@b\r\n",
       "ab", "b."},
      {"NLQ and line spacing",
       "\x1bx1\x1b"
       "0a\x1b"
       "2\x1bx0b\r\n",
       "ab", ".."},
      {"page length ESC C",
       "\x1b"
       "C\x42"
       "a"
       "\x1b"
       "C" +
           std::string(1, '\0') +
           "\x0b"
           "b\r\n",
       "ab", ".."},
      {"tabs ESC D list",
       std::string("\x1b"
                   "D\x05\x0a\x00"
                   "ab\r\n",
                   9),
       "ab", ".."},
      {"bit image ESC K",
       std::string("\x1bK\x03\x00"
                   "xyz"
                   "ab\r\n",
                   11),
       "ab", ".."},
      {"other controls",
       std::string("\x07"
                   "a\x00"
                   "b\x7f"
                   "c\r\n",
                   8),
       "abc", "..."},
      {"tab to column 8", "a\tb\r\n", "a       b", "........."},
      {"backspace overprints", "a\b_b\r\n", "ab", "u."},
      {"return overprints", "abc\r___\r\n", "abc", "uuu"},
      {"blank over a letter keeps it", "abc\r b \r\n", "abc", "..."},
  };
  for (const Case& c : cases) {
    auto pages = interpret(c.bytes);
    // This and the next ASSERT guard the indexing below. The first line of the page is what gets
    // compared, so the cd of the SO case is not looked at.
    ASSERT_EQ(pages.size(), 1u) << c.name;
    ASSERT_FALSE(pages[0].lines.empty()) << c.name;
    EXPECT_EQ(text_of(pages[0].lines[0]), c.text) << c.name;
    EXPECT_EQ(styles_of(pages[0].lines[0]), c.styles) << c.name;
  }
}

TEST(PrinterCodes, CompressedStartsCondensed) {
  auto pages = interpret(
      "ab\x12"
      "c\r\n",
      66, true);
  EXPECT_EQ(styles_of(pages[0].lines[0]), "cc.");
}

TEST(PrinterCodes, PagesHoldThePageLength) {
  struct Case {
    const char* name;
    std::string bytes;
    int page_length;
    std::vector<size_t> lines;  // a page
  };
  std::string six_lines;
  for (int i = 0; i < 6; ++i) six_lines += "line\r\n";
  // A further page appears when there is something to print on it: 6 lines at length 3 give {3, 3}
  // and no third page, and a form feed on a page just filled adds nothing. A bare line feed counts
  // as a line, so 134 of them at the default of 66 give 66, 66 and 2.
  const Case cases[] = {
      {"a page filled exactly leaves no empty page", six_lines, 3, {3, 3}},
      {"the last page is what was printed", six_lines + "x\r\n", 3, {3, 3, 1}},
      {"blank lines are lines", "a\r\n\r\n\r\n\r\nb\r\n", 4, {4, 1}},
      {"a form feed ends the page",
       "a\r\n\x0c"
       "b\r\n",
       66,
       {1, 1}},
      {"a form feed after a full page adds none",
       "a\r\nb\r\n\x0c"
       "c\r\n",
       2,
       {2, 1}},
      {"a line without its line feed", "a\r\nb", 66, {2}},
      {"controls alone print nothing",
       "\x1b"
       "E\x0f\x12\r",
       66,
       {}},
      {"no page length is 66", std::string(67 * 2, '\n'), 0, {66, 66, 2}},
  };
  for (const Case& c : cases) {
    auto pages = interpret(c.bytes, c.page_length);
    std::vector<size_t> lines;
    for (const PrintedPage& p : pages) lines.push_back(p.lines.size());
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(PrinterCodes, TruncatedSequencesAndHugeLinesStayBounded) {
  // Each ending stops inside a sequence; ESC K FF FF announces 65535 bytes of image and none
  // follow. The line before it must still come through.
  const std::string endings[] = {"\x1b",
                                 "\x1b-",
                                 "\x1b(",
                                 "\x1b(c\xff",
                                 "\x1bK\xff\xff",
                                 "\x1b"
                                 "D\x05"};
  for (const std::string& end : endings) {
    auto pages = interpret("ab\r\n" + end);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(text_of(pages[0].lines[0]), "ab");
  }
  // At 8 columns a tab this asks for column 800000, yet the line stays within 1024 cells and x
  // still lands in the last one.
  auto pages = interpret(std::string(100000, '\t') + "x\r\n");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_LE(pages[0].lines[0].cells.size(), 1024u);
  EXPECT_EQ(pages[0].lines[0].cells.back().ch, 'x');
}

}  // namespace
