// vndata backup, verify and restore: a backup is the company as it stood at
// its moment whatever stations write or die meanwhile; a damaged backup is
// refused naming the file, and nothing is replaced; a restore killed at any
// write leaves the old company or the restored one.
#include "tools/company_backup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/change_log.h"
#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "platform/clock.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "tests/support/console_fixture.h"
#include "tests/support/station_runs.h"
#include "tests/support/test_installation.h"
#include "tests/support/tool_run.h"
#include "tests/tools/install_fixture.h"
#include "tools/backup_archive.h"
#include "tools/company_copy.h"
#include "tools/company_restore.h"

namespace {

// The writes of a restore from its change log entry on: the entry, the
// journal, and putting every file in place.
constexpr long kLastWrites = 32;

// The member of an archive: its header's offset and its bytes.
struct Member {
  std::string name;
  int64_t header = 0;
  std::vector<uint8_t> bytes;
};

std::vector<Member> archive_members(const fs::path& archive) {
  std::vector<Member> out;
  ArchiveReader r;
  if (r.open(archive.string()) != 0) return out;
  for (;;) {
    ArchiveMember m;
    bool end = false;
    if (r.next(&m, &end) != 0 || end) break;
    Member member{m.name, m.header_offset, std::vector<uint8_t>(static_cast<size_t>(m.size))};
    size_t got = 0;
    if (r.read(member.bytes.data(), member.bytes.size(), &got) != 0) break;
    out.push_back(std::move(member));
  }
  return out;
}

class BackupTools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_dir("backup");
    build_or_fail(install_options(dir_));
    use_installation(dir_);
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    set_fixed_clock({2026, 12, 18, 14, 30, 1});
  }
  void TearDown() override {
    clear_fixed_clock();
    close_open_files();
    console_.reset();
    for (const fs::path& d : others_) fs::remove_all(d);
    fs::remove_all(dir_);
  }

  // Another folder the test makes, removed at its end.
  fs::path other(const std::string& name) {
    others_.push_back(scratch_dir(name));
    return others_.back();
  }

  // The company's files: the catalogue, the data set and the catalogue's files.
  std::vector<fs::path> company_files(const fs::path& dir) const {
    std::vector<CompanyFile> files;
    std::map<int, std::string> folders;
    std::string error;
    EXPECT_TRUE(list_company_files(dir.string(), "01", files, folders, error)) << error;
    std::vector<fs::path> paths;
    for (const CompanyFile& f : files) paths.push_back(f.path);
    return paths;
  }
  FileImages images() const { return read_images(company_files(dir_)); }
  // And the change log's anchors, which a restore writes with the log.
  FileImages images_and_anchors() const {
    std::vector<fs::path> files = company_files(dir_);
    files.push_back(dir_ / "user/VNPY0118.ANC");
    return read_images(files);
  }

  std::string quoted(const fs::path& p) const { return "'" + p.string() + "'"; }
  // vndata, on the test's day.
  ToolRun vndata(const std::string& command, const fs::path& a, const fs::path& b = {}) const {
    return run_vndata(command + " " + quoted(a) + (b.empty() ? "" : " " + quoted(b)),
                      "VN_TEST_CLOCK='2026-12-18 14:30:01'");
  }

  // A station renaming employees `first` to `last` in one unit: the master
  // record and its name index change.
  static int rename_employees(int32_t first, int32_t last, const char* name) {
    int master = -1, by_number = -1, by_name = -1, by_social = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                              {kFileEmployeeNumberIndex, 0, 0, &by_number},
                              {kFileEmployeeNameIndex, 0, 0, &by_name},
                              {kFileEmployeeSocialIndex, 0, 0, &by_social},
                              {0, 0, 0, nullptr}};
    if (open_files("VNPY", "01", requests) != 0) return 250;
    int rc = begin_unit();
    for (int32_t employee = first; employee <= last && rc == 0; ++employee) {
      int32_t n = employee;
      rc = record_op(kIndexedGroup, n, master, kOpGet);
      if (rc == 0) rc = put_field(kIndexedGroup, kFieldEmployeeName, name, master);
      if (rc == 0) rc = record_op(kIndexedGroup, n, master, kOpPut);
    }
    rc = rc == 0 ? end_unit() : ((void)abort_unit(), rc);
    close_open_files();
    return rc;
  }

  // A quick-edit save of employee `employee`'s name, with its change log
  // entry, in one unit.
  static int save_with_log_entry(int32_t employee, const char* name) {
    int master = -1, by_number = -1, by_name = -1, by_social = -1, log = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                              {kFileEmployeeNumberIndex, 0, 0, &by_number},
                              {kFileEmployeeNameIndex, 0, 0, &by_name},
                              {kFileEmployeeSocialIndex, 0, 0, &by_social},
                              {kFileChangeLog, 0, 0, &log},
                              {0, 0, 0, nullptr}};
    if (open_files("VNPY", "01", requests) != 0) return 250;
    int32_t n = employee;
    int rc = record_op(kIndexedGroup, n, master, kOpGet);
    if (rc == 0) rc = put_field(kIndexedGroup, kFieldEmployeeName, name, master);
    if (rc == 0) rc = put_employee_logged(master, n, log, nullptr);
    close_open_files();
    return rc;
  }

  fs::path dir_;
  std::vector<fs::path> others_;
  std::unique_ptr<ScriptedConsole> console_;
};

