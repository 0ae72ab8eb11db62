// Stations of one company on two NFS clients, run by tests/nfs/nfs_suite.sh
// inside its guest: this process is a station of client 1 and builds the
// installation at NFS_COMPANY, where every station (tests/nfs/nfs_station.sh)
// finds it through its own client's mount. Two quick-edit consoles on one
// employee, a save killed on one client and the next save on the other, the
// stress program with four stations on each client, and the check from the
// other client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "platform/dos_files.h"
#include "platform/region_locks.h"
#include "platform/syscall_counts.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFirstLineRow = 4;
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr char kMenu[] = "Specify,Edit,Turn Sure Off";

int row_of(int line) { return kFirstLineRow + line - 1; }

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// What a command printed and its exit status.
struct CommandRun {
  int status = -1;
  std::string out;
};

CommandRun run_command(const std::string& command) {
  CommandRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, got);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// A command line run as a station of NFS client `client`.
std::string on_client(int client, const std::string& command) {
  return quoted(env_or_empty("NFS_STATION")) + " " + std::to_string(client) + " " + command;
}

class TwoClients : public PayrollFiles {
 protected:
  // On NFS a file still open somewhere stays as a hidden name for a while.
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*dir_, ignored);
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    if (env_or_empty("NFS_STATION").empty()) GTEST_SKIP() << "runs in the guest of nfs_suite.sh";
    PayrollFiles::SetUp();
  }

  PtyOptions options(int client, int console) const {
    PtyOptions o;
    o.argv = {env_or_empty("NFS_STATION"), std::to_string(client), pty_bin("VNPY0802"),
              "VNPY2002.OVR"};
    o.env = {{"AUSER", dir_->string() + "/user/"},        {"APROGS", dir_->string() + "/progs/"},
             {"AFILES", dir_->string() + "/files/"},      {"TERMNO", std::to_string(console)},
             {"NFS_ST1", env_or_empty("NFS_ST1")},        {"NFS_ST2", env_or_empty("NFS_ST2")},
             {"NFS_COMPANY", env_or_empty("NFS_COMPANY")}};
    o.working_dir = dir_->string();
    return o;
  }

  static void start(PtySession& s) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
  }

  // Field lines of `console`: the employee number, then the name to edit.
  void specify(int client, int console) {
    PtySession s(options(client, console));
    start(s);
    s.send("S\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Specify Selected.")) << s.screen_dump();
    s.send("1\r2\rE\rQ\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
    s.send("Y\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    s.hangup();
    s.wait_for_exit();
  }

  static void open_employee(PtySession& s, const char* number) {
    s.send("E\r");
    ASSERT_TRUE(s.wait_for_row_text(2, "Value")) << s.screen_dump();
    s.send(std::string(number) + "\r");
  }

  // Saves `name` as the name of the employee open on line 1; true once the
  // first line asks for the next employee.
  static bool save_name(PtySession& s, const std::string& name) {
    s.send(name + "\rY\r");
    return s.wait_until([](const PtySession& p) {
      return p.row_text(row_of(1)).find("______") != std::string::npos;
    });
  }

  std::string stored_name(int32_t employee) {
    EmployeeRecord e;
    FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &e.handle},
                              {0, 0, 0, nullptr}};
    EXPECT_TRUE(open(requests)) << shown();
    int32_t n = employee;
    e.record_no = n;
    EXPECT_EQ(record_op(2, n, e.handle, kOpGet), 0) << shown();
    std::string name = employee_text(e, kFieldEmployeeName);
    close_files(requests);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
  }

  // vndata check of the installation, run on `client`.
  CommandRun check_on(int client) {
    return run_command(
        on_client(client, quoted(pty_bin("vndata")) + " check " + quoted(dir_->string())));
  }
};

TEST_F(TwoClients, TheMountsAreTwoClientsOfOneExport) {
  const std::string mine = (*dir_ / "user" / "UTPATHTB.DAT").string();
  const CommandRun seen = run_command(on_client(2, "ls " + quoted(mine)));
  EXPECT_EQ(seen.status, 0) << seen.out;
  const CommandRun mounts = run_command(
      on_client(2, "grep " + quoted(env_or_empty("NFS_COMPANY")) + " /proc/self/mounts"));
  EXPECT_NE(mounts.out.find("addr=127.0.0.2"), std::string::npos) << mounts.out;
  EXPECT_NE(mounts.out.find("vers=4.1"), std::string::npos) << mounts.out;
}

