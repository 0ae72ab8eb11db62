// While a backup captures, a committing station hands it the before-images
// of the company's files before it writes them; a backup takes its moment
// only between units; a backup that died holds no station up; a station
// that cannot hand its images tells the backup instead of failing its unit.
#include "records/backup_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/folder_entries.h"
#include "records/backup_control.h"
#include "records/catalogue.h"
#include "records/journal.h"
#include "records/journal_file.h"
#include "services/file_slot.h"
#include "services/system_state.h"
#include "tests/support/console_fixture.h"
#include "tests/support/station_runs.h"
#include "tests/support/test_installation.h"
#include "tools/install_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCodes = 9;  // the work compensation file, records of 90 bytes and more
constexpr int kHold = 20;
constexpr int kLimit = 100;

// Builds a small installation with three employees and opens one company file in it, so that the
// tests run real units against real files. The test process is the committing station, and usually
// holds the backup objects as well.
class BackupCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vn_capture_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    InstallOptions o;
    o.source_dir = std::string(VN_SOURCE_DIR) + "/install";
    o.target = dir_.string();
    o.demo.employees = 3;
    std::string error;
    ASSERT_EQ(build_installation(o, error), 0) << error;
    use_installation(dir_);
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    requests_[0] = {kCodes, 0, 0, &codes_};
    // open_files() is given no count; the zero entry ends the list. The first entry's pointer is
    // where the file's handle arrives, in codes_.
    requests_[1] = {0, 0, 0, nullptr};
    ASSERT_EQ(open_files("VNPY", "01", requests_), 0);
    length_ = slot_of(codes_)->record_length;
  }
  void TearDown() override {
    // Some tests shorten this wait, which would otherwise stay short for the tests after them.
    set_backup_gate_wait(60000);
    close_open_files();
    console_.reset();
    fs::remove_all(dir_);
  }

  std::vector<uint8_t> record(int32_t n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length_));
    EXPECT_EQ(unit_read(bytes.data(), n, length_, codes_), 0);
    return bytes;
  }
  // A unit that writes `bytes` over records 1 and 2.
  int change_two(uint8_t fill) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length_), fill);
    int rc = begin_unit();
    for (int32_t n = 1; n <= 2 && rc == 0; ++n) rc = unit_write(bytes.data(), n, length_, codes_);
    // The loop stops at the first failure and the unit is undone, so the caller gets the code of
    // what failed and no unit is left open for the next test.
    if (rc != 0) {
      (void)abort_unit();
      return rc;
    }
    return end_unit();
  }

  fs::path dir_;
  std::unique_ptr<ScriptedConsole> console_;
  FileRequest requests_[2];
  int codes_ = -1;
  int length_ = 0;
};

TEST_F(BackupCapture, AUnitHandsTheBeforeImagesOfItsCompanysFilesToACapturingBackup) {
  OnlineBackup ours, other;
  ASSERT_EQ(ours.start(user_dir(), "VNPY", "01"), 0);
  ASSERT_EQ(other.start(user_dir(), "VNPY", "02"), 0);
  // A backup gets images only once its moment has been taken. The callback runs at that moment,
  // and here has nothing to do.
  for (OnlineBackup* b : {&ours, &other})
    ASSERT_EQ(b->take_moment([] { return 0; }, kHold, kLimit), 0);
  // Read before the unit runs, as these are the bytes the backup has to receive.
  const std::vector<uint8_t> one = record(1), two = record(2);
  ASSERT_EQ(change_two(0x41), 0);
  EXPECT_FALSE(backup_gate_held()) << "the unit is over";

  std::vector<std::pair<int64_t, uint32_t>> records;
  int64_t where = 0;
  ASSERT_EQ(ours.list_records(&records, &where), 0);
  ASSERT_EQ(records.size(), 1u) << "one batch";
  CapturedBatch batch;
  ASSERT_EQ(ours.read_record(records[0].first, records[0].second, &batch), 0);
  ASSERT_EQ(batch.ranges.size(), 2u);
  // The order of the two ranges is not assumed. Record n begins at n times the record length, so
  // the offset tells which record it is and which bytes to expect.
  for (const CapturedRange& r : batch.ranges) {
    EXPECT_EQ(fs::path(batch.files[r.file].path).filename(), "VNPY0109.DAT");
    const int32_t n = static_cast<int32_t>(r.offset / length_);
    EXPECT_EQ(r.offset % length_, 0);
    EXPECT_EQ(r.bytes, n == 1 ? one : two) << "record " << n;
  }
  ASSERT_EQ(other.list_records(&records, &where), 0);
  EXPECT_TRUE(records.empty()) << "a backup of another company gets nothing";

  ours.end();
  // With its backup ended, a further unit must not bring the side file back. Slot 0 belonged to
  // the backup that was started first.
  ASSERT_EQ(change_two(0x42), 0);
  EXPECT_FALSE(fs::exists(std::string(user_dir()) + side_file_name(0)));
}

TEST_F(BackupCapture, TheMomentComesOnlyWhenNoUnitWritesInPlace) {
  OnlineBackup backup;
  ASSERT_EQ(backup.start(user_dir(), "VNPY", "01"), 0);
  // This station is inside a unit's writes: the gate is held.
  ASSERT_EQ(backup_capture_batch({}, nullptr, 0), 0);
  int moments = 0;
  const auto at_moment = [&] {
    ++moments;
    return 0;
  };
  // The wait runs into its limit and the callback must not have run, since a moment taken now
  // could see a half-written unit. The same object can try again once the gate is free.
  EXPECT_EQ(backup.take_moment(at_moment, kHold, kLimit), ETIMEDOUT);
  EXPECT_EQ(moments, 0);
  backup_unit_over();
  EXPECT_EQ(backup.take_moment(at_moment, kHold, kLimit), 0);
  EXPECT_EQ(moments, 1);
}

