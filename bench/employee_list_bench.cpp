// The employee information list with its full history, to a file, against
// its physical floor. Builds the demo company with N employees, prints the
// list of every employee with the default layout (the employee, its
// earnings and deduction history, subtotals, totals page) through the
// program's own printing, and then, in the same process, the floor: every
// record the list must read (the employee, its pay types, each history
// record with its code, cost center, union and work compensation records),
// once each in the list's order, by plain preads, and the list's bytes
// written to a file with one write. The same records read through the
// record layer (the employees by the number index, the codes through theirs)
// are timed too. Prints the times, the lines per second and the ratio of
// the list to the floor.
//
//   employee_list_bench [--employees N] [--dir D] [--keep]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_measure.h"
#include "bench/report_floor.h"
#include "payroll/code_keys.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_list.h"
#include "payroll/employee_list_print.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "platform/syscall_counts.h"
#include "platform/terminal.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "reports/print_layout.h"
#include "reports/report_output.h"
#include "screen/console.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "tests/support/answer_every_prompt.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

// The records met are noted for the floor's preads.
ReportFloor* noted = nullptr;

void get(int handle, int32_t record) {
  if (record <= 0) return;
  if (record_op(kEmployeeGroup, record, handle, kOpGet) != 0) std::exit(1);
  if (noted != nullptr) noted->note(handle, record);
}

void get_by_key(int data, int index, const std::string& key, int length) {
  uint8_t search[kMaxKeyLength] = {};
  pad_text(search, static_cast<size_t>(length), key);
  const int32_t n = find_key(search, length, kFindEqual, index).record;
  if (n > 0) get(data, n);
}

// The records the list reads, in its order, through the record layer.
long read_what_the_list_reads() {
  const EmployeeListFiles& f = employee_list_state.files;
  uint8_t key[kMaxKeyLength] = {};
  long records = 0;
  const int pay_type_fields[] = {kFieldRegularPayType, kFieldOvertimePayType, kFieldPremiumPayType,
                                 kFieldOther1PayType, kFieldOther2PayType};
  for (;;) {
    const int32_t e = find_key(key, 10, kFindNext, f.by_number).record;
    if (e <= 0) break;
    get(f.employees, e);
    ++records;
    RecordFields emp(f.employees, kEmployeeGroup);
    for (int field : pay_type_fields) get(f.pay_types, emp.whole(field));
    const int32_t first_earnings = emp.whole(kFieldEarningsHistoryFirst);
    const int32_t first_deduction = emp.whole(kFieldDeductionHistoryFirst);
    for (int pass = 0; pass < 2; ++pass) {
      const bool earnings = pass == 0;
      const int history = earnings ? f.earnings_history : f.deduction_history;
      for (int32_t h = earnings ? first_earnings : first_deduction; h > 0;) {
        get(history, h);
        ++records;
        RecordFields r(history, kEmployeeGroup);
        const int32_t next = r.whole(kFieldNext);
        get(earnings ? f.pay_types : f.deductions,
            r.whole(earnings ? kFieldEarningsHistoryPayType : kFieldDeductionHistoryCode));
        get_by_key(f.cost_centers, f.cost_index, r.text(kFieldHistoryCostCenter),
                   kCostCenterKeyLength);
        char union_text[kUnionKeySize];
        union_key(static_cast<int>(r.whole(kFieldHistoryUnion)), union_text);
        get_by_key(f.codes, f.code_index, union_text, kWorkCompKeyLength);
        if (earnings) {
          get_by_key(f.codes, f.code_index, r.text(kFieldHistoryWorkComp), kWorkCompKeyLength);
        }
        h = next;
      }
    }
  }
  return records;
}

void print(const char* what, const Counts& c, long lines) {
  std::printf("%-6s %8.3f s %10.0f lines/s  reads %ld (mapped %ld) writes %ld\n", what, c.seconds,
              lines / c.seconds, static_cast<long>(c.calls.reads),
              static_cast<long>(c.calls.mapped_reads), static_cast<long>(c.calls.writes));
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(
      argc, argv, 100000, "vn_employee_list_bench",
      "Times the employee list with full history to a file, against its physical floor: the "
      "records it must read, pread once each, and its bytes written with one write.");
  if (!start_bench_company(args, "employee_list_bench")) return 1;
  const int employees = args.employees;
  const std::string& dir = args.dir;
  const bool keep = args.keep;
  std::strcpy(run_context.title, kEmployeeListTitle);
  run_context.program_number = kEmployeeListProgram;
  reset_report_output();
  open_employee_list_files();
  EmployeeListState& st = employee_list_state;
  set_selection_defaults(st.selection, st.deduction_codes, st.pay_type_codes);

  const std::string list = dir + "/LIST.TXT";
  report_output.layout_number = 1;
  if (load_layout() != 0) {
    std::fprintf(stderr, "employee_list_bench: no layout\n%s\n", bench_console_output().c_str());
    return 1;
  }
  report_output.destination = kDestFile;
  bounded_copy(report_output.output_name, sizeof report_output.output_name, list.c_str());
  report_output.output_handle = kOutputClosed;
  int handle = -1;
  std::string name = list;
  if (file_create(name.data(), kModeExclusive, &handle) != kFopOk) return 1;
  (void)file_close(handle);  // nothing written
  const Counts printing = measure([] { print_list_output(); });

  long n = 0;
  {
    std::ifstream in(list, std::ios::binary);
    for (std::string l; std::getline(in, l);) ++n;
  }
  ReportFloor floor;
  noted = &floor;
  long records = 0;
  const Counts through_layer = measure([&] { records = read_what_the_list_reads(); });
  noted = nullptr;
  const double reading = floor.read_records();
  int64_t bytes = 0;
  const double writing = ReportFloor::write_bytes(list, dir + "/FLOOR.TXT", &bytes);
  const double physical = reading + writing;
  std::printf("%d employees, %ld history and employee records, %ld lines, %lld bytes\n", employees,
              records, n, static_cast<long long>(bytes));
  print("list", printing, n);
  std::printf("floor  %8.3f s: %zu records pread in %.3f s, %lld bytes in one write in %.3f s\n",
              physical, floor.records.size(), reading, static_cast<long long>(bytes), writing);
  std::printf("the same records through the record layer: %.3f s\n", through_layer.seconds);
  std::printf("list / floor = %.2f\n", printing.seconds / physical);
  if (!keep) fs::remove_all(dir);
  return 0;
}