TEST_F(TwoClients, QuickEditConsolesOnTwoClientsEditingOneEmployee) {
  specify(1, 16);
  specify(2, 17);
  PtySession a(options(1, 16));
  start(a);
  open_employee(a, "000009");
  ASSERT_TRUE(a.wait_for_row_text(row_of(1), "000009")) << a.screen_dump();
  a.drain();

  PtySession b(options(2, 17));
  start(b);
  open_employee(b, "000009");
  ASSERT_TRUE(b.wait_for_row_text(kMessageRow, "/6")) << b.screen_dump();

  ASSERT_TRUE(save_name(a, "SAVED ON CLIENT 1")) << a.screen_dump();
  b.send("000009\r");
  ASSERT_TRUE(b.wait_for_row_text(row_of(1), "000009")) << b.screen_dump();
  EXPECT_TRUE(b.wait_for_row_text(row_of(2), "SAVED ON CLIENT 1")) << b.screen_dump();
  ASSERT_TRUE(save_name(b, "THEN ON CLIENT 2")) << b.screen_dump();
  a.hangup();
  b.hangup();
  a.wait_for_exit();
  b.wait_for_exit();
  EXPECT_EQ(stored_name(9), "THEN ON CLIENT 2");
  const CommandRun check = check_on(2);
  EXPECT_EQ(check.status, 0) << check.out;
}

// Console numbers are claimed on the company's user folder, which both
// machines share: the same number on the other machine is refused.
TEST_F(TwoClients, OneConsoleNumberOnTwoClientsIsRefusedOnTheSecond) {
  PtySession first(options(1, 12));
  start(first);
  PtySession second(options(2, 12));
  ASSERT_TRUE(second.started()) << second.start_error();
  EXPECT_TRUE(second.wait_for_text("Console number 12 is in use by another station."))
      << second.output();
  EXPECT_EQ(second.wait_for_exit(), 0);
  PtySession other(options(2, 13));
  start(other);
}

// A save killed on client 1 at one of its writes leaves its journal hot;
// the next save, on client 2, puts it back first and saves whole.
TEST_F(TwoClients, ASaveKilledOnOneClientAndTheNextSaveOnTheOther) {
  specify(1, 23);
  specify(2, 24);
  int killed = 0;
  for (long write : {2L, 4L, 6L, 8L}) {
    SCOPED_TRACE("killed at write " + std::to_string(write));
    const std::string before = stored_name(7);
    PtyOptions dying = options(1, 23);
    dying.env.push_back({"VN_FAULT", "write:" + std::to_string(write) + ":kill"});
    PtySession s(dying);
    start(s);
    open_employee(s, "000007");
    ASSERT_TRUE(s.wait_for_row_text(row_of(1), "000007")) << s.screen_dump();
    const std::string name = "KILLED AT WRITE " + std::to_string(write);
    if (save_name(s, name)) {
      s.hangup();
      s.wait_for_exit();
      continue;
    }
    ASSERT_EQ(s.wait_for_exit(), 128 + 9) << s.screen_dump();
    ++killed;
    PtySession next(options(2, 24));
    start(next);
    open_employee(next, "000007");
    ASSERT_TRUE(next.wait_for_row_text(row_of(1), "000007")) << next.screen_dump();
    // The name it shows is the one before the save or the one saved.
    EXPECT_TRUE(next.wait_until([&](const PtySession& p) {
      const std::string shown_name = p.row_text(row_of(2));
      return shown_name.find(before) != std::string::npos ||
             shown_name.find(name) != std::string::npos;
    })) << next.screen_dump();
    const std::string again = "SAVED AFTER " + std::to_string(write);
    ASSERT_TRUE(save_name(next, again)) << next.screen_dump();
    next.hangup();
    next.wait_for_exit();
    EXPECT_EQ(stored_name(7), again);
    const CommandRun check = check_on(2);
    EXPECT_EQ(check.status, 0) << check.out;
  }
  EXPECT_GT(killed, 0) << "no write of the save was reached";
}

