// Posting and clearing are exact after a crash at any moment: a station
// killed (or failing) at a write of a run leaves the files so that the next
// full run ends them byte for byte as an uninterrupted run does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "platform/fault_injection.h"
#include "records/journal.h"
#include "tests/payroll/posting_fixture.h"
#include "tests/support/station_runs.h"

namespace {

const int32_t kPayDay = day_number(2026, 12, 18);
// Three headers of two to a unit: a crash may fall in either unit.
constexpr int kSmallUnit = 2;

// A few headers with every kind of step: new history records of an
// employee, a job and a cost center, code totals, W.C. and union days, a
// union's deduction, and a header with no room needed.
class SmallCompanyCrash : public PostingCompany {
 protected:
  void SetUp() override {
    PostingCompany::SetUp();
    const int32_t a =
        add_employee("000001", 1, {{kFieldRegularPayType, 1}, {kFieldRegularPayRate, 20}});
    const int32_t b = add_employee(
        "000002", 2,
        {{kFieldRegularPayType, 4}, {kFieldRegularPayRate, 800}, {kFieldRegularHours, 80}});
    for (int k = 0; k < 2; ++k) {
      const int32_t h =
          add_header(a, kPayDay + k, {{kFieldHeaderRegularHours, 16}, {kFieldHeaderIncome, 320}});
      add_line(h, false, line(1, 8, 20, k, {{kFieldLineJob, "J1001"}}));
      add_line(h, false, line(1, 8, 20, k + 1));
      add_line(
          h, true,
          {{kFieldLineCode, 1}, {kFieldLineDeductionAmount, 30}, {kFieldLineCostCenter, "SHOP"}});
    }
    const int32_t h = add_header(b, kPayDay, {{kFieldHeaderIncome, 830}, {kFieldHeaderDays, 5}});
    add_line(h, false, line(4, 80, 800, 0, {{kFieldLineRateKind, "N"}}));
    add_line(h, false, line(2, 2, 15, 1));
    add_line(h, true, {{kFieldLineCode, 7}, {kFieldLineDeductionAmount, 9}, {kFieldLineUnion, 7}});
    set_journal_sync(false);
  }
  void TearDown() override {
    fault_clear();
    set_journal_sync(true);
    PostingCompany::TearDown();
  }
  static std::vector<Set> line(int pay_type, double hours, double rate, int day,
                               const std::vector<Set>& more = {}) {
    std::vector<Set> fields = {{kFieldLineCode, static_cast<double>(pay_type)},
                               {kFieldLineHours, hours},
                               {kFieldLineRate, rate},
                               {kFieldLineRateKind, "Y"},
                               {kFieldLineWorkComp, "5403"},
                               {kFieldLineCostCenter, "SHOP"},
                               {kFieldLineUnion, 7},
                               {kFieldLineWorkDate, static_cast<double>(kPayDay - 5 + day)}};
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  }

