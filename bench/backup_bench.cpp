// The online backup of a large company against its floor. Builds the demo
// company with N employees (100,000 unless told otherwise) and then, round
// after round, alternately in processes of their own: the floor, the
// company's bytes copied once (every file of the backup read and written
// in 1 MB pieces into one file, which is synced), and `vndata backup` of the
// company done in-process (its moment, the copy into its work folder, the
// check with the totals, the archive and its manifest). Also timed once:
// vndata check --totals of the company alone, the part of the backup that
// no copy has. Prints the median, the least and the most of each, the peak
// memory of each process, and the median of the rounds' ratios. AFSYNC=0 in
// the environment turns the syncs off for both.
//
//   backup_bench [--employees N] [--dir D] [--keep]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "platform/raw_files.h"
#include "records/journal.h"
#include "tools/company_backup.h"
#include "tools/company_copy.h"
#include "tools/data_tool.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr size_t kChunk = size_t{1} << 20;

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  bool ok = false;
};

// `work` in a child process: its wall time and its peak memory.
template <typename Work>
Run in_child(Work work) {
  Run r;
  const auto start = std::chrono::steady_clock::now();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kb = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// The floor: the backup's files read once and written once into one file.
bool copy_bytes(const std::vector<CompanyFile>& files, const std::string& to) {
  int out = -1;
  if (raw_open(to.c_str(), true, &out) != 0 || raw_truncate(out, 0) != 0) return false;
  std::vector<uint8_t> buffer(kChunk);
  int64_t at = 0;
  bool ok = true;
  for (const CompanyFile& f : files) {
    int in = -1;
    if (raw_open_reading(f.path.c_str(), &in) != 0) return false;
    int64_t size = 0;
    ok = ok && raw_size(in, &size) == 0;
    for (int64_t done = 0; ok && done < size;) {
      const int n = static_cast<int>(std::min<int64_t>(size - done, kChunk));
      int count = 0, written = 0;
      ok = raw_read(in, done, buffer.data(), n, &count) == 0 && count == n &&
           raw_write(out, at, buffer.data(), n, &written) == 0 && written == n;
      done += n;
      at += n;
    }
    raw_close(in);
  }
  if (ok && journal_sync()) ok = raw_sync(out) == 0;
  raw_close(out);
  return ok;
}

struct Figures {
  std::vector<double> seconds;
  long peak_kb = 0;
  void add(const Run& r) {
    seconds.push_back(r.seconds);
    peak_kb = std::max(peak_kb, r.peak_kb);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void print(const char* what, const Figures& f) {
  std::printf("%-22s median %7.3f s (least %.3f, most %.3f)  peak %6.1f MB\n", what,
              median(f.seconds), *std::min_element(f.seconds.begin(), f.seconds.end()),
              *std::max_element(f.seconds.begin(), f.seconds.end()), f.peak_kb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args =
      parse_bench_args(argc, argv, 100000, "vn_backup_bench",
                       "Times vndata backup of the demo company against the floor of its bytes "
                       "copied once, in alternated rounds, with the peak memory of each.");
  if (!start_bench_company(args, "backup_bench")) return 1;
  const std::string& dir = args.dir;
  std::vector<CompanyFile> files;
  std::map<int, std::string> folders;
  std::string error;
  if (!list_company_files(dir, "01", files, folders, error)) {
    std::fprintf(stderr, "backup_bench: %s\n", error.c_str());
    return 1;
  }
  int64_t bytes = 0;
  for (const CompanyFile& f : files) bytes += static_cast<int64_t>(fs::file_size(f.path));
  const fs::path out = fs::path(dir) / "backups";
  fs::create_directories(out);
  std::printf("%d employees, %d files, %.1f MB, %s\n", args.employees,
              static_cast<int>(files.size()), static_cast<double>(bytes) / 1e6,
              journal_sync() ? "synced" : "AFSYNC=0");

  const Run check = in_child([&] {
    CheckOptions options;
    options.totals = true;
    std::ostringstream report;
    return check_company(dir, options, report) == 0;
  });
  Figures floor, backup;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    const Run f = in_child([&] { return copy_bytes(files, (out / "bytes.bin").string()); });
    const Run b = in_child([&] {
      std::ostringstream said, err;
      BackupOptions options;
      const bool ok =
          backup_company(dir, (out / "company01.tar").string(), options, said, err) == 0;
      if (!ok) std::fprintf(stderr, "%s", err.str().c_str());
      return ok;
    });
    if (!f.ok || !b.ok || !check.ok) {
      std::fprintf(stderr, "backup_bench: a round failed\n");
      return 1;
    }
    floor.add(f);
    backup.add(b);
    ratios.push_back(b.seconds / f.seconds);
  }
  print("bytes copied (floor)", floor);
  print("vndata backup", backup);
  std::printf("%-22s         %7.3f s                        peak %6.1f MB\n",
              "check --totals alone", check.seconds, check.peak_kb / 1024.0);
  std::printf("backup / floor: median %.2fx over %d alternated rounds\n", median(ratios), kRounds);
  if (!args.keep) fs::remove_all(dir);
  return 0;
}
