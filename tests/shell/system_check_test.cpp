/*
 * Drives the start-up system check with chosen DOS versions, operating system answers and
 * environment variables, and compares the text it prints and the globals it sets. Most tests go
 * through check(), which re-arms the once-only flag, drops earlier output and turns the
 * ProgramEnded exception back into the printed text. The faked version, the probe answers, the
 * variables and the flag all belong to the process, not to the fixture object. SetUp and TearDown
 * therefore clear what one test would otherwise hand to the next.
 */
#include "shell/system_check.h"

#include <cstdlib>
#include <string>

#include "platform/environment.h"
#include "platform/os_probes.h"
#include "screen/video_state.h"
#include "tests/services/service_fixture.h"

namespace {

class SystemCheckTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Values inherited from the environment the tests were started in would otherwise decide the
    // results.
    for (const char* name : {"AUSER", "APROGS", "AFILES", "OSTYPE"}) unsetenv(name);
  }
  void TearDown() override {
    set_dos_version_for_test(-1, 0);
    clear_os_probe_answers();
    unsetenv("OSTYPE");
    // Leaves the check marked as done, so that a later test in the same process that calls
    // system_check() without re-arming it does not run the probes.
    system_checked = true;
    ServiceTest::TearDown();
  }

  // Runs the system check afresh: "" when it passed, else what it printed
  // before the process ended.
  std::string check() {
    // With the flag still true, system_check() would return at once and every case would seem to
    // pass.
    system_checked = false;
    console_->take_output();
    try {
      system_check();
    } catch (const ProgramEnded& e) {
      EXPECT_EQ(e.status, 0);
      std::string out = console_->take_output();
      // An ending without output must not return "", which callers read as a pass.
      return out.empty() ? "ended without a word" : out;
    }
    return "";
  }
};

TEST_F(SystemCheckTest, DosVersionsFromThreeTenPass) {
  struct Case {
    int major, minor;
    bool passes;
  };
  // Major and minor are compared as separate numbers: 3.9 fails because 9 is below 10, although
  // 3.9 is the larger decimal, while 4.0 passes on its major number alone.
  const Case cases[] = {{3, 10, true}, {3, 30, true},  {4, 0, true},
                        {3, 9, false}, {2, 11, false}, {2, 0, false}};
  for (const Case& c : cases) {
    set_dos_version_for_test(c.major, c.minor);
    std::string out = check();
    if (c.passes)
      EXPECT_EQ(out, "") << c.major << "." << c.minor;
    else
      EXPECT_EQ(out,
                "\r\nMSDOS Version must be 3.10 or greater.\r\nExiting to Operating System.\r\n")
          << c.major << "." << c.minor;
  }
}

TEST_F(SystemCheckTest, OsTypeAndPrinterCount) {
  struct Case {
    const char* ostype;  // null: unset
    int os;
    int printers;
  };
  // With OSTYPE unset the type comes from detection, which yields 5 here. A set value is taken as
  // a number without being refused, so "x" becomes 0 and the check still passes. Only types 6 and
  // 7 change the printer count from 5.
  const Case cases[] = {{nullptr, 5, 5}, {"6", 6, 3},   {"7", 7, 7},   {"8", 8, 5},
                        {"9", 9, 5},     {"23", 23, 5}, {"42", 42, 5}, {"x", 0, 5}};
  for (const Case& c : cases) {
    if (c.ostype)
      setenv("OSTYPE", c.ostype, 1);
    else
      unsetenv("OSTYPE");
    EXPECT_EQ(check(), "") << (c.ostype ? c.ostype : "unset");
    EXPECT_EQ(os_type, c.os) << (c.ostype ? c.ostype : "unset");
    EXPECT_EQ(printer_max, c.printers) << (c.ostype ? c.ostype : "unset");
  }
  // OSTYPE is still "x" from the last row, so this also shows that detect_os() itself pays no heed
  // to the variable.
  EXPECT_EQ(detect_os(), kOsPlainDos);
}

TEST_F(SystemCheckTest, OsTypeSixSetsTheNetWareModesWithoutAShell) {
  struct Case {
    const char* ostype;  // null: unset
    int calls;
  };
  // "06" counts like "6": the number decides, not the spelling.
  const Case cases[] = {{"6", 1}, {nullptr, 0}, {"7", 0}, {"06", 1}};
  for (const Case& c : cases) {
    if (c.ostype)
      setenv("OSTYPE", c.ostype, 1);
    else
      unsetenv("OSTYPE");
    // The counter runs on across the rows, so each row looks at its difference only.
    int before = netware_set_modes_count();
    EXPECT_EQ(check(), "") << (c.ostype ? c.ostype : "unset");
    EXPECT_EQ(netware_set_modes_count() - before, c.calls) << (c.ostype ? c.ostype : "unset");
  }
}

