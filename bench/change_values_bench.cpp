// The change values' run over a large company, against its floor. Builds
// the demo company with N employees (100,000 unless told otherwise), changes
// one field of every employee (the regular pay rate, *1.05) with the
// program's own walk, all as one unit of work, and then runs the floor on
// the same files: every employee read and written back once in the same
// order, in one unit, with no change logic. Prints the time of each, the
// system calls per employee, the journal's size and the peak memory, and
// the ratio of the run to the floor. AFSYNC=0 in the environment turns the
// syncs off.
//
//   change_values_bench [--employees N] [--dir D] [--keep]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_measure.h"
#include "payroll/change_apply.h"
#include "payroll/change_fields.h"
#include "payroll/change_values.h"
#include "payroll/control_record.h"
#include "payroll/employee_record.h"
#include "platform/syscall_counts.h"
#include "platform/terminal.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "tests/support/answer_every_prompt.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

void print(const char* what, const Counts& c, long employees) {
  const double n = static_cast<double>(employees);
  std::printf(
      "%-7s %8.3f s %7.2f us/employee  per employee: read %.2f write %.2f sync %.4f "
      "lock %.2f\n",
      what, c.seconds, c.seconds * 1e6 / n, c.calls.reads / n, c.calls.writes / n,
      c.calls.syncs / n, c.calls.lock_calls / n);
}

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Every employee read and put back in index order, in one unit.
long floor_run(const ChangeValuesFiles& f) {
  uint8_t key[kMaxKeyLength] = {};
  int length = 0;
  if (build_key(key, &length, 0, f.employees, f.by_number) != 0) return -1;
  std::memset(key, 0, sizeof key);
  long n = 0;
  (void)begin_unit();
  for (int32_t r = find_key(key, length, kFindNext, f.by_number).record; r > 0;
       r = find_key(key, length, kFindNext, f.by_number).record) {
    int32_t record = r;
    if (record_op(kEmployeeGroup, record, f.employees, kOpGet) != 0 ||
        record_op(kEmployeeGroup, record, f.employees, kOpPut) != 0) {
      (void)abort_unit();
      return -1;
    }
    ++n;
  }
  return end_unit() == 0 ? n : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args =
      parse_bench_args(argc, argv, 100000, "vn_change_bench",
                       "Times the change of one field of every employee against the floor of the "
                       "same records read and written once each in one unit.");
  if (!start_bench_company(args, "change_values_bench")) return 1;
  const int employees = args.employees;
  const std::string& dir = args.dir;
  const bool keep = args.keep;

  const fs::path data = fs::path(dir) / "data";
  const fs::path pristine = copy_pristine_data(dir);
  std::printf("%d employees, %s\n", employees, journal_sync() ? "synced" : "AFSYNC=0");

  ChangeValuesFiles files;
  if (open_change_files(files) != 0 || read_control_record(files.employees) != 0) {
    std::fprintf(stderr, "change_values_bench: the files cannot be opened\n%s\n",
                 bench_console_output().c_str());
    return 1;
  }
  ChangeRun run;
  set_change_defaults(run, control_record);
  run.lines[1].entry = 44;
  std::strcpy(run.lines[1].text, "*1.05");
  ChangeCheckFiles checks;
  checks.code_index = files.code_index;
  checks.cost_index = files.cost_index;
  if (check_change_line(run, 1, checks) != 0) return 1;
  set_lines_of(run);
  ChangeResult result;
  const Counts change = measure([&] {
    result = apply_changes(run, {files.employees, files.by_number}, nullptr, nullptr);
  });
  if (result.status != 0) {
    std::fprintf(stderr, "change_values_bench: the run stopped with %d\n%s\n", result.status,
                 bench_console_output().c_str());
    return 1;
  }
  const long change_peak = peak_kb();
  uintmax_t journal_size = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(dir) / "user")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("UTJRNL", 0) == 0 && name != "UTJRNLMK.DAT") {
      journal_size = std::max<uintmax_t>(journal_size, entry.file_size());
    }
  }
  close_change_files(files);

  fs::remove_all(data);
  fs::copy(pristine, data, fs::copy_options::recursive);
  if (open_change_files(files) != 0) return 1;
  long floor_count = 0;
  const Counts floor = measure([&] { floor_count = floor_run(files); });
  close_change_files(files);
  if (floor_count != result.changed) {
    std::fprintf(stderr, "change_values_bench: the floor went over %ld employees, the run %ld\n",
                 floor_count, result.changed);
    return 1;
  }
  std::printf("%ld employees changed\n", result.changed);
  print("change", change, result.changed);
  print("floor", floor, floor_count);
  std::printf("ratio to the floor: %.2f\n", change.seconds / floor.seconds);
  std::printf("journal file: %.1f MB\n", static_cast<double>(journal_size) / 1e6);
  std::printf("peak memory after the run: %.1f MB\n", static_cast<double>(change_peak) / 1024);
  if (!keep) fs::remove_all(dir);
  return 0;
}
