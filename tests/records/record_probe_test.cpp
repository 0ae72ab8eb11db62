/*
 * Checks what probe_record answers for a record from two opens of one data file, one standing for
 * this console and one for another. The fixture writes the records, opens the file a second time
 * and locks one record through the first open, so both tests start with that lock held. The first
 * test walks a table of open, record and expected answer; the second probes the locked record
 * repeatedly and then checks that the lock still stands.
 */
#include "records/record_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "services/file_op.h"
#include "services/file_slot.h"
#include "shell/system_check.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecordLength = 16;

// A data file of records 1 and 2 in use and 3 free, opened twice: the first
// open holds a lock on record 2, as this console would while editing it;
// the second stands for another console.
class ProbeRecord : public ::testing::Test {
 protected:
  ProbeRecord() {
    system_checked = true;
    dir_ = fs::temp_directory_path() / ("vnprobe_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    std::string path = (dir_ / "PROBE.DAT").string();
    std::strncpy(name_, path.c_str(), sizeof name_ - 1);
    EXPECT_EQ(file_create(name_, 0, &own_), kFopOk);
    uint8_t record[kRecordLength] = {};
    for (int r = 0; r <= 3; ++r) {
      // Each record is filled with its own number, except that 3 is filled with 0xFF, the one the
      // tests expect to read as free.
      std::memset(record, r == 3 ? 0xFF : r, sizeof record);
      EXPECT_EQ(file_write(record, r, kRecordLength, own_), kFopOk);
    }
    EXPECT_EQ(file_open(name_, kModeShared, &other_), kFopOk);
    // probe_record is handed only a slot and a record number, so both slots get their record
    // length beforehand.
    file_slots[own_].record_length = kRecordLength;
    file_slots[other_].record_length = kRecordLength;
    EXPECT_EQ(file_lock(2, kRecordLength, own_), kFopOk);
  }
  ~ProbeRecord() override {
    (void)file_unlock(2, kRecordLength, own_);
    (void)file_close(other_);
    (void)file_close(own_);
    clear_file_slots();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  char name_[512] = {};
  int own_ = -1;
  int other_ = -1;
};

TEST_F(ProbeRecord, TellsUsedFreeAndLockedElsewhere) {
  const struct {
    const char* name;
    bool own;
    int32_t record;
    int state;
  } cases[] = {
      {"used", true, 1, kRecordUsed},
      {"locked by this console itself", true, 2, kRecordUsed},
      {"free", true, 3, kRecordAbsent},
      {"beyond the end", true, 9, kRecordAbsent},
      {"negative", true, -1, kRecordAbsent},
      {"used, seen by another", false, 1, kRecordUsed},
      {"locked, seen by another", false, 2, kRecordLockedElsewhere},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe_record(c.own ? own_ : other_, c.record), c.state) << c.name;
  }
}

TEST_F(ProbeRecord, LeavesThisConsolesLockInPlace) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(probe_record(own_, 2), kRecordUsed);
  EXPECT_EQ(probe_record(other_, 2), kRecordLockedElsewhere)
      << "probing must not release a lock this console holds";
  // A lock attempt through the other open must be refused as well, which confirms the lock without
  // relying on the probe.
  EXPECT_EQ(file_lock(2, kRecordLength, other_), kFopLocked);
}

}  // namespace
