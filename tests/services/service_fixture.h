#pragma once
// A scratch directory as the user directory, a scripted console that turns
// the end of the process into ProgramEnded, and other processes that hold
// files and locks while a test acts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "platform/dos_files.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/lock_table.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"

inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A folder as the other stations see it. The tests' other stations are
// processes they fork; with VN_OTHER_CLIENT=FROM:TO (two NFS clients'
// mounts of one export, as the nfs tests run them) a child sees a path
// under FROM at the same place under TO, so that the same cases run across
// two machines. `owner` is the process of the test itself.
inline std::filesystem::path as_seen_by_station(const std::filesystem::path& path, pid_t owner) {
  const char* other = std::getenv("VN_OTHER_CLIENT");
  if (other == nullptr || getpid() == owner) return path;
  const std::string pair = other;
  const size_t colon = pair.find(':');
  if (colon == std::string::npos) return path;
  const std::string from = pair.substr(0, colon);
  const std::string text = path.string();
  if (text.compare(0, from.size(), from) != 0) return path;
  return pair.substr(colon + 1) + text.substr(from.size());
}

// A writable copy of a name: file_op upper-cases names in place.
// DOS sharing: a second open of a file beside a first one, shared or
// exclusive; only two shared opens coexist. The same table holds within one
// process and across stations.
struct SharingCase {
  int held;
  int asked;
  int result;
};
inline constexpr SharingCase kSharingCases[] = {{kModeShared, kModeShared, kFopOk},
                                                {kModeShared, kModeExclusive, kFopInUse},
                                                {kModeExclusive, kModeShared, kFopInUse},
                                                {kModeExclusive, kModeExclusive, kFopInUse}};

struct NameBuffer {
  explicit NameBuffer(const std::string& s) : text(s.begin(), s.end()) { text.push_back('\0'); }
  char* get() { return text.data(); }
  std::vector<char> text;
};

// Runs `body` in a child process; its result is the exit status (0-255).
inline int run_in_child(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another station: a child process that runs `setup` (opening and locking
// what it holds), then keeps it until release() or destruction.
class OtherStation {
 public:
  explicit OtherStation(const std::function<int()>& setup) {
    if (pipe(ready_) != 0 || pipe(quit_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready_[0]);
      close(quit_[1]);
      char answer = static_cast<char>(setup());
      if (write(ready_[1], &answer, 1) != 1) _exit(1);
      char c;
      while (read(quit_[0], &c, 1) < 0) {
      }
      _exit(0);
    }
    close(ready_[1]);
    close(quit_[0]);
    char answer = -1;
    if (read(ready_[0], &answer, 1) == 1) setup_result_ = answer;
  }
  ~OtherStation() { release(); }
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;

  // What setup returned (-1 when the child did not answer).
  int setup_result() const { return setup_result_; }

  // Lets the child end and waits for it: what it held is free again.
  void release() {
    if (pid_ <= 0) return;
    char c = 'q';
    if (write(quit_[1], &c, 1) != 1) {
    }
    close(quit_[1]);
    close(ready_[0]);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  // Asks the child to end without waiting for it.
  void signal_release() {
    char c = 'q';
    if (pid_ > 0 && write(quit_[1], &c, 1) != 1) {
    }
  }

 private:
  int ready_[2] = {-1, -1};
  int quit_[2] = {-1, -1};
  pid_t pid_ = 0;
  int setup_result_ = -1;
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vn_services_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    owner_ = getpid();
    console_ = std::make_unique<ScriptedConsole>();
    setenv("AUSER", (dir_.string() + "/").c_str(), 1);
    message_pending = false;
  }

  void TearDown() override {
    for (int h = 5; h < kDosHandleCount; ++h)
      if (dos_handle_open(h)) dos_close(h);
    clear_lock_table();
    arena_reset();
    console_.reset();
    unsetenv("AUSER");
    os_type = kOsPlainDos;
    printer_max = kDefaultPrinterMax;
    message_pending = false;
    // On NFS a file still open somewhere stays as a hidden name for a while.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const {
    return (as_seen_by_station(dir_, owner_) / name).string();
  }

  // Creates `name` with `bytes` and opens it through file_op.
  int open_with(const std::string& name, const std::string& bytes, int mode = kModeShared) {
    write_text_file(path(name), bytes);
    NameBuffer n(path(name));
    int handle = -1;
    EXPECT_EQ(file_open(n.get(), mode, &handle), kFopOk) << name;
    return handle;
  }

  std::filesystem::path dir_;
  pid_t owner_ = 0;
  std::unique_ptr<ScriptedConsole> console_;
};
