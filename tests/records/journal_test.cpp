// Every change through the record layer is all or nothing: a station killed
// at any of its writes leaves files that the next station finds exactly as
// before or exactly as after, and a failing write, sync or lock leaves them
// as before with the status and its message.
#include "records/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/fault_injection.h"
#include "platform/region_locks.h"
#include "platform/syscall_counts.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/index_check.h"
#include "records/journal_file.h"
#include "records/record_locks.h"
#include "records/record_op.h"
#include "services/failure_report.h"
#include "services/lock_table.h"
#include "services/system_state.h"
#include "tests/records/record_fixture.h"
#include "tests/support/found_answer.h"
#include "tests/support/station_runs.h"

namespace {

constexpr int32_t kCapacity = 40;
constexpr int kPreloaded = 25;
constexpr int32_t kGrownCapacity = kCapacity + 5;

class Journal : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    fault_clear();
    set_journal_sync(false);
    make_company(kCapacity);
    ASSERT_EQ(open_company(), 0) << reported();
    add_scattered_records(kPreloaded);
    close_all();
    before_ = images();
  }

  void TearDown() override {
    fault_clear();
    set_journal_sync(true);
    RecordFixture::TearDown();
  }

  std::vector<std::filesystem::path> files() const {
    return {data_path(kDataFile), data_path(kPrimaryIndex), data_path(kSecondaryIndex)};
  }
  FileImages images() const { return read_images(files()); }

  // Opens the company as the next station does (putting back what a dead
  // one left) and answers what its indexes' structural checks find.
  std::string open_and_check() {
    if (open_company() != 0) return "open failed: " + reported();
    std::string problems;
    for (int h : {primary_h_, secondary_h_}) {
      for (const std::string& p : check_index(h)) problems += p + "; ";
    }
    close_all();
    return problems;
  }

  int put_name(int32_t n, const char* name) {
    int rc = record_op(2, n, data_h_, 'G');
    if (rc == 0) rc = put_field(2, kFieldName, name, data_h_);
    if (rc == 0) rc = record_op(2, n, data_h_, 'P');
    return rc;
  }
  int put_dept(int32_t n, int32_t dept) {
    int rc = record_op(2, n, data_h_, 'G');
    if (rc == 0) rc = put_field(2, kFieldDept, &dept, data_h_);
    if (rc == 0) rc = record_op(2, n, data_h_, 'P');
    return rc;
  }
  int add(const char* code, int32_t dept) {
    put_record(code, dept, code);
    int32_t n = 0;
    return record_op(2, n, data_h_, 'A');
  }
  int remove(int32_t n) { return record_op(2, n, data_h_, 'D'); }
  // The data file grown to `capacity` places, in the unit in hand, the
  // search for a free one starting at the first new one.
  int grow(int32_t capacity) {
    const std::vector<uint8_t> free_place(kDataRecordLength, kFreeByte);
    int rc = unit_extend(data_h_, capacity, free_place.data());
    uint8_t raw[kHeaderSize];
    if (rc == 0) rc = unit_read_at(raw, 0, kHeaderSize, data_h_);
    if (rc == 0) {
      DataFileHeader h = decode_header(raw);
      h.next_free = h.capacity + 1;
      h.capacity = capacity;
      encode_header(h, raw);
      rc = unit_write_at(raw, 0, kHeaderSize, data_h_);
    }
    return rc == 0 ? 0 : report_condition(kPlaceRecordOp, rc, "");
  }

  struct Operation {
    const char* name;
    std::function<int(Journal&)> run;
  };

  static std::vector<Operation> operations() {
    return {
        {"put of a field no index holds", [](Journal& j) { return j.put_name(7, "NEW NAME"); }},
        {"put of an indexed field", [](Journal& j) { return j.put_dept(7, 9); }},
        {"add with both indexes", [](Journal& j) { return j.add("N01", 3); }},
        {"delete with both indexes", [](Journal& j) { return j.remove(10); }},
        {"unit that grows the data file and adds into its new places",
         [](Journal& j) {
           if (begin_unit() != 0) return 1;
           int rc = j.grow(kGrownCapacity);
           if (rc == 0) rc = j.add("G01", 1);
           if (rc == 0) rc = j.add("G02", 2);
           uint8_t raw[kHeaderSize];
           if (rc == 0) rc = unit_read_at(raw, 0, kHeaderSize, j.data_h_);
           // The adds went into the new places.
           if (rc == 0 && decode_header(raw).highest_record != kCapacity + 2) rc = 99;
           if (rc != 0) {
             (void)abort_unit();
             return rc;
           }
           return static_cast<int>(end_unit());
         }},
        {"unit of an add, a put and a delete",
         [](Journal& j) {
           if (begin_unit() != 0) return 1;
           int rc = j.add("N02", 2);
           if (rc == 0) rc = j.put_dept(3, 7);
           if (rc == 0) rc = j.remove(12);
           if (rc != 0) {
             (void)abort_unit();
             return rc;
           }
           return static_cast<int>(end_unit());
         }},
    };
  }

  // The operation as a station's whole work: open, run, close.
  std::function<int()> station(const Operation& op) {
    return [this, op] {
      if (open_company() != 0) return 250;
      const int rc = op.run(*this);
      close_all();
      return rc;
    };
  }

  FileImages before_;
};

