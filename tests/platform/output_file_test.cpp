// A report file by the name a user types: never one of the installation's
// files or folders, whatever the name makes of "..", links and other
// names of the same file; and what is refused is left byte for byte.
#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/services/service_fixture.h"

namespace fs = std::filesystem;

namespace {

// Builds three folders for each test: data and user stand for the installation and are guarded,
// reports is the place a user may write to. The process id and the test's name in the path keep
// test programs that run side by side out of each other's folders.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vn_output_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "user");
    fs::create_directories(dir_ / "reports");
    write_text_file(data("VNPY0118.DAT"), "the change log");
    write_text_file(dir_ / "user" / "UTCONFIG.DAT", "stations");
    // The guard holds for the whole process, so TearDown has to empty it again or the next test
    // would start with folders that no longer exist.
    output_guard_set_folders({(dir_ / "data").string() + "/", (dir_ / "user").string() + "/"});
  }
  void TearDown() override {
    output_guard_set_folders({});
    fs::remove_all(dir_);
  }
  fs::path data(const std::string& name) const { return dir_ / "data" / name; }
  std::string at(const std::string& relative) const { return (dir_ / relative).string(); }

  // Opens `name` as `how` says and writes "report"; the open's answer.
  int write_report(const std::string& name, OutputOpen how = OutputOpen::kEmpty) {
    int fd = -1;
    int e = output_file_open(name, how, &fd, nullptr);
    // After a refusal fd holds no file to write or close, so the error goes straight back to the
    // caller.
    if (e != 0) return e;
    EXPECT_EQ(output_file_write(fd, "report", 6), 0);
    EXPECT_EQ(output_file_close(fd), 0);
    return 0;
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, TheInstallationsFilesAreRefusedByEveryName) {
  fs::create_symlink(data("VNPY0118.DAT"), dir_ / "reports" / "link.txt");
  fs::create_symlink(dir_ / "data", dir_ / "reports" / "datalink");
  // The target does not exist, so the link has to be followed by its text. An open that creates
  // files would otherwise make NEW.TXT inside the data folder, which is checked at the end.
  fs::create_symlink(data("NEW.TXT"), dir_ / "reports" / "dangling.txt");
  // No path leads from a hard link to the data folder. Only the identity of the file tells that it
  // is the change log, hence the other refusal, kInstallationFile.
  fs::create_hard_link(data("VNPY0118.DAT"), dir_ / "reports" / "hard.txt");
  // The user folder links to a file kept elsewhere, as the programs'
  // folder links to the executables.
  write_text_file(dir_ / "reports" / "program", "the program");
  // Here the guarded folder holds the link and the file lies outside. Naming reports/program
  // directly must still be refused, as the file that user/PROGRAM leads to.
  fs::create_symlink(dir_ / "reports" / "program", dir_ / "user" / "PROGRAM");
  // A chain with relative targets: link1.txt to link2.txt to link.txt to the change log. Each
  // relative name counts from the folder of its link, not from the current folder.
  fs::create_symlink("link2.txt", dir_ / "reports" / "link1.txt");
  fs::create_symlink("link.txt", dir_ / "reports" / "link2.txt");
  struct Case {
    std::string name;
    OutputRefusal why;
  } cases[] = {
      {at("data/VNPY0118.DAT"), OutputRefusal::kInstallationFolder},
      {at("data/new-report.txt"), OutputRefusal::kInstallationFolder},
      {at("reports/../data/VNPY0118.DAT"), OutputRefusal::kInstallationFolder},
      {at("user/UTCONFIG.DAT"), OutputRefusal::kInstallationFolder},
      {at("reports/link.txt"), OutputRefusal::kInstallationFolder},
      {at("reports/link1.txt"), OutputRefusal::kInstallationFolder},
      {at("reports/datalink/VNPY0118.DAT"), OutputRefusal::kInstallationFolder},
      {at("reports/dangling.txt"), OutputRefusal::kInstallationFolder},
      {at("reports/hard.txt"), OutputRefusal::kInstallationFile},
      {at("reports/program"), OutputRefusal::kInstallationFile},
      {at("reports"), OutputRefusal::kNotAFile},
      {at("reports/"), OutputRefusal::kNotAFile},
  };
  for (const Case& c : cases) {
    // The refusal must come before the open has any effect: kEmpty would already have cut the file
    // to nothing, and kAppend would have added to it.
    for (OutputOpen how : {OutputOpen::kExisting, OutputOpen::kEmpty, OutputOpen::kAppend}) {
      SCOPED_TRACE(c.name + " as " + std::to_string(static_cast<int>(how)));
      EXPECT_EQ(write_report(c.name, how), EPERM);
      EXPECT_EQ(output_refusal(), c.why);
    }
    EXPECT_EQ(output_file_remove(c.name), EPERM) << c.name;
  }
  // Checked after the whole table, so a single write or removal that slipped through in one of the
  // cases shows here.
  EXPECT_EQ(read_text_file(data("VNPY0118.DAT")), "the change log");
  EXPECT_EQ(read_text_file(dir_ / "user" / "UTCONFIG.DAT"), "stations");
  EXPECT_EQ(read_text_file(dir_ / "reports" / "program"), "the program");
  EXPECT_FALSE(fs::exists(data("NEW.TXT")));
  EXPECT_FALSE(fs::exists(data("new-report.txt")));
}