TEST_F(BackupCapture, ABackupThatDiedHoldsNoUnitUpAndFreesItsSlot) {
  set_backup_gate_wait(1000);
  struct Case {
    const char* name;
    bool after_moment;  // died capturing, or while it waited for the gate
  } const cases[] = {{"died waiting for the gate", false}, {"died capturing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The backup runs in a process of its own because SIGKILL leaves no time for tidying up: no
    // destructor runs, and the slot and the side file stay as they were.
    const StationRun dead = run_station([&] {
      OnlineBackup backup;
      if (backup.start(user_dir(), "VNPY", "01") != 0) return 1;
      // In the first case the process is killed inside the callback, before take_moment() can
      // return. In the second the moment is complete and the kill comes after it. The return
      // values 1 to 3 are reached only if something else went wrong.
      if (!c.after_moment) backup.take_moment([] { return ::raise(SIGKILL); }, kHold, kLimit);
      if (backup.take_moment([] { return 0; }, kHold, kLimit) != 0) return 2;
      ::raise(SIGKILL);
      return 3;
    });
    ASSERT_TRUE(dead.killed);
    const std::string side = std::string(user_dir()) + side_file_name(0);
    // The side file outlives its backup. An unchanged size after the unit shows that the station
    // noticed the death and did not go on adding images for nobody.
    const auto before = fs::file_size(side);
    EXPECT_EQ(change_two(0x43), 0);
    EXPECT_EQ(fs::file_size(side), before) << "nothing handed to a dead backup";
    OnlineBackup next;
    EXPECT_EQ(next.start(user_dir(), "VNPY", "01"), 0);
    EXPECT_EQ(next.slot(), 0) << "the dead backup's slot is free";
  }
}

TEST_F(BackupCapture, AStationThatCannotHandItsImagesTellsTheBackupAndGoesOn) {
  OnlineBackup backup;
  ASSERT_EQ(backup.start(user_dir(), "VNPY", "01"), 0);
  ASSERT_EQ(backup.take_moment([] { return 0; }, kHold, kLimit), 0);
  int error = 0;
  ASSERT_EQ(backup.station_error(&error), 0);
  EXPECT_EQ(error, 0);
  // With the side file gone the station has nowhere to put its images, and handing them over fails
  // with ENOENT.
  ASSERT_EQ(folder_remove((std::string(user_dir()) + side_file_name(backup.slot())).c_str()), 0);
  EXPECT_EQ(change_two(0x44), 0) << "the clerk's change is saved";
  // Reads the record back from the company's file to show that the unit was really written and not
  // just reported as done.
  EXPECT_EQ(record(1), std::vector<uint8_t>(static_cast<size_t>(length_), 0x44));
  ASSERT_EQ(backup.station_error(&error), 0);
  EXPECT_EQ(error, ENOENT) << "the backup learns that its copy cannot be made whole";
}

TEST_F(BackupCapture, WhatABackupPutsBackAtItsMomentGoesToTheBackupsThatCapture) {
  set_backup_gate_wait(1000);
  OnlineBackup capturing, taking;
  // One backup is past its moment and captures; the other is started but has not reached its
  // moment. Both are of the same company, so only this difference decides who gets the images.
  ASSERT_EQ(capturing.start(user_dir(), "VNPY", "01"), 0);
  ASSERT_EQ(capturing.take_moment([] { return 0; }, kHold, kLimit), 0);
  ASSERT_EQ(taking.start(user_dir(), "VNPY", "01"), 0);
  // A dead station's unit finished at the moment hands what it overwrites,
  // with the gate held by the moment itself.
  const std::vector<uint8_t> old = record(3);
  std::vector<uint8_t> stream;
  // One entry for file 0 of the list below, at the place of record 3, with the bytes it holds now.
  // The record itself is not changed, as the test is only about the handing over.
  append_page_entry(0, 3 * length_, old.data(), length_, stream);
  const std::vector<JournalFileEntry> files = {{dos_file_path(codes_), kSizeNotGrown}};
  int handed = -1;
  ASSERT_EQ(taking.take_moment(
                [&] {
                  // handed starts at -1, so the 0 expected below also proves that the callback
                  // ran.
                  handed = backup_capture_batch(files, stream.data(), stream.size());
                  // Ends the unit inside the moment, as finishing a dead station's work would.
                  // take_moment() must still succeed after it.
                  backup_unit_over();
                  return 0;
                },
                kHold, kLimit),
            0);
  EXPECT_EQ(handed, 0);
  std::vector<std::pair<int64_t, uint32_t>> records;
  int64_t where = 0;
  ASSERT_EQ(capturing.list_records(&records, &where), 0);
  ASSERT_EQ(records.size(), 1u);
  CapturedBatch batch;
  ASSERT_EQ(capturing.read_record(records[0].first, records[0].second, &batch), 0);
  ASSERT_EQ(batch.ranges.size(), 1u);
  EXPECT_EQ(batch.ranges[0].bytes, old);
  ASSERT_EQ(taking.list_records(&records, &where), 0);
  EXPECT_TRUE(records.empty()) << "the moment's own backup starts after it";
}

}  // namespace
