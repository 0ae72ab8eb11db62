// Units of several operations: nesting, taking back, failed steps, the
// locks a unit keeps, and units larger than the memory they may hold.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/fault_injection.h"
#include "platform/syscall_counts.h"
#include "records/field_access.h"
#include "records/index_check.h"
#include "records/journal.h"
#include "records/record_locks.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/file_slot.h"
#include "tests/records/record_fixture.h"
#include "tests/support/station_runs.h"

namespace {

// Runs units of record operations on a company's data file and two indexes, and judges them by
// comparing whole-file images with those taken before the test. The fixture adds ten records,
// closes the files for the reference images and opens them again; a test then begins a unit,
// changes records, and ends or aborts it. Another station is played by a second handle on the data
// file or by a run through run_station. The tests change the settings for unit memory, lock wait
// and journal syncing, so TearDown puts them back.
class Units : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    set_journal_sync(false);
    make_company(60);
    ASSERT_EQ(open_company(), 0) << reported();
    // Record i starts in department i % 3: record 2 in 2, record 3 in 0, record 4 in 1. Later
    // checks rely on these numbers and on the next add becoming record 11.
    for (int i = 1; i <= 10; ++i) add_record("C" + std::to_string(i), i % 3, "NAME");
    close_all();
    before_ = images();
    ASSERT_EQ(open_company(), 0) << reported();
  }
  void TearDown() override {
    set_unit_memory(size_t{8} << 20);
    set_unit_lock_wait(kUnitLockWait);
    set_journal_sync(true);
    RecordFixture::TearDown();
  }

  FileImages images() const {
    return read_images(
        {data_path(kDataFile), data_path(kPrimaryIndex), data_path(kSecondaryIndex)});
  }

  // Reads the record into the buffer of data_h_, changes the department there and puts it back.
  // The first step that fails ends the chain, and its code is returned.
  int put_dept(int32_t n, int32_t dept) {
    int rc = record_op(2, n, data_h_, 'G');
    if (rc == 0) rc = put_field(2, kFieldDept, &dept, data_h_);
    if (rc == 0) rc = record_op(2, n, data_h_, 'P');
    return rc;
  }

  // Whether another station can lock record `n` of file `file_no` now.
  bool other_station_can_lock(int file_no, int32_t n, int length) {
    const std::string path = data_path(file_no).string();
    // The run answers 0 for a lock granted, 1 for one refused and 2 when the file did not open;
    // the caller sees true for 0 alone.
    const StationRun run = run_station([&] {
      std::vector<char> name(path.begin(), path.end());
      name.push_back('\0');
      int h = -1;
      if (file_open(name.data(), kModeShared, &h) != 0) return 2;
      return file_lock(n, length, h) == 0 ? 0 : 1;
    });
    return run.status == 0;
  }

  // Joins what the check says of both indexes; an empty text means neither has anything to report.
  std::string problems() {
    std::string text;
    for (int h : {primary_h_, secondary_h_})
      for (const std::string& p : check_index(h)) text += p + "; ";
    return text;
  }

  FileImages before_;
};

TEST_F(Units, OnlyTheOutermostEndWritesTheUnit) {
  ASSERT_EQ(begin_unit(), 0);
  ASSERT_EQ(begin_unit(), 0);
  add_record("NEW", 2, "INNER");
  EXPECT_EQ(find_code("NEW"), 11) << "the unit sees its own add";
  ASSERT_EQ(end_unit(), 0);
  EXPECT_EQ(differing_files(images(), before_), "") << "nothing written at the inner end";
  // The unit must still be open after the inner end, so this put joins the same unit as the add.
  ASSERT_EQ(put_dept(4, 9), 0);
  ASSERT_EQ(end_unit(), 0);
  // The add alone touches all three files, as a new record needs an entry in each index.
  EXPECT_EQ(differing_files(images(), before_), "VNPY0105.DAT VNPY0106.DAT VNPY0107.DAT");
  EXPECT_EQ(find_code("NEW"), 11);
  EXPECT_EQ(find_dept(9, 4), 4);
  EXPECT_EQ(problems(), "");
}

