// The print layout loader on a damaged layout file, in memory or in the
// low-memory form, then every line of the layout rendered in each mode: a
// damaged file is reported, never a crash or a write past the line.
// Input: program number, layout number, the form (bit 0), then the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dialogs/message.h"
#include "fuzz/fuzz_support.h"
#include "reports/print_layout.h"
#include "reports/print_line.h"
#include "reports/report_output.h"
#include "services/run_context.h"
#include "services/system_state.h"

namespace {

constexpr int kHeaderBytes = 3;
constexpr int kMostSubLines = 16;

void print_every_line() {
  for (int line = 0; line < 255; ++line) {
    int sub_lines = 0;
    int across = 0;
    if (line_count(line) == 0) continue;
    // a damaged line answers and reports what it can
    (void)line_info(line, nullptr, nullptr, &sub_lines, &across);
    for (int mode : {kPrintNormal, kPrintPattern, kPrintNoFields, 0}) {
      const int calls = across > 0 ? (sub_lines < kMostSubLines ? sub_lines : kMostSubLines) : 1;
      for (int sub = 1; sub <= calls; ++sub) (void)print_line(-line, sub, mode);
    }
    message_pending = false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  put_fuzz_file("VNPY01PL.DAT", data + kHeaderBytes, size - kHeaderBytes);
  setenv("AUSER", fuzz_folder().c_str(), 1);
  system_checked = true;
  FuzzConsole fuzz;
  run_context.program_number = data[0];
  std::strcpy(run_context.company, "01");
  message_pending = false;
  // The reports come from the cache alone: no message file is read.
  message_cache_loaded = true;
  reset_report_output();
  force_low_memory_layouts = (data[2] & 1) != 0;
  report_output.layout_number = data[1];
  run_guarded([&] {
    if (load_layout() != 0) return;
    print_every_line();
  });
  release_layout();
  reset_report_output();
  force_low_memory_layouts = false;
  message_cache_loaded = false;
  message_pending = false;
  return 0;
}
