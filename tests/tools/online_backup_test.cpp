// Backups taken while stations post pay and hammer the company at once: each
// backup, restored into an installation of its own, passes vndata check
// with the totals and is the company as it stood between two units: the
// posting's entries in its change log count exactly the headers posted in
// its files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "payroll/change_log.h"
#include "payroll/control_record.h"
#include "payroll/date_range.h"
#include "payroll/payroll_files.h"
#include "payroll/posting_run.h"
#include "payroll/update_run.h"
#include "payroll/update_transactions.h"
#include "platform/dos_files.h"
#include "platform/terminal.h"
#include "records/data_file_header.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "tests/support/answer_every_prompt.h"
#include "tests/support/console_fixture.h"
#include "tests/support/test_installation.h"
#include "tests/support/tool_run.h"
#include "tests/tools/install_fixture.h"
#include "tools/change_log_tool.h"
#include "tools/company_files.h"
#include "tools/data_image.h"
#include "tools/data_tool.h"
#include "tools/file_enlarge.h"
#include "tools/record_reader.h"

namespace {

constexpr int kEmployees = 100;
constexpr int kBackups = 2;

// A long-running command whose output and status are read at its end.
class Background {
 public:
  // The command starts at once and runs beside the test. Its error output joins the pipe, and the
  // shell adds the exit status as a last line for finish to read.
  explicit Background(const std::string& command)
      : pipe_(::popen((command + " 2>&1; echo \"exit=$?\"").c_str(), "r")) {}
  // A test that returns early from a failed ASSERT still waits here for the command to end.
  ~Background() {
    if (pipe_ != nullptr) finish();
  }
  // Reads until the pipe closes, so it blocks while the command runs. Call it once: it clears
  // pipe_, which also keeps the destructor from closing the pipe again.
  ToolRun finish() {
    ToolRun r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe_)) > 0) r.out.append(buffer, n);
    ::pclose(pipe_);
    pipe_ = nullptr;
    // The last mark is the shell's own, even if the command printed "exit=" itself. Output of
    // "done", then "exit=3", gives status 3 and leaves "done" in out.
    const size_t mark = r.out.rfind("exit=");
    if (mark != std::string::npos) {
      r.status = std::atoi(r.out.c_str() + mark + 5);
      r.out.erase(mark);
    }
    return r;
  }

 private:
  FILE* pipe_;
};

class OnlineBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir("online");
    build_or_fail(install_options(dir_, kEmployees));
    use_installation(dir_);
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    // Room for the stress stations' adds, then their preloaded records.
    std::ostringstream said;
    // The file is enlarged before the prepare phase below, which already puts records into the
    // installation.
    ASSERT_EQ(enlarge_file(dir_.string(), kFileWorkCompUnion, "01", 20000, said, said), 0)
        << said.str();
    const ToolRun prepared = run_command(std::string("'") + VN_BIN_DIR +
                                         "/stress_bench' --phase prepare --dir " + quoted(dir_));
    ASSERT_EQ(prepared.status, 0) << prepared.out;
  }
  void TearDown() override {
    close_open_files();
    console_.reset();
    for (const fs::path& d : others_) fs::remove_all(d);
    fs::remove_all(dir_);
  }

  static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }
  // The directory is noted for TearDown before the caller uses it, so it is removed even if the
  // test stops early.
  fs::path other(const std::string& name) {
    others_.push_back(scratch_dir(name));
    return others_.back();
  }

  // A station posting every pending transaction, one header a unit, with
  // the change log's entry of each unit, as VNPY19's Update does.
  [[noreturn]] static void posting_station() {
    // The forked child has a copy of the fixture's memory, with its handles, arena and file slots.
    // They are reset so that it opens files as a station of its own.
    dos_reset_handles();
    arena_reset();
    clear_file_slots();
    message_pending = false;
    AnswerEveryPrompt user;
    set_terminal_device(&user);
    std::strcpy(run_context.prefix, "VNPY");
    std::strcpy(run_context.company, "01");
    std::strcpy(run_context.version, kUpdateVersion);
    run_context.program_number = kUpdateProgram;
    PostingRun run;
    // One header a unit makes many short units, and so many points between units at which a backup
    // can fall.
    run.headers_per_unit = 1;
    int rc = open_posting_files(run.files);
    if (rc == 0) rc = read_control_record(run.files.employees);
    if (rc == 0) rc = set_range_keys(run);
    // posted is counted because a run that posts nothing exits with 1, which the parent reports as
    // a failure.
    int posted = 0, no_employee = 0;
    RunLog log;
    log.start(kEntryUpdateRun, static_cast<int32_t>(run.date_from),
              static_cast<int32_t>(run.date_to));
    // run keeps only a pointer, so log must live until post_transactions has returned.
    run.log = &log;
    if (rc == 0) rc = post_transactions(run, nullptr, &posted, &no_employee);
    close_posting_files(run.files);
    ::_exit(rc == 0 && posted > 0 ? 0 : 1);
  }

  fs::path dir_;
  std::vector<fs::path> others_;
  std::unique_ptr<ScriptedConsole> console_;
};