// A unit larger than its memory goes to its journal record step by step,
// and none of it reaches the files before its end: an abort leaves them
// as they were either way.
TEST_F(Units, AbortTakesBackEveryChangeEvenOnceWritten) {
  for (size_t memory : {size_t{8} << 20, size_t{1}}) {
    SCOPED_TRACE(memory == 1 ? "written after every step" : "kept in memory");
    set_unit_memory(memory);
    ASSERT_EQ(begin_unit(), 0);
    const long writes = fault_count(FaultKind::kWrite);
    for (int i = 0; i < 20; ++i) add_record("U" + std::to_string(i), i % 4, "UNIT");
    ASSERT_EQ(put_dept(2, 7), 0);
    int32_t five = 5;
    ASSERT_EQ(record_op(2, five, data_h_, 'D'), 0);
    if (memory == 1) {
      EXPECT_GT(fault_count(FaultKind::kWrite), writes) << "the steps went to the journal";
    }
    EXPECT_EQ(differing_files(images(), before_), "") << "nothing in place before the end";
    EXPECT_EQ(abort_unit(), 0);
    EXPECT_EQ(differing_files(images(), before_), "");
    EXPECT_EQ(problems(), "");
    EXPECT_FALSE(unit_open());
  }
}

TEST_F(Units, AFailedStepIsTakenBackAndTheUnitGoesOn) {
  ASSERT_EQ(begin_unit(), 0);
  add_record("KEPT", 1, "FIRST");
  // A put of a record another station holds fails as a whole.
  const std::string path = data_path(kDataFile).string();
  {
    int other = -1;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    ASSERT_EQ(file_open(name.data(), kModeShared, &other), 0);
    ASSERT_EQ(file_lock(3, kDataRecordLength, other), 0);
    int32_t three = 3;
    ASSERT_EQ(record_op(2, three, data_h_, 'g'), kFopLocked);
    int32_t dept = 2;
    EXPECT_EQ(put_field(2, kFieldDept, &dept, data_h_), kFopOk);
    EXPECT_EQ(record_op(2, three, data_h_, 'P'), kFopLocked);
    reported();
    EXPECT_EQ(file_close(other), kFopOk);
  }
  add_record("ALSO", 1, "SECOND");
  ASSERT_EQ(end_unit(), 0);
  EXPECT_GT(find_code("KEPT"), 0);
  EXPECT_GT(find_code("ALSO"), 0);
  EXPECT_EQ(find_dept(2, 3), -kErrKeyNotFound);
  EXPECT_EQ(problems(), "");
}

TEST_F(Units, ChangedRecordsStayLockedUntilTheUnitEnds) {
  ASSERT_EQ(begin_unit(), 0);
  ASSERT_EQ(lock_record(4, data_h_), 0);
  ASSERT_EQ(put_dept(4, 8), 0);
  unlock_record(4, data_h_);
  ASSERT_EQ(lock_record(6, data_h_), 0);
  int32_t six = 6;
  ASSERT_EQ(record_op(2, six, data_h_, 'G'), 0);
  unlock_record(6, data_h_);
  const int node = node_length_for(8);
  EXPECT_FALSE(other_station_can_lock(kDataFile, 4, kDataRecordLength)) << "changed: kept";
  EXPECT_TRUE(other_station_can_lock(kDataFile, 6, kDataRecordLength)) << "only read: released";
  EXPECT_FALSE(other_station_can_lock(kSecondaryIndex, 0, node)) << "its nodes changed: kept";
  EXPECT_TRUE(other_station_can_lock(kPrimaryIndex, 0, node_length_for(12))) << "not changed";
  ASSERT_EQ(end_unit(), 0);
  EXPECT_TRUE(other_station_can_lock(kDataFile, 4, kDataRecordLength));
  EXPECT_TRUE(other_station_can_lock(kSecondaryIndex, 0, node));
}

