#pragma once
// Printed pages set as the pages of a PDF file in Courier, as a printer
// would put them on paper: a portrait US letter page (8.5 x 11 inches)
// holds a page of the report, 10 characters an inch and 6 lines an inch,
// condensed print 17 an inch (so 132 columns fit), elite 12, and the page's
// lines closer together when a page is longer than 11 inches takes. A form
// shorter than half a page (labels) gets a page of its own length.
// Characters are those of the PC (code page 437).
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of the PDF file of the pages that the printer bytes `bytes` fill
// (interpret_printer_codes, printer_codes.h); `title` goes into the
// document's information. 0; ENODATA when they print nothing; EIO when the
// library fails.
int render_printer_pdf(const uint8_t* bytes, size_t size, int page_length, bool compressed,
                       const std::string& title, std::string* pdf);
