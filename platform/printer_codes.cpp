/*
 * Interprets a byte stream as a printer would and builds pages of styled character cells. Each
 * byte either moves the column, changes the style, starts an escape sequence or puts a character
 * into the current line; a line feed moves that line onto the page, and a finished page goes to
 * the callback. Escape sequences take their arguments from the same read position as the main
 * loop, so those bytes are not printed as text. The finishing call must follow the feeding, or a
 * last line without a line feed and a page not yet full would be lost.
 */
#include "platform/printer_codes.h"

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0a;
constexpr uint8_t kFormFeed = 0x0c;
constexpr uint8_t kReturn = 0x0d;
constexpr uint8_t kShiftOut = 0x0e;  // double width for the rest of the line
constexpr uint8_t kShiftIn = 0x0f;   // condensed
constexpr uint8_t kDc2 = 0x12;       // condensed off
constexpr uint8_t kDc4 = 0x14;       // double width of SO off
constexpr uint8_t kEscape = 0x1b;
constexpr uint8_t kDelete = 0x7f;
constexpr size_t kTabStop = 8;
// Past the widest carriage anything prints on the last column.
constexpr size_t kMaxColumns = 1024;

// ESC ! n: the master select's bits.
constexpr uint8_t kMasterElite = 1;
constexpr uint8_t kMasterCondensed = 4;
constexpr uint8_t kMasterBold = 8;
constexpr uint8_t kMasterDoubleStrike = 16;
constexpr uint8_t kMasterDoubleWide = 32;
constexpr uint8_t kMasterItalic = 64;
constexpr uint8_t kMasterUnderline = 128;

class Printer {
 public:
  Printer(int page_length, bool compressed,
          const std::function<void(const PrintedPage&)>& page_done)
      : page_length_(page_length > 0 ? page_length : kDefaultPageLength), page_done_(page_done) {
    if (compressed) style_ |= kPrintCondensed;
  }

  void feed(const uint8_t* bytes, size_t size) {
    data_ = bytes;
    size_ = size;
    for (pos_ = 0; pos_ < size_;) take(data_[pos_++]);
  }

  void finish() {
    if (!line_.cells.empty()) line_feed();
    end_page();
  }

 private:
  bool next(uint8_t* b) {
    if (pos_ >= size_) return false;
    *b = data_[pos_++];
    return true;
  }
  // Compares with what is left instead of adding first, so a count beyond the end stops at the end
  // and cannot wrap around.
  void skip(size_t n) { pos_ = n > size_ - pos_ ? size_ : pos_ + n; }

  void take(uint8_t b) {
    switch (b) {
      case kReturn:
        // Only the column goes back; the line stays open, so what follows overprints it.
        column_ = 0;
        return;
      case kLineFeed:
        line_feed();
        return;
      case kFormFeed:
        form_feed();
        return;
      case kBackspace:
        if (column_ > 0) --column_;
        return;
      case kTab:
        // From columns 0 to 7 this goes to 8, and from 8 to 16. No cells are made here; put fills
        // the gap if something is printed after it.
        column_ = (column_ / kTabStop + 1) * kTabStop;
        return;
      case kShiftOut:
        line_wide_ = true;
        return;
      case kDc4:
        line_wide_ = false;
        return;
      case kShiftIn:
        style_ |= kPrintCondensed;
        return;
      case kDc2:
        style_ &= ~kPrintCondensed;
        return;
      case kEscape:
        escape();
        return;
      default:
        if (b < 0x20 || b == kDelete) return;
        put(b);
    }
  }

  void put(uint8_t ch) {
    if (column_ >= kMaxColumns) column_ = kMaxColumns - 1;
    // Columns passed over by tabs become default cells: blanks in style 0, without the underline
    // or pitch now in force.
    if (line_.cells.size() <= column_) line_.cells.resize(column_ + 1);
    PrintCell& cell = line_.cells[column_++];
    uint8_t style = line_wide_ ? style_ | kPrintDoubleWide : style_;
    // A blank overprinted leaves what was printed; anything else prints on
    // top, as an underscore printed over a letter underlines it.
    if (ch == ' ' && cell.ch != ' ') return;
    // Over a blank or another underscore, the underscore is stored as a character of its own. Over
    // anything else the cell keeps its character and style and gains the underline.
    if (ch == '_' && cell.ch != ' ' && cell.ch != '_') {
      cell.style |= kPrintUnderline;
      return;
    }
    cell.ch = ch;
    cell.style = style;
  }

  void set(uint8_t flag, bool on) { style_ = on ? style_ | flag : style_ & ~flag; }

  // Programs send the argument as the byte 1 or as the digit; any other value switches the style
  // off.
  static bool on_argument(uint8_t n) { return n == 1 || n == '1'; }

