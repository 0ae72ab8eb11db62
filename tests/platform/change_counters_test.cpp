#include "platform/change_counters.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/region_locks.h"
#include "platform/syscall_counts.h"
#include "tests/services/service_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecord = 512;
constexpr int kRecords = 64;

bool release_allowed = false;
bool allow_release(int) { return release_allowed; }

class ChangeCounters : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vn_counters_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    dos_reset_handles();
    // As after a station's first look at its journals: nothing to put back.
    change_journals_checked();
    change_set_release_check(dir_.c_str(), allow_release);
    release_allowed = false;
    handle_ = open_file();
    std::vector<uint8_t> zeros(kRecord * kRecords, 0);
    int count = 0;
    ASSERT_EQ(dos_write(handle_, zeros.data(), static_cast<int>(zeros.size()), &count), 0);
  }
  void TearDown() override {
    dos_reset_handles();
    change_set_release_check("", nullptr);
    change_forget_journals_checked();
    fs::remove_all(dir_);
  }
  std::string path() const { return (dir_ / "DATA.DAT").string(); }
  int open_file() {
    int h = -1;
    if (dos_open(path().c_str(), kShareShared, &h) == 0) return h;
    EXPECT_EQ(dos_create(path().c_str(), kShareShared, false, &h), 0);
    return h;
  }
  // Reads `size` bytes at `offset`: the answer, and whether the region was
  // tested for other stations' locks.
  int read(int64_t offset, int size, bool* tested) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    int count = 0;
    EXPECT_EQ(dos_seek(handle_, offset, kSeekStart, nullptr), 0);
    // Taking up the counters (and releasing dead stations' marks) is not
    // the read's.
    change_locks_published(handle_);
    reset_syscall_counts();
    const int e = dos_read(handle_, bytes.data(), size, &count);
    *tested = syscall_counts.lock_tests > 0;
    return e;
  }
  // Another station that opens the file and locks (or, with a negative
  // offset, begins writing it), then holds it.
  std::function<int()> holding(int64_t offset, int64_t length, int tag = -1) {
    return [this, offset, length, tag] {
      if (tag >= 0) change_tag_station(dir_.c_str(), tag);
      int h = -1;
      if (dos_open(path().c_str(), kShareShared, &h) != 0) return 1;
      if (offset < 0) return change_begin(h);
      return platform_lock_region(h, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    };
  }

  fs::path dir_;
  int handle_ = -1;
};

// What a reader meets of another station's write locks is what the test of
// the region met before: a lock over any byte it reads answers locked; the
// counters spare the test only where they show no lock.
TEST_F(ChangeCounters, ReadsMeetOtherStationsLocksAsBefore) {
  struct Case {
    const char* name;
    int64_t lock_at, lock_length;  // 0 length: no lock
    int64_t read_at;
    int read_length;
    int answer;
    bool tested;
  };
  const Case cases[] = {
      {"nothing locked", 0, 0, 1024, kRecord, 0, false},
      {"the record read", 1024, kRecord, 1024, kRecord, EACCES, true},
      {"a byte of it", 1024 + 300, 1, 1024, kRecord, EACCES, true},
      {"a region of many records over it", 0, 16 * kRecord, 4096, kRecord, EACCES, true},
      {"the record before, sharing no stretch", 512, kRecord, 1024, kRecord, 0, false},
      {"a record far away", 20 * kRecord, kRecord, 1024, kRecord, 0, false},
      {"the next one, in the same stretch", 1100, 20, 1024, 40, 0, true},
  };
  for (const Case& c : cases) {
    OtherStation other(c.lock_length > 0 ? holding(c.lock_at, c.lock_length) : [] { return 0; });
    ASSERT_EQ(other.setup_result(), 0) << c.name;
    bool tested = false;
    EXPECT_EQ(read(c.read_at, c.read_length, &tested), c.answer) << c.name;
    EXPECT_EQ(tested, c.tested) << c.name;
    // The other station ends without letting go; a station without a
    // journal slot wrote nothing, so its marks go at the next release.
    other.release();
    change_release_dead();
    EXPECT_EQ(read(c.read_at, c.read_length, &tested), 0) << c.name;
    EXPECT_FALSE(tested) << c.name << ": its marks are gone";
  }
}

// A unit writing the file outside record locks (through its handle, or
// through its path, as when another station's unit is finished or put
// back) sends every reader to the lock path, and a look at the whole file
// made before it began or ended does not hold.
TEST_F(ChangeCounters, AWriterAtWorkSendsReadersToTheLockPath) {
  for (bool by_path : {false, true}) {
    ChangeWatch before;
    ASSERT_TRUE(change_watch(handle_, &before));
    {
      OtherStation writer(by_path ? std::function<int()>([this] {
        ChangeMark mark;
        return change_begin_path(path().c_str(), &mark);
      })
                                  : holding(-1, 0));
      ASSERT_EQ(writer.setup_result(), 0);
      EXPECT_EQ(change_writers(handle_), 1);
      bool tested = false;
      EXPECT_EQ(read(0, kRecord, &tested), 0);
      EXPECT_TRUE(tested);
      ChangeWatch during;
      EXPECT_FALSE(change_watch(handle_, &during));
      EXPECT_FALSE(change_watch_holds(before));
    }
    // It ended without a word: a station without a journal slot wrote
    // nothing, so what it published goes at the next release.
    change_release_dead();
    EXPECT_EQ(change_writers(handle_), 0);
    ChangeWatch after;
    ASSERT_TRUE(change_watch(handle_, &after));
    EXPECT_TRUE(change_watch_holds(after));
    EXPECT_FALSE(change_watch_holds(before));
  }
  ChangeMark mark;
  ASSERT_EQ(change_begin_path(path().c_str(), &mark), 0);
  EXPECT_EQ(change_writers(handle_), 1);
  change_end_path(&mark);
  EXPECT_EQ(change_writers(handle_), 0);
}

