// The payroll audit of a large pay period to a file, against its physical
// floor. Builds the demo company with N employees (their active four fifths
// have a pay pending, every sixth a second one, about ten lines each),
// prints the audit with the default layout and choices to a file through
// the program's own routines, and then, in the same process, the floor:
// the records the audit must read (employees in the order of index 2, their
// headers, the lines, the pay type or deduction record of each line), once
// each in that order, by plain preads, and the audit's bytes written with
// one write. The same records read through the record layer are timed too.
// Prints the time of each, the system calls per line, and the ratio; then
// the audit without the summaries (no work files), which splits the time
// between the printing and the work files.
//
//   audit_bench [--employees N] [--dir D] [--keep]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_measure.h"
#include "bench/report_floor.h"
#include "payroll/audit_print.h"
#include "payroll/audit_run.h"
#include "payroll/audit_values.h"
#include "payroll/audit_work_files.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_audit.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "platform/syscall_counts.h"
#include "platform/terminal.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "reports/print_layout.h"
#include "reports/report_output.h"
#include "reports/report_pages.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "tests/support/answer_every_prompt.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

void print(const char* what, const Counts& c, long lines) {
  const double n = static_cast<double>(lines);
  std::printf("%-22s %8.3f s %6.2f us/line  per line: read %.2f (mapped %.2f) write %.2f\n", what,
              c.seconds, c.seconds * 1e6 / n, c.calls.reads / n, c.calls.mapped_reads / n,
              c.calls.writes / n);
}

// The audit to |file| with |run|'s choices; the lines printed are counted
// by the caller from the file.
bool audit_to_file(AuditRun& run, const std::string& file) {
  fs::remove(file);
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (f == nullptr) return false;
  std::fclose(f);
  report_output.layout_number = 1;
  if (load_layout() != 0) return false;
  report_output.destination = kDestFile;
  report_output.output_handle = kOutputClosed;
  std::snprintf(report_output.output_name, sizeof report_output.output_name, "%s", file.c_str());
  bool ok = create_work_file(run.pay_type_work, kPayTypeWorkSuffix) == 0 &&
            create_work_file(run.deduction_work, kDeductionWorkSuffix) == 0;
  if (ok) ok = print_audit(run) == 0;
  remove_work_file(run.pay_type_work);
  remove_work_file(run.deduction_work);
  end_prompt();
  close_output();
  release_layout();
  return ok;
}

// Every record the audit reads, in its order, through the record layer;
// each is noted in `floor`.
long read_the_records(AuditRun& run, ReportFloor& floor) {
  const AuditFiles& f = run.files;
  uint8_t key[kMaxKeyLength] = {};
  int length = 0;
  clear_record_buffer(f.employees);
  if (build_key(key, &length, 0, f.employees, f.indexes[0]) != 0) return 0;
  long lines = 0;
  for (int32_t e = find_key(key, length, kFindNext, f.indexes[0]).record; e > 0;
       e = find_key(key, length, kFindNext, f.indexes[0]).record) {
    if (record_op(kEmployeeGroup, e, f.employees, kOpGet) != 0) return 0;
    floor.note(f.employees, e);
    for (int32_t h = RecordFields(f.employees, kEmployeeGroup).whole(kFieldTransactionFirst);
         h != 0; h = RecordFields(f.headers, kEmployeeGroup).whole(kFieldNext)) {
      if (record_op(kEmployeeGroup, h, f.headers, kOpGet) != 0) return 0;
      floor.note(f.headers, h);
      RecordFields header(f.headers, kEmployeeGroup);
      for (int chain : {kFieldHeaderFirstEarning, kFieldHeaderFirstDeduction}) {
        const int codes = chain == kFieldHeaderFirstEarning ? f.pay_types : f.deductions;
        for (int32_t l = header.whole(chain); l != 0;
             l = RecordFields(f.lines, kEmployeeGroup).whole(kFieldNext)) {
          if (record_op(kEmployeeGroup, l, f.lines, kOpGet) != 0) return 0;
          floor.note(f.lines, l);
          int32_t code = RecordFields(f.lines, kEmployeeGroup).whole(kFieldLineCode);
          if (record_op(kEmployeeGroup, code, codes, kOpGet) != 0) return 0;
          floor.note(codes, code);
          ++lines;
        }
      }
    }
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(
      argc, argv, 100000, "vn_audit_bench",
      "Times the payroll audit of the demo company's pending pay to a file, with and without the "
      "summaries, against its physical floor: the records it must read, pread once each, and "
      "its bytes written with one write.");
  if (!start_bench_company(args, "audit_bench")) return 1;
  const int employees = args.employees;
  const std::string& dir = args.dir;
  const bool keep = args.keep;
  std::strcpy(run_context.title, kAuditTitle);
  run_context.program_number = kAuditProgram;

  AuditRun run;
  if (open_audit_files(run.files) != 0 || read_control_record(run.files.employees) != 0 ||
      read_audit_controls(run.files.employees, run.controls) != 0) {
    std::fprintf(stderr, "audit_bench: the files cannot be opened\n%s\n",
                 bench_console_output().c_str());
    return 1;
  }
  const std::string file = dir + "/AUDIT.TXT";
  long lines = 0;
  ReportFloor floor;
  const Counts through_layer = measure([&] { lines = read_the_records(run, floor); });
  if (lines == 0) {
    std::fprintf(stderr, "audit_bench: no line read\n");
    return 1;
  }
  set_audit_defaults(run.choices);
  bool ok = true;
  const Counts audit = measure([&] { ok = audit_to_file(run, file); });
  if (!ok) {
    std::fprintf(stderr, "audit_bench: the audit failed\n%s\n", bench_console_output().c_str());
    return 1;
  }
  const auto bytes = fs::file_size(file);
  set_audit_defaults(run.choices);
  std::strcpy(run.choices.sum_earnings, "N");
  std::strcpy(run.choices.sum_deductions, "N");
  const Counts no_summaries = measure([&] { ok = ok && audit_to_file(run, file); });
  const double reading = floor.read_records();
  int64_t written = 0;
  const double writing = ReportFloor::write_bytes(file, dir + "/FLOOR.TXT", &written);
  Counts physical;
  physical.seconds = reading + writing;
  std::printf("%d employees, %ld lines read, %.1f MB printed\n", employees, lines,
              static_cast<double>(bytes) / 1e6);
  print("audit to a file", audit, lines);
  print("audit, no summaries", no_summaries, lines);
  print("floor", physical, lines);
  std::printf("  of the floor: %zu records pread in %.3f s, %lld bytes in one write in %.3f s\n",
              floor.records.size(), reading, static_cast<long long>(written), writing);
  print("records through the layer", through_layer, lines);
  std::printf("ratio to the floor: %.2f (without the work files %.2f)\n",
              audit.seconds / physical.seconds, no_summaries.seconds / physical.seconds);
  if (!keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
