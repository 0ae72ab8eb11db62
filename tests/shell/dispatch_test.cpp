/*
 * Starts the group programs in a pseudo-terminal and checks which launcher command each of them
 * ends up giving. Each DispatchTest has its own scratch directory, where a shell script named
 * VNTRAC can take the launcher's place; it writes its two arguments to launched.txt, and
 * launched() reads them back once the process has ended. One test calls start_group_file in a
 * forked child instead, to see what the launcher inherits. The LauncherTest cases turn this round:
 * they run the built VNTRAC and judge by the screen whether it found the group file.
 */
#include "shell/dispatch.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "services/file_op.h"
#include "shell/leave_program.h"
#include "tests/services/service_fixture.h"
#include "tests/support/pty_session.h"

namespace {

// Records its arguments and the files it inherited, then ends.
constexpr char kRecordingLauncher[] =
    "#!/bin/sh\n"
    "echo \"$1|$2\" > launched.txt\n"
    "ls -l /proc/$$/fd >> launched.txt\n";

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent test processes, and the tests within one
    // process, out of each other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("vn_dispatch_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are used again, so a directory left by an earlier run could otherwise supply an
    // old launcher or an old launched.txt.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void install_launcher(const std::filesystem::path& where) {
    std::filesystem::create_directories(where);
    write_text_file(where / "VNTRAC", kRecordingLauncher);
    // The script is run through its #! line, which needs the execute bit.
    chmod((where / "VNTRAC").c_str(), 0755);
  }

  // The child works in dir_, so a launcher installed there is found without APROGS, and the
  // relative launched.txt of the script lands where launched() looks. A failed start is only
  // recorded here; the caller still gets the session.
  std::unique_ptr<PtySession> start(const std::string& exe, const std::vector<std::string>& args,
                                    std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyOptions options;
    options.argv.push_back(pty_bin(exe));
    for (const auto& a : args) options.argv.push_back(a);
    options.env = std::move(env);
    options.working_dir = dir_.string();
    auto session = std::make_unique<PtySession>(options);
    EXPECT_TRUE(session->started()) << session->start_error();
    return session;
  }

  // "group|program" as the launcher received them; "" when it never ran.
  std::string launched() {
    std::string all = read_text_file(dir_ / "launched.txt");
    // The first line holds the arguments, the rest is the descriptor listing. Without a line end
    // find gives npos and substr keeps the whole text, so an empty text stays empty.
    return all.substr(0, all.find('\n'));
  }

  std::filesystem::path dir_;
};

TEST_F(DispatchTest, TheLauncherGetsTheGroupFileOfTheProgram) {
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    std::string launched;
  };
  // The test does not create this directory: the path is only carried through into both arguments.
  const std::string pay = (std::filesystem::temp_directory_path() / "pay").string() + "/";
  // Without an argument the program asks for its own name: VNPY0402 becomes VNPY0402.OVR, whose
  // group is 00, hence VNPY0002.EXE. With an argument that file is the request: VNPY1602.OVR
  // belongs to group 04, whichever program was started. A directory before the program file is put
  // before the group file too.
  const Case cases[] = {
      {"VNPY0402", {}, "VNPY0002.EXE|VNPY0402.OVR"},
      {"VNPY0802", {}, "VNPY0102.EXE|VNPY0802.OVR"},
      {"VNPY0802", {"VNPY1602.OVR"}, "VNPY0402.EXE|VNPY1602.OVR"},
      {"VNPY0402", {"VNPY2102.OVR"}, "VNPY0802.EXE|VNPY2102.OVR"},
      {"VNPY0402", {"VNPY5802.OVR"}, "VNPY1102.EXE|VNPY5802.OVR"},
      {"VNPY0402", {"UTIL0202.OVR"}, "UTIL0002.EXE|UTIL0202.OVR"},
      {"VNPY0802", {"UTIL0202.OVR"}, "UTIL0002.EXE|UTIL0202.OVR"},
      {"VNPY0402", {"VNTRA.OVR"}, "VNTRA.EXE|VNTRA.OVR"},
      {"VNPY0402", {pay + "VNPY1902.OVR"}, pay + "VNPY0802.EXE|" + pay + "VNPY1902.OVR"},
  };
  install_launcher(dir_);
  for (const Case& c : cases) {
    // The line of the previous case must go first, or a case whose launcher never ran would be
    // compared with it.
    std::filesystem::remove(dir_ / "launched.txt");
    auto s = start(c.exe, c.args);
    std::string what = std::string(c.exe) + " " + (c.args.empty() ? "" : c.args[0]);
    // The exit is awaited before launched.txt is read, since the launcher is the last thing to
    // run.
    EXPECT_EQ(s->wait_for_exit(), 0) << what << "\n" << s->screen_dump();
    EXPECT_EQ(launched(), c.launched) << what;
  }
}

