// vndata check puts back what a killed station left half written, and says
// so; vndata rebuild builds an index again exactly as the installation
// builder does, and keeps off files another station holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "tests/support/console_fixture.h"
#include "tests/support/station_runs.h"
#include "tests/support/test_installation.h"
#include "tests/support/tool_run.h"
#include "tests/tools/install_fixture.h"

namespace {

// Each test has an installation of its own because the tests rename, spoil and rebuild files in
// it. The record layer in this process reaches it through use_installation, while vndata is given
// the folder as an argument.
class JournalTools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir("journal_tools");
    build_or_fail(install_options(dir_));
    use_installation(dir_);
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
  }
  void TearDown() override {
    close_open_files();
    console_.reset();
    fs::remove_all(dir_);
  }
  // File 3 gives VNPY0103.DAT: the prefix, company 01 and the file number in two digits.
  fs::path data_file(int number) const {
    char name[16];
    std::snprintf(name, sizeof name, "VNPY01%02d.DAT", number);
    return dir_ / "data" / name;
  }
  // The folder stands in quotes so that a space in the path does not split it into two arguments.
  std::string arguments(const std::string& command, const std::string& rest = "") const {
    return command + " '" + dir_.string() + "' " + rest;
  }
  // Overwrites each file that the other data folder also has; files found only in this
  // installation stay as they are.
  void restore_data_from(const fs::path& other) {
    for (const auto& entry : fs::directory_iterator(other / "data")) {
      fs::copy_file(entry.path(), dir_ / "data" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }

  // A station renaming employee 6 (its record and its name index change).
  static int rename_employee() {
    // Returns 0 when the rename went through, 250 when the files could not be opened, and
    // otherwise the code of the first step that failed, after which the later steps are skipped.
    int master = -1, by_number = -1, by_name = -1, by_social = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                              {kFileEmployeeNumberIndex, 0, 0, &by_number},
                              {kFileEmployeeNameIndex, 0, 0, &by_name},
                              {kFileEmployeeSocialIndex, 0, 0, &by_social},
                              {0, 0, 0, nullptr}};
    if (open_files("VNPY", "01", requests) != 0) return 250;
    int32_t employee = 6;
    int rc = record_op(2, employee, master, kOpGet);
    if (rc == 0) rc = put_text_field(master, 2, kFieldEmployeeName, "AAAA, FIRST BY NAME");
    if (rc == 0) rc = record_op(2, employee, master, kOpPut);
    close_open_files();
    return rc;
  }

  fs::path dir_;
  std::unique_ptr<ScriptedConsole> console_;
};

// A station killed while it writes its unit's journal record has written
// nothing in place: the check discards the record and says so. One killed
// while it writes the unit in place (the name index no longer agrees with
// the records) has its unit finished from the record: the check says that.
TEST_F(JournalTools, CheckPutsBackWhatAKilledStationLeftAndSaysSo) {
  fs::path copy = scratch_dir("journal_tools_before");
  build_or_fail(install_options(copy));
  // Counted on the second run: the first also lays out the journal file.
  count_station_calls(rename_employee);
  restore_data_from(copy);
  const long writes = count_station_calls(rename_employee);
  restore_data_from(copy);
  ASSERT_GT(writes, 4);
  fs::path renamed = scratch_dir("journal_tools_after");
  build_or_fail(install_options(renamed));
  ASSERT_EQ(run_station(rename_employee).status, 0);
  for (int f : {kFileEmployeeMaster, kFileEmployeeNameIndex}) {
    fs::copy_file(data_file(f), renamed / "data" / data_file(f).filename(),
                  fs::copy_options::overwrite_existing);
  }
  restore_data_from(copy);
  struct Case {
    long kill_at;
    const char* says;
    const fs::path* files_as;
  } const cases[] = {{writes / 3, "put back the unfinished changes of 1 station", &copy},
                     {writes - 1, "finished the changes of 1 station", &renamed}};
  for (const Case& c : cases) {
    SCOPED_TRACE("killed at write " + std::to_string(c.kill_at));
    ASSERT_TRUE(
        run_station(rename_employee, FaultKind::kWrite, c.kill_at, FaultAction::kKill).killed);
    const ToolRun check = run_vndata(arguments("check"));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find(c.says), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("company 01: no problems"), std::string::npos) << check.out;
    for (int f : {kFileEmployeeMaster, kFileEmployeeNameIndex}) {
      EXPECT_EQ(file_bytes(data_file(f)),
                file_bytes(*c.files_as / "data" / data_file(f).filename()));
    }
    const ToolRun again = run_vndata(arguments("check"));
    EXPECT_EQ(again.out.find("put back"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("finished"), std::string::npos) << again.out;
    restore_data_from(copy);
  }
  fs::remove_all(copy);
  fs::remove_all(renamed);
}