TEST_F(SystemCheckTest, DetectionByTheSystemsAnswers) {
  struct Case {
    const char* what;
    OsProbeAnswers answers;
    int os;  // -1: the process ends
  };
  // All four NetWare probes must answer; three leave plain DOS. Two equal vector segments win even
  // over four NetWare answers, but equal zeros, as in the first row, do not count.
  const Case cases[] = {
      {"nothing answers", {0, 0, 0, false, 0}, kOsPlainDos},
      {"NetWare shell", {4, 0, 0, false, 0}, kOsNetWare},
      {"three NetWare probes", {3, 0, 0, false, 0}, kOsPlainDos},
      {"vectors in one segment", {4, 0x1234, 0x1234, false, 0}, kOsVector7F},
      {"vectors in two segments", {0, 0x1234, 0x1235, false, 0}, kOsPlainDos},
      {"Concurrent DOS 6.2", {0, 0, 0, true, 0x62}, kOsConcurrentDos},
      {"Concurrent DOS 3.0", {0, 0, 0, true, 0x30}, kOsConcurrentDos},
      {"another Concurrent DOS", {0, 0, 0, true, 0x50}, -1},
  };
  for (const Case& c : cases) {
    set_os_probe_answers(c.answers);
    console_->take_output();
    // Stays -1 when detect_os() throws, which is what the row for a process end expects; an
    // unexpected end in another row fails the same comparison.
    int os = -1;
    try {
      os = detect_os();
    } catch (const ProgramEnded& e) {
      EXPECT_EQ(e.status, 0) << c.what;
      EXPECT_EQ(console_->take_output(),
                "\r\nConcurrent DOS Version 6.2 (286) and Version 3.0 (386), or greater, is"
                "\r\nrequired to run Varnetica+ Premier.\r\nExiting to Operating System.\r\n")
          << c.what;
    }
    EXPECT_EQ(os, c.os) << c.what;
  }
  clear_os_probe_answers();
}

TEST_F(SystemCheckTest, TheCheckRunsOncePerProcess) {
  EXPECT_EQ(check(), "");
  setenv("OSTYPE", "9", 1);
  // Called directly, since check() would clear the flag. A second run would have set os_type to 9.
  system_check();
  EXPECT_EQ(os_type, kOsPlainDos);
}

TEST_F(SystemCheckTest, TheAuxiliaryHandleIsClosed) {
  // Starts from a fresh handle table, so that the auxiliary handle is open whatever ran before.
  dos_reset_handles();
  EXPECT_TRUE(dos_handle_open(kDosAuxHandle));
  EXPECT_EQ(check(), "");
  EXPECT_FALSE(dos_handle_open(kDosAuxHandle));
  int handle = -1;
  NameBuffer n(path("FIRST.DAT"));
  ASSERT_EQ(file_create(n.get(), kModeShared, &handle), kFopOk);
  EXPECT_EQ(handle, kDosAuxHandle) << "the freed handle is the first handed out";
  EXPECT_EQ(file_close(handle), kFopOk);
}

// The test folder named by a value of `length` characters: "./" repeated
// names the same folder.
std::string folder_of_length(const std::string& folder, size_t length) {
  std::string value = folder;
  while (value.size() + 2 <= length) value += "./";
  // Steps of two can stop one short; doubling the final slash adds the missing character and keeps
  // the ending. "/t/" stretched to 6 becomes "/t/./" and then "/t/.//". The folder must already
  // end with '/', and one longer than the length asked for comes back unchanged.
  if (value.size() < length) value.insert(value.size() - 1, "/");
  return value;
}