TEST_F(BackupTools, ABackupOfAQuietCompanyRestoresItByteForByteAndTheLogSaysSo) {
  const fs::path archive = other("backup_archive") / "company01.tar";
  fs::create_directories(archive.parent_path());
  const FileImages before = images();
  const ToolRun backup = vndata("backup", dir_, archive);
  ASSERT_EQ(backup.status, 0) << backup.out;
  EXPECT_NE(backup.out.find("company 01 as it stood at 12.18.26 14:30:01: 20 files"),
            std::string::npos)
      << backup.out;
  const ToolRun verify = vndata("verify", archive);
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_NE(verify.out.find("whole, and vndata check finds no problems"), std::string::npos)
      << verify.out;
  // tar itself reads it.
  const ToolRun listed = run_command("tar tf " + quoted(archive));
  if (listed.status != 127) {
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("path001/VNPY0101.DAT\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("MANIFEST\n"), std::string::npos) << listed.out;
  }

  const fs::path fresh = other("backup_fresh");
  build_or_fail(install_options(fresh, 3));
  // The company replaced had a damaged history file; the restored one has
  // not. Its employee master was kept from the clerks of other groups, and
  // the restored one is too.
  const fs::path mark = fresh / "data" / "VNPY0117.DMG";
  put_file_bytes(mark, {'4', '7', ' ', 'x', '\n'});
  fs::permissions(fresh / "data" / "VNPY0101.DAT", fs::perms(0660));
  const ToolRun restore = vndata("restore", archive, fresh);
  ASSERT_EQ(restore.status, 0) << restore.out;
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_EQ(fs::status(fresh / "data" / "VNPY0101.DAT").permissions(), fs::perms(0660));
  const FileImages restored = read_images(company_files(fresh));
  for (const auto& [path, bytes] : before) {
    const fs::path name = fs::path(path).filename();
    const std::string there = (name.string().find("FR") != std::string::npos ||
                                       name.string().find("DS") != std::string::npos
                                   ? fresh / "user"
                                   : fresh / "data") /
                              name;
    if (name == "VNPY0118.DAT") {
      // The change log gains the restore's entry, after all it held.
      ASSERT_GT(restored.at(there).size(), bytes.size());
      EXPECT_TRUE(std::equal(bytes.begin() + kHeaderSize, bytes.end(),
                             restored.at(there).begin() + kHeaderSize))
          << name;
    } else {
      EXPECT_EQ(restored.at(there), bytes) << name;
    }
  }
  const ToolRun log = vndata("log", fresh);
  EXPECT_NE(log.out.find("restore: the company as it stood at 12.18.26 14:30:01, 20 files, from " +
                         archive.string()),
            std::string::npos)
      << log.out;
  const ToolRun check = run_vndata("check " + quoted(fresh) + " --totals");
  EXPECT_EQ(check.status, 0) << check.out;
  // The restored company takes a clerk's save with its log entry at once.
  use_installation(fresh);
  EXPECT_EQ(save_with_log_entry(4, "AFTER, THE RESTORE"), 0) << take_shown(*console_);
  use_installation(dir_);
  const ToolRun saved = vndata("log", fresh);
  EXPECT_NE(saved.out.find("\"AFTER, THE RESTORE\""), std::string::npos) << saved.out;
}

// What stations do while the backup copies (commit, die half-way through a
// unit and have it put back by another) changes nothing of the copy: it is
// the company at its moment, byte for byte, and no station waits for it.
TEST_F(BackupTools, ACopyIsTheCompanyAtItsMomentWhateverStationsDoWhileItIsMade) {
  const FileImages before = images();
  const fs::path archive = other("backup_moment") / "moment.tar";
  fs::create_directories(archive.parent_path());
  // A station runs `unit` while the files are being copied: whole (n = 0),
  // or killed at its nth write, its journal then left hot (even n) or put
  // back by another station (odd n).
  const auto copy_while = [&](const std::function<int()>& unit, long n) {
    // What the last one left hot is ended first (a unit whose journal was
    // whole is finished, not put back), so that every copy starts from the
    // same files.
    run_station([] {
      int count = 0;
      return recover_journals(&count);
    });
    write_images(before);
    BackupOptions options;
    options.check = false;
    StationRun station;
    options.after_moment = [&] {
      station = run_station(unit, FaultKind::kWrite, n, FaultAction::kKill);
      if (station.killed && n % 2 == 1) {
        run_station([] {
          int count = 0;
          return recover_journals(&count);
        });
      }
    };
    std::ostringstream out, err;
    ASSERT_EQ(backup_company(dir_.string(), archive.string(), options, out, err), 0) << err.str();
    EXPECT_EQ(station.killed, n > 0);
    if (n == 0) {
      EXPECT_EQ(station.status, 0) << "the station's unit was not held up";
    }
    use_installation(dir_);
    for (const Member& m : archive_members(archive)) {
      if (m.name == "MANIFEST") continue;
      const fs::path name = fs::path(m.name).filename();
      const fs::path at = (m.name.rfind("user/", 0) == 0 ? dir_ / "user" : dir_ / "data") / name;
      EXPECT_EQ(m.bytes, before.at(at.string())) << m.name;
    }
  };
  const auto trace = [](const char* unit, long n, long writes) {
    return std::string(unit) +
           (n == 0 ? ", whole"
                   : ", killed at write " + std::to_string(n) + " of " + std::to_string(writes) +
                         (n % 2 == 1 ? ", put back by another" : ", left hot"));
  };
  const auto small = [] { return rename_employees(2, 7, "ZZZZ, DURING THE BACKUP"); };
  // Every employee in one unit that keeps little in memory: written in
  // batches, the gate held from the first to the end.
  const auto batched = [] {
    set_unit_memory(4096);
    return rename_employees(1, kDemoEmployees, "YYYY, IN BATCHES");
  };
  for (const auto& [name, unit] : std::vector<std::pair<const char*, std::function<int()>>>{
           {"a small unit", small}, {"a unit in batches", batched}}) {
    count_station_calls(unit);  // lays out the station's journal
    write_images(before);
    const long writes = count_station_calls(unit);
    write_images(before);
    ASSERT_GT(writes, 4) << name;
    // Every third write of the small unit, a write in each quarter of the
    // batched one; VN_BACKUP_KILLS=all kills at every write of both.
    const char* kills = std::getenv("VN_BACKUP_KILLS");
    const bool every = kills != nullptr && std::string(kills) == "all";
    const long step = every                                 ? 1
                      : std::string(name) == "a small unit" ? 3
                                                            : std::max(1L, writes / 4);
    for (long n = 0; n <= writes; n = n == 0 ? 1 : n + step) {
      SCOPED_TRACE(trace(name, n, writes));
      copy_while(unit, n);
    }
  }
}

TEST_F(BackupTools, ADamagedBackupIsRefusedNamingTheFileAndNothingIsReplaced) {
  const fs::path folder = other("backup_damaged");
  fs::create_directories(folder);
  const fs::path good = folder / "good.tar";
  ASSERT_EQ(vndata("backup", dir_, good).status, 0);
  const std::vector<uint8_t> bytes = file_bytes(good);
  const std::vector<Member> members = archive_members(good);
  auto member = [&](const std::string& name) {
    for (const Member& m : members)
      if (m.name == name) return m;
    ADD_FAILURE() << name;
    return Member{};
  };
  const Member master = member("path001/VNPY0101.DAT"), codes = member("path001/VNPY0105.DAT"),
               history = member("path001/VNPY0117.DAT"), manifest = member("MANIFEST"),
               settings = member("path001/VNPY0108.DAT");
  auto flipped = [&](int64_t at) {
    std::vector<uint8_t> b = bytes;
    b[static_cast<size_t>(at)] ^= 0x10;
    return b;
  };
  auto cut = [&](int64_t at) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + at); };
  // The archive without one member, written as the backup writes one.
  auto without = [&](const std::string& name) {
    const fs::path path = folder / "without.tar";
    ArchiveWriter w;
    EXPECT_EQ(w.create(path.string()), 0);
    for (const Member& m : members) {
      if (m.name == name) continue;
      EXPECT_EQ(w.begin_member(m.name, static_cast<int64_t>(m.bytes.size()), 0), 0);
      EXPECT_EQ(w.add(m.bytes.data(), m.bytes.size()), 0);
      EXPECT_EQ(w.end_member(), 0);
    }
    EXPECT_EQ(w.finish(), 0);
    w.close();
    return file_bytes(path);
  };
  const int64_t padding_at = settings.header + kArchiveBlock + 2727;  // its 2727 bytes, then zeros
  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    std::string said;
  } const cases[] = {
      {"a byte of a file flipped", flipped(master.header + kArchiveBlock + 1000),
       "path001/VNPY0101.DAT is damaged"},
      {"a byte of a header flipped", flipped(codes.header + 101),
       "(it names path001/VNPY0105.DAT)"},
      {"a byte of the padding flipped", flipped(padding_at), "after path001/VNPY0108.DAT"},
      {"a byte of the manifest flipped", flipped(manifest.header + kArchiveBlock + 40),
       "MANIFEST is damaged"},
      {"a file missing", without("path001/VNPY0105.DAT"),
       "path001/VNPY0105.DAT is in the manifest but not in the archive"},
      {"cut off in a file", cut(history.header + kArchiveBlock + 5000),
       "cut off in path001/VNPY0117.DAT"},
      {"cut off before the manifest", cut(manifest.header), "after path001/VNPY0118.DAT"},
      {"a byte after its end",
       [&] {
         std::vector<uint8_t> b = bytes;
         b.push_back(1);
         return b;
       }(),
       "follows the end of the archive"},
  };
  const FileImages before = images();
  const fs::path damaged = folder / "damaged.tar";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_file_bytes(damaged, c.archive);
    const ToolRun verify = vndata("verify", damaged);
    EXPECT_EQ(verify.status, 1) << verify.out;
    EXPECT_NE(verify.out.find(c.said), std::string::npos) << verify.out;
    const ToolRun restore = vndata("restore", damaged, dir_);
    EXPECT_EQ(restore.status, 1) << restore.out;
    EXPECT_NE(restore.out.find(c.said), std::string::npos) << restore.out;
    EXPECT_NE(restore.out.find("nothing was replaced"), std::string::npos) << restore.out;
    EXPECT_EQ(differing_files(images(), before), "");
  }
}