TEST_F(OnlineBackup, EveryBackupTakenWhileStationsPostOrStressIsTheCompanyBetweenTwoUnits) {
  const fs::path folder = other("online_archives");
  fs::create_directories(folder);
  std::vector<fs::path> archives;
  // An ASSERT in a lambda returns from the lambda only: a failed backup ends its batch, and the
  // test goes on with the archive's path already in the list.
  const auto backups = [&](const char* during) {
    for (int k = 0; k < kBackups; ++k) {
      archives.push_back(folder / (during + std::to_string(k) + ".tar"));
      const ToolRun backup =
          run_vndata("backup " + quoted(dir_) + " " + quoted(archives.back()), "AFSYNC=0");
      ASSERT_EQ(backup.status, 0) << backup.out;
    }
  };
  // The posting holds the files it posts exclusively, so the stress
  // stations come after it.
  const pid_t posting = ::fork();
  // The child never returns from this call; it leaves through _exit, so it runs neither the rest
  // of the test nor the fixture's TearDown.
  if (posting == 0) posting_station();
  ASSERT_GT(posting, 0);
  backups("posting");
  int status = 0;
  ASSERT_EQ(::waitpid(posting, &status, 0), posting);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the posting station";
  {
    // The stations start here and work while the backups below are taken; finish then waits for
    // them, so that the verify phase finds the files at rest.
    Background stress(std::string("'") + VN_BIN_DIR + "/stress_bench' --phase run --dir " +
                      quoted(dir_) + " --procs 3 --seconds 1 --mix write");
    backups("stress");
    const ToolRun stressed = stress.finish();
    EXPECT_EQ(stressed.status, 0) << stressed.out;
  }
  // Nothing the stations did was lost or half done while the backups ran.
  const ToolRun verified = run_command(std::string("'") + VN_BIN_DIR +
                                       "/stress_bench' --phase verify --dir " + quoted(dir_));
  EXPECT_EQ(verified.status, 0) << verified.out;

  int mid_run = 0;
  for (const fs::path& archive : archives) {
    SCOPED_TRACE(archive.filename().string());
    const fs::path fresh = other("online_" + archive.stem().string());
    // The fresh installation is built for 1 employee and the company for 100, so the two differ
    // before the restore.
    build_or_fail(install_options(fresh, 1));
    const ToolRun restore = run_vndata("restore " + quoted(archive) + " " + quoted(fresh));
    ASSERT_EQ(restore.status, 0) << restore.out;
    CheckOptions totals;
    totals.totals = true;
    std::ostringstream report;
    EXPECT_EQ(check_company(fresh.string(), totals, report), 0) << report.str();
    // The log's posting entries against the headers the files hold posted.
    CompanyFiles c;
    std::string error;
    ASSERT_TRUE(read_company(fresh.string(), "01", c, error)) << error;
    long logged = 0;
    // Each posting entry overwrites this, so after the walk it tells whether the last one closed
    // its run.
    bool ended = false;
    {
      RecordReader log;
      ASSERT_TRUE(log.open(c.paths[kFileChangeLog], kChangeLogRecordSize, error)) << error;
      walk_change_log(
          log, "log",
          [&](int32_t, const ChangeLogEntry& e) {
            if (e.kind != kEntryUpdateRun) return;
            logged += e.count1;
            ended = e.last_part;
          },
          [&](const std::string& problem) { ADD_FAILURE() << problem; });
    }
    long posted = 0;
    {
      // The record length and the place of the status field come from the restored company's own
      // catalogue.
      const CatFile* def = c.catalogue.find(kFileTransactionHeaders);
      ASSERT_NE(def, nullptr);
      const CatField* stage = def->find(kIndexedGroup, kFieldPostingStatus);
      ASSERT_NE(stage, nullptr);
      RecordReader headers;
      ASSERT_TRUE(headers.open(c.paths[kFileTransactionHeaders], def->record_length, error));
      // Records count from 1, and places() is itself a valid number. Places that give no record or
      // a free one are passed over.
      for (int32_t n = 1; n <= headers.places(); ++n) {
        const uint8_t* r = headers.record(n);
        if (r != nullptr && !is_free_image(r) && field_number(*stage, r) == kHeaderPosted) ++posted;
      }
    }
    // A backup that cut a unit in two could hold a header without its log entry or the reverse,
    // for instance 5 posted against 4 logged.
    EXPECT_EQ(posted, logged) << "headers posted in the files and in the change log";
    // Entries without a closing one mean that the backup fell inside the posting run. The number
    // is printed and not checked, as it depends on timing; it is set against kBackups because the
    // stress backups come after the posting station has ended.
    if (logged > 0 && !ended) ++mid_run;
  }
  std::printf("backups whose moment fell while the posting ran: %d of %d\n", mid_run, kBackups);
}

}  // namespace