TEST_F(OutputFileTest, AGuardedFolderNamedWithoutItsPathIsRefusedToo) {
  // The current folder as the user folder, as an empty AUSER names it.
  const fs::path saved = fs::current_path();
  fs::current_path(dir_ / "user");
  // An empty folder name stands for the current folder, so the bare name and the one that goes out
  // through ".." and back must both be recognised.
  output_guard_set_folders({""});
  EXPECT_EQ(write_report("emplist.txt"), EPERM);
  EXPECT_EQ(write_report("../user/emplist.txt"), EPERM);
  // The current folder is shared by the whole process and lies inside dir_, so it is put back
  // before TearDown removes that folder. The checks above are EXPECT, not ASSERT, so that this
  // line is reached when they fail.
  fs::current_path(saved);
  EXPECT_FALSE(fs::exists(dir_ / "user" / "emplist.txt"));
}

TEST_F(OutputFileTest, ANameOutsideTheInstallationIsWrittenAsTyped) {
  fs::create_symlink(dir_ / "reports" / "target.txt", dir_ / "reports" / "mine.txt");
  std::string path;
  int fd = -1;
  ASSERT_EQ(output_file_open(at("reports/../reports/emplist.txt"), OutputOpen::kEmpty, &fd, &path),
            0);
  // The path handed back is the resolved one, without "..". The expected value goes through
  // canonical() because the temporary folder may itself be reached by a link.
  EXPECT_EQ(path, fs::canonical(dir_ / "reports").string() + "/emplist.txt");
  EXPECT_EQ(output_file_write(fd, "a", 1), 0);
  EXPECT_EQ(output_file_close(fd), 0);
  EXPECT_EQ(read_text_file(dir_ / "reports" / "emplist.txt"), "a");
  EXPECT_FALSE(fs::exists(dir_ / "reports" / "EMPLIST.TXT"));
  // Appending adds, emptying starts again; a link outside is followed.
  EXPECT_EQ(write_report(at("reports/emplist.txt"), OutputOpen::kAppend), 0);
  // "a" from the first open, then "report" appended behind it.
  EXPECT_EQ(read_text_file(dir_ / "reports" / "emplist.txt"), "areport");
  EXPECT_EQ(write_report(at("reports/mine.txt")), 0);
  EXPECT_EQ(read_text_file(dir_ / "reports" / "target.txt"), "report");
  // Removing by the link's name takes away the file it leads to, as writing by that name wrote
  // there.
  EXPECT_EQ(output_file_remove(at("reports/mine.txt")), 0);
  EXPECT_FALSE(fs::exists(dir_ / "reports" / "target.txt"));
  // A device takes a report; a pipe and a loop of links do not.
  EXPECT_EQ(write_report("/dev/null"), 0);
  // Opening a pipe only for writing waits until somebody reads it, so the kind of file has to be
  // found out before such an open or the test would hang here.
  ASSERT_EQ(mkfifo(at("reports/fifo").c_str(), 0600), 0);
  EXPECT_EQ(write_report(at("reports/fifo")), EPERM);
  EXPECT_EQ(output_refusal(), OutputRefusal::kNotAFile);
  fs::create_symlink("loop.txt", dir_ / "reports" / "loop.txt");
  EXPECT_EQ(write_report(at("reports/loop.txt")), ELOOP);
}

TEST_F(OutputFileTest, AFullDiskAndAFileAnotherStationWritesAreReported) {
  int fd = -1;
  // On Linux /dev/full opens normally and fails each write with ENOSPC, so the error has to come
  // from the write and not from the open.
  ASSERT_EQ(output_file_open("/dev/full", OutputOpen::kAppend, &fd, nullptr), 0);
  EXPECT_EQ(output_file_write(fd, "x", 1), ENOSPC);
  output_file_close(fd);
  // The file stays open in fd while the same process opens it again. The second open must fail
  // although no other process is involved, and the close frees the name for the last one.
  ASSERT_EQ(output_file_open(at("reports/busy.txt"), OutputOpen::kEmpty, &fd, nullptr), 0);
  EXPECT_EQ(write_report(at("reports/busy.txt")), EACCES);
  output_file_close(fd);
  EXPECT_EQ(write_report(at("reports/busy.txt")), 0);
}

}  // namespace
