/*
 * Pins down how DOS-style handles, sharing modes and region locks behave over POSIX files. Each
 * fixture test starts with an empty folder and a fresh handle table, then checks answers, held
 * regions and the calls counted in syscall_counts, which is reset just before the calls being
 * measured. Another station is either a second open of the same file in this process or an
 * OtherStation that locks through plain fcntl until released. Handles, network mode, the journal
 * check and the pending signal are state of the whole process, so a test that changes them must
 * leave them restored.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/change_counters.h"
#include "platform/region_locks.h"
#include "platform/signals.h"
#include "platform/syscall_counts.h"
#include "tests/services/service_fixture.h"

namespace {

class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vn_platform_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Taken in the test process itself, so that path() can still name the folder's owner when it
    // is called from an OtherStation.
    owner_ = getpid();
    dos_reset_handles();
    // Frees the auxiliary device's number, so that the first file a test opens gets handle 3.
    dos_close(kDosAuxHandle);
  }
  void TearDown() override {
    dos_reset_handles();
    // Undoes the mode a network test sets, which would otherwise change the lock calls that later
    // tests count.
    dos_set_network_mode(-1);
    // With an error code to fill, remove_all reports a failed removal there instead of throwing
    // out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const {
    return (as_seen_by_station(dir_, owner_) / name).string();
  }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns a handle.
  int open_new(const std::string& name, int share = kShareShared) {
    int handle = -1;
    EXPECT_EQ(dos_create(path(name).c_str(), share, false, &handle), 0) << name;
    return handle;
  }
  std::filesystem::path dir_;
  pid_t owner_ = 0;
};

TEST(DosNames, OnlyTheLastComponentIsUpperCased) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "/dir/" has an empty last component and stays as it is. In the last case the byte above ASCII
  // is left alone while the letters after it change.
  const Case cases[] = {{"utconfig.dat", "UTCONFIG.DAT"},
                        {"/home/pay/vnpy01ds.dat", "/home/pay/VNPY01DS.DAT"},
                        {"rel/dir/Mixed9.Tmp", "rel/dir/MIXED9.TMP"},
                        {"/dir/", "/dir/"},
                        {"", ""},
                        {"q2yxtf 3.tmp", "Q2YXTF 3.TMP"},
                        {"\xe4x.dat", "\xe4X.DAT"}};
  for (const Case& c : cases) {
    // The name is changed in place, so each case needs a writable copy.
    char buffer[64];
    std::strcpy(buffer, c.in);
    dos_upper_name(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST_F(DosFilesTest, HandlesAreTheLowestFreeNumbersAboveTheStandardOnes) {
  EXPECT_EQ(open_new("A.DAT"), 3);
  EXPECT_EQ(open_new("B.DAT"), 5) << "4 is the standard printer";
  EXPECT_EQ(open_new("C.DAT"), 6);
  // Leaves 3 and 6 in use and 5 free, so the next file must take 5 rather than 7.
  EXPECT_EQ(dos_close(5), 0);
  EXPECT_EQ(open_new("D.DAT"), 5);
  EXPECT_EQ(dos_close(5), 0);
  EXPECT_EQ(dos_close(5), EBADF);
  EXPECT_EQ(dos_close(25), EBADF);
  EXPECT_EQ(dos_close(-1), EBADF);
}

TEST_F(DosFilesTest, StandardHandlesStayOpen) {
  for (int h : {0, 1, 2}) {
    EXPECT_EQ(dos_close(h), 0) << h;
    EXPECT_TRUE(dos_handle_open(h)) << h;
    // F_GETFD answers -1 for a closed descriptor; 0 means that it is open and also not marked to
    // close on exec.
    EXPECT_EQ(fcntl(h, F_GETFD), 0) << "descriptor " << h << " was closed";
  }
}

// Without the flag, a program started from this process would inherit the descriptor and keep the
// file open after its handle is closed here.
TEST_F(DosFilesTest, FilesAreClosedOnExec) {
  int h = open_new("EXEC.DAT");
  int fd = dos_descriptor(h);
  ASSERT_GE(fd, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(DosFilesTest, TruncatingCreateSparesAFileInUseElsewhere) {
  write_text_file(path("BUSY.DAT"), "keep me");
  int reader = -1;
  ASSERT_EQ(dos_open(path("BUSY.DAT").c_str(), kShareShared, &reader), 0);
  int handle = -1;
  // The sharing check has to come before the truncation: a create that emptied the file first
  // would answer EACCES with the contents already lost.
  EXPECT_EQ(dos_create(path("BUSY.DAT").c_str(), kShareExclusive, true, &handle), EACCES);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(read_text_file(path("BUSY.DAT")), "keep me");
  dos_close(reader);
  EXPECT_EQ(dos_create(path("BUSY.DAT").c_str(), kShareExclusive, true, &handle), 0);
  EXPECT_EQ(read_text_file(path("BUSY.DAT")), "");
}

TEST_F(DosFilesTest, TransfersCountTheirCalls) {
  // Makes the first pass start unchecked whatever ran before. In that pass the write and the read
  // each test their region, which gives 2; once the journals are checked, the read is spared its
  // test and 1 remains.
  change_forget_journals_checked();
  int h = open_new("COUNT.DAT");
  uint8_t bytes[16] = {};
  int count = 0;
  // The first lock makes the folder's change counters and maps them.
  ASSERT_EQ(platform_lock_region(h, 100, 8), 0);
  ASSERT_EQ(platform_unlock_region(h, 100, 8), 0);
  for (bool checked : {false, true}) {
    // Until the journals have been looked at, the counters are not trusted.
    if (checked) change_journals_checked();
    reset_syscall_counts();
    ASSERT_EQ(dos_write(h, bytes, 16, &count), 0);
    ASSERT_EQ(dos_seek(h, 0, kSeekStart, nullptr), 0);
    ASSERT_EQ(dos_read(h, bytes, 16, &count), 0);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(syscall_counts.writes, 1);
    EXPECT_EQ(syscall_counts.reads + syscall_counts.mapped_reads, 1) << "a pread or a mapped copy";
    EXPECT_EQ(syscall_counts.lock_tests, checked ? 1 : 2)
        << "the write tests its region; the read does when the counters cannot say";
    EXPECT_EQ(syscall_counts.lock_calls, 0);
    EXPECT_EQ(syscall_counts.opens, 0);
  }
  ASSERT_EQ(platform_lock_region(h, 0, 8), 0);
  EXPECT_EQ(syscall_counts.lock_calls, 1);
  change_forget_journals_checked();
}

TEST_F(DosFilesTest, HeldRegionsFollowLocksAndUnlocks) {
  struct Step {
    bool lock;
    uint32_t offset, length;
    int regions;
  };
  // Locking 100-199 closes the gap between 0-99 and 200-249, leaving one region. Unlocking 20-29
  // splits it into 0-19 and 30-249, and unlocking 0-19 leaves the second part. The unlock of 0-249
  // also spans bytes no longer held, which is no error. The last lock ends exactly at 4 GiB, so
  // its end does not fit in 32 bits.
  const Step steps[] = {{true, 0, 100, 1},         {true, 200, 50, 2}, {true, 100, 100, 1},
                        {false, 20, 10, 2},        {false, 0, 20, 1},  {false, 0, 250, 0},
                        {true, 0xfffffff0u, 16, 1}};
  int h = open_new("HELD.DAT");
  for (const Step& s : steps) {
    int e = s.lock ? platform_lock_region(h, s.offset, s.length)
                   : platform_unlock_region(h, s.offset, s.length);
    EXPECT_EQ(e, 0) << (s.lock ? "lock " : "unlock ") << s.offset << "+" << s.length;
    EXPECT_EQ(region_count(h), s.regions) << (s.lock ? "lock " : "unlock ") << s.offset;
  }
  // To fcntl a length of zero means everything up to the end of the file, however far it grows;
  // here it is refused instead.
  EXPECT_EQ(platform_lock_region(h, 0, 0), EINVAL);
  dos_close(h);
  EXPECT_EQ(region_count(h), 0);
}

TEST_F(DosFilesTest, AnotherOpenInTheSameProcessIsAnotherStation) {
  int first = open_new("TWO.DAT");
  int second = -1;
  ASSERT_EQ(dos_open(path("TWO.DAT").c_str(), kShareShared, &second), 0);
  ASSERT_EQ(platform_lock_region(first, 10, 10), 0);
  // The regions 10-19 and 15-24 share bytes 15-19. A refused lock answers EAGAIN, whereas the
  // refused write below answers EACCES.
  EXPECT_EQ(platform_lock_region(second, 15, 10), EAGAIN);
  uint8_t bytes[10];
  int count = 0;
  ASSERT_EQ(dos_seek(second, 10, kSeekStart, nullptr), 0);
  EXPECT_EQ(dos_write(second, bytes, 10, &count), EACCES);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(platform_unlock_region(first, 10, 10), 0);
  EXPECT_EQ(dos_write(second, bytes, 10, &count), 0);
}

// A station reading over the network holds a momentary shared lock; a
// lock request that meets only such a lock tries again before answering.
TEST_F(DosFilesTest, ALockThatMeetsOnlyAReadLockAnswersLockedAfterItsRetries) {
  int mine = open_new("MOMENT.DAT");
  OtherStation reader([&] {
    // The descriptor is left open because the lock belongs to this open of the file; closing it
    // here would drop the lock before the test meets it.
    int fd = open(path("MOMENT.DAT").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 10;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : 1;
  });
  ASSERT_EQ(reader.setup_result(), 0);
  reset_syscall_counts();
  EXPECT_EQ(platform_lock_region(mine, 0, 10), EAGAIN);
  EXPECT_GT(syscall_counts.lock_calls, 1) << "it tried again";
  uint8_t bytes[10];
  int count = 0;
  EXPECT_EQ(dos_read(mine, bytes, 10, &count), 0) << "a read lock does not stop a read";
  reader.release();
  EXPECT_EQ(platform_lock_region(mine, 0, 10), 0);
}

// The system's own waits: shared locks side by side, an exclusive one
// refused by them, and a wait in the kernel that ends when the holder lets
// go, when its time is up, or at once for a program that is ending.
TEST_F(DosFilesTest, WaitedLocksShareReadersAndWaitInTheKernel) {
  int mine = open_new("WAIT.DAT");
  int reader = -1;
  ASSERT_EQ(dos_open(path("WAIT.DAT").c_str(), kShareShared, &reader), 0);
  // The last two arguments say whether the lock is shared and how many milliseconds to wait; -1
  // sets no limit.
  ASSERT_EQ(platform_lock_region_wait(reader, 0, 10, true, -1), 0);
  EXPECT_TRUE(region_held(reader, 0, 10));
  int second_reader = -1;
  ASSERT_EQ(dos_open(path("WAIT.DAT").c_str(), kShareShared, &second_reader), 0);
  EXPECT_EQ(platform_lock_region_wait(second_reader, 5, 10, true, 0), 0) << "readers share";
  EXPECT_EQ(platform_lock_region(mine, 0, 4), EAGAIN) << "a reader's lock is a lock";
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(platform_lock_region_wait(mine, 0, 4, false, 60), EAGAIN);
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(60));
  // Both readers still hold their locks, so this unlimited wait would never end if the pending
  // signal were not noticed.
  raise_pending_signal_for_test(SIGTERM);
  EXPECT_EQ(platform_lock_region_wait(mine, 0, 4, false, -1), EINTR) << "no wait begins";
  // A signal still pending would also cut short the unlimited wait further down, which has to last
  // until the holder lets go.
  clear_pending_signal();
  ASSERT_EQ(platform_unlock_region(reader, 0, 10), 0);
  ASSERT_EQ(platform_unlock_region(second_reader, 5, 10), 0);

  // Another process holds the region and lets it go after a while: the
  // unbounded wait is granted then, having slept rather than spun.
  OtherStation holder([&] {
    int fd = open(path("WAIT.DAT").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 10;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : 1;
  });
  ASSERT_EQ(holder.setup_result(), 0);
  // The release needs a thread of its own, since this one is blocked in the lock call until the
  // holder lets go.
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.release();
  });
  reset_syscall_counts();
  EXPECT_EQ(platform_lock_region_wait(mine, 2, 4, false, -1), 0);
  letting_go.join();
  // Tries for a millisecond (pauses up to 32 microseconds), then one wait:
  // tried all along, the 100 ms would have taken thousands.
  EXPECT_LT(syscall_counts.lock_calls, 60) << "a millisecond of tries, then one wait";
  EXPECT_TRUE(region_held(mine, 2, 4));
  dos_close(reader);
  dos_close(second_reader);
}

TEST_F(DosFilesTest, NetworkReadsTakeAMomentaryLockOutsideTheirOwnRegions) {
  dos_set_network_mode(1);
  write_text_file(path("NET.DAT"), std::string(100, 'n'));
  int h = -1;
  ASSERT_EQ(dos_open(path("NET.DAT").c_str(), kShareShared, &h), 0);
  uint8_t bytes[10];
  int count = 0;
  reset_syscall_counts();
  ASSERT_EQ(dos_read(h, bytes, 10, &count), 0);
  EXPECT_EQ(syscall_counts.lock_calls, 2) << "shared lock and unlock";
  EXPECT_EQ(syscall_counts.lock_tests, 0);
  ASSERT_EQ(platform_lock_region(h, 50, 10), 0);
  // Bytes 45-54 overlap the held region 50-59. A new fcntl lock on the same open replaces the old
  // one where they overlap, so a momentary shared lock and its unlock would have left only 55-59
  // locked. That is why the read tests here instead of locking.
  ASSERT_EQ(dos_seek(h, 45, kSeekStart, nullptr), 0);
  reset_syscall_counts();
  ASSERT_EQ(dos_read(h, bytes, 10, &count), 0);
  EXPECT_EQ(syscall_counts.lock_calls, 0) << "a held region is only tested";
  EXPECT_EQ(syscall_counts.lock_tests, 1);
  EXPECT_EQ(region_count(h), 1);
}

}  // namespace