TEST_F(Journal, KilledAtEveryWriteLeavesEachFileBeforeOrAfter) {
  for (bool sync : {false, true}) {
    set_journal_sync(sync);
    for (const Operation& op : operations()) {
      SCOPED_TRACE(std::string(op.name) + (sync ? ", synced" : ", not synced"));
      write_images(before_);
      // Counted on the second run: the first also lays out the journal file.
      count_station_calls(station(op));
      write_images(before_);
      const long writes = count_station_calls(station(op));
      ASSERT_GT(writes, 0);
      const FileImages after = images();
      ASSERT_NE(differing_files(after, before_), "");
      for (long n = 1; n <= writes + 1; ++n) {
        SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
        write_images(before_);
        const StationRun run = run_station(station(op), FaultKind::kWrite, n, FaultAction::kKill);
        EXPECT_EQ(run.killed, n <= writes);
        EXPECT_EQ(open_and_check(), "");
        const FileImages now = images();
        const bool as_before = differing_files(now, before_).empty();
        const bool as_after = differing_files(now, after).empty();
        EXPECT_TRUE(as_before || as_after)
            << "differs from before in: " << differing_files(now, before_)
            << "; from after in: " << differing_files(now, after);
        if (n > writes) {
          EXPECT_TRUE(as_after);
        }
      }
    }
  }
}

// The syncs of a unit (its journal's one) and of a checkpoint taken after
// it (the files', then the marker's) are moments of a kill like its writes.
TEST_F(Journal, KilledAtEverySyncLeavesEachFileBeforeOrAfter) {
  set_journal_sync(true);
  for (bool checkpoint : {false, true}) {
    for (const Operation& op : operations()) {
      SCOPED_TRACE(std::string(op.name) + (checkpoint ? ", then a checkpoint" : ""));
      const auto work = [this, op, checkpoint] {
        const int rc = station(op)();
        return rc == 0 && checkpoint ? journal_checkpoint() : rc;
      };
      write_images(before_);
      count_station_calls(work, FaultKind::kSync);
      write_images(before_);
      const long syncs = count_station_calls(work, FaultKind::kSync);
      ASSERT_GT(syncs, checkpoint ? 2 : 0);
      const FileImages after = images();
      for (long n = 1; n <= syncs + 1; ++n) {
        SCOPED_TRACE("killed at sync " + std::to_string(n) + " of " + std::to_string(syncs));
        write_images(before_);
        const StationRun run = run_station(work, FaultKind::kSync, n, FaultAction::kKill);
        EXPECT_EQ(run.killed, n <= syncs);
        EXPECT_EQ(open_and_check(), "");
        const FileImages now = images();
        EXPECT_TRUE(differing_files(now, before_).empty() || differing_files(now, after).empty())
            << "differs from before in: " << differing_files(now, before_)
            << "; from after in: " << differing_files(now, after);
      }
    }
  }
}

// A station that had the files open before another died reads nothing of
// the dead one's half-written change: a search and a get put it back first.
TEST_F(Journal, SearchesAndGetsOfAStationWithTheFilesOpenPutADeadOnesChangeBack) {
  const Operation op = operations()[1];  // the department of record 7 becomes 9
  write_images(before_);
  count_station_calls(station(op));
  write_images(before_);
  const long writes = count_station_calls(station(op));
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    write_images(before_);
    ASSERT_EQ(open_company(), 0);
    EXPECT_TRUE(run_station(station(op), FaultKind::kWrite, n, FaultAction::kKill).killed);
    const int32_t under_new = find_dept(9, 7);
    const int32_t under_old = find_dept(7 % 5, 7);
    EXPECT_TRUE((under_new == 7) != (under_old == 7)) << under_new << " " << under_old;
    int32_t seven = 7;
    ASSERT_EQ(record_op(2, seven, data_h_, 'G'), 0);
    int32_t dept = -1;
    EXPECT_EQ(get_field(2, kFieldDept, &dept, data_h_), kFopOk);
    EXPECT_EQ(dept, under_new == 7 ? 9 : 7 % 5);
    close_all();
    EXPECT_EQ(open_and_check(), "");
  }
}

