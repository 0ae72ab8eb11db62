#pragma once
// What a dot-matrix printer of the Epson kind would put on paper for a run
// of bytes: text lines of character cells in pages, with the control codes
// (CR, LF, FF, BS, HT, SI, SO, DC2, DC4 and ESC sequences) taken as the
// printer takes them and never as text. The printer record's start and end
// strings of the modes are such codes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A cell's print style: the pitch and the emphasis it was printed with.
enum PrintStyle : uint8_t {
  kPrintCondensed = 1,   // SI: 17 characters an inch (20 in elite)
  kPrintElite = 2,       // ESC M: 12 an inch
  kPrintDoubleWide = 4,  // ESC W 1, SO: twice as wide
  kPrintBold = 8,        // ESC E, ESC G
  kPrintItalic = 16,     // ESC 4
  kPrintUnderline = 32,  // ESC - 1
};

struct PrintCell {
  uint8_t ch = ' ';
  uint8_t style = 0;
};

struct PrintedLine {
  std::vector<PrintCell> cells;  // trailing blanks in normal style dropped
};

struct PrintedPage {
  std::vector<PrintedLine> lines;  // at most the page length
};

constexpr int kDefaultPageLength = 66;  // 11 inches at 6 lines an inch

// The pages `bytes` fill, `page_length` lines each (0 or less: the default).
// `compressed`: the printer starts in condensed print. A page is started by
// the first line that goes onto it, so lines that fill a page exactly leave
// no empty page after it; a page that holds only blank lines is a page.
std::vector<PrintedPage> interpret_printer_codes(const uint8_t* bytes, size_t size, int page_length,
                                                 bool compressed);

// The same a page at a time: `page_done` sees each page once it is complete,
// so that no more than one page is held.
void interpret_printer_codes(const uint8_t* bytes, size_t size, int page_length, bool compressed,
                             const std::function<void(const PrintedPage&)>& page_done);