 public:
  int post_small() { return post(0, kLastDay, kSmallUnit).status; }
  int clear_small() { return clear(0, kLastDay, kSmallUnit).status; }
};

TEST_F(SmallCompanyCrash, KilledAtEveryWriteTheNextRunEndsAsAnUninterruptedOne) {
  const std::vector<std::filesystem::path> files = data_files();
  const FileImages pristine = read_images(files);
  ASSERT_EQ(post_small(), 0) << shown();
  const FileImages posted = read_images(files);
  ASSERT_EQ(clear_small(), 0) << shown();
  const FileImages cleared = read_images(files);
  struct Run {
    const char* name;
    const FileImages& from;
    const FileImages& to;
    int (SmallCompanyCrash::*run)();
  } const runs[] = {{"posting", pristine, posted, &SmallCompanyCrash::post_small},
                    {"clear", posted, cleared, &SmallCompanyCrash::clear_small}};
  for (const Run& r : runs) {
    write_images(r.from);
    const auto station = [this, &r] { return (this->*r.run)(); };
    // Once for a station to lay out its journal, then counted.
    count_station_calls(station);
    write_images(r.from);
    const long writes = count_station_calls(station);
    ASSERT_GT(writes, 4) << r.name;
    for (long n = 1; n <= writes; ++n) {
      SCOPED_TRACE(std::string(r.name) + " killed at write " + std::to_string(n) + " of " +
                   std::to_string(writes));
      write_images(r.from);
      EXPECT_TRUE(run_station(station, FaultKind::kWrite, n, FaultAction::kKill).killed);
      ASSERT_EQ((this->*r.run)(), 0) << shown();
      EXPECT_EQ(differing_files(read_images(files), r.to), "");
      EXPECT_EQ(check(), "");
    }
  }
}

TEST_F(SmallCompanyCrash, AFailingWriteOrSyncLeavesWhatTheNextRunEndsExactly) {
  set_journal_sync(true);
  const std::vector<std::filesystem::path> files = data_files();
  const FileImages pristine = read_images(files);
  // Once to lay out this station's journal, then counted.
  ASSERT_EQ(post_small(), 0) << shown();
  const FileImages posted = read_images(files);
  write_images(pristine);
  fault_reset_counts();
  ASSERT_EQ(post_small(), 0) << shown();
  const long calls[] = {fault_count(FaultKind::kWrite), fault_count(FaultKind::kSync),
                        fault_count(FaultKind::kLock)};
  ASSERT_GT(calls[0], 4);
  ASSERT_GT(calls[1], 0);
  ASSERT_GT(calls[2], 4);
  struct Fault {
    FaultKind kind;
    FaultAction action;
    const char* name;
  } const faults[] = {{FaultKind::kWrite, FaultAction::kEio, "write EIO"},
                      {FaultKind::kWrite, FaultAction::kEnospc, "write ENOSPC"},
                      {FaultKind::kWrite, FaultAction::kShort, "short write"},
                      {FaultKind::kSync, FaultAction::kEio, "sync EIO"},
                      // A lock that fails inside a unit fails the step in hand: the
                      // header's other steps are put back with it.
                      {FaultKind::kLock, FaultAction::kEio, "lock EIO"}};
  for (const Fault& f : faults) {
    const long count = calls[static_cast<int>(f.kind)];
    for (long n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(f.name) + " at call " + std::to_string(n) + " of " +
                   std::to_string(count));
      write_images(pristine);
      fault_reset_counts();
      fault_set(f.kind, n, f.action);
      const RunOutcome failed = post(0, kLastDay, kSmallUnit);
      fault_clear();
      EXPECT_NE(failed.status, 0) << "a failure reported as success";
      EXPECT_EQ(check(), "") << "after the failed run";
      ASSERT_EQ(post_small(), 0) << shown();
      EXPECT_EQ(differing_files(read_images(files), posted), "");
    }
  }
}

// The demo company killed at random moments of one run; VN_CRASH_KILLS
// asks for more (or fewer) than a hundred, VN_CRASH_SEED for other moments.
TEST_F(DemoPosting, KilledAtAHundredRandomMomentsTheNextRunEndsAsAnUninterruptedOne) {
  set_journal_sync(false);
  const char* kills_text = std::getenv("VN_CRASH_KILLS");
  const char* seed_text = std::getenv("VN_CRASH_SEED");
  const int kills = kills_text != nullptr ? std::atoi(kills_text) : 100;
  std::mt19937 moments(seed_text != nullptr ? static_cast<uint32_t>(std::atoi(seed_text)) : 19u);
  const std::vector<std::filesystem::path> files = data_files();
  const FileImages pristine = read_images(files);
  ASSERT_EQ(post().status, 0) << shown();
  const FileImages posted = read_images(files);
  write_images(pristine);
  fault_reset_counts();
  ASSERT_EQ(post().status, 0) << shown();
  const long writes = fault_count(FaultKind::kWrite);
  ASSERT_GT(writes, 20);
  int killed = 0;
  for (int k = 0; k < kills; ++k) {
    const long n = 1 + static_cast<long>(moments() % static_cast<uint32_t>(writes));
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    write_images(pristine);
    killed +=
        run_station([this] { return post().status; }, FaultKind::kWrite, n, FaultAction::kKill)
            .killed;
    ASSERT_EQ(post().status, 0) << shown();
    EXPECT_EQ(differing_files(read_images(files), posted), "");
    EXPECT_EQ(check(), "");
  }
  EXPECT_GT(killed, kills * 9 / 10);
  set_journal_sync(true);
}

}  // namespace