// The locks a unit keeps go through each OS type's own requests (the lock
// table of types 6 to 9 and 23, the run-time library's locks otherwise).
TEST_F(Journal, EveryOsTypeKeepsAUnitWholeWhenKilled) {
  const Operation op = operations().back();
  const int saved = os_type;
  for (int type : {kOsPlainDos, kOsNetWare, kOsVector7F, kOsTableOnly, kOsDosNetwork,
                   kOsLibraryLocks, kOsConcurrentDos}) {
    SCOPED_TRACE("OS type " + std::to_string(type));
    os_type = type;
    write_images(before_);
    count_station_calls(station(op));
    write_images(before_);
    const long writes = count_station_calls(station(op));
    ASSERT_GT(writes, 0);
    const FileImages after = images();
    for (long n = 1; n <= writes; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      write_images(before_);
      EXPECT_TRUE(run_station(station(op), FaultKind::kWrite, n, FaultAction::kKill).killed);
      EXPECT_EQ(open_and_check(), "");
      const FileImages now = images();
      EXPECT_TRUE(differing_files(now, before_).empty() || differing_files(now, after).empty());
    }
    write_images(before_);
    ASSERT_EQ(open_company(), 0);
    EXPECT_EQ(op.run(*this), 0) << reported();
    EXPECT_EQ(lock_table_count(), 0) << "every lock the unit kept is released at its end";
    for (int h : {data_h_, primary_h_, secondary_h_}) EXPECT_EQ(region_count(h), 0) << h;
    close_all();
  }
  os_type = saved;
}

// After a power cut the marker entries that were never synced may be gone;
// a synced journal is hot by itself, and the first program to start puts it
// back.
TEST_F(Journal, SyncedJournalIsPutBackWhenTheMarkerIsLost) {
  set_journal_sync(true);
  const std::filesystem::path marker = user_ / kMarkerFileName;
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    write_images(before_);
    count_station_calls(station(op));
    write_images(before_);
    const long writes = count_station_calls(station(op));
    const FileImages after = images();
    for (long n = 1; n <= writes; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
      write_images(before_);
      ASSERT_TRUE(run_station(station(op), FaultKind::kWrite, n, FaultAction::kKill).killed);
      write_file_bytes(marker, Bytes(kMarkerSize, 0));
      // A station started after the cut: its first look at the journals.
      const StationRun next = run_station([&] {
        if (!open_and_check().empty()) return 1;
        const FileImages now = images();
        return differing_files(now, before_).empty() || differing_files(now, after).empty() ? 0 : 2;
      });
      EXPECT_EQ(next.status, 0);
    }
  }
}

TEST_F(Journal, FailingWriteSyncOrLockLeavesTheFilesAsBefore) {
  struct Fault {
    const char* name;
    FaultKind kind;
    FaultAction action;
    bool sync;
  };
  const Fault faults[] = {
      {"write EIO", FaultKind::kWrite, FaultAction::kEio, false},
      {"write ENOSPC", FaultKind::kWrite, FaultAction::kEnospc, false},
      {"short write", FaultKind::kWrite, FaultAction::kShort, false},
      {"write ENOSPC, synced", FaultKind::kWrite, FaultAction::kEnospc, true},
      {"sync EIO", FaultKind::kSync, FaultAction::kEio, true},
      {"lock EIO", FaultKind::kLock, FaultAction::kEio, false},
  };
  for (const Fault& f : faults) {
    set_journal_sync(f.sync);
    for (const Operation& op : operations()) {
      SCOPED_TRACE(std::string(op.name) + ", " + f.name);
      // Once through cleanly, to count the calls this station makes.
      write_images(before_);
      ASSERT_EQ(open_company(), 0);
      const long start = fault_count(f.kind);
      ASSERT_EQ(op.run(*this), 0) << reported();
      const long calls = fault_count(f.kind) - start;
      close_all();
      const FileImages after = images();
      ASSERT_GT(calls, 0);
      for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("fault at call " + std::to_string(n) + " of " + std::to_string(calls));
        write_images(before_);
        ASSERT_EQ(open_company(), 0);
        reported();
        // An error the tables do not explain (EIO) is reported with a wait
        // for a key.
        console_->terminal.push("\r");
        fault_set(f.kind, n, f.action);
        const int rc = op.run(*this);
        fault_clear();
        const std::string shown_text = reported();
        close_all();
        const FileImages now = images();
        if (rc == 0) {
          // A lock the operation had no need of (an add's look at a place
          // it then passed over) may fail without harm.
          EXPECT_EQ(f.kind, FaultKind::kLock);
          EXPECT_EQ(differing_files(now, after), "");
        } else {
          EXPECT_NE(shown_text, "") << "no message for status " << rc;
          EXPECT_EQ(differing_files(now, before_), "");
        }
        EXPECT_EQ(open_and_check(), "");
      }
    }
  }
}

