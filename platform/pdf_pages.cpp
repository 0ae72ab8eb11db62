#include "platform/pdf_pages.h"

#include <errno.h>
#include <hpdf.h>

#include <algorithm>
#include <vector>

#include "platform/printer_codes.h"

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kPageWidth = 8.5 * kPointsPerInch;
constexpr double kPageHeight = 11 * kPointsPerInch;
constexpr double kMargin = 0.25 * kPointsPerInch;
// A whole number of characters of 10, 12 and 20 an inch, so that the
// columns of the page are those of the report for whoever reads it back.
constexpr double kLeftMargin = 0.3 * kPointsPerInch;
constexpr double kLineHeight = kPointsPerInch / 6;
constexpr double kCourierAdvance = 0.6;  // of the font size
// Courier's letters reach from 0.63 above to 0.16 below the baseline; a
// line is never set closer than that.
constexpr double kCourierHeight = 0.8;
constexpr double kBaselineAbove = 0.2;  // of a line, under its baseline
constexpr double kUnderlineBelow = 1.5;
constexpr double kUnderlineWidth = 0.5;

// The WinAnsi code (the PDF font's encoding) of a PC character of code page
// 437 from 128 up: the letter itself where the font has it, else what a
// reader takes for it (box lines as - | +, shades as #).
constexpr char kFromCp437[129] =
    "\xc7\xfc\xe9\xe2\xe4\xe0\xe5\xe7\xea\xeb\xe8\xef\xee\xec\xc4\xc5"
    "\xc9\xe6\xc6\xf4\xf6\xf2\xfb\xf9\xff\xd6\xdc\xa2\xa3\xa5P\x83"
    "\xe1\xed\xf3\xfa\xf1\xd1\xaa\xba\xbf-\xac\xbd\xbc\xa1\xab\xbb"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "a\xdfGpSs\xb5tFTOd8fen"
    "=\xb1><()\xf7~\xb0\xb7\xb7vn\xb2# ";

uint8_t pdf_character(uint8_t ch) {
  return ch < 128 ? ch : static_cast<uint8_t>(kFromCp437[ch - 128]);
}

// Characters an inch of a cell's style.
double pitch(uint8_t style) {
  double cpi = (style & kPrintElite) ? 12 : 10;
  if (style & kPrintCondensed) cpi = (style & kPrintElite) ? 20 : 17.14;
  if (style & kPrintDoubleWide) cpi /= 2;
  return cpi;
}

double advance(uint8_t style) { return kPointsPerInch / pitch(style); }

double line_width(const PrintedLine& line) {
  double width = 0;
  for (const PrintCell& cell : line.cells) width += advance(cell.style);
  return width;
}

struct Geometry {
  double height = kPageHeight;
  double line_height = kLineHeight;
  double squeeze = 1;  // across, when the widest line is wider than the page
};

Geometry geometry_of(int page_length, double widest) {
  Geometry g;
  if (page_length <= 0) page_length = kDefaultPageLength;
  double form = page_length * kLineHeight + 2 * kMargin;
  if (form < kPageHeight / 2) g.height = form;
  g.line_height = std::min(kLineHeight, (g.height - 2 * kMargin) / page_length);
  double room = kPageWidth - kLeftMargin - kMargin;
  if (widest > room) g.squeeze = room / widest;
  return g;
}

const char* font_name(uint8_t style) {
  bool bold = style & kPrintBold, italic = style & kPrintItalic;
  if (bold && italic) return "Courier-BoldOblique";
  if (bold) return "Courier-Bold";
  if (italic) return "Courier-Oblique";
  return "Courier";
}

void error_seen(HPDF_STATUS, HPDF_STATUS, void* user_data) {
  *static_cast<bool*>(user_data) = true;
}

// Sets the pages of one document: one text object a page, the font and its
// scaling given only where the style changes, the underlines drawn after.
class PageSetter {
 public:
  PageSetter(HPDF_Doc doc, const Geometry& g) : doc_(doc), g_(g) {}

