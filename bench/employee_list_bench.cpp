// The employee information list with its full history, to a file, against
// its floor. Builds the demo company with N employees, prints the list of
// every employee with the default layout (the employee, its earnings and
// deduction history, subtotals, totals page) through the program's own
// printing, and then runs the floor in the same process: the same records
// read through the record layer in the same order (the employee by the
// number index, its pay types, each history record with its code, cost
// center, union and work compensation records through their indexes) and
// the same bytes written to a file, line by line, with no formatting.
// Prints the time, the lines per second and the ratio of the list to the
// floor, and how the list's time divides.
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

void get(int handle, int32_t record) {
  if (record <= 0) return;
  if (record_op(kEmployeeGroup, record, handle, kOpGet) != 0) std::exit(1);
}

void get_by_key(int data, int index, const std::string& key, int length) {
  uint8_t search[kMaxKeyLength] = {};
  pad_text(search, static_cast<size_t>(length), key);
  const int32_t n = find_key(search, length, kFindEqual, index).record;
  if (n > 0) get(data, n);
}

// The records the list reads, read once each in its order.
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

// The list's bytes written again, one write per physical line.
void write_the_same_bytes(const std::vector<std::string>& lines, const std::string& path) {
  int handle = -1;
  std::string name = path;
  if (file_create(name.data(), kModeExclusive, &handle) != kFopOk) std::exit(1);
  for (const std::string& l : lines) {
    if (file_write(reinterpret_cast<const uint8_t*>(l.data()), -1, static_cast<int>(l.size()),
                   handle) != kFopOk) {
      std::exit(1);
    }
  }
  (void)file_close(handle);  // only read
}

std::vector<std::string> physical_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
  return lines;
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
      "Times the employee list with full history to a file, against the floor of the same records "
      "read through the record layer and the same bytes written.");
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

  const std::vector<std::string> lines = physical_lines(list);
  long records = 0;
  Counts reading = measure([&] { records = read_what_the_list_reads(); });
  Counts writing = measure([&] { write_the_same_bytes(lines, dir + "/FLOOR.TXT"); });
  Counts floor;
  floor.seconds = reading.seconds + writing.seconds;
  floor.calls.reads = reading.calls.reads + writing.calls.reads;
  floor.calls.mapped_reads = reading.calls.mapped_reads + writing.calls.mapped_reads;
  floor.calls.writes = reading.calls.writes + writing.calls.writes;
  const long n = static_cast<long>(lines.size());
  std::printf("%d employees, %ld history and employee records, %ld lines, %lld bytes\n", employees,
              records, n, static_cast<long long>(fs::file_size(list)));
  print("list", printing, n);
  print("floor", floor, n);
  std::printf("  of the floor: reading %.3f s, writing %.3f s\n", reading.seconds, writing.seconds);
  std::printf("list / floor = %.2f\n", printing.seconds / floor.seconds);
  if (!keep) fs::remove_all(dir);
  return 0;
}