TEST_F(DispatchTest, TheLauncherIsFoundThroughAprogs) {
  install_launcher(dir_ / "progs");
  // The working directory holds no launcher here, so only APROGS can lead to it. The value ends in
  // '/' because the system check refuses a directory without one.
  auto s = start("VNPY0802", {"VNPY1202.OVR"}, {{"APROGS", (dir_ / "progs").string() + "/"}});
  EXPECT_EQ(s->wait_for_exit(), 0) << s->screen_dump();
  EXPECT_EQ(launched(), "VNPY0402.EXE|VNPY1202.OVR");
}

TEST_F(DispatchTest, AProgramWithoutARowFallsBackToTheProductMenu) {
  install_launcher(dir_);
  // No start is attempted for VNPY30, so the report shows errno 0, where a launcher that cannot be
  // found gives errno 2, as in the next test. The key then leads to program 00 of the same
  // product.
  auto s = start("VNPY0402", {"VNPY3002.OVR"});
  ASSERT_TRUE(s->wait_for_text("Error in loading overlay -VNPY3002.OVR, code: x'0001' errno:0:"))
      << s->screen_dump();
  ASSERT_TRUE(s->wait_for_text("Touch any key to continue:")) << s->screen_dump();
  EXPECT_EQ(launched(), "") << "nothing starts before the key";
  s->send("\r");
  EXPECT_EQ(s->wait_for_exit(), 0) << s->screen_dump();
  EXPECT_EQ(launched(), "VNPY0002.EXE|VNPY0002.OVR");
}

TEST_F(DispatchTest, WithoutALauncherEachFallbackIsTriedThenTheProcessEnds) {
  // Three requests follow one another: the program asked for, the product menu VNPY0002.OVR and
  // the main menu VNTRA.OVR. Each of the first two failures waits for a key; after the third the
  // process ends without one. Errno 2 is ENOENT.
  auto s = start("VNPY0802", {"VNPY1202.OVR"});
  ASSERT_TRUE(s->wait_for_text("Error in loading overlay -VNPY1202.OVR, code: x'0001' errno:2:"))
      << s->screen_dump();
  ASSERT_TRUE(s->wait_for_text("Touch any key to continue:")) << s->screen_dump();
  s->send("x");
  ASSERT_TRUE(s->wait_for_text("Error in loading overlay -VNPY0002.OVR, code: x'0001' errno:2:"))
      << s->screen_dump();
  s->send("x");
  ASSERT_TRUE(
      s->wait_for_text("Error in loading overlay -VNTRA.OVR, code: x'0001' errno:2: status -1."))
      << s->screen_dump();
  EXPECT_EQ(s->wait_for_exit(), 0) << s->screen_dump();
}

TEST_F(DispatchTest, AMissingUserDirectoryEndsTheProgramBeforeAnyScreen) {
  // With a launcher in place, an empty launched() shows that the program stopped by itself and not
  // that the launcher was missing.
  install_launcher(dir_);
  // Longer than the 79 characters a directory value once had: the whole
  // value is checked.
  std::string missing = (dir_ / std::string(80, 'm')).string() + "/";
  auto s = start("VNPY0402", {}, {{"AUSER", missing}});
  EXPECT_TRUE(s->wait_for_text("Exiting to Operating System.")) << s->screen_dump();
  EXPECT_EQ(s->wait_for_exit(), 0) << s->screen_dump();
  const std::string& out = s->output();
  // This position divides the output: the other two lines must come after it, and the part before
  // it may hold no ESC, the byte with which terminal control sequences begin.
  size_t at = out.find("Invalid Environment Variable \"AUSER\".");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("Please correct and re-try.", at), std::string::npos) << out;
  EXPECT_NE(out.find("Exiting to Operating System.", at), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, at).find('\x1b'), std::string::npos) << "a screen was drawn first";
  EXPECT_EQ(launched(), "");
}