// One station dies while it writes a unit, holding the department index's
// lock; another, waiting for that lock to add a record, is granted it, puts
// the dead station's journal back and goes on: no key is lost.
TEST_F(Journal, StationWaitingForADeadStationsLockPutsItsJournalBack) {
  const auto holder_work = [this](int told, int tell) {
    if (open_company() != 0 || begin_unit() != 0) return 1;
    if (put_dept(7, 9) != 0) return 2;
    char word = 'H';
    if (::write(tell, &word, 1) != 1 || ::read(told, &word, 1) != 1) return 3;
    // The other station is waiting for the index by now.
    ::usleep(100000);
    return static_cast<int>(end_unit());
  };
  // Writes of the holder's unit, counted without the other station (on the
  // second run: the first also lays out the journal file).
  const auto alone = [&] {
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) return 9;
    const char go = 'G';
    if (::write(to[1], &go, 1) != 1) return 9;
    const int rc = holder_work(to[0], from[1]);
    close_all();
    return rc;
  };
  count_station_calls(alone);
  write_images(before_);
  const long writes = count_station_calls(alone);
  ASSERT_GT(writes, 2);
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("holder killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    write_images(before_);
    int to_holder[2], from_holder[2], from_adder[2];
    ASSERT_EQ(::pipe(to_holder), 0);
    ASSERT_EQ(::pipe(from_holder), 0);
    ASSERT_EQ(::pipe(from_adder), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
      dos_reset_handles();
      arena_reset();
      clear_file_slots();
      fault_set(FaultKind::kWrite, 0, FaultAction::kNone);
      // Counted from the unit's first write: what comes before (the put)
      // writes nothing.
      fault_set(FaultKind::kWrite, n, FaultAction::kKill);
      ::_exit(holder_work(to_holder[0], from_holder[1]));
    }
    char word = 0;
    ASSERT_EQ(::read(from_holder[0], &word, 1), 1);
    const pid_t adder = ::fork();
    if (adder == 0) {
      dos_reset_handles();
      arena_reset();
      clear_file_slots();
      fault_clear();
      if (open_company() != 0) ::_exit(1);
      const char ready = 'R';
      if (::write(from_adder[1], &ready, 1) != 1) ::_exit(2);
      ::_exit(add("B01", 4));
    }
    ASSERT_EQ(::read(from_adder[0], &word, 1), 1);
    const char go = 'G';
    ASSERT_EQ(::write(to_holder[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(::waitpid(adder, &status, 0), adder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the adding station failed";
    for (int fd : {to_holder[0], to_holder[1], from_holder[0], from_holder[1], from_adder[0],
                   from_adder[1]}) {
      ::close(fd);
    }
    EXPECT_EQ(open_and_check(), "");
    ASSERT_EQ(open_company(), 0);
    EXPECT_GT(find_code("B01"), 0);
    // Record 7 keeps its old department or has the new one, and its key
    // says the same; every record has its keys.
    int32_t seven = 7;
    ASSERT_EQ(record_op(2, seven, data_h_, 'G'), 0);
    int32_t dept = -1;
    EXPECT_EQ(get_field(2, kFieldDept, &dept, data_h_), kFopOk);
    EXPECT_EQ(find_dept(dept, 7), 7) << dept;
    for (int h : {primary_h_, secondary_h_}) {
      int keys = 0;
      uint8_t key[kMaxKeyLength] = {};
      const int known = h == primary_h_ ? 12 : 8;
      for (int32_t r = signed_answer(find_key(key, 0, kFindEqual, h)); r > 0;
           r = signed_answer(find_key(key, known, kFindNext, h))) {
        ++keys;
      }
      EXPECT_EQ(keys, kPreloaded + 1);
    }
    close_all();
  }
}

}  // namespace
