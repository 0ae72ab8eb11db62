/*
 * Tests the lookup of a program, the running of a resident one and the start of the launcher, all
 * inside the test process. The fixture puts a small program table in place and poses as group file
 * VNPY0402. Starting the launcher would replace the test process, so those tests first choose an
 * errno with which the replacement fails.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "screen/video_state.h"
#include "services/run_context.h"
#include "shell/dispatch.h"
#include "shell/leave_program.h"
#include "tests/services/service_fixture.h"

namespace {

// No value is returned, because go_to_program leaves by an exception.
int chains_to_p05() {
  char request[] = "p05";
  go_to_program(request);
}

int returns_zero() { return 0; }

int entry_calls = 0;
int counts_and_returns() {
  ++entry_calls;
  return 7;
}

// The columns are key, entry routine and group. The fixture runs as group 04, so VNPY19 in group
// 08 lives elsewhere, while VNPY17 is in this group but has no routine. The empty key ends the
// table.
const ProgramEntry kTestTable[] = {
    {"VNPY12", chains_to_p05, "04"},
    {"VNPY16", returns_zero, "04"},
    {"VNPY19", nullptr, "08"},
    {"VNPY17", nullptr, "04"},
    {"VNPY18", counts_and_returns, "04"},
    {"", nullptr, ""},
};

class RunProgramTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    std::strcpy(own_name, "VNPY0402.OVR");
    program_table = kTestTable;
    std::strcpy(run_context.prefix, "VNPY");
    run_context.program_number = 0;
    next_program[0] = '\0';
  }
  void TearDown() override {
    program_table = nullptr;
    run_context.prefix[0] = '\0';
    ServiceTest::TearDown();
  }
};

TEST_F(RunProgramTest, FindProgramTellsResidentFromElsewhere) {
  struct Case {
    const char* key;
    int result;
  };
  // The answer is the row counted from 1, negative for a row of another group: VNPY19 is the third
  // row, in group 08, hence -3. Keys must match whole, so VNPY1 and VNPY123 give 0.
  const Case cases[] = {{"VNPY12", 1}, {"VNPY16", 2}, {"VNPY19", -3}, {"VNPY17", 4},
                        {"VNPY99", 0}, {"VNPY1", 0},  {"VNPY123", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(find_program(c.key), c.result) << c.key;
}

TEST_F(RunProgramTest, StatusOfEachKindOfProgramFile) {
  struct Case {
    const char* name;
    int status;
    const char* next;  // next_program afterwards; null: unchanged
  };
  // Status 0 means that the routine ran, 1 that there was none to run. A directory before the name
  // does not change the lookup.
  const Case cases[] = {
      {"VNPY1202.OVR", 0, "VNPY0502.OVR"}, {"/pay/VNPY1202.OVR", 0, "VNPY0502.OVR"},
      {"VNPY1602.OVR", 0, nullptr},        {"VNPY1702.OVR", 1, nullptr},
      {"VNPY3002.OVR", 1, nullptr},        {"X.OVR", 1, nullptr},
  };
  for (const Case& c : cases) {
    // A program that does not jump must leave this mark alone.
    std::strcpy(next_program, "unchanged");
    int status = -1;
    run_program_file(c.name, &status);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_STREQ(next_program, c.next ? c.next : "unchanged") << c.name;
  }
}

TEST_F(RunProgramTest, ALauncherThatLacksMemoryEndsTheProcess) {
  set_replace_process_failure(ENOMEM);
  console_->take_output();
  try {
    start_group_file("VNPY1902.OVR", "08");
    ADD_FAILURE() << "start_group_file returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  // The chosen failure would otherwise stay in force for later tests.
  set_replace_process_failure(0);
  EXPECT_EQ(console_->take_output(), "\r\n\aInsufficient Memory Available. (VNTRAC.EXE)");
}

TEST_F(RunProgramTest, ALauncherThatCannotStartReopensTheConsole) {
  set_replace_process_failure(ENOENT);
  // Unlike lack of memory, this failure returns to the caller, who needs the console again.
  EXPECT_EQ(start_group_file("VNPY1902.OVR", "08"), 1);
  set_replace_process_failure(0);
  EXPECT_TRUE(video_state.console_open);
}

// The launcher's name in APROGS is as long as the directory: a value of any
// length is tried whole (the system check refuses one longer than a
// directory may have before a program runs).
TEST_F(RunProgramTest, TheLauncherIsLookedForInAnAprogsOfAnyLength) {
  set_replace_process_failure(ENOENT);
  for (size_t length : {100u, 317u, 2000u}) {
    // The '/' is the last of the length characters.
    setenv("APROGS", (std::string(length - 1, 'p') + "/").c_str(), 1);
    EXPECT_EQ(start_group_file("VNPY1902.OVR", "08"), 1) << length;
  }
  unsetenv("APROGS");
  set_replace_process_failure(0);
}

TEST_F(RunProgramTest, AnEntryRoutineRunsOncePerRequest) {
  entry_calls = 0;
  int status = -1;
  run_program_file("VNPY1802.OVR", &status);
  // The routine returned 7, yet the status says only that it ran.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(entry_calls, 1);
}

}  // namespace