TEST_F(SystemCheckTest, DirectoryVariablesAreProbed) {
  constexpr char kTooLong[] = "It is longer than the 79 characters a directory may have.";
  constexpr char kNoSeparator[] = "A directory ends with '/'.";
  struct Case {
    const char* variable;
    std::string value;  // empty: unset
    bool passes;
    const char* why;  // the line that says what is wrong; null for none
  };
  const std::string here = path("");
  // 79 characters is the last length accepted and 80 the first refused. A missing folder gets no
  // reason line. The last row names the same existing folder, yet fails because its value ends in
  // '.'.
  const Case cases[] = {
      {"AUSER", "", true, nullptr},
      {"AUSER", here, true, nullptr},
      {"AUSER", path("missing/"), false, nullptr},
      {"APROGS", path("missing/"), false, nullptr},
      {"AFILES", path("missing/"), false, nullptr},
      {"AUSER", folder_of_length(here, 79), true, nullptr},
      {"AUSER", folder_of_length(here, 80), false, kTooLong},
      {"AUSER", folder_of_length(here, 116), false, kTooLong},
      {"AUSER", folder_of_length(here, 317), false, kTooLong},
      {"APROGS", folder_of_length(here, 317), false, kTooLong},
      {"AFILES", folder_of_length(here, 317), false, kTooLong},
      {"AUSER", here.substr(0, here.size() - 1), false, kNoSeparator},
      {"APROGS", here + ".", false, kNoSeparator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    // Only the row's own variable may be set, so that the message can name no other.
    for (const char* name : {"AUSER", "APROGS", "AFILES"}) unsetenv(name);
    if (!c.value.empty()) setenv(c.variable, c.value.c_str(), 1);
    std::string out = check();
    if (c.passes) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out, std::string("\r\n\r\nInvalid Environment Variable \"") + c.variable + "\"." +
                         (c.why ? std::string("\r\n") + c.why : std::string()) +
                         "\r\nPlease correct and re-try.\r\nExiting to Operating System.\r\n");
    }
  }
  // After passes and refusals alike, no probe file may remain in the test folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find("Q2YXTF"), std::string::npos)
        << "probe left behind: " << entry.path();
}

// A console number outside 0 to 31, or one that is no whole number, would
// run as another station's console (35 as 3, "abc" as 0): it is refused
// before any probe is made.
TEST_F(SystemCheckTest, TermnoOutsideTheConsoleRangeIsRefused) {
  struct Case {
    const char* value;
    bool passes;
  };
  // A leading zero is accepted, but a leading blank, an empty value and a number too large for 64
  // bits are not.
  const Case cases[] = {{"0", true},
                        {"31", true},
                        {"07", true},
                        {"32", false},
                        {"35", false},
                        {"abc", false},
                        {"", false},
                        {"-1", false},
                        {"3.5", false},
                        {" 3", false},
                        {"99999999999999999999", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TERMNO=") + c.value);
    setenv("TERMNO", c.value, 1);
    const std::string out = check();
    if (c.passes) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out,
                "\r\n\r\nInvalid Environment Variable \"TERMNO\".\r\nIt is the console number, a "
                "whole number from 0 to 31.\r\nPlease correct and re-try.\r\nExiting to Operating "
                "System.\r\n");
    }
  }
  // SetUp does not clear TERMNO, and the last refused value would make later checks in this
  // process fail.
  unsetenv("TERMNO");
}

TEST_F(SystemCheckTest, TheProbeNameCarriesTheConsoleNumber) {
  // A directory of the probe's name makes the probe fail, which shows the
  // name the check uses.
  std::filesystem::create_directories(dir_ / "Q2YXTF 3.TMP");
  setenv("AUSER", path("").c_str(), 1);
  video_state.console_number = 3;
  EXPECT_NE(check(), "");
  // The blocking directory is still there, but console 0 probes under another name, so the refusal
  // above came from the name alone. Numbers below 10 are padded with a blank, as in "Q2YXTF
  // 3.TMP".
  video_state.console_number = 0;
  EXPECT_EQ(check(), "");
  video_state.console_number = 13;
  std::filesystem::create_directories(dir_ / "Q2YXTF13.TMP");
  EXPECT_NE(check(), "");
  video_state.console_number = 0;
}

TEST_F(SystemCheckTest, DirectoryValuesAreTheVariablesOrEmpty) {
  EXPECT_STREQ(user_dir(), "");
  EXPECT_STREQ(programs_dir(), "");
  EXPECT_STREQ(files_dir(), "");
  // The values are read afresh at each call and handed back unprobed: the same functions returned
  // "" just before.
  setenv("AUSER", "/u/", 1);
  setenv("APROGS", "/p/", 1);
  setenv("AFILES", "/f/", 1);
  EXPECT_STREQ(user_dir(), "/u/");
  EXPECT_STREQ(programs_dir(), "/p/");
  EXPECT_STREQ(files_dir(), "/f/");
  unsetenv("APROGS");
  unsetenv("AFILES");
}

}  // namespace
