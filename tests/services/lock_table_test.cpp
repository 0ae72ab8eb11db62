/*
 * Checks record locks as two stations on a network see them, with child processes playing the
 * other station on the same LOCK.DAT. A test usually chooses os_type, opens the file, locks a
 * record by number and size, and then asks what another process gets for it. Two records of a lock
 * must agree: the program's own table, seen through lock_table_count, and the regions held for a
 * handle, seen through region_count. The table lets a repeated lock succeed without a system call,
 * so an entry that outlives its lock would grant a region nobody holds.
 */
#include "services/lock_table.h"

#include <string>

#include "platform/region_locks.h"
#include "platform/syscall_counts.h"
#include "services/big_endian.h"
#include "services/file_slot.h"
#include "shell/leave_program.h"
#include "tests/services/service_fixture.h"

namespace {

// Record r covers bytes 100 * r to 100 * r + 99 of a 1000-byte file.
constexpr int kRecordSize = 100;
constexpr int kRecords = 10;

class LockTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    write_text_file(path("LOCK.DAT"), std::string(kRecordSize * kRecords, 'r'));
  }
  void TearDown() override {
    // The tests that set the mode to 1 leave it to this call to end it, also when an assertion has
    // cut them short.
    dos_set_network_mode(-1);
    ServiceTest::TearDown();
  }

  int open_lock_file() {
    NameBuffer n(path("LOCK.DAT"));
    int handle = -1;
    EXPECT_EQ(file_open(n.get(), kModeShared, &handle), kFopOk);
    return handle;
  }

  // What another station gets for a read, a write and a lock of `record`.
  struct Answers {
    int read, write, lock;
  };
  // Each of the three operations runs in a child of its own, so a lock granted to one cannot
  // outlast it and disturb the next question. A granted write fills the record with zeros, so
  // tests that use this must not rely on the file's contents.
  Answers other_station_answers(int record) {
    Answers a = {-1, -1, -1};
    int ops[] = {kFileOpRead, kFileOpWrite, kFileOpLock};
    int* out[] = {&a.read, &a.write, &a.lock};
    for (int i = 0; i < 3; ++i) {
      int op = ops[i];
      *out[i] = run_in_child([&] {
        // The child opens the file itself, so that it asks as a separate station and not through
        // the parent's handle.
        int h = open_lock_file();
        uint8_t buffer[kRecordSize] = {};
        if (op == kFileOpRead) return file_read(buffer, record, kRecordSize, h);
        if (op == kFileOpWrite) return file_write(buffer, record, kRecordSize, h);
        return file_lock(record, kRecordSize, h);
      });
    }
    return a;
  }
};

TEST_F(LockTest, AnotherStationIsRefusedALockedRecordOnEveryOsType) {
  // The last value, 42, has no named constant: locks must hold for an unknown type too.
  const int os_types[] = {kOsPlainDos,     kOsNetWare,       kOsVector7F, kOsDosNetwork,
                          kOsLibraryLocks, kOsConcurrentDos, 42};
  for (int os : os_types) {
    os_type = os;
    int h = open_lock_file();
    ASSERT_EQ(file_lock(3, kRecordSize, h), kFopOk) << "os " << os;
    Answers locked = other_station_answers(3);
    EXPECT_EQ(locked.read, kFopLocked) << "os " << os;
    EXPECT_EQ(locked.write, kFopLocked) << "os " << os;
    EXPECT_EQ(locked.lock, kFopLocked) << "os " << os;
    // Record 4 starts at byte 400, right behind the locked bytes 300 to 399, so a lock one byte
    // too long would be noticed here.
    Answers neighbour = other_station_answers(4);
    EXPECT_EQ(neighbour.read, kFopOk) << "os " << os;
    EXPECT_EQ(neighbour.lock, kFopOk) << "os " << os;
    ASSERT_EQ(file_unlock(3, kRecordSize, h), kFopOk) << "os " << os;
    Answers released = other_station_answers(3);
    EXPECT_EQ(released.read, kFopOk) << "os " << os;
    EXPECT_EQ(released.write, kFopOk) << "os " << os;
    EXPECT_EQ(released.lock, kFopOk) << "os " << os;
    EXPECT_EQ(file_close(h), kFopOk);
  }
}

