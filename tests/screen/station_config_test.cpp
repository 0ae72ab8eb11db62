/*
 * Runs load_station_config against station files written into the test's directory and checks each
 * way it can end. It returns 0 when the station is set up, throws ReturnToDispatcher with
 * next_program filled in when it chains, and throws ProgramEnded when it gives up.
 * video_state.video_ready is shared state that decides whether the file is read, so tests that
 * need a read clear it first. The lock tests let a second station hold the file and drive the wait
 * through the terminal's keys.
 */
#include "screen/station_config.h"

#include <string>

#include "screen/console.h"
#include "shell/leave_program.h"
#include "tests/services/service_fixture.h"

namespace {

// Takes the full record length, zero bytes included, so two stations compare byte for byte.
std::string station_bytes(const StationRecord& rec) {
  return std::string(reinterpret_cast<const char*>(rec.bytes), kStationRecordSize);
}

StationRecord named_station(const char* name) {
  StationRecord rec = make_terminal_station();
  set_station_text(rec, kStationDescription, kStationDescriptionWidth, name);
  return rec;
}

class StationConfigTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Cleared so that a name found here after a chain was put there by the test itself.
    next_program[0] = '\0';
  }
  // UTCONFIG.DAT with a record 0 and `station` as console 0's record 1.
  void write_config(const StationRecord& station) {
    write_text_file(path(kConfigFileName),
                    std::string(kStationRecordSize, '\0') + station_bytes(station));
  }
  // load_station_config, which must chain: the program file it chains to.
  std::string chained() {
    // Chaining is visible only as an exception, and the program's name is left in next_program. A
    // normal return or an ended program is recorded as a failure, and the empty string then fails
    // the caller's comparison too.
    try {
      (void)load_station_config();
    } catch (const ReturnToDispatcher&) {
      return next_program;
    } catch (const ProgramEnded& e) {
      ADD_FAILURE() << "the program ended: " << console_->take_output();
      return "";
    }
    ADD_FAILURE() << "load_station_config returned";
    return "";
  }
};

TEST_F(StationConfigTest, ADefinedStationIsReadAndSetUp) {
  write_config(make_terminal_station());
  video_state.video_ready = false;
  EXPECT_EQ(load_station_config(), 0);
  EXPECT_TRUE(video_state.video_ready);
  EXPECT_EQ(station_bytes(station_record), station_bytes(make_terminal_station()));
  EXPECT_FALSE(dos_handle_open(5)) << "the file is closed again";
}

// No file is written here, and a missing file would end the program with an exception. Returning 0
// therefore shows that the file was not looked for.
TEST_F(StationConfigTest, NothingIsReadOnceTheVideoIsReady) {
  video_state.video_ready = true;
  EXPECT_EQ(load_station_config(), 0);
}

TEST_F(StationConfigTest, StationsNotSetUpChainToUtilityProgramTwo) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"undefined",
       std::string(kStationRecordSize, '\0') + station_bytes(named_station("UNDEFINED"))},
      {"blank name", std::string(kStationRecordSize, '\0') + station_bytes(named_station("   "))},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path(kConfigFileName));
    write_text_file(path(kConfigFileName), c.file);
    video_state.video_ready = false;
    message_pending = false;
    // Drops keys left over from the previous case, so each one starts with exactly two carriage
    // returns to answer what it is asked.
    console_->terminal.keys.clear();
    console_->terminal.push("\r\r");
    console_->take_output();
    EXPECT_EQ(chained(), "UTIL0202.OVR") << c.what;
    EXPECT_FALSE(video_state.video_ready) << c.what;
  }
}