// A station killed while it writes its unit in place, whose journal record
// is then damaged: vndata check reports the journal and fails, and leaves it
// as it is; vndata apply-journal writes what can be read of it, names what
// cannot, and lets the files take changes again.
TEST_F(JournalTools, ADamagedJournalIsReportedUntilApplyJournalSettlesIt) {
  fs::path copy = scratch_dir("journal_tools_pristine");
  build_or_fail(install_options(copy));
  count_station_calls(rename_employee);
  restore_data_from(copy);
  const long writes = count_station_calls(rename_employee);
  ASSERT_GT(writes, 4);
  const std::vector<uint8_t> renamed_master = file_bytes(data_file(kFileEmployeeMaster));
  struct Case {
    const char* name;
    int64_t from_trailer;  // the byte flipped, from the record's trailer
    bool all_applied;
  } const cases[] = {{"its trailer damaged", 12, true}, {"its last change damaged", -12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore_data_from(copy);
    ASSERT_TRUE(
        run_station(rename_employee, FaultKind::kWrite, writes - 1, FaultAction::kKill).killed);
    const std::vector<uint8_t> marker = file_bytes(dir_ / "user" / "UTJRNLMK.DAT");
    int slot = -1;
    int64_t trailer = 0;
    for (int s = 0; s < 64 && slot < 0; ++s) {
      if (get_be64(marker.data() + 32 * s) != 0) {
        slot = s;
        trailer = static_cast<int64_t>(get_be64(marker.data() + 32 * s + 24));
      }
    }
    ASSERT_GE(slot, 0) << "the unit is in hand";
    char name[16];
    std::snprintf(name, sizeof name, "UTJRNL%02d.DAT", slot);
    const fs::path journal = dir_ / "user" / name;
    std::vector<uint8_t> bytes = file_bytes(journal);
    bytes[static_cast<size_t>(trailer + c.from_trailer)] ^= 0x10;
    put_file_bytes(journal, bytes);
    for (int again = 0; again < 2; ++again) {
      const ToolRun check = run_vndata(arguments("check"));
      EXPECT_NE(check.status, 0) << check.out;
      EXPECT_NE(check.out.find(std::string("a journal is damaged: ") + (dir_ / "user").string() +
                               "/" + name),
                std::string::npos)
          << check.out;
      EXPECT_NE(check.out.find("VNPY0101.DAT"), std::string::npos) << "the files it names\n"
                                                                   << check.out;
    }
    char number[4];
    std::snprintf(number, sizeof number, "%02d", slot);
    const ToolRun applied = run_vndata(arguments("apply-journal", number));
    EXPECT_EQ(applied.status, c.all_applied ? 0 : 1) << applied.out;
    EXPECT_NE(applied.out.find("the journal is settled"), std::string::npos) << applied.out;
    EXPECT_EQ(applied.out.find("cannot be read") == std::string::npos, c.all_applied)
        << applied.out;
    if (c.all_applied) {
      EXPECT_EQ(file_bytes(data_file(kFileEmployeeMaster)), renamed_master);
    } else {
      // What could not be written is the index's to mend.
      EXPECT_EQ(run_vndata(arguments("rebuild", "VNPY0103.DAT")).status, 0);
    }
    const ToolRun check = run_vndata(arguments("check"));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("company 01: no problems"), std::string::npos) << check.out;
  }
  restore_data_from(copy);
  fs::remove_all(copy);
}

TEST_F(JournalTools, RebuildGivesTheIndexTheInstallationBuilt) {
  const std::vector<uint8_t> built = file_bytes(data_file(kFileEmployeeNameIndex));
  std::vector<uint8_t> spoilt = built;
  // A node's count out of range and the header marked.
  spoilt[static_cast<size_t>(spoilt.size() / 36)] ^= 0x7f;
  spoilt[kIhDamaged] = kIndexDamagedMark;
  put_file_bytes(data_file(kFileEmployeeNameIndex), spoilt);
  // Shows that the damage is noticed; otherwise the clean check after the rebuild would prove
  // little.
  EXPECT_NE(run_vndata(arguments("check")).status, 0);
  const ToolRun rebuilt = run_vndata(arguments("rebuild", "VNPY0103.DAT"));
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.out;
  EXPECT_NE(rebuilt.out.find("VNPY0103.DAT: rebuilt from the records of VNPY0101.DAT"),
            std::string::npos)
      << rebuilt.out;
  // Comparing with the builder's bytes asks more than a passing check does: the same keys must lie
  // in the same nodes at the same places.
  EXPECT_EQ(file_bytes(data_file(kFileEmployeeNameIndex)), built);
  EXPECT_EQ(run_vndata(arguments("check")).status, 0);
}

