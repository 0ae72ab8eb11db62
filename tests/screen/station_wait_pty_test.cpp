// The wait for the configuration file at program start, on the real group
// file: another console holds UTCONFIG.DAT while it specifies its station.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "services/file_op.h"
#include "services/station_record.h"
#include "tests/services/service_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace {

// Plays two consoles on one installation: an OtherStation holds the file through file_open while
// the real program runs in a PtySession.
class StationWait : public FieldTestProgram {
 protected:
  // Another console holding the configuration file exclusively.
  std::unique_ptr<OtherStation> hold_config() {
    std::string name = installation_.root + "/user/UTCONFIG.DAT";
    auto other = std::make_unique<OtherStation>([name] {
      NameBuffer n(name);
      int handle = -1;
      return file_open(n.get(), kModeExclusive, &handle);
    });
    // A non-fatal check, because the ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(other->setup_result(), kFopOk);
    return other;
  }
};

TEST_F(StationWait, QuitEndsTheWait) {
  // The file must be held before the session starts, or the program could read it and never show
  // the notice.
  auto other = hold_config();
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("The UTCONFIG.DAT file is locked. Another station may be"))
      << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("Press 'Q' to Quit")) << s.screen_dump();
  // The "x" must not end the wait; the upper-case "Q" does.
  s.send("x");
  s.send("Q");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

TEST_F(StationWait, TheProgramGoesOnWhenTheFileIsReleased) {
  auto other = hold_config();
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("will continue as soon as the file is unlocked.")) << s.screen_dump();
  // Released only after the notice has appeared, so the menu below proves that a wait already
  // under way was resumed.
  other->release();
  EXPECT_TRUE(s.wait_for_row_text(22, kFieldTestMenu)) << s.screen_dump();
  s.send("q\r");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

}  // namespace

namespace {

// Records its arguments, then ends.
constexpr char kRecordingLauncher[] = "#!/bin/sh\necho \"$1|$2\" > launched.txt\n";

class StationNotSetUp : public FieldTestProgram {};

TEST_F(StationNotSetUp, AnUndefinedStationChainsToUtilityProgramTwo) {
  constexpr int kConsole = 31;
  {
    // Opening for both input and output keeps the existing contents; output alone would truncate
    // the file. The inner block closes the stream, which flushes the change before the program
    // starts.
    std::fstream config(installation_.root + "/user/UTCONFIG.DAT",
                        std::ios::binary | std::ios::in | std::ios::out);
    // Record 0 comes before the consoles' records, so console 31 has record 32.
    config.seekp((kConsole + 1) * kStationRecordSize);
    // Ten bytes are the nine letters and the closing zero, which cuts off whatever text stood
    // there before.
    config.write("UNDEFINED", 10);
    ASSERT_TRUE(config.good());
  }
  // The process number in the name keeps test runs going on at the same time apart.
  std::filesystem::path here =
      std::filesystem::temp_directory_path() / ("vn_station_" + std::to_string(getpid()));
  std::filesystem::create_directories(here);
  write_text_file(here / "VNTRAC", kRecordingLauncher);
  // The launcher is a shell script and needs execute permission to be started.
  std::filesystem::permissions(here / "VNTRAC", std::filesystem::perms::owner_all);
  PtyOptions o = options(kConsole);
  o.working_dir = here.string();
  PtySession s(o);
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
  std::string launched = read_text_file(here / "launched.txt");
  // The script joins its first two arguments with a bar: the program to start, then the overlay.
  EXPECT_EQ(launched, "UTIL0002.EXE|UTIL0202.OVR\n") << s.output();
  std::filesystem::remove_all(here);
}

}  // namespace