  // Handles the sequence after ESC. An on/off or master select code whose argument is cut off by
  // the end of the data changes nothing. An unknown code takes only its own letter, so bytes after
  // it are handled as ordinary input.
  void escape() {
    uint8_t c = 0, n = 0;
    if (!next(&c)) return;
    switch (c) {
      case kShiftIn:
        style_ |= kPrintCondensed;
        return;
      case kShiftOut:
        line_wide_ = true;
        return;
      case 'M':
        style_ |= kPrintElite;
        return;
      case 'P':
        style_ &= ~kPrintElite;
        return;
      case 'E':
      case 'G':
        style_ |= kPrintBold;
        return;
      case 'F':
      case 'H':
        style_ &= ~kPrintBold;
        return;
      case '4':
        style_ |= kPrintItalic;
        return;
      case '5':
        style_ &= ~kPrintItalic;
        return;
      case '@':
        // Clears the condensed print the job may have started with too; the column and the cells
        // already printed stay.
        style_ = 0;
        line_wide_ = false;
        return;
      case '-':
        if (next(&n)) set(kPrintUnderline, on_argument(n));
        return;
      case 'W':
        if (next(&n)) set(kPrintDoubleWide, on_argument(n));
        return;
      case '!':
        if (!next(&n)) return;
        // The byte replaces the whole style rather than adding to it: 9 (1 + 8) gives elite and
        // bold and ends any italic or underline. Double width from SO is held apart and stays.
        style_ = 0;
        if (n & kMasterElite) style_ |= kPrintElite;
        if (n & kMasterCondensed) style_ |= kPrintCondensed;
        if (n & (kMasterBold | kMasterDoubleStrike)) style_ |= kPrintBold;
        if (n & kMasterDoubleWide) style_ |= kPrintDoubleWide;
        if (n & kMasterItalic) style_ |= kPrintItalic;
        if (n & kMasterUnderline) style_ |= kPrintUnderline;
        return;
      case 'C':
        // Page length in lines, or ESC C NUL n in inches: the page length
        // of the job stays what the report set.
        if (next(&n) && n == 0) skip(1);
        return;
      case 'B':
      case 'D':
        // Tab stops: a list ended by NUL.
        while (next(&n) && n != 0) {
        }
        return;
      case 'b':
        // The byte before the list is skipped unread, so a zero there does not end the list early.
        skip(1);
        while (next(&n) && n != 0) {
        }
        return;
      case '$':
      case '\\':
        skip(2);
        return;
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':
        graphics(1);
        return;
      case '*': {
        uint8_t density = 0;
        if (!next(&density)) return;
        // A column takes 1, 3 or 6 bytes depending on the density. With density 33, nL 44 and nH 1
        // there are 44 + 256 = 300 columns of 3 bytes, so 900 bytes are skipped; a wrong factor
        // would print image data as text.
        graphics(density >= 64 ? 6 : density >= 32 ? 3 : 1);
        return;
      }
      case '(': {
        // ESC ( c nL nH and nL + 256 nH bytes of arguments.
        uint8_t low = 0, high = 0;
        if (next(&n) && next(&low) && next(&high)) skip(low + 256u * high);
        return;
      }
      case '3':
      case 'A':
      case 'J':
      case 'j':
      case 'Q':
      case 'l':
      case 'N':
      case 'R':
      case 'S':
      case 'U':
      case 'a':
      case 'k':
      case 'p':
      case 'q':
      case 'r':
      case 's':
      case 't':
      case 'w':
      case 'x':
      case 'I':
      case 'm':
      case '/':
        // These codes have no effect on the cells, but their one argument must be consumed or it
        // would be taken as text or as a control code.
        skip(1);
        return;
      default:
        return;
    }
  }

  // Bit-image data: nL nH and that many columns of `bytes_per_column`.
  void graphics(size_t bytes_per_column) {
    uint8_t low = 0, high = 0;
    if (next(&low) && next(&high)) skip((low + 256u * high) * bytes_per_column);
  }

  void line_feed() {
    trim(&line_);
    page_.lines.push_back(std::move(line_));
    line_ = {};
    line_wide_ = false;
    column_ = 0;
    // A full page is handed on at once, so a form feed right after its last line finds an empty
    // page and adds none.
    if (static_cast<int>(page_.lines.size()) == page_length_) end_page();
  }

  void form_feed() {
    // Text still waiting for its line feed belongs to the page being ended. If it fills that page,
    // line_feed has already handed it on and end_page does nothing.
    if (!line_.cells.empty()) line_feed();
    end_page();
    // Needed when only tabs or blanks moved the column since the last line feed: a line without
    // cells does not pass through line_feed.
    column_ = 0;
  }

  void end_page() {
    // Form feeds in a row therefore give no empty pages.
    if (page_.lines.empty()) return;
    page_done_(page_);
    // The page is reused, so a callback must copy whatever it wants to keep.
    page_.lines.clear();
  }

  // Underlined blanks are kept because their line shows on paper; other trailing blanks go,
  // whatever their pitch or emphasis.
  static void trim(PrintedLine* line) {
    while (!line->cells.empty() && line->cells.back().ch == ' ' &&
           !(line->cells.back().style & kPrintUnderline))
      line->cells.pop_back();
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  int page_length_;
  // Held by reference: the function must outlive the printer.
  const std::function<void(const PrintedPage&)>& page_done_;
  PrintedPage page_;
  size_t column_ = 0;
  uint8_t style_ = 0;
  // Kept apart from style_ because SO lasts only to the end of the line, while the double width of
  // ESC W stays until switched off. DC4 clears only this one.
  bool line_wide_ = false;
  PrintedLine line_;
};

}  // namespace

void interpret_printer_codes(const uint8_t* bytes, size_t size, int page_length, bool compressed,
                             const std::function<void(const PrintedPage&)>& page_done) {
  Printer printer(page_length, compressed, page_done);
  printer.feed(bytes, size);
  printer.finish();
}

std::vector<PrintedPage> interpret_printer_codes(const uint8_t* bytes, size_t size, int page_length,
                                                 bool compressed) {
  std::vector<PrintedPage> pages;
  interpret_printer_codes(bytes, size, page_length, compressed,
                          [&](const PrintedPage& page) { pages.push_back(page); });
  return pages;
}
