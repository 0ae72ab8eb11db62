// What a report sends to a PDF printer, any bytes: the pages hold at most
// their page length, a line at most the widest carriage, and the PDF of
// them is made (or nothing, when they print nothing).
#include <cerrno>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/pdf_pages.h"
#include "platform/printer_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Selected in = select(data, size, 256);
  const int page_length = in.choice % 128;
  const bool compressed = in.choice & 128;
  const size_t lines = static_cast<size_t>(page_length > 0 ? page_length : kDefaultPageLength);
  interpret_printer_codes(in.data, in.size, page_length, compressed, [&](const PrintedPage& page) {
    if (page.lines.empty() || page.lines.size() > lines) __builtin_trap();
    for (const PrintedLine& line : page.lines)
      if (line.cells.size() > 1024) __builtin_trap();
  });
  if (in.size <= 4096) {
    std::string pdf;
    int e = render_printer_pdf(in.data, in.size, page_length, compressed, "fuzz", &pdf);
    if (e != 0 && e != ENODATA) __builtin_trap();
    if (e == 0 && pdf.rfind("%PDF-", 0) != 0) __builtin_trap();
  }
  return 0;
}
