// After a power cut the machine's cache is gone: the files hold whatever
// of their in-place writes reached the disk, the journals what was synced.
// The first station after it replays every unit above the checkpoint in
// the order the stations made them, so two stations' units on one record
// land as they were made, and a unit at or below the checkpoint is never
// written again over a later one. The cut is made here by putting back
// file images as the disk may have held them and by naming another boot
// in the marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/index_check.h"
#include "records/journal.h"
#include "records/journal_file.h"
#include "tests/records/record_fixture.h"
#include "tests/support/station_runs.h"

namespace {

constexpr int32_t kCapacity = 40;
constexpr int kPreloaded = 10;
constexpr int32_t kRecord = 4;
// The marker's boot of the machine (records/journal_file.h).
constexpr int64_t kMarkerBoot = 2072;

class JournalReplay : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    set_journal_sync(true);
    make_company(kCapacity);
    ASSERT_EQ(open_company(), 0) << reported();
    for (int i = 1; i <= kPreloaded; ++i) add_record("R" + std::to_string(i), i % 3, "START");
    close_all();
    ASSERT_EQ(journal_checkpoint(), 0);
    forget_journal_files();
    base_ = images();
  }

  FileImages images() const {
    return read_images(
        {data_path(kDataFile), data_path(kPrimaryIndex), data_path(kSecondaryIndex)});
  }

  // A station (a console of its own) that gives a record (kRecord unless
  // told) a department and, with it, a key in the department index; then,
  // asked to, takes a checkpoint.
  StationRun station(int console, int32_t dept, bool checkpoint = false, int32_t record = kRecord) {
    return run_station([=, this] {
      setenv("TERMNO", std::to_string(console).c_str(), 1);
      if (open_company() != 0) return 250;
      int32_t n = record;
      int32_t d = dept;
      int rc = record_op(2, n, data_h_, 'G');
      if (rc == 0) rc = put_field(2, kFieldDept, &d, data_h_);
      if (rc == 0) rc = record_op(2, n, data_h_, 'P');
      close_all();
      if (rc == 0 && checkpoint) rc = journal_checkpoint();
      return rc;
    });
  }

  // The machine starts again: its cache held the files `disk`.
  void power_cut(const FileImages& disk) {
    write_images(disk);
    poke_bytes(user_ / kMarkerFileName, kMarkerBoot, Bytes(16, 0x5a));
  }

  // What the next station finds: record kRecord's department, or -1 when
  // the files are not sound.
  int32_t next_station_finds() {
    forget_journal_files();
    JournalRecovery r;
    if (recover_journals(&r) != 0 || !r.damaged.empty()) return -1;
    if (open_company() != 0) return -1;
    for (int h : {primary_h_, secondary_h_}) {
      if (!check_index(h).empty()) return -1;
    }
    int32_t n = kRecord;
    int32_t dept = -1;
    if (record_op(2, n, data_h_, 'G') != 0) return -1;
    if (get_field(2, kFieldDept, &dept, data_h_) != 0) return -1;
    const bool keyed = find_dept(dept, kRecord) == kRecord;
    close_all();
    forget_journal_files();
    return keyed ? dept : -1;
  }

  FileImages base_;
};

// Three units of two stations on one record; the cut comes when nothing,
// or only some of the files, reached the disk in place.
TEST_F(JournalReplay, UnitsOfTwoStationsOnOneRecordLandInTheOrderTheyWereMade) {
  enum Disk { kNothing, kFirstUnit, kDataFileOnly };
  for (Disk disk : {kNothing, kFirstUnit, kDataFileOnly}) {
    SCOPED_TRACE(disk == kNothing     ? "nothing in place"
                 : disk == kFirstUnit ? "the first unit in place"
                                      : "the data file in place, its indexes not");
    write_images(base_);
    ASSERT_EQ(station(11, 7).status, 0);
    const FileImages first = images();
    ASSERT_EQ(station(12, 8).status, 0);
    ASSERT_EQ(station(11, 9).status, 0);
    const FileImages last = images();
    FileImages cut = disk == kFirstUnit ? first : base_;
    if (disk == kDataFileOnly) {
      cut[data_path(kDataFile).string()] = last.at(data_path(kDataFile).string());
    }
    power_cut(cut);
    EXPECT_EQ(next_station_finds(), 9);
    EXPECT_EQ(differing_files(images(), last), "");
  }
}

// A checkpoint makes what came before it part of the files for good: once
// the later unit's record has left its journal, the other station's earlier
// unit on the same record, still in its own journal, is not written again.
TEST_F(JournalReplay, UnitsAtOrBelowTheCheckpointAreNeverWrittenAgain) {
  ASSERT_EQ(station(11, 7).status, 0);
  ASSERT_EQ(station(12, 8, true).status, 0);
  const FileImages synced = images();
  // Console 12's journal is emptied for this unit of another record.
  ASSERT_EQ(station(12, 5, false, kRecord + 1).status, 0);
  const FileImages last = images();
  power_cut(synced);
  EXPECT_EQ(next_station_finds(), 8);
  EXPECT_EQ(differing_files(images(), last), "");
}

// The checkpoint itself is killed at each of its writes and syncs, then
// the power is cut: what it covers stays replayable until the files are
// synced (which its first syncs do) and its mark is written after them.
TEST_F(JournalReplay, ACheckpointKilledAtAnyMomentLosesNothing) {
  int32_t dept = 20;
  for (FaultKind kind : {FaultKind::kWrite, FaultKind::kSync}) {
    const auto checkpoint = [] { return journal_checkpoint(); };
    ASSERT_EQ(station(11, ++dept).status, 0);
    const long calls = count_station_calls(checkpoint, kind);
    ASSERT_GT(calls, 0);
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE(std::string(kind == FaultKind::kWrite ? "write " : "sync ") + std::to_string(n));
      // What the disk holds for good: the last checkpoint's files.
      const FileImages synced = images();
      ASSERT_EQ(station(12, ++dept).status, 0);
      const FileImages last = images();
      EXPECT_TRUE(run_station(checkpoint, kind, n, FaultAction::kKill).killed);
      // Killed before its last sync, its files may have reached the disk in
      // part; its mark is written only once they all have.
      const bool marked = kind == FaultKind::kWrite || n == calls;
      power_cut(marked ? last : synced);
      EXPECT_EQ(next_station_finds(), dept);
      EXPECT_EQ(differing_files(images(), last), "");
    }
  }
}

}  // namespace