TEST_F(JournalTools, RebuildKeepsOffFilesAnotherStationHolds) {
  // The two pipes fix the order without any sleeping. The child reports once it has the master
  // open, then waits until the parent has seen the rebuild refused.
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    int master = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master}, {0, 0, 0, nullptr}};
    // 'O' says that the file is open and 'E' that it was refused; the parent goes on only after
    // 'O'.
    const char word = open_files("VNPY", "01", requests) == 0 ? 'O' : 'E';
    if (::write(from_child[1], &word, 1) != 1) ::_exit(1);
    char go;
    // The file stays held for as long as this read waits. The child then leaves by _exit, which
    // skips the exit handlers it inherited from the test program.
    if (::read(to_child[0], &go, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  char word = 0;
  ASSERT_EQ(::read(from_child[0], &word, 1), 1);
  ASSERT_EQ(word, 'O');
  const std::vector<uint8_t> before = file_bytes(data_file(kFileEmployeeNumberIndex));
  // File 2 is the employee number index, yet the child holds only the master. The refusal names
  // VNPY0101.DAT because the index is built from the records in it.
  const ToolRun refused = run_vndata(arguments("rebuild", "2"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("VNPY0101.DAT is in use at another station"), std::string::npos)
      << refused.out;
  EXPECT_EQ(file_bytes(data_file(kFileEmployeeNumberIndex)), before);
  const char go = 'G';
  ASSERT_EQ(::write(to_child[1], &go, 1), 1);
  int status = 0;
  ::waitpid(holder, &status, 0);
  // The same command succeeds once waitpid has seen the holder end, so it was the held file that
  // stood in the way.
  EXPECT_EQ(run_vndata(arguments("rebuild", "2")).status, 0);
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
}

}  // namespace

// A rebuild killed at any moment, or whose last sync fails, leaves the index
// as it was (here the same bytes as the rebuilt one): never a half-written
// file, whose header of zeros would read as an empty index.
TEST(IndexRebuild, CutShortAtAnyMomentLeavesTheIndexWhole) {
  const fs::path dir = scratch_dir("rebuild_cut_short");
  // Ten thousand employees make the rebuild longer, which gives the kills more of it to land in.
  build_or_fail(install_options(dir, 10000));
  const fs::path index = dir / "data" / "VNPY0103.DAT";
  const std::vector<uint8_t> built = file_bytes(index);
  const std::string vndata = std::string(VN_BIN_DIR) + "/vndata";
  const std::string folder = dir.string();
  // Started with fork and execl so that the test has a process id to kill; status 127 means that
  // the program could not be started.
  auto start_rebuild = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(vndata.c_str(), "vndata", "rebuild", folder.c_str(), "3",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return child;
  };
  auto rebuild_killed_after = [&](std::chrono::microseconds delay) {
    const pid_t child = start_rebuild();
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone before the index is read and the next
    // rebuild starts.
    int status = 0;
    ::waitpid(child, &status, 0);
  };
  // One undisturbed run is timed first, and its length is the upper end of the random delays
  // below.
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(start_rebuild(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(file_bytes(index), built);
  // The seed is fixed, but the delays also depend on the measured time. A kill that comes after
  // the rebuild has ended does no harm to the test, since the finished index has the same bytes.
  std::mt19937 random(7);
  for (int kill = 0; kill < 16; ++kill) {
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<int64_t>(0, whole_run.count())(random));
    rebuild_killed_after(delay);
    ASSERT_EQ(file_bytes(index), built) << "killed after " << delay.count() << " us";
  }
  const ToolRun failed = run_vndata("rebuild '" + folder + "' 3", "VN_FAULT=sync:1:eio");
  EXPECT_NE(failed.status, 0) << failed.out;
  EXPECT_NE(failed.out.find("cannot be written to the disk"), std::string::npos) << failed.out;
  EXPECT_EQ(file_bytes(index), built);
  // The failed run must not leave its unfinished index behind under the .NEW name either.
  EXPECT_FALSE(fs::exists(dir / "data" / "VNPY0103.NEW"));
  EXPECT_EQ(run_vndata("check '" + folder + "'").status, 0);
  fs::remove_all(dir);
}