TEST_F(LockTest, TheOwnLockDoesNotHinderTheOwnTransfers) {
  int h = open_lock_file();
  ASSERT_EQ(file_lock(2, kRecordSize, h), kFopOk);
  uint8_t buffer[kRecordSize] = {};
  // The table and the system both know the region as locked, but the holder must still get
  // through.
  EXPECT_EQ(file_read(buffer, 2, kRecordSize, h), kFopOk);
  EXPECT_EQ(file_write(buffer, 2, kRecordSize, h), kFopOk);
}

TEST_F(LockTest, NestedLocksSucceedAndTheFirstUnlockReleases) {
  const int os_types[] = {kOsPlainDos, kOsDosNetwork};
  for (int os : os_types) {
    os_type = os;
    int h = open_lock_file();
    EXPECT_EQ(file_lock(5, kRecordSize, h), kFopOk) << "os " << os;
    EXPECT_EQ(file_lock(5, kRecordSize, h), kFopOk) << "os " << os;
    EXPECT_EQ(other_station_answers(5).lock, kFopLocked) << "os " << os;
    // Locks are not counted: one unlock ends both, and the other station gets the record although
    // the second lock was never undone.
    EXPECT_EQ(file_unlock(5, kRecordSize, h), kFopOk) << "os " << os;
    EXPECT_EQ(other_station_answers(5).lock, kFopOk) << "os " << os;
    EXPECT_EQ(file_close(h), kFopOk);
  }
}

TEST_F(LockTest, ClosingAFileDropsItsLocksFromTheTable) {
  // The close ends the system's locks of the file: a table entry left
  // behind would grant a lock of the reopened file without taking it.
  os_type = kOsDosNetwork;
  int h = open_lock_file();
  ASSERT_EQ(file_lock(3, kRecordSize, h), kFopOk);
  ASSERT_EQ(file_lock(4, kRecordSize, h), kFopOk);
  ASSERT_EQ(file_close(h), kFopOk);
  EXPECT_EQ(lock_table_count(), 0);
  int again = open_lock_file();
  // A lock record carries its handle, so a leftover entry could only match if the reopened file
  // gets the same number. With another handle the checks below would prove nothing.
  ASSERT_EQ(again, h) << "the reopened file takes the same handle";
  ASSERT_EQ(file_lock(3, kRecordSize, again), kFopOk);
  EXPECT_EQ(other_station_answers(3).lock, kFopLocked);
  // Record 4 was locked before the close but not since, so it must be free.
  EXPECT_EQ(other_station_answers(4).lock, kFopOk);
  EXPECT_EQ(lock_table_count(), 1);
}

TEST_F(LockTest, ASecondLockOfAHeldRegionNeedsNoSystemCall) {
  os_type = kOsDosNetwork;
  int h = open_lock_file();
  ASSERT_EQ(file_lock(1, kRecordSize, h), kFopOk);
  // Set to zero after the first lock, so that only the second is measured.
  reset_syscall_counts();
  EXPECT_EQ(file_lock(1, kRecordSize, h), kFopOk);
  EXPECT_EQ(syscall_counts.lock_calls, 0);
  EXPECT_EQ(lock_table_count(), 1);
}

TEST_F(LockTest, AFullLockTableRefusesWithSix) {
  os_type = kOsTableOnly;
  int h = open_lock_file();
  // Each region has a different offset and so takes an entry of its own.
  for (int r = 0; r < kLockTableSize; ++r) ASSERT_EQ(file_lock(r, 4, h), kFopOk) << "record " << r;
  // A full table gives the same number as a record held elsewhere, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(file_lock(kLockTableSize, 4, h), kFopLocked);
  EXPECT_EQ(lock_table_count(), kLockTableSize);
  EXPECT_EQ(file_lock(7, 4, h), kFopOk) << "a held region is still granted";
  // One unlock frees one entry, which is enough for the lock refused above.
  EXPECT_EQ(file_unlock(7, 4, h), kFopOk);
  EXPECT_EQ(file_lock(kLockTableSize, 4, h), kFopOk);
}