// Without the file, or with a file that ends before this console's record,
// the installation is broken: the program names the file and the directory
// it was looked for in, and ends, rather than chaining to a utility program
// that is not installed.
TEST_F(StationConfigTest, AMissingOrCutShortFileIsNamedAndEndsTheProgram) {
  struct Case {
    const char* what;
    bool file;
    std::string bytes;
    const char* fault;
  };
  // Console 0 uses record 1, so a file of one record ends just before it and 400 bytes more leave
  // it incomplete. An empty file must be told apart from no file, although neither holds any data.
  const Case cases[] = {
      {"no file", false, "", "UTCONFIG.DAT cannot be found."},
      {"record missing", true, std::string(kStationRecordSize, '\0'),
       "UTCONFIG.DAT is cut short: it holds no whole record for console 0."},
      {"record cut in two", true, std::string(kStationRecordSize + 400, '\0'),
       "UTCONFIG.DAT is cut short: it holds no whole record for console 0."},
      {"empty file", true, "",
       "UTCONFIG.DAT is cut short: it holds no whole record for console 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path(kConfigFileName));
    if (c.file) write_text_file(path(kConfigFileName), c.bytes);
    video_state.video_ready = false;
    console_->take_output();
    std::string out;
    try {
      (void)load_station_config();
      ADD_FAILURE() << "load_station_config returned";
    } catch (const ProgramEnded& e) {
      // The program ends with status 0 even though the installation is broken, so the text it
      // printed is the only sign of the cause.
      EXPECT_EQ(e.status, 0);
      out = console_->take_output();
    } catch (const ReturnToDispatcher&) {
      ADD_FAILURE() << "chained to " << next_program;
    }
    EXPECT_NE(out.find("The file " + dir_.string() + "/" + c.fault), std::string::npos) << out;
    EXPECT_NE(out.find("Its directory is AUSER, \"" + dir_.string() + "/\"."), std::string::npos)
        << out;
    EXPECT_NE(out.find("Exiting to Operating System."), std::string::npos) << out;
  }
}

// The name of the file is as long as the directory it is in: a directory of
// any length reads the file (the system check refuses a longer value than a
// name may have before any file is read).
TEST_F(StationConfigTest, ADirectoryOfAnyLengthReadsTheFile) {
  write_config(make_terminal_station());
  for (size_t length : {116u, 317u}) {
    SCOPED_TRACE(std::to_string(length) + " characters");
    // "./" repeated names the same folder by a longer value.
    std::string value = dir_.string() + "/";
    while (value.size() + 2 <= length) value += "./";
    if (value.size() < length) value.insert(value.size() - 1, "/");
    ASSERT_EQ(value.size(), length);
    setenv("AUSER", value.c_str(), 1);
    video_state.video_ready = false;
    EXPECT_EQ(load_station_config(), 0);
    EXPECT_EQ(station_bytes(station_record), station_bytes(make_terminal_station()));
  }
  // Puts back the plain directory, since the environment outlasts this test.
  setenv("AUSER", (dir_.string() + "/").c_str(), 1);
}

TEST_F(StationConfigTest, QuitEndsTheWaitForALockedFile) {
  write_config(make_terminal_station());
  OtherStation utility([&] {
    NameBuffer n(path(kConfigFileName));
    int handle = -1;
    return file_open(n.get(), kModeExclusive, &handle);
  });
  // The other station must really hold the file, or the load would succeed at once and the wait
  // would go untested.
  ASSERT_EQ(utility.setup_result(), kFopOk);
  // The 'x' must be passed over and the wait go on; the 'q' shows that a small letter quits as
  // well.
  console_->terminal.push("xq");
  try {
    (void)load_station_config();
    FAIL() << "load_station_config returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  std::string out = console_->take_output();
  const std::string notice =
      "\r\n\aThe UTCONFIG.DAT file is locked. Another station may be"
      "\r\nusing Utility Program 2, Specify Station. Processing"
      "\r\nwill continue as soon as the file is unlocked."
      "\r\n         Press 'Q' to Quit\r\n";
  EXPECT_EQ(out.find(notice), 0u) << out;
  // The notice's own "The UTCONFIG" starts at offset 3, after the line break and the bell, so a
  // search from 10 can only find a second copy.
  EXPECT_EQ(out.find("The UTCONFIG", 10), std::string::npos) << "the notice is shown once";
}

// Lets the other station go as soon as the waiting station first looks for
// a key.
class ReleasingTerminal : public ScriptedTerminal {
 public:
  explicit ReleasingTerminal(OtherStation* other) : other_(other) {}
  int key_waiting() override {
    ++polls;
    // Clearing the pointer makes the release happen once, however often the wait polls. The method
    // reports no key, so the wait can end only because the file became free.
    if (other_) {
      other_->signal_release();
      other_ = nullptr;
    }
    return 0;
  }
  int polls = 0;

 private:
  OtherStation* other_;
};

TEST_F(StationConfigTest, TheWaitGoesOnWhenTheFileIsReleased) {
  write_config(make_terminal_station());
  OtherStation utility([&] {
    NameBuffer n(path(kConfigFileName));
    int handle = -1;
    return file_open(n.get(), kModeExclusive, &handle);
  });
  ASSERT_EQ(utility.setup_result(), kFopOk);
  ReleasingTerminal terminal(&utility);
  set_terminal_device(&terminal);
  video_state.video_ready = false;
  EXPECT_EQ(load_station_config(), 0);
  // The terminal is a local object, so the device must point back to the console's before it goes
  // out of scope.
  set_terminal_device(&console_->terminal);
  // At least one poll shows that the load did find the file locked and waited, rather than opening
  // it straight away.
  EXPECT_GE(terminal.polls, 1);
  EXPECT_TRUE(video_state.video_ready);
  EXPECT_NE(terminal.output.find("file is locked"), std::string::npos);
}

}  // namespace
