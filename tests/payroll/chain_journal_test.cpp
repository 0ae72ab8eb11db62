// A chain insert is all or nothing: a station killed at any write of it
// leaves the history file and the company's chains as before or as after.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "payroll/chain.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/history_key.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/station_runs.h"

namespace {

// Breaks one chain insert at each of its writes in turn, by killing the station or by failing the
// write, and compares the data files with their images. SetUp() photographs the files, and each
// run starts from those images put back, so no run sees what the one before it left.
// insert_history() is the whole work of a station: open, insert, close, return a code. The tests
// first count its writes in an undisturbed run, and that count bounds the loop that breaks them.
class ChainJournal : public PayrollFiles {
 protected:
  void SetUp() override {
    PayrollFiles::SetUp();
    // The list is taken once, after the base fixture has set up: a file that appears in the
    // directory later is neither compared nor put back.
    for (const auto& entry : std::filesystem::directory_iterator(*dir_ / "data")) {
      files_.push_back(entry.path());
    }
    before_ = read_images(files_);
  }
  void TearDown() override {
    // Closed first, so that no handle of the test is open on a file while its old image is written
    // over it.
    close_open_files();
    write_images(before_);
    PayrollFiles::TearDown();
  }

  // Adds a deduction history record of employee 3 after the first of its
  // chain, as the posting does; the owner's ends are the caller's.
  int insert_history() {
    int master = -1;
    int history = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                              {kFileDeductionHistory, 0, 0, &history},
                              {0, 0, 0, nullptr}};
    if (!open(requests)) return 250;
    int32_t employee = 3;
    int rc = record_op(2, employee, master, kOpGet);
    if (rc != 0) return rc;
    int32_t first = employee_whole({master, employee}, kFieldDeductionHistoryFirst);
    int32_t last = employee_whole({master, employee}, kFieldDeductionHistoryLast);
    // The chain needs two records or more, so that the new one has a neighbour on both sides. With
    // a chain 5, 9 the insert gives 5, new, 9: record 5 gets a new next and record 9 a new
    // previous. The codes 250 and 251 are this helper's own.
    if (first == 0 || first == last) return 251;
    fill_record_buffer(history);
    EXPECT_EQ(put_whole_field(history, 2, kFieldOwner, employee), kFopOk);
    EXPECT_EQ(put_whole_field(history, 2, kFieldDeductionHistoryCode, 77), kFopOk);
    EXPECT_EQ(put_whole_field(history, 2, kFieldDeductionHistoryOwnerFile, kOwnerEmployee), kFopOk);
    EXPECT_EQ(put_whole_field(history, 2, kFieldHistoryUnion, 0), kFopOk);
    EXPECT_EQ(put_text_field(history, 2, kFieldHistoryCostCenter, ""), kFopOk);
    for (int f = kFieldDeductionHistoryMtd; f < kFieldDeductionHistoryMtd + 6; ++f) {
      EXPECT_EQ(put_number_field(history, 2, f, 0.0), kFopOk);
    }
    int32_t added = 0;
    rc = chain_insert_after(first, last, first, added, history, kFieldNext, kFieldPrevious);
    // Closed whether or not the insert worked, because the callers read or overwrite the files
    // next.
    close_open_files();
    return rc;
  }

  std::vector<std::filesystem::path> files_;
  FileImages before_;
};

TEST_F(ChainJournal, KilledAtEveryWriteOfAnInsertLeavesTheChainBeforeOrAfter) {
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "synced" : "not synced");
    set_journal_sync(sync);
    const auto station = [this] { return insert_history(); };
    count_station_calls(station);
    write_images(before_);
    const long writes = count_station_calls(station);
    ASSERT_GT(writes, 3) << "the add and two neighbours are written";
    const FileImages after = read_images(files_);
    // If the insert changed nothing, before and after would be the same image and the either-or
    // check below would prove nothing.
    ASSERT_NE(differing_files(after, before_), "");
    for (long n = 1; n <= writes + 1; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
      write_images(before_);
      const StationRun run = run_station(station, FaultKind::kWrite, n, FaultAction::kKill);
      // The loop goes one past the count: with 9 writes, runs 1 to 9 must be killed and run 10
      // must finish, which shows that the count missed none.
      EXPECT_EQ(run.killed, n <= writes);
      // The next station: opening the history puts the journal back.
      int history = -1;
      FileRequest requests[] = {{kFileDeductionHistory, 0, 0, &history}, {0, 0, 0, nullptr}};
      ASSERT_TRUE(open(requests)) << shown();
      close_open_files();
      const FileImages now = read_images(files_);
      EXPECT_TRUE(differing_files(now, before_).empty() || differing_files(now, after).empty())
          << "differs from before in " << differing_files(now, before_) << ", from after in "
          << differing_files(now, after);
      // The insert leaves the owner's ends alone: the checked chains are the
      // links between the records.
      if (differing_files(now, before_).empty()) {
        EXPECT_EQ(check(), "");
      }
    }
  }
  set_journal_sync(true);
}

TEST_F(ChainJournal, FailingWriteOfAnInsertLeavesTheFilesAsBefore) {
  set_journal_sync(false);
  // Once to lay out this station's journal, then counted.
  ASSERT_EQ(insert_history(), 0) << shown();
  write_images(before_);
  const long start = fault_count(FaultKind::kWrite);
  ASSERT_EQ(insert_history(), 0) << shown();
  const long writes = fault_count(FaultKind::kWrite) - start;
  ASSERT_GT(writes, 3);
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
    write_images(before_);
    fault_set(FaultKind::kWrite, n, FaultAction::kEnospc);
    EXPECT_NE(insert_history(), 0);
    fault_clear();
    EXPECT_NE(shown(), "");
    // Here the insert gets its error back and goes on running, so it must undo its own work:
    // unlike after a kill, the finished insert is not accepted.
    EXPECT_EQ(differing_files(read_images(files_), before_), "");
  }
  set_journal_sync(true);
}

}  // namespace
