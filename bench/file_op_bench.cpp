// The file operations' cost per call: record reads and writes, lock and
// unlock pairs, and nested locks granted from the lock table, on the local
// file system and with the momentary read locks of a network file system.
// Prints the time and the platform's system calls per operation.
//
//   file_op_bench [--records N] [--dir D]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/syscall_counts.h"
#include "services/file_op.h"
#include "services/lock_table.h"
#include "shell/system_check.h"
#include "tools/command_line.h"

namespace {

// Each timing hands a lambda to measure, which runs it once per index between two clock readings
// and averages both the elapsed time and the process-wide system call counters; print then writes
// one line. main makes two passes over the same folder, differing only in the network mode, and
// each pass creates, uses and deletes its own file. The order inside a pass matters: the writes
// fill the records that the reads fetch, and the locks left by the nested runs are dropped before
// the file is closed.
constexpr int kRecordSize = 216;

struct Result {
  double microseconds;
  // Order fixed by the list in measure: opens, closes, reads, writes, lock calls, lock tests,
  // seeks. print picks them by position, so change all three together.
  double calls[7];
};

// count must be at least 1, as it divides every figure; main's lower limit for --records ensures
// that. The time includes the indirect call through std::function.
Result measure(int count, const std::function<void(int)>& op) {
  reset_syscall_counts();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) op(i);
  auto end = std::chrono::steady_clock::now();
  const SyscallCounts& c = syscall_counts;
  Result r;
  r.microseconds = std::chrono::duration<double, std::micro>(end - start).count() / count;
  long all[7] = {c.opens, c.closes, c.reads, c.writes, c.lock_calls, c.lock_tests, c.seeks};
  // Averages, not totals: 40000 lock calls over 20000 operations give 2.0.
  for (int k = 0; k < 7; ++k) r.calls[k] = static_cast<double>(all[k]) / count;
  return r;
}

void print(const char* what, const Result& r) {
  std::printf(
      "%-34s %8.2f us  open %.1f close %.1f read %.1f write %.1f lock %.1f test %.1f seek %.1f\n",
      what, r.microseconds, r.calls[0], r.calls[1], r.calls[2], r.calls[3], r.calls[4], r.calls[5],
      r.calls[6]);
}

// A timing of calls that fail measures nothing: the run stops instead.
void must(int status, const char* what) {
  // Leaves by exit because it is called inside the timed lambdas, which have no way to hand a
  // status back to main.
  if (status == kFopOk) return;
  std::fprintf(stderr, "%s failed with %d\n", what, status);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const ToolTable tool = {
      "file_op_bench",
      "Times the file operations' calls: record reads and writes, lock and unlock pairs, and "
      "nested locks granted from the lock table, on the local file system and with the "
      "momentary read locks of a network file system; prints the time and the platform's "
      "system calls per operation.",
      {{nullptr, "", 0, 0, nullptr}},
      {
          {"--records", "N", "records of the test file (20000 unless told)"},
          {"--dir", "DIR", "where the test file FOPBENCH.DAT is made (the temporary folder)"},
      },
  };
  ParsedArguments parsed;
  const ArgumentsOutcome outcome = parse_arguments(tool, argc, argv, parsed, std::cout, std::cerr);
  if (!outcome.run) return outcome.exit_status;
  long long records_wanted = 20000;
  if (!number_option(parsed, "--records", 1, 10000000, records_wanted, std::cerr)) return 2;
  const int records = static_cast<int>(records_wanted);
  const std::string dir = parsed.value("--dir", std::filesystem::temp_directory_path().string());
  std::string path = dir + "/FOPBENCH.DAT";
  system_checked = true;
  std::vector<uint8_t> record(kRecordSize, 'x');

  for (int network = 0; network <= 1; ++network) {
    dos_set_network_mode(network);
    // A writable, null-terminated copy made anew for each pass; path itself stays intact for the
    // removal at the end.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int handle = -1;
    if (file_create(name.data(), kModeExclusive, &handle) != kFopOk) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      return 1;
    }
    std::printf("%s file system, %d records of %d bytes\n", network ? "network" : "local", records,
                kRecordSize);
    print("write record", measure(records, [&](int i) {
            must(file_write(record.data(), i, kRecordSize, handle), "write");
          }));
    print("read record", measure(records, [&](int i) {
            must(file_read(record.data(), i, kRecordSize, handle), "read");
          }));
    os_type = kOsPlainDos;
    // Each lock is released before the next record's is taken, so none of these is nested.
    print("lock and unlock (OS type 5)", measure(records, [&](int i) {
            must(file_lock(i, kRecordSize, handle), "lock");
            (void)file_unlock(i, kRecordSize, handle);
          }));
    os_type = kOsDosNetwork;
    print("lock and unlock (OS type 9)", measure(records, [&](int i) {
            must(file_lock(i, kRecordSize, handle), "lock");
            (void)file_unlock(i, kRecordSize, handle);
          }));
    // Taken outside the timing, so that every timed call asks for a range this process already
    // holds.
    must(file_lock(0, kRecordSize, handle), "lock");
    print("nested lock from the table",
          measure(records, [&](int) { must(file_lock(0, kRecordSize, handle), "lock"); }));
    (void)file_unlock(0, kRecordSize, handle);
    must(file_lock(1, kRecordSize, handle), "lock");
    // The same call as in the plain read line, but on one record whose lock is already held;
    // compare the two.
    print("read of a record held", measure(records, [&](int) {
            must(file_read(record.data(), 1, kRecordSize, handle), "read");
          }));
    // The nested run took records + 1 locks on record 0 against a single unlock, and record 1 is
    // still locked.
    release_all_locks();
    (void)file_close(handle);
    std::filesystem::remove(path);
  }
  return 0;
}
