/*
 * Runs a piece of work in a forked child that stands for another station, with a fault set if
 * asked, and brings the result back through the child's exit status alone. Whatever the work
 * changes in memory is lost with the child; only its effect on files stays. The image functions
 * save, restore and compare those files, so that a test can repeat the work from the same start.
 */
#include "tests/support/station_runs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "dialogs/message.h"
#include "platform/dos_files.h"
#include "services/file_slot.h"
#include "services/arena.h"

namespace {

constexpr int kUnreadableAnswer = 255;

// The inherited state is reset before the fault is set, so that the Nth call is counted from the
// work itself. When counting, 7 calls exit with 7; a nonzero answer or 255 calls and more exit
// with 255.
[[noreturn]] void station_main(const std::function<int()>& work, FaultKind kind, long n,
                               FaultAction action, bool count) {
  dos_reset_handles();
  arena_reset();
  clear_file_slots();
  message_pending = false;
  fault_clear();
  if (n > 0) fault_set(kind, n, action);
  // Subtracted below, so that only calls made by `work` count.
  const long before = fault_count(kind);
  const int answer = work();
  if (count) {
    const long calls = fault_count(kind) - before;
    ::_exit(answer != 0 || calls >= kUnreadableAnswer ? kUnreadableAnswer
                                                      : static_cast<int>(calls));
  }
  ::_exit(answer >= 0 && answer < kUnreadableAnswer ? answer : kUnreadableAnswer);
}

// A failed fork, or death by a signal other than SIGKILL, leaves the defaults: not killed, status
// -1.
StationRun wait_for(pid_t pid) {
  StationRun run;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return run;
  if (WIFSIGNALED(status)) {
    run.killed = WTERMSIG(status) == SIGKILL;
  } else if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  return run;
}

}  // namespace

StationRun run_station(const std::function<int()>& work, FaultKind kind, long n,
                       FaultAction action) {
  const pid_t pid = ::fork();
  if (pid == 0) station_main(work, kind, n, action, false);
  return wait_for(pid);
}

long count_station_calls(const std::function<int()>& work, FaultKind kind) {
  const pid_t pid = ::fork();
  if (pid == 0) station_main(work, kind, 0, FaultAction::kNone, true);
  const StationRun run = wait_for(pid);
  return run.killed || run.status < 0 || run.status == kUnreadableAnswer ? -1 : run.status;
}

// A file that cannot be opened gets an empty image, the same as an empty file.
FileImages read_images(const std::vector<std::filesystem::path>& files) {
  FileImages images;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    images[path.string()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  return images;
}

void write_images(const FileImages& images) {
  for (const auto& [path, bytes] : images) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

// Goes by `want`: a file missing from `got` is named, one found only in `got` is not.
std::string differing_files(const FileImages& got, const FileImages& want) {
  std::string names;
  for (const auto& [path, bytes] : want) {
    auto it = got.find(path);
    if (it != got.end() && it->second == bytes) continue;
    if (!names.empty()) names += ' ';
    names += std::filesystem::path(path).filename().string();
  }
  return names;
}