TEST_F(LockTest, ARefusedLockLeavesNoEntry) {
  os_type = kOsDosNetwork;
  // Unlike the short-lived children above, this station keeps its lock until release() is called.
  // The lambda's result arrives as setup_result(), which is checked first because without the
  // other lock the test would mean nothing.
  OtherStation other([&] {
    int h = open_lock_file();
    return file_lock(6, kRecordSize, h);
  });
  ASSERT_EQ(other.setup_result(), kFopOk);
  int h = open_lock_file();
  EXPECT_EQ(file_lock(6, kRecordSize, h), kFopLocked);
  // An entry left by the refused lock would let the next attempt succeed from the table alone,
  // without the region being held.
  EXPECT_EQ(lock_table_count(), 0);
  other.release();
  EXPECT_EQ(file_lock(6, kRecordSize, h), kFopOk);
  EXPECT_EQ(lock_table_count(), 1);
}

TEST_F(LockTest, ReleaseAllLocksFreesEveryRegion) {
  os_type = kOsDosNetwork;
  int h = open_lock_file();
  for (int r : {1, 4, 8}) ASSERT_EQ(file_lock(r, kRecordSize, h), kFopOk);
  EXPECT_EQ(other_station_answers(4).lock, kFopLocked);
  // The file stays open, so the regions are freed by this call and not by a close.
  release_all_locks();
  EXPECT_EQ(lock_table_count(), 0);
  for (int r : {1, 4, 8}) EXPECT_EQ(other_station_answers(r).lock, kFopOk) << "record " << r;
}

TEST_F(LockTest, LeavingAProgramClosesFilesAndReleasesLocks) {
  os_type = kOsDosNetwork;
  int h = open_lock_file();
  ASSERT_EQ(file_lock(2, kRecordSize, h), kFopOk);
  // leave_program does not return but ends in an exception, and the files and locks must already
  // be dealt with when it is caught.
  EXPECT_THROW(leave_program(), ReturnToDispatcher);
  EXPECT_FALSE(dos_handle_open(h));
  EXPECT_EQ(lock_table_count(), 0);
  EXPECT_EQ(other_station_answers(2).lock, kFopOk);
}

TEST_F(LockTest, LockNameTellsFileAndRecord) {
  int h = open_lock_file();
  // The slot is only borrowed to give the name known parts, and is put back as soon as the record
  // is made.
  FileSlot saved = file_slots[h];
  // The lengths 5 and 3 include the terminating null.
  std::memcpy(file_slots[h].file_prefix, "VNPY", 5);
  std::memcpy(file_slots[h].file_company, "01", 3);
  file_slots[h].file_no = 5;
  uint8_t record[kLockRecordSize];
  // The record number is worked out from offset and length: 2592 / 216 = 12. The name is then
  // VNPY, 01, the file number as 05 and the record number in ten digits, 18 characters in all.
  make_lock_record(record, h, 12 * 216, 216);
  file_slots[h] = saved;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + kLockName)), "VNPY01050000000012");
  EXPECT_EQ(get_be16(record + kLockHandle), h);
  EXPECT_EQ(get_be32s(record + kLockOffset), 12 * 216);
  EXPECT_EQ(get_be16(record + kLockLength), 216);
  // The rest after the 18 characters must be zero, which also ends the name as a string.
  for (int i = kLockName + 18; i < kLockRecordSize; ++i) EXPECT_EQ(record[i], 0) << "byte " << i;
}

TEST_F(LockTest, MomentaryReadLocksKeepTheOwnLock) {
  dos_set_network_mode(1);
  int h = open_lock_file();
  ASSERT_EQ(file_lock(3, kRecordSize, h), kFopOk);
  uint8_t buffer[kRecordSize];
  // Reads over the held region and across its edge must not drop it.
  EXPECT_EQ(file_read(buffer, 3, kRecordSize, h), kFopOk);
  // The first read left the position at 400, so this one takes bytes 400 to 499, directly behind
  // the held region.
  EXPECT_EQ(file_read(buffer, -1, kRecordSize, h), kFopOk);
  // One region means that the reads left none of their own behind and did not take the held one
  // with them.
  EXPECT_EQ(region_count(h), 1);
  EXPECT_EQ(other_station_answers(3).lock, kFopLocked);
  Answers neighbour = other_station_answers(4);
  EXPECT_EQ(neighbour.read, kFopOk);
  EXPECT_EQ(neighbour.lock, kFopOk);
}