// A station killed while it holds locks or writes leaves its marks: what it
// wrote may be half a unit, which only the lock path meets and puts back.
// They go once its journal says there is nothing left to put back (a
// station that never had a journal slot wrote nothing: its go at once).
TEST_F(ChangeCounters, ADeadStationsMarksStayUntilItsJournalIsPutBack) {
  struct Case {
    const char* name;
    int64_t offset;  // negative: writing outside record locks
    int tag;         // journal slot, -1 none
  };
  const Case cases[] = {
      {"a lock, no journal slot", 1024, -1},
      {"a lock, with a journal slot", 1024, 3},
      {"writing, with a journal slot", -1, 5},
  };
  for (const Case& c : cases) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int held = holding(c.offset, kRecord, c.tag)();
      if (held != 0) _exit(1);
      kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    bool tested = false;
    release_allowed = false;
    change_release_dead();
    EXPECT_EQ(read(1024, kRecord, &tested), 0) << c.name << ": its kernel lock is gone";
    EXPECT_EQ(tested, c.tag >= 0) << c.name;
    release_allowed = true;
    change_release_dead();
    EXPECT_EQ(read(1024, kRecord, &tested), 0) << c.name;
    EXPECT_FALSE(tested) << c.name;
    EXPECT_EQ(change_writers(handle_), 0) << c.name;
  }
}

// Whatever another station writes under its lock, a read that succeeds
// shows one whole image of the record, never a mix of two; some of them
// are copied without a test.
TEST_F(ChangeCounters, NoReadIsEverTorn) {
  constexpr int64_t kAt = 3 * kRecord;
  OtherStation writer([this] {
    int h = -1;
    if (dos_open(path().c_str(), kShareShared, &h) != 0) return 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    std::vector<uint8_t> image(kRecord);
    for (uint8_t pass = 1; std::chrono::steady_clock::now() < until; ++pass) {
      std::memset(image.data(), pass, image.size());
      if (platform_lock_region(h, kAt, kRecord) != 0) return 2;
      int count = 0;
      if (dos_write_at(h, kAt, image.data(), kRecord / 2, &count) != 0) return 3;
      if (dos_write_at(h, kAt + kRecord / 2, image.data(), kRecord / 2, &count) != 0) return 3;
      platform_unlock_region(h, kAt, kRecord);
    }
    return 0;
  });
  long whole = 0, locked = 0, untested = 0;
  std::vector<uint8_t> bytes(kRecord);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    int count = 0;
    ASSERT_EQ(dos_seek(handle_, kAt, kSeekStart, nullptr), 0);
    reset_syscall_counts();
    const int e = dos_read(handle_, bytes.data(), kRecord, &count);
    if (e == EACCES) {
      ++locked;
      continue;
    }
    ASSERT_EQ(e, 0);
    for (int i = 1; i < kRecord; ++i) ASSERT_EQ(bytes[i], bytes[0]) << "torn at byte " << i;
    ++whole;
    if (syscall_counts.lock_tests == 0) ++untested;
  }
  writer.release();
  EXPECT_GT(whole, 0);
  EXPECT_GT(untested, 0);
  RecordProperty("whole", static_cast<int>(whole));
  RecordProperty("locked", static_cast<int>(locked));
}

// The counters of a folder live while a station uses them: the last one out
// removes them, unless a dead station's marks must stay.
TEST_F(ChangeCounters, TheLastStationOutRemovesThemUnlessMarksMustStay) {
  ASSERT_EQ(platform_lock_region(handle_, 0, kRecord), 0);
  const std::string counters = change_counter_file(handle_);
  ASSERT_TRUE(fs::exists(counters));
  dos_close(handle_);
  EXPECT_FALSE(fs::exists(counters));

  const pid_t pid = fork();
  if (pid == 0) {
    if (holding(0, kRecord, 7)() != 0) _exit(1);
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  handle_ = open_file();
  bool tested = false;
  EXPECT_EQ(read(0, kRecord, &tested), 0);
  EXPECT_TRUE(tested);
  dos_close(handle_);
  EXPECT_TRUE(fs::exists(counters)) << "the dead station's marks are kept";
  handle_ = open_file();
  release_allowed = true;
  EXPECT_EQ(read(0, kRecord, &tested), 0);
  change_release_dead();
  EXPECT_EQ(read(0, kRecord, &tested), 0);
  EXPECT_FALSE(tested);
  dos_close(handle_);
  EXPECT_FALSE(fs::exists(counters));
}

}  // namespace