// Four stations on each client for 30 seconds, then the reconciliation and
// the structural check, both from client 2.
TEST_F(TwoClients, StressProgramWithFourStationsOnEachClient) {
  const std::string stress = quoted(pty_bin("stress_bench"));
  const std::string dir = quoted(env_or_empty("NFS_COMPANY") + "/stress");
  CommandRun prepared = run_command(on_client(1, stress + " --phase prepare --dir " + dir));
  ASSERT_EQ(prepared.status, 0) << prepared.out;
  // One client alone first, for the figure of one machine.
  const CommandRun alone = run_command(on_client(1, stress +
                                                        " --phase run --procs 4 --seconds 5 "
                                                        "--mix write --first-station 1 --dir " +
                                                        dir));
  ASSERT_EQ(alone.status, 0) << alone.out;
  std::printf("one client: %s", alone.out.c_str());
  prepared = run_command(on_client(1, stress + " --phase prepare --dir " + dir));
  ASSERT_EQ(prepared.status, 0) << prepared.out;
  const std::string both =
      on_client(1, stress +
                       " --phase run --procs 4 --seconds 30 --mix write --first-station 1 "
                       "--dir " +
                       dir) +
      " & " +
      on_client(2, stress +
                       " --phase run --procs 4 --seconds 30 --mix write --first-station 5 "
                       "--dir " +
                       dir) +
      " & wait %1 && wait %2";
  const CommandRun ran = run_command("sh -c " + quoted(both));
  std::printf("two clients:\n%s", ran.out.c_str());
  ASSERT_EQ(ran.status, 0) << ran.out;
  const CommandRun verified = run_command(on_client(2, stress + " --phase verify --dir " + dir));
  std::printf("%s", verified.out.c_str());
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_NE(verified.out.find("stations=8 "), std::string::npos) << verified.out;
  EXPECT_NE(verified.out.find("inconsistencies=0 lost=0"), std::string::npos) << verified.out;
  const CommandRun check = run_command(on_client(2, quoted(pty_bin("vndata")) + " check " + dir));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("company 01: no problems"), std::string::npos) << check.out;
}

// Backups taken on client 2 while four stations hammer the company on
// client 1: every one is the company between two of their units (vndata
// verify checks the copy with the totals), and the stations lose nothing.
TEST_F(TwoClients, BackupsOnOneClientWhileStationsWorkOnTheOther) {
  const std::string stress = quoted(pty_bin("stress_bench"));
  const std::string vndata = quoted(pty_bin("vndata"));
  const std::string dir = quoted(env_or_empty("NFS_COMPANY") + "/stress");
  const std::string archive = env_or_empty("NFS_COMPANY") + "/backup.tar";
  const CommandRun prepared = run_command(on_client(1, stress + " --phase prepare --dir " + dir));
  ASSERT_EQ(prepared.status, 0) << prepared.out;
  const std::string backups = on_client(2, vndata + " backup " + dir + " " + quoted(archive)) +
                              " && " + on_client(2, vndata + " verify " + quoted(archive));
  const std::string both =
      on_client(1, stress +
                       " --phase run --procs 4 --seconds 5 --mix write --first-station 1 --dir " +
                       dir) +
      " & " + backups + " && " + backups + " && " + backups + " && wait %1";
  const CommandRun ran = run_command("sh -c " + quoted(both));
  std::printf("%s", ran.out.c_str());
  ASSERT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("whole, and vndata check finds no problems"), std::string::npos)
      << ran.out;
  const CommandRun verified = run_command(on_client(2, stress + " --phase verify --dir " + dir));
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_NE(verified.out.find("inconsistencies=0 lost=0"), std::string::npos) << verified.out;
}

// An index rebuilt on client 1 is put in place under its name; client 2,
// which looked the name up before, opens the new file at once
// (lookupcache=none), not the one it replaced.
TEST_F(TwoClients, AnIndexRebuiltOnOneClientIsTheNewFileOnTheOther) {
  const std::string index = quoted((*dir_ / "data" / "VNPY0103.DAT").string());
  const CommandRun before = run_command(on_client(2, "stat -c %i " + index));
  ASSERT_EQ(before.status, 0) << before.out;
  const CommandRun rebuilt = run_command(
      on_client(1, quoted(pty_bin("vndata")) + " rebuild " + quoted(dir_->string()) + " 3"));
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.out;
  const CommandRun mine = run_command(on_client(1, "stat -c %i " + index));
  const CommandRun theirs = run_command(on_client(2, "stat -c %i " + index));
  EXPECT_NE(mine.out, before.out) << "the rebuild put a new file in place";
  EXPECT_EQ(theirs.out, mine.out);
  const CommandRun check = check_on(2);
  EXPECT_EQ(check.status, 0) << check.out;
}