// A unit of another station that has changed an index holds it locked to
// every lock request until it ends; a search does not wait for it: it finds
// the index as the file has it, and the unit's key once the unit has ended.
TEST_F(Units, ASearchDoesNotWaitForAnotherStationsUnitAndSeesItOnceEnded) {
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    dos_reset_handles();
    arena_reset();
    clear_file_slots();
    if (open_company() != 0) _exit(1);
    (void)begin_unit();
    put_record("OTHER", 1, "NAME");
    int32_t n = 0;
    const char added = record_op(2, n, data_h_, 'A') == 0 ? 'y' : 'n';
    char c = 0;
    if (write(ready[1], &added, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
    _exit(end_unit() == 0 ? 0 : 1);
  }
  char added = 0;
  ASSERT_EQ(read(ready[0], &added, 1), 1);
  ASSERT_EQ(added, 'y');
  EXPECT_FALSE(other_station_can_lock(kPrimaryIndex, 0, node_length_for(12))) << "held";
  const StationRun search = run_station([&] {
    alarm(20);  // a search that waited for the unit would never end
    if (open_company() != 0) return 1;
    return find_code("OTHER") == -kErrKeyNotFound && find_code("C3") > 0 ? 0 : 2;
  });
  EXPECT_EQ(search.status, 0);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(find_code("OTHER"), 0);
  EXPECT_EQ(problems(), "");
}

TEST_F(Units, AWaitInsideAUnitGivesUpSoTwoUnitsCannotWaitForEverForEachOther) {
  set_unit_lock_wait(std::chrono::milliseconds(50));
  const std::string path = data_path(kDataFile).string();
  int other = -1;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  ASSERT_EQ(file_open(name.data(), kModeShared, &other), 0);
  ASSERT_EQ(file_lock(0, kDataRecordLength, other), 0);
  ASSERT_EQ(begin_unit(), 0);
  ASSERT_EQ(put_dept(2, 5), 0);
  put_record("WAITS", 1, "X");
  int32_t n = 0;
  EXPECT_EQ(record_op(2, n, data_h_, 'A'), kFopLocked) << "the header stays held elsewhere";
  reported();
  EXPECT_EQ(abort_unit(), 0);
  EXPECT_EQ(file_close(other), kFopOk);
  EXPECT_EQ(differing_files(images(), before_), "");
}

// A unit larger than its memory is written to its journal record in
// batches of that memory, without a sync: the unit's one sync is at its
// end, so that a run over every employee costs one sync, not one a batch.
TEST_F(Units, ALargeUnitIsSyncedOnceABatchNotOnceAStep) {
  set_journal_sync(true);
  const int length = slot_of(data_h_)->record_length;
  // Three records' changes to a batch.
  set_unit_memory(static_cast<size_t>(3 * length));
  ASSERT_EQ(begin_unit(), 0);
  reset_syscall_counts();
  constexpr int kSteps = 10;
  for (int32_t n = 1; n <= kSteps; ++n) {
    int32_t r = n;
    ASSERT_EQ(record_op(2, r, data_h_, 'G'), 0) << reported();
    ASSERT_EQ(record_op(2, r, data_h_, 'P'), 0) << reported();
  }
  const long syncs = syscall_counts.syncs;
  const long written = syscall_counts.mapped_writes + syscall_counts.writes;
  ASSERT_EQ(end_unit(), 0) << reported();
  EXPECT_GT(written, 0) << "the unit was written in batches";
  EXPECT_EQ(syncs, 0) << "a batch synced";
  EXPECT_EQ(syscall_counts.syncs, 1) << "the unit's end";
  EXPECT_EQ(differing_files(images(), before_), "");
  EXPECT_EQ(problems(), "");
}

TEST_F(Units, AUnitLargerThanItsMemoryIsAllOrNothingWhenKilled) {
  // With 1 byte of memory the steps are written before the unit ends, which gives kills in the
  // middle of a half-written unit.
  set_unit_memory(1);
  close_all();
  // 250 and 251 tell a failed open or begin apart from the code of a record operation.
  const auto station = [this] {
    if (open_company() != 0) return 250;
    if (begin_unit() != 0) return 251;
    for (int i = 0; i < 6; ++i) add_record("L" + std::to_string(i), i % 2, "LARGE");
    int rc = put_dept(3, 6);
    if (rc == 0) rc = end_unit();
    close_all();
    return rc;
  };
  // This first count is dropped. The run that counts starts from restored images, as each killed
  // run does, and also supplies the images of the finished unit.
  count_station_calls(station);
  write_images(before_);
  const long writes = count_station_calls(station);
  const FileImages after = images();
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    write_images(before_);
    EXPECT_TRUE(run_station(station, FaultKind::kWrite, n, FaultAction::kKill).killed);
    // Opening is the only step between the kill and the checks, so it has to settle whatever the
    // killed run left.
    ASSERT_EQ(open_company(), 0) << reported();
    EXPECT_EQ(problems(), "");
    close_all();
    const FileImages now = images();
    // Either whole state is right. A mix, such as the new data file beside the old indexes,
    // differs from both and fails.
    EXPECT_TRUE(differing_files(now, before_).empty() || differing_files(now, after).empty());
  }
}

}  // namespace