TEST_F(BackupTools, ARestoreKilledAtEveryWriteLeavesTheOldCompanyOrTheRestoredOne) {
  const fs::path archive = other("backup_killed") / "company01.tar";
  fs::create_directories(archive.parent_path());
  ASSERT_EQ(vndata("backup", dir_, archive).status, 0);
  // The company moves on after the backup.
  ASSERT_EQ(rename_employees(1, 3, "AFTER, THE BACKUP"), 0);
  const FileImages old_company = images_and_anchors();
  const auto restore = [&] {
    std::ostringstream out, err;
    return restore_company(archive.string(), dir_.string(), RestoreOptions{}, out, err);
  };
  count_station_calls(restore);
  const FileImages restored = images_and_anchors();
  ASSERT_NE(differing_files(restored, old_company), "");
  write_images(old_company);
  const long writes = count_station_calls(restore);
  ASSERT_GT(writes, 20);
  // Kills, not power cuts: the syncs are left out (AFSYNC=0). The writes
  // before the last few only fill the folders where the restored files
  // wait; the default run kills at every eighth of them and at every third
  // write from the change log's entry on, VN_RESTORE_KILLS=all at every one.
  set_journal_sync(false);
  const char* kills = std::getenv("VN_RESTORE_KILLS");
  const bool every = kills != nullptr && std::string(kills) == "all";
  for (long n = 1; n <= writes; ++n) {
    if (!every && (n <= writes - kLastWrites ? n % 8 != 1 : n % 3 != writes % 3)) continue;
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    write_images(old_company);
    ASSERT_TRUE(run_station(restore, FaultKind::kWrite, n, FaultAction::kKill).killed);
    // The next to open the company: a program, or now and then vndata.
    if (n % 4 != 1) {
      use_installation(dir_);
      int master = -1;
      FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master}, {0, 0, 0, nullptr}};
      EXPECT_EQ(open_files("VNPY", "01", requests), 0) << take_shown(*console_);
      close_open_files();
    } else {
      const ToolRun check = run_vndata("check " + quoted(dir_), "AFSYNC=0");
      EXPECT_EQ(check.status, 0) << check.out;
    }
    const FileImages now = images_and_anchors();
    EXPECT_TRUE(differing_files(now, old_company).empty() || differing_files(now, restored).empty())
        << "old: " << differing_files(now, old_company)
        << "; restored: " << differing_files(now, restored);
  }
  set_journal_sync(true);
}