// On NFS the journals' marker is read and written under a lock of its
// bytes. Another station's lock of them from the other client, held longer
// than the platform's own moment of retries (a slow server), is waited
// out: the unit's end goes through, never an error.
TEST_F(TwoClients, AUnitWaitsOutTheOtherClientsLockOfTheMarker) {
  const std::string name = dir_->filename().string();
  const std::string marker = env_or_empty("NFS_ST2") + "/" + name + "/user/UTJRNLMK.DAT";
  EmployeeRecord e;
  int indexes[3];
  FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &e.handle},
                            {kFileEmployeeNumberIndex, 0, 0, &indexes[0]},
                            {kFileEmployeeNameIndex, 0, 0, &indexes[1]},
                            {kFileEmployeeSocialIndex, 0, 0, &indexes[2]},
                            {0, 0, 0, nullptr}};
  ASSERT_TRUE(open(requests)) << shown();
  ASSERT_EQ(begin_unit(), 0);
  int32_t n = 11;
  ASSERT_EQ(record_op(2, n, e.handle, kOpGet), 0) << shown();
  ASSERT_EQ(put_text_field(e.handle, 2, kFieldEmployeeName, "WAITED FOR THE MARKER"), 0);
  EXPECT_EQ(record_op(2, n, e.handle, 'P'), 0) << shown();
  // Client 2 holds the marker's bytes while this unit ends.
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = ::open(marker.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 4096;
    const char answer = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
    if (::write(locked[1], &answer, 1) != 1) ::_exit(1);
    ::usleep(800000);
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(locked[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(end_unit(), 0) << shown();
  int status = 0;
  EXPECT_EQ(::waitpid(holder, &status, WNOHANG), holder) << "the unit ended after the lock";
  ::waitpid(holder, &status, 0);
  close_files(requests);
  EXPECT_EQ(stored_name(11), "WAITED FOR THE MARKER");
  const CommandRun check = check_on(2);
  EXPECT_EQ(check.status, 0) << check.out;
}

// A read on the mount is a pread under a momentary shared lock of its
// region, never a copy from a mapping that the client would not refresh.
TEST_F(TwoClients, ReadsOnTheMountArePreadsUnderAMomentaryLock) {
  const std::string path = (*dir_ / "user" / "READS.DAT").string();
  int handle = -1;
  ASSERT_EQ(dos_create(path.c_str(), kShareShared, false, &handle), 0);
  uint8_t bytes[64] = {};
  int count = 0;
  ASSERT_EQ(dos_write(handle, bytes, sizeof bytes, &count), 0);
  reset_syscall_counts();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(dos_seek(handle, 16, kSeekStart, nullptr), 0);
    ASSERT_EQ(dos_read(handle, bytes, 16, &count), 0);
    EXPECT_EQ(count, 16);
  }
  EXPECT_EQ(syscall_counts.mapped_reads, 0);
  EXPECT_EQ(syscall_counts.map_calls, 0);
  EXPECT_EQ(syscall_counts.reads, 3);
  EXPECT_EQ(syscall_counts.lock_calls, 6) << "a shared lock and its unlock for each read";
  dos_close(handle);
  fs::remove(path);
}

// The time of a lock and its unlock of a region of a file on the mount.
TEST_F(TwoClients, LockRoundTrip) {
  const std::string path = (*dir_ / "user" / "ROUNDTRIP.DAT").string();
  int handle = -1;
  ASSERT_EQ(dos_create(path.c_str(), kShareShared, false, &handle), 0);
  constexpr int kRounds = 500;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(platform_lock_region(handle, 100, 10), 0);
    ASSERT_EQ(platform_unlock_region(handle, 100, 10), 0);
  }
  const auto spent =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began);
  std::printf("lock round trip on NFS: %.0f us\n", spent.count() / kRounds);
  dos_close(handle);
  fs::remove(path);
}

}  // namespace
