// The pdf: printer's cost: a report of N pages of 66 full lines of 80
// columns printed through the printer port into a PDF file, as a report
// does (open, the lines, close). Prints the time and the file's bytes per
// page and the process's peak memory.
//
//   pdf_printer_bench [--pages N] [--dir D]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/dos_files.h"
#include "platform/printer_port.h"
#include "tools/command_line.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const ToolTable tool = {
      "pdf_printer_bench",
      "Prints a report of full pages to a pdf: printer and gives the time and the file's bytes "
      "a page and the peak memory.",
      {{nullptr, "", 0, 0, nullptr}},
      {
          {"--pages", "N", "pages of the report (200 unless told)"},
          {"--dir", "DIR", "where the printer's files go (a new folder in the temporary folder)"},
      },
  };
  ParsedArguments parsed;
  const ArgumentsOutcome outcome = parse_arguments(tool, argc, argv, parsed, std::cout, std::cerr);
  if (!outcome.run) return outcome.exit_status;
  long long pages_wanted = 200;
  // The range of 1 to 1000000 lets the value fit an int after the cast and keeps the per-page
  // divisions at the end away from zero.
  if (!number_option(parsed, "--pages", 1, 1000000, pages_wanted, std::cerr)) return 2;
  const int pages = static_cast<int>(pages_wanted);
  fs::path dir = fs::temp_directory_path() / ("vn_pdf_bench_" + std::to_string(getpid()));
  if (parsed.has("--dir")) dir = parsed.value("--dir");
  fs::create_directories(dir);
  std::string user = dir.string() + "/";
  // The stream is a temporary, closed at the end of this statement, so the settings are written
  // out before the port is opened. The %d goes into the file as it stands; the size is later taken
  // from bench-1.pdf, the pattern with number 1.
  std::ofstream(dir / "PRINTERS.CFG") << "LPT2 pdf:" << (dir / "bench-%d.pdf").string() << "\n";

  std::string page;
  for (int line = 0; line < 66; ++line) {
    char text[96];
    // A row is 6 + 2 + 30 + 1 + 12 + 1 + 12 + 1 + 10 = 75 columns plus CR LF, 77 bytes, which fits
    // text with its ending zero; a page is then 66 * 77 = 5082 bytes.
    std::snprintf(text, sizeof text, "%06d  %-30s %12.2f %12.2f %10s\r\n", line,
                  "EMPLOYEE NAME OF THIRTY CHARS", line * 1234.56, line * 98.7, "12.25.26");
    page += text;
  }
  // The page text is built before the clock starts; opening and closing the port are inside the
  // time, so work left to the close is counted.
  auto start = std::chrono::steady_clock::now();
  int handle = -1;
  if (printer_port_open(user.c_str(), "LPT2", &handle) != 0) {
    std::fprintf(stderr, "the pdf printer cannot be opened in %s\n", dir.c_str());
    return 1;
  }
  printer_port_set_page(handle, 66, false);
  for (int p = 0; p < pages; ++p) {
    int count = 0;
    dos_write(handle, reinterpret_cast<const uint8_t*>(page.data()), static_cast<int>(page.size()),
              &count);
  }
  int closed = dos_close(handle);
  auto end = std::chrono::steady_clock::now();
  double ms = std::chrono::duration<double, std::milli>(end - start).count();
  // The size is asked for only after a good close, since file_size throws when the file is
  // missing. A failed close shows 0 bytes a page and gives exit status 1.
  uintmax_t size = closed == 0 ? fs::file_size(dir / "bench-1.pdf") : 0;
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "pdf printer: %d pages of 66 lines in %.1f ms: %.3f ms a page, %.0f bytes a page, "
      "peak memory %ld KiB%s\n",
      pages, ms, ms / pages, static_cast<double>(size) / pages, usage.ru_maxrss,
      closed == 0 ? "" : " (the close failed)");
  fs::remove_all(dir);
  return closed == 0 ? 0 : 1;
}
