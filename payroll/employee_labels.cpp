/*
 * Prints labels for the selected employees, several side by side. After the destination and the
 * alignment test are settled, a scan hands each employee to place_labels, which collects record
 * numbers in a row and is given print_label_row to print it. Once loaded, the layout is released
 * on both ways out.
 */
#include <cmath>

#include "dialogs/screen_header.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_list_print.h"
#include "payroll/employee_record.h"
#include "payroll/employee_scan.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "reports/destination.h"
#include "reports/print_layout.h"
#include "reports/print_line.h"
#include "reports/report_pages.h"
#include "services/status.h"
#include "text/reverse_name.h"

namespace {

struct LabelRun {
  int employees;
  int label_lines;  // the usable lines of the layout: the height of a label row
  int across;
  bool first_name_first;
};

void print_label_row(const int32_t* row, int filled, void* context) {
  const LabelRun& run = *static_cast<const LabelRun*>(context);
  // Lines are the outer loop because labels side by side share each printed line. The record is
  // therefore read again for each line: 5 lines and 3 labels take 15 reads.
  for (int line = 1; line <= run.label_lines; ++line) {
    for (int j = 0; j < run.across; ++j) {
      // Places beyond filled take record 0 and are printed without fields.
      int32_t record = j < filled ? row[j] : 0;
      if (record > 0 && record_op(kEmployeeGroup, record, run.employees, kOpGet) == 0) {
        if (run.first_name_first) {
          char name[kEmployeeNameSize] = {};
          if (get_field(kEmployeeGroup, kFieldEmployeeName, name, run.employees) == 0) {
            // Only the record buffer is changed, not the file. Each pass has just read the record
            // afresh, so the name is not turned round twice.
            reverse_name(name, kEmployeeNameSize - 1);
            // a missing field is shown
            (void)put_field(kEmployeeGroup, kFieldEmployeeName, name, run.employees);
          }
        }
        // A line the layout lacks is shown; the labels go on.
        (void)print_line(kLineLabel, line, kPrintNormal);
      } else {
        (void)print_line(kLineLabel, line, kPrintNoFields);
      }
    }
  }
}

}  // namespace

int print_employee_labels() {
  EmployeeListState& st = employee_list_state;
  int r = load_layout();
  if (r != 0) return r;
  int sub_lines = 0;
  int across = 0;
  for (;;) {
    if (select_destination() == kBackedOut) {
      release_layout();
      return kBackedOut;
    }
    int usable = 0;
    int counter = 0;
    // A line the layout lacks is shown; its counts stay 0.
    (void)line_info(kLineLabel, &usable, &counter, &sub_lines, &across);
    // Backing out of the test leads back to the destination choice.
    if (alignment_test(kLineLabel, across, sub_lines) != kBackedOut) break;
  }
  r = start_output();
  LabelRun run{st.files.employees, 0, 0, is_yes(st.selection.first_name_first)};
  int counter = 0;
  // A line the layout lacks is shown; its counts stay 0.
  (void)line_info(kLineLabel, &run.label_lines, &counter, &sub_lines, &run.across);
  // row has room for no more than this.
  if (run.across > kMostLabelsAcross) run.across = kMostLabelsAcross;
  EmployeeScan scan;
  if (r == 0 && run.across > 0) r = start_employee_scan(scan, st.selection, st.files);
  int32_t row[kMostLabelsAcross] = {};
  int filled = 0;
  // A fraction is dropped: 2.7 gives 2 labels.
  const int count = static_cast<int>(std::trunc(st.selection.labels_per_employee));
  if (r == 0 && run.across > 0) {
    for (int32_t record = next_selected_employee(scan, st.selection); record > 0;
         record = next_selected_employee(scan, st.selection)) {
      place_labels(record, count, run.across, row, &filled, print_label_row, &run);
    }
    // Prints the last, partly filled row: 7 labels at 3 across leave one.
    if (filled > 0) print_label_row(row, filled, &run);
  }
  end_prompt();
  close_output();
  release_layout();
  show_header(kHeaderClearAndDraw);
  return 0;
}