TEST_F(DispatchTest, NoFileOrLockSurvivesIntoTheLauncher) {
  install_launcher(dir_);
  write_text_file(dir_ / "HELD.DAT", std::string(400, 'h'));
  // The child takes a file and a lock and then becomes the launcher. Its exit codes name the step
  // that went wrong: 3 the directory, 4 the open, 5 the lock, 6 a return from start_group_file. It
  // leaves by _exit so that the copied test framework does not run on in the child.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(3);
    std::strcpy(own_name, "VNPY0802.OVR");
    NameBuffer n((dir_ / "HELD.DAT").string());
    int handle = -1;
    if (file_open(n.get(), kModeExclusive, &handle) != kFopOk) _exit(4);
    if (file_lock(1, 100, handle) != kFopOk) _exit(5);
    start_group_file("VNPY1602.OVR", "04");
    _exit(6);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(launched(), "VNPY0402.EXE|VNPY1602.OVR");
  std::string listing = read_text_file(dir_ / "launched.txt");
  // Each entry of /proc/$$/fd is listed with the file it points to, so an inherited handle would
  // show up here by name.
  EXPECT_EQ(listing.find("HELD.DAT"), std::string::npos) << listing;
}

}  // namespace

namespace {

// Borrows only the scratch directory of DispatchTest; its tests run the built VNTRAC and not the
// recording script.
class LauncherTest : public DispatchTest {};

TEST_F(LauncherTest, StartsTheGroupFileBesideItselfInAprogsOrByItsPath) {
  struct Case {
    const char* what;
    std::string launcher;  // the launcher started
    std::string group;     // its first argument
    std::vector<std::pair<std::string, std::string>> env;
  };
  // A launcher copied elsewhere finds no group file beside itself.
  std::filesystem::create_directories(dir_ / "elsewhere");
  std::filesystem::copy_file(pty_bin("VNTRAC"), dir_ / "elsewhere" / "VNTRAC");
  // The closing '/' is needed both as the end of an APROGS value and to join the directory to the
  // group file name in the last case.
  const std::string bin = std::filesystem::path(pty_bin("VNTRAC")).parent_path().string() + "/";
  const Case cases[] = {
      {"beside", pty_bin("VNTRAC"), "VNPY0402.EXE", {}},
      {"APROGS", (dir_ / "elsewhere" / "VNTRAC").string(), "VNPY0402.EXE", {{"APROGS", bin}}},
      {"path", (dir_ / "elsewhere" / "VNTRAC").string(), bin + "VNPY0402.EXE", {}},
  };
  for (const Case& c : cases) {
    PtyOptions options;
    // VNPY3002.OVR is a program that VNPY0402 cannot load, so its loading error on the screen
    // proves that the group file itself was started.
    options.argv = {c.launcher, c.group, "VNPY3002.OVR"};
    options.env = c.env;
    options.working_dir = dir_.string();
    PtySession s(options);
    ASSERT_TRUE(s.started()) << s.start_error();
    EXPECT_TRUE(s.wait_for_text("Error in loading overlay -VNPY3002.OVR")) << c.what << "\n"
                                                                           << s.screen_dump();
  }
}

TEST_F(LauncherTest, AGroupFileThatCannotBeFoundIsReported) {
  std::filesystem::create_directories(dir_ / "elsewhere");
  std::filesystem::copy_file(pty_bin("VNTRAC"), dir_ / "elsewhere" / "VNTRAC");
  PtyOptions options;
  // The group file is given without a directory, the copied launcher has none beside it and the
  // test passes no APROGS, so each way of finding it fails.
  options.argv = {(dir_ / "elsewhere" / "VNTRAC").string(), "VNPY0402.EXE", "VNPY3002.OVR"};
  options.working_dir = dir_.string();
  PtySession s(options);
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_TRUE(s.wait_for_text("VNTRAC: cannot start VNPY0402.EXE")) << s.screen_dump();
  // The launcher reports its own failure with status 1, while a group program that cannot load
  // anything ends with 0.
  EXPECT_EQ(s.wait_for_exit(), 1);
}

}  // namespace