TEST_F(BackupTools, RestoreWaitsForEveryProgramToLeaveTheCompany) {
  const fs::path archive = other("backup_in_use") / "company01.tar";
  fs::create_directories(archive.parent_path());
  ASSERT_EQ(vndata("backup", dir_, archive).status, 0);
  ASSERT_EQ(rename_employees(1, 1, "AFTER, THE BACKUP"), 0);
  const FileImages before = images();
  int history = -1;
  FileRequest requests[] = {{kFileEarningsHistory, 0, 0, &history}, {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0);
  const ToolRun refused = vndata("restore", archive, dir_);
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("VNPY0117.DAT is in use at a station"), std::string::npos)
      << refused.out;
  EXPECT_EQ(differing_files(images(), before), "");
  close_open_files();
  const ToolRun restored = vndata("restore", archive, dir_);
  EXPECT_EQ(restored.status, 0) << restored.out;
  EXPECT_NE(differing_files(images(), before), "");
}

TEST_F(BackupTools, TheArchiveNeverGoesWhereTheInstallationKeepsItsFiles) {
  const fs::path elsewhere = other("backup_elsewhere");
  fs::create_directories(elsewhere);
  fs::create_symlink(dir_ / "data" / "VNPY0101.DAT", elsewhere / "link.tar");
  const FileImages before = images();
  struct Case {
    fs::path archive;
    std::string said;
  } const cases[] = {
      {dir_ / "data" / "backup.tar", "which holds the installation's own files"},
      {dir_ / "user" / "VNPY01DS.DAT", "which holds the installation's own files"},
      {elsewhere / "link.tar", "is a link"},
      {elsewhere, "is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive.string());
    const ToolRun backup = vndata("backup", dir_, c.archive);
    EXPECT_EQ(backup.status, 1) << backup.out;
    EXPECT_NE(backup.out.find(c.said), std::string::npos) << backup.out;
  }
  EXPECT_EQ(differing_files(images(), before), "");
  EXPECT_FALSE(fs::exists(dir_ / "data" / "backup.tar"));
}

TEST_F(BackupTools, ACompanyThatFailsTheCheckIsNeverBackedUp) {
  // The employee master's header counts one record too many.
  const fs::path master = dir_ / "data" / "VNPY0101.DAT";
  std::vector<uint8_t> bytes = file_bytes(master);
  const std::vector<uint8_t> good = bytes;
  bytes[7] ^= 0x01;
  put_file_bytes(master, bytes);
  const fs::path archive = other("backup_checked") / "company01.tar";
  fs::create_directories(archive.parent_path());
  const ToolRun backup = vndata("backup", dir_, archive);
  EXPECT_EQ(backup.status, 1) << backup.out;
  EXPECT_NE(backup.out.find("fails vndata check"), std::string::npos) << backup.out;
  EXPECT_NE(backup.out.find("VNPY0101.DAT: header counts"), std::string::npos) << backup.out;
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_TRUE(fs::is_empty(archive.parent_path())) << "nothing left of the work";
  put_file_bytes(master, good);
}

TEST_F(BackupTools, ABackupKilledAtItsWritesLeavesTheArchiveBeforeItAndTheNextBackupWorks) {
  const fs::path folder = other("backup_interrupted");
  fs::create_directories(folder);
  const fs::path archive = folder / "company01.tar";
  ASSERT_EQ(vndata("backup", dir_, archive).status, 0);
  const std::vector<uint8_t> yesterday = file_bytes(archive);
  ASSERT_EQ(rename_employees(1, 2, "AFTER, YESTERDAY"), 0);
  const FileImages company = images();
  const auto backup = [&] {
    std::ostringstream out, err;
    return backup_company(dir_.string(), archive.string(), BackupOptions{}, out, err);
  };
  const long writes = count_station_calls(backup);
  ASSERT_GT(writes, 10);
  put_file_bytes(archive, yesterday);
  for (long n = 1; n <= writes; n += std::max(1L, writes / 4)) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    ASSERT_TRUE(run_station(backup, FaultKind::kWrite, n, FaultAction::kKill).killed);
    EXPECT_EQ(file_bytes(archive), yesterday);
    EXPECT_EQ(differing_files(images(), company), "");
  }
  // Its leftovers go with the next backup, and a station's unit is not held up.
  EXPECT_EQ(rename_employees(3, 3, "AFTER, THE KILLS"), 0);
  const ToolRun again = vndata("backup", dir_, archive);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(vndata("verify", archive).status, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

}  // namespace
