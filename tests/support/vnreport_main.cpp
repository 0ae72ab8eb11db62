// The test group file VNREPORT (own file VNPY9802.OVR): the payroll program
// table and one resident program, VNPY98 "Report Test", which runs a report
// of the report layer over its own layouts (program 98 of the default
// layout file) and screens. The terminal tests drive it:
//   "START n"  (row 19) the program has started, n = 1 for a first start
//              and 2 after an Abort Print chained back to it
//   then the layout choice on screens 2 and 3, the destination dialogue,
//   for a layout of labels the alignment test, the report, the end prompt;
//   "PRINTED d n t" (row 19) after a report to destination d of n lines,
//   with t test prints of the alignment test; "LOAD c" when the layout did
//   not load; backing out of the layout choice ends the program.
// Environment: REPORT_ROWS the rows (layout 1) or labels (layout 2) to
// print, 3 unless told; START_FILE a file whose count of starts is kept;
// REPORT_CALCULATOR=1 opens the calculator first ("CALC n" on row 19 when
// it is left).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "dialogs/calculator.h"
#include "dialogs/screen_header.h"
#include "payroll/program_table.h"
#include "reports/destination.h"
#include "reports/print_layout.h"
#include "reports/print_line.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/run_context.h"
#include "shell/dispatch.h"
#include "shell/program_entry.h"

namespace {

constexpr char kOwnFile[] = "VNPY9802.OVR";
constexpr int kProgramNumber = 98;
constexpr int kResultRow = 19;
constexpr int kRowsLine = 2;
constexpr int kLabelLine = 1;

int rows_to_print() {
  const char* rows = std::getenv("REPORT_ROWS");
  return rows == nullptr ? 3 : std::atoi(rows);
}

int count_start() {
  const char* file = std::getenv("START_FILE");
  if (file == nullptr) return 1;
  int starts = 0;
  std::ifstream(file) >> starts;
  std::ofstream(file, std::ios::trunc) << ++starts;
  return starts;
}

struct RowValues {
  int32_t row = 0;
  double amount = 0;
  char label[16] = "";
};
RowValues values;

// Rows of layout 1, or labels of layout 2 a row of `across` at a time.
int print_report(int across, int sub_lines) {
  const int n = rows_to_print();
  if (across == 0) {
    (void)bind_field(kModeReport, kRowsLine, 1, &values.row);
    (void)bind_field(kModeReport, kRowsLine, 2, &values.amount);
    (void)print_line(-1, 0, kPrintNormal);
    for (int i = 1; i <= n; ++i) {
      values.row = i;
      values.amount = i * 1.25;
      (void)print_line(kRowsLine, 0, kPrintNormal);
    }
    return n;
  }
  (void)bind_field(kModeReport, kLabelLine, 1, values.label);
  for (int first = 1; first <= n; first += across) {
    for (int sub = 1; sub <= sub_lines; ++sub) {
      for (int j = 0; j < across; ++j) {
        const int label = first + j;
        std::snprintf(values.label, sizeof values.label, "L%d", label);
        (void)print_line(kLabelLine, sub, label <= n ? kPrintNormal : kPrintNoFields);
      }
    }
  }
  return n;
}

int report_test() {
  std::strcpy(run_context.title, "Report Test");
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.version, "02.00");
  run_context.program_number = kProgramNumber;
  (void)program_init();  // a missing data set leaves the header empty
  (void)load_screen_formats();
  show_header(kHeaderClearAndDraw);
  const int starts = count_start();
  int position = -1;
  put_text(clear_line(kResultRow), 0, ATTR_NORMAL, "START %d", starts);
  const char* calculate = std::getenv("REPORT_CALCULATOR");
  if (calculate != nullptr && std::strcmp(calculate, "1") == 0) {
    char value[16] = "";
    const int written = calculator(value, 10);
    put_text(clear_line(kResultRow), 0, ATTR_NORMAL, "CALC %d", written);
  }
  for (;;) {
    draw_section_text(1);
    draw_section_text(2);
    draw_section_text(3);
    if (choose_layout(&position) != 0) {
      show_header(kHeaderClearOnly);
      end_program(0);
    }
    int status = load_layout();
    if (status != 0) {
      put_text(clear_line(kResultRow), 0, ATTR_NORMAL, "LOAD %d", status);
      continue;
    }
    int usable = 0, counter = 0, sub_lines = 0, across = 0;
    (void)line_info(kLabelLine, &usable, &counter, &sub_lines, &across);
    for (;;) {
      if (select_destination() != 0) break;
      const char destination = report_output.destination;
      int tests = 0;
      if (across > 0) {
        tests = alignment_test(kLabelLine, across, sub_lines);
        if (tests == 45) continue;
      }
      (void)start_output();
      const int printed = print_report(across, sub_lines);
      end_prompt();
      close_output();
      show_header(kHeaderRedraw);
      draw_section_text(1);
      put_text(clear_line(kResultRow), 0, ATTR_NORMAL, "PRINTED %c %d %d", destination, printed,
               tests);
      break;
    }
    release_layout();
  }
}

ProgramEntry table[kPayrollProgramCount + 2];

}  // namespace

int main(int argc, char** argv) {
  int n = 0;
  for (; n < kPayrollProgramCount; ++n) table[n] = payroll_program_table[n];
  table[n++] = ProgramEntry{"VNPY98", report_test, "98"};
  table[n] = ProgramEntry{"", nullptr, ""};
  shell::main(argc, argv, kOwnFile, table);
}
