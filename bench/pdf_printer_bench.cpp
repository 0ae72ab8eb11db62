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
#include <string>

#include "platform/dos_files.h"
#include "platform/printer_port.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  int pages = 200;
  fs::path dir = fs::temp_directory_path() / ("vn_pdf_bench_" + std::to_string(getpid()));
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pages") == 0) pages = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  fs::create_directories(dir);
  std::string user = dir.string() + "/";
  std::ofstream(dir / "PRINTERS.CFG") << "LPT2 pdf:" << (dir / "bench-%d.pdf").string() << "\n";

  std::string page;
  for (int line = 0; line < 66; ++line) {
    char text[96];
    std::snprintf(text, sizeof text, "%06d  %-30s %12.2f %12.2f %10s\r\n", line,
                  "EMPLOYEE NAME OF THIRTY CHARS", line * 1234.56, line * 98.7, "12.25.26");
    page += text;
  }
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