  void set_page(const PrintedPage& printed) {
    HPDF_Page page = HPDF_AddPage(doc_);
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kPageWidth));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(g_.height));
    HPDF_Page_BeginText(page);
    style_ = -1;
    underlines_.clear();
    double top = g_.height - kMargin;
    for (size_t i = 0; i < printed.lines.size(); ++i) {
      double baseline = top - (i + 1) * g_.line_height + kBaselineAbove * g_.line_height;
      set_line(page, printed.lines[i], baseline);
    }
    HPDF_Page_EndText(page);
    if (!underlines_.empty()) HPDF_Page_SetLineWidth(page, kUnderlineWidth);
    for (const Underline& u : underlines_) {
      HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(u.x), static_cast<HPDF_REAL>(u.y));
      HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(u.x + u.width), static_cast<HPDF_REAL>(u.y));
    }
    if (!underlines_.empty()) HPDF_Page_Stroke(page);
  }

 private:
  struct Underline {
    double x, y, width;
  };

  void set_style(HPDF_Page page, uint8_t style) {
    if (style == style_) return;
    style_ = style;
    double size = std::min(advance(style & ~kPrintDoubleWide) / kCourierAdvance,
                           g_.line_height / kCourierHeight);
    // The library scales letters from a tenth to three times their width: a
    // page squeezed further gets smaller letters, one stretched further
    // (double width on lines set close) narrower ones on their columns.
    double step = advance(style) * g_.squeeze;
    double scaling = 100 * step / (kCourierAdvance * size);
    if (scaling < HPDF_MIN_HORIZONTALSCALING) {
      size = 100 * step / (kCourierAdvance * HPDF_MIN_HORIZONTALSCALING);
      scaling = HPDF_MIN_HORIZONTALSCALING;
    }
    scaling = std::min<double>(scaling, HPDF_MAX_HORIZONTALSCALING);
    HPDF_Page_SetFontAndSize(page, HPDF_GetFont(doc_, font_name(style), "WinAnsiEncoding"),
                             static_cast<HPDF_REAL>(size));
    HPDF_Page_SetHorizontalScalling(page, static_cast<HPDF_REAL>(scaling));
  }

  void set_line(HPDF_Page page, const PrintedLine& line, double baseline) {
    double x = kLeftMargin;
    size_t i = 0;
    while (i < line.cells.size()) {
      uint8_t style = line.cells[i].style;
      std::string text;
      double width = 0;
      for (; i < line.cells.size() && line.cells[i].style == style; ++i) {
        text += static_cast<char>(pdf_character(line.cells[i].ch));
        width += advance(style) * g_.squeeze;
      }
      size_t first = text.find_first_not_of(' ');
      if (first != std::string::npos) {
        set_style(page, style);
        text.erase(text.find_last_not_of(' ') + 1);
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x + first * advance(style) * g_.squeeze),
                          static_cast<HPDF_REAL>(baseline), text.c_str() + first);
      }
      if (style & kPrintUnderline) underlines_.push_back({x, baseline - kUnderlineBelow, width});
      x += width;
    }
  }

  HPDF_Doc doc_;
  Geometry g_;
  int style_ = -1;
  std::vector<Underline> underlines_;
};

bool read_document(HPDF_Doc doc, std::string* pdf) {
  if (HPDF_SaveToStream(doc) != HPDF_OK) return false;
  pdf->clear();
  pdf->reserve(HPDF_GetStreamSize(doc));
  HPDF_BYTE buffer[8192];
  for (;;) {
    HPDF_UINT32 size = sizeof buffer;
    HPDF_STATUS status = HPDF_ReadFromStream(doc, buffer, &size);
    pdf->append(reinterpret_cast<const char*>(buffer), size);
    if (status == HPDF_STREAM_EOF) return true;
    if (status != HPDF_OK) return false;
  }
}

}  // namespace

int render_printer_pdf(const uint8_t* bytes, size_t size, int page_length, bool compressed,
                       const std::string& title, std::string* pdf) {
  // Two passes: the widest line decides the squeeze of every page.
  double widest = 0;
  int pages = 0;
  interpret_printer_codes(bytes, size, page_length, compressed, [&](const PrintedPage& page) {
    ++pages;
    for (const PrintedLine& line : page.lines) widest = std::max(widest, line_width(line));
  });
  if (pages == 0) return ENODATA;
  bool failed = false;
  HPDF_Doc doc = HPDF_New(error_seen, &failed);
  if (!doc) return EIO;
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  std::string info_title;
  for (char c : title) info_title += static_cast<char>(pdf_character(static_cast<uint8_t>(c)));
  if (!info_title.empty()) HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, info_title.c_str());
  PageSetter setter(doc, geometry_of(page_length, widest));
  interpret_printer_codes(bytes, size, page_length, compressed,
                          [&](const PrintedPage& page) { setter.set_page(page); });
  bool read = !failed && read_document(doc, pdf);
  HPDF_Free(doc);
  return read && !failed ? 0 : EIO;
}
