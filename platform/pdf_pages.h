#pragma once
// Printed pages set as the pages of a PDF file in Courier, as a printer
// would put them on paper: a portrait US letter page (8.5 x 11 inches)
// holds a page of the report, 10 characters an inch and 6 lines an inch,
// condensed print 17 an inch (so 132 columns fit), elite 12, and the page's
// lines closer together when a page is longer than 11 inches takes. A form
// shorter than half a page (labels) gets a page of its own length.
// Characters are those of the PC (code page 437).
#include <string>
#include <vector>

#include "platform/printer_codes.h"

// The bytes of the PDF file of `pages`; `title` goes into the document's
// information. 0, or EIO when the library fails.
int render_pdf_pages(const std::vector<PrintedPage>& pages, int page_length,
                     const std::string& title, std::string* pdf);
