/*
 * Plants failures in the file layer and checks that they strike the chosen call of their kind and
 * spare its neighbours. A setting reads kind, call number and action, parted by colons, with
 * commas between settings. It holds for the whole process, so the fixture clears it before
 * creating its file and again before closing it.
 */
#include "platform/fault_injection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/dos_files.h"

namespace {

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    fault_clear();
    path_ = std::filesystem::temp_directory_path() / ("vn_fault_" + std::to_string(::getpid()));
    ASSERT_EQ(dos_create(path_.c_str(), kShareShared, true, &handle_), 0);
  }
  void TearDown() override {
    fault_clear();
    dos_close(handle_);
    std::filesystem::remove(path_);
  }
  int write_bytes(int size, int* count) {
    // Callers may ask for at most these 8 bytes.
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return dos_write(handle_, bytes, size, count);
  }
  std::filesystem::path path_;
  int handle_ = -1;
};

TEST_F(FaultInjection, TheNthWriteFailsAsTold) {
  struct Case {
    const char* text;
    int failing_errno;
    int count;  // bytes the failing write moves
  };
  // A short write still answers 0; the count of 4 out of 8 is its sole sign.
  const Case cases[] = {
      {"write:3:eio", EIO, 0},
      {"write:3:enospc", ENOSPC, 0},
      {"write:3:short", 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Parsing starts the count afresh: the second case fails on its third write, though four came
    // before it.
    ASSERT_TRUE(fault_parse(c.text));
    int count = 0;
    EXPECT_EQ(write_bytes(8, &count), 0);
    EXPECT_EQ(write_bytes(8, &count), 0);
    EXPECT_EQ(write_bytes(8, &count), c.failing_errno);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(write_bytes(8, &count), 0);
    EXPECT_EQ(count, 8) << "only the third call fails";
  }
}

TEST_F(FaultInjection, SyncAndLockCountApart) {
  ASSERT_TRUE(fault_parse("sync:1:eio,lock:2:enospc"));
  int count = 0;
  // This write does not use up the first sync, which still fails.
  EXPECT_EQ(write_bytes(8, &count), 0);
  EXPECT_EQ(dos_sync(handle_), EIO);
  EXPECT_EQ(dos_sync(handle_), 0);
  EXPECT_EQ(dos_station_lock(handle_, 1), 0);
  EXPECT_EQ(dos_station_lock(handle_, 2), ENOSPC);
}

TEST_F(FaultInjection, KillEndsTheProcessBeforeItsWrite) {
  // The kill must strike a child. It shares the open file, so its first write shows in the size
  // checked below; reaching _exit would fail the signal check.
  const pid_t pid = ::fork();
  if (pid == 0) {
    fault_set(FaultKind::kWrite, 2, FaultAction::kKill);
    int count = 0;
    write_bytes(8, &count);
    write_bytes(8, &count);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(std::filesystem::file_size(path_), 8u) << "the first write only";
}

TEST_F(FaultInjection, MalformedSettingsAreRefused) {
  for (const char* text :
       {"write", "write:0:eio", "write:x:eio", "read:1:eio", "write:1:boom", "write:1:eio,"}) {
    EXPECT_FALSE(fault_parse(text)) << text;
  }
}

}  // namespace