TEST_F(LockTest, MomentaryReadRefusesARegionLockedElsewhere) {
  dos_set_network_mode(1);
  OtherStation other([&] {
    int h = open_lock_file();
    return file_lock(7, kRecordSize, h);
  });
  ASSERT_EQ(other.setup_result(), kFopOk);
  int h = open_lock_file();
  uint8_t buffer[kRecordSize];
  EXPECT_EQ(file_read(buffer, 7, kRecordSize, h), kFopLocked);
  // Record 6 ends at byte 699, just before the locked region, and must stay readable.
  EXPECT_EQ(file_read(buffer, 6, kRecordSize, h), kFopOk);
  other.release();
  EXPECT_EQ(file_read(buffer, 7, kRecordSize, h), kFopOk);
}

TEST_F(LockTest, SharingModesAcrossStations) {
  // The same cases as for two opens in one process, so both ways must give the same answers.
  for (const SharingCase& c : kSharingCases) {
    OtherStation other([&] {
      NameBuffer n(path("LOCK.DAT"));
      int handle = -1;
      return file_open(n.get(), c.held, &handle);
    });
    ASSERT_EQ(other.setup_result(), kFopOk);
    NameBuffer n(path("LOCK.DAT"));
    int handle = -1;
    EXPECT_EQ(file_open(n.get(), c.asked, &handle), c.result) << c.held << " then " << c.asked;
    (void)file_close(handle);
    other.release();
    // With the other station gone, the mode refused before must now be granted, which shows that
    // the refusal came from its open alone.
    NameBuffer again(path("LOCK.DAT"));
    EXPECT_EQ(file_open(again.get(), c.asked, &handle), kFopOk) << "after release";
    EXPECT_EQ(file_close(handle), kFopOk);
  }
}

TEST_F(LockTest, CreateWithModeZeroRefusesAFileInUseElsewhere) {
  OtherStation other([&] {
    NameBuffer n(path("LOCK.DAT"));
    int handle = -1;
    return file_open(n.get(), kModeShared, &handle);
  });
  ASSERT_EQ(other.setup_result(), kFopOk);
  NameBuffer n(path("LOCK.DAT"));
  int handle = -1;
  // In this mode the existing file alone is reason enough to refuse, whether it is in use or not.
  // The exclusive mode would replace it and so fails on the other station's open.
  EXPECT_EQ(file_create(n.get(), kModeShared, &handle), kFopExists);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(file_create(n.get(), kModeExclusive, &handle), kFopInUse);
  // The refusal has to come before the truncation: a file cut first and refused afterwards would
  // have lost its 1000 bytes.
  EXPECT_EQ(read_text_file(path("LOCK.DAT")).size(), static_cast<size_t>(kRecordSize * kRecords));
}

TEST_F(LockTest, AFileInUseElsewhereIsNotDeleted) {
  OtherStation other([&] {
    NameBuffer n(path("LOCK.DAT"));
    int handle = -1;
    return file_open(n.get(), kModeShared, &handle);
  });
  ASSERT_EQ(other.setup_result(), kFopOk);
  NameBuffer n(path("LOCK.DAT"));
  // A file in use gets the same answer as a missing one, so kFopNotFound from a delete does not
  // prove that the file is gone.
  EXPECT_EQ(file_delete(n.get()), kFopNotFound);
  EXPECT_TRUE(std::filesystem::exists(path("LOCK.DAT")));
  other.release();
  EXPECT_EQ(file_delete(n.get()), kFopOk);
  EXPECT_FALSE(std::filesystem::exists(path("LOCK.DAT")));
}

TEST_F(LockTest, ZeroLengthLockHoldsNothing) {
  int h = open_lock_file();
  // In POSIX record locks a length of 0 means up to the end of the file, however far it grows.
  // Passed on as it is, this lock would start at 3 * 0 = 0 and hold the whole file, so it must
  // succeed without taking anything.
  EXPECT_EQ(file_lock(3, 0, h), kFopOk);
  os_type = kOsDosNetwork;
  EXPECT_EQ(file_lock(3, 0, h), kFopOk);
  EXPECT_EQ(lock_table_count(), 0);
  EXPECT_EQ(region_count(h), 0);
  EXPECT_EQ(other_station_answers(3).lock, kFopOk);
}

}  // namespace
