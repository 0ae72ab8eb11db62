/*
 * Prints the calculator's entries on a chosen destination, borrowing the shared report_output
 * while it does so. The settings found there are copied first and put back on both ways out. In
 * between, the layout is narrowed to a tape line before start_output, and close_output ends the
 * print.
 */
#include "reports/calculator_tape.h"

#include <cstring>

#include "dialogs/calculator.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "reports/destination.h"
#include "reports/print_line.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "services/failure_report.h"

namespace {

constexpr int kPlaceTape = 300;
constexpr int kTapeLineWidth = 32;

}  // namespace

int print_calculator_tape(const std::vector<std::string>& lines) {
  const ReportOutput saved = report_output;
  for (;;) {
    if (select_destination() != 0) {
      report_output = saved;
      return kBackedOut;
    }
    if (report_output.destination != kDestScreen) break;
    report_condition(kPlaceTape, kMsgInvalidEntry, "");
  }
  ReportOutput& r = report_output;
  r.line_width = kTapeLineWidth;
  // A tape ends where its last entry is: no page to fill.
  r.page_length = 0;
  r.bottom_margin = 0;
  r.line_counter = 0;
  std::memset(r.line_buffer, ' ', kTapeLineWidth);
  r.line_buffer[kTapeLineWidth] = '\0';
  if (start_output() == 0) {
    for (const std::string& line : lines) {
      // An entry longer than 32 characters is cut to the width of the tape.
      std::memcpy(r.line_buffer, line.data(),
                  line.size() < kTapeLineWidth ? line.size() : kTapeLineWidth);
      output_line(false);
    }
    end_prompt();
  }
  close_output();
  report_output = saved;
  return 0;
}

namespace {

// The comma expression makes the installation run as this constant is initialised, at program
// start.
[[maybe_unused]] const bool kInstalled = (install_tape_printer(print_calculator_tape), true);

}  // namespace
