// What the change log costs. Builds the demo company with N employees and
// times, on the same files:
//   - quick-edit saves, one unit each (the employee's name and pay rate
//     changed): a plain put against the put with its two log entries;
//   - a change of values over every employee in one unit (two fields each,
//     as change values does it): without entries against with them.
// Prints the time per save and per employee, and what the log adds.
// AFSYNC=0 in the environment turns the syncs at the end of each unit off.
//
//   change_log_bench [--employees N] [--dir D]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_company.h"
#include "payroll/change_log.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "platform/syscall_counts.h"
#include "platform/terminal.h"
#include "records/catalogue.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "tests/support/answer_every_prompt.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

struct Files {
  int employees = -1, by_number = -1, by_name = -1, by_social = -1, log = -1;
  FileRequest requests[6];
  bool open() {
    requests[0] = {kFileEmployeeMaster, 0, 0, &employees};
    requests[1] = {kFileEmployeeNumberIndex, 0, 0, &by_number};
    requests[2] = {kFileEmployeeNameIndex, 0, 0, &by_name};
    requests[3] = {kFileEmployeeSocialIndex, 0, 0, &by_social};
    requests[4] = {kFileChangeLog, 0, 0, &log};
    requests[5] = {0, 0, 0, nullptr};
    return open_files("VNPY", "01", requests) == 0 && read_control_record(employees) == 0;
  }
  void close() { close_files(requests); }
};

double seconds(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  if (!work()) {
    std::fprintf(stderr, "change_log_bench: a change failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The name and the rate of employee n, changed in the record buffer.
bool change(Files& f, int32_t n, int round) {
  int32_t record = n;
  if (record_op(kEmployeeGroup, record, f.employees, kOpGet) != 0) return false;
  char name[32];
  std::snprintf(name, sizeof name, "BENCH %d, ROUND %d", n, round);
  double rate = 0;
  (void)get_number_field(f.employees, kEmployeeGroup, kFieldRegularPayRate, &rate);
  return put_text_field(f.employees, kEmployeeGroup, kFieldEmployeeName, name) == 0 &&
         put_number_field(f.employees, kEmployeeGroup, kFieldRegularPayRate, rate + 1) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args =
      parse_bench_args(argc, argv, 2000, "vn_change_log_bench",
                       "Times a quick-edit save and a change over every employee, with and without "
                       "their entries in the change log.");
  if (!start_bench_company(args, "change_log_bench")) return 1;
  const int employees = args.employees;
  const std::string& dir = args.dir;
  run_context.program_number = 20;

  Files f;
  if (!f.open()) {
    std::fprintf(stderr, "change_log_bench: the files cannot be opened\n%s\n",
                 bench_console_output().c_str());
    return 1;
  }
  std::printf("%d employees, syncs %s\n", employees, journal_sync() ? "on" : "off");
  const int saves = std::min(employees, 500);
  const double plain = seconds([&] {
    for (int32_t n = 1; n <= saves; ++n) {
      int32_t record = n;
      if (!change(f, n, 1) || record_op(kEmployeeGroup, record, f.employees, kOpPut) != 0)
        return false;
    }
    return true;
  });
  // The saves' files are synced at a checkpoint: part of what they cost.
  reset_syscall_counts();
  const double logged = seconds([&] {
    for (int32_t n = 1; n <= saves; ++n) {
      int fields = 0;
      if (!change(f, n, 2) || put_employee_logged(f.employees, n, f.log, &fields) != 0 ||
          fields != 2)
        return false;
    }
    return journal_checkpoint() == 0;
  });
  const double syncs = static_cast<double>(syscall_counts.syncs) / saves;
  std::printf("quick-edit save (%d saves, one unit each, 2 fields changed):\n", saves);
  std::printf("  without the log %8.1f us a save\n", plain * 1e6 / saves);
  std::printf(
      "  with 2 entries  %8.1f us a save (+%.1f us, %.0f%%), %.3f syncs a save "
      "(the checkpoint that syncs the files at the end included)\n",
      logged * 1e6 / saves, (logged - plain) * 1e6 / saves, 100.0 * (logged - plain) / plain,
      syncs);

  run_context.program_number = kProgramChangeValues;
  auto all_in_one_unit = [&](bool log, int round) {
    return seconds([&] {
      if (begin_unit() != 0) return false;
      for (int32_t n = 1; n <= employees; ++n) {
        if (!change(f, n, round)) return false;
        int32_t record = n;
        if (log) {
          if (put_employee_logged(f.employees, n, f.log, nullptr) != 0) return false;
        } else if (record_op(kEmployeeGroup, record, f.employees, kOpPut) != 0) {
          return false;
        }
      }
      return end_unit() == 0;
    });
  };
  const double cv_plain = all_in_one_unit(false, 3);
  const double cv_logged = all_in_one_unit(true, 4);
  std::printf("change values (%d employees in one unit, 2 fields each):\n", employees);
  std::printf("  without the log %8.1f us an employee\n", cv_plain * 1e6 / employees);
  std::printf("  with 2 entries  %8.1f us an employee (+%.1f us, %.0f%%)\n",
              cv_logged * 1e6 / employees, (cv_logged - cv_plain) * 1e6 / employees,
              100.0 * (cv_logged - cv_plain) / cv_plain);
  f.close();
  fs::remove_all(dir);
  return 0;
}
