// A change run of VNPY21 over 10,000 employees killed (SIGKILL) at random
// moments in a pseudo-terminal: at the next start the run is rolled back,
// the screen says so, and every file of the company is byte for byte as
// before the run; the run made afterwards gives what an uninterrupted one
// gives. VN_CHANGE_KILLS asks for more (or fewer) than 20 kills,
// VN_CHANGE_SEED for other moments.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/payroll/change_values_fixture.h"
#include "tests/support/station_runs.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr int kEmployees = 10000;
constexpr char kRolledBack[] = "has been rolled back";

class ChangeValuesCrash : public ChangeValuesInstallation {
 protected:
  static void SetUpTestSuite() {
    DemoOptions demo;
    demo.employees = kEmployees;
    build(demo, "crash");
  }
  static void TearDownTestSuite() { remove(); }

  // The employee master and its three indexes: all that a run changes.
  // The entries vndata log shows, one a line.
  static int log_entries() {
    const ToolRun log = run_vndata("log '" + dir_->string() + "' --tsv");
    EXPECT_EQ(log.status, 0) << log.out;
    return static_cast<int>(std::count(log.out.begin(), log.out.end(), '\n'));
  }

  std::vector<fs::path> data_files() const {
    std::vector<fs::path> files;
    for (const char* name : {"VNPY0101.DAT", "VNPY0102.DAT", "VNPY0103.DAT", "VNPY0104.DAT"}) {
      files.push_back(*dir_ / "data" / name);
    }
    return files;
  }

  // Starts the change of every employee's regular rate by *1.05 and answers
  // the confirmation.
  static void start_run(PtySession& s) {
    start(s);
    s.send("C\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Change Selected.")) << s.screen_dump();
    s.send("44\r*1.05\rQ\r");
    ASSERT_TRUE(s.wait_for_row_text(19, "Range of No.:")) << s.screen_dump();
    s.send("Q\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
    s.drain(50);
    s.send("Y\r");
  }

  // A whole run; returns its time from the confirmation on.
  double full_run() {
    PtySession s(options());
    const auto begin = std::chrono::steady_clock::now();
    start_run(s);
    EXPECT_TRUE(s.wait_for_row_text(kMessageRow, "/361", 120000)) << s.screen_dump();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    finish(s);
    return seconds;
  }
};

// Half of the kills come at a random write of the run (VN_FAULT), the other
// half at a random time after the confirmation.
TEST_F(ChangeValuesCrash, KilledAtRandomMomentsTheRunIsRolledBackWhole) {
  const char* kills_text = std::getenv("VN_CHANGE_KILLS");
  const char* seed_text = std::getenv("VN_CHANGE_SEED");
  const int kills = kills_text != nullptr ? std::atoi(kills_text) : 20;
  std::mt19937 moments(seed_text != nullptr ? static_cast<uint32_t>(std::atoi(seed_text)) : 21u);
  const std::vector<fs::path> files = data_files();
  const FileImages pristine = read_images(files);
  // The change log is in the run's unit: it holds the whole run's entries
  // (one for each employee's rate and one for the run) or none of them.
  // Its anchors go with it: an emptied log under the run's anchors would
  // read as one cut short.
  const FileImages empty_log =
      read_images({*dir_ / "data/VNPY0118.DAT", *dir_ / "user/VNPY0118.ANC"});
  const EmployeeImages before = employees();
  const double run_seconds = full_run();
  const FileImages changed = read_images(files);
  // An entry for every field the run changed (the rates and those that
  // follow them) and one for the run.
  const int run_entries = changed_fields(before, employees()) + 1;
  ASSERT_GT(run_entries, kEmployees);
  ASSERT_EQ(log_entries(), run_entries);
  ASSERT_NE(differing_files(changed, pristine), "");
  int rolled_back = 0;
  int at_writes = 0;
  bool run_again = true;
  for (int k = 0; k < kills; ++k) {
    const bool at_write = k % 2 == 0;
    const uint32_t moment = at_write ? 1 + moments() % kEmployees
                                     : moments() % static_cast<uint32_t>(run_seconds * 1000 + 1);
    SCOPED_TRACE(at_write ? "killed at write " + std::to_string(moment)
                          : "killed " + std::to_string(moment) + " ms after the confirmation");
    write_images(pristine);
    write_images(empty_log);
    bool ended = false;
    {
      PtyOptions o = options();
      if (at_write) o.env.push_back({"VN_FAULT", "write:" + std::to_string(moment) + ":kill"});
      PtySession s(o);
      start_run(s);
      if (at_write) {
        // A write beyond the run's last one kills nothing: the run ends.
        ASSERT_TRUE(s.wait_until(
            [](const PtySession& p) {
              return p.exited() || p.row_text(kMessageRow).find("/361") != std::string::npos;
            },
            120000))
            << s.screen_dump();
        ended = !s.exited();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(moment));
        ::kill(s.pid(), SIGKILL);
      }
      finish(s);
    }
    bool told = false;
    {
      PtySession s(options());
      ASSERT_TRUE(s.started()) << s.start_error();
      ASSERT_TRUE(s.wait_until([](const PtySession& p) {
        return p.screen_dump().find(kRolledBack) != std::string::npos ||
               p.row_text(kPromptRow).find("Quit,Change") != std::string::npos;
      })) << s.screen_dump();
      told = s.screen_dump().find(kRolledBack) != std::string::npos;
      if (told) {
        s.send("\r");
        EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "Quit,Change")) << s.screen_dump();
      }
      finish(s);
    }
    const FileImages now = read_images(files);
    const int logged = log_entries();
    EXPECT_EQ(logged, differing_files(now, pristine).empty() ? 0 : run_entries)
        << "the log tells what the employees hold";
    if (told) {
      ++rolled_back;
      EXPECT_EQ(differing_files(now, pristine), "") << "rolled back";
    } else {
      // Killed before the run wrote anything, or after it ended.
      EXPECT_TRUE(differing_files(now, pristine).empty() || differing_files(now, changed).empty())
          << "pristine: " << differing_files(now, pristine)
          << "; changed: " << differing_files(now, changed);
    }
    if (at_write && !ended) {
      ++at_writes;
      EXPECT_TRUE(told) << "a kill while the run writes is rolled back and told";
    }
    if (run_again && told) {
      run_again = false;
      full_run();
      EXPECT_EQ(differing_files(read_images(files), changed), "") << "the run after the kill";
      EXPECT_EQ(log_entries(), run_entries) << "the run after the kill";
      EXPECT_EQ(check(), "");
    }
  }
  EXPECT_GT(at_writes, 0);
  EXPECT_GE(rolled_back, at_writes);
  EXPECT_FALSE(run_again) << "no run was rolled back";
  EXPECT_EQ(check(), "");
  write_images(pristine);
}

}  // namespace
