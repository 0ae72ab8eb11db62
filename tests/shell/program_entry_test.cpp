/*
 * Runs program_init inside the test process on a test installation, with scripted keys and a
 * terminal that records its pictures. run() sets the station's date and a fresh run_context, makes
 * the call, and turns its three ways out, a return, a jump to another program or the end of the
 * process, into an Outcome. The tests then look at the globals the call filled, at the recorded
 * pictures and, for the date, at the configuration file on disk.
 */
#include "shell/program_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "dialogs/message.h"
#include "platform/clock.h"
#include "records/company.h"
#include "reports/layout_file.h"
#include "reports/report_output.h"
#include "screen/console.h"
#include "screen/station_config.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "shell/leave_program.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vntest_install.h"
#include "tests/support/vntest_screen.h"

namespace {

constexpr int kGuardedProgram = 20;
constexpr uint16_t kCode = 4321;

// result stays -1 unless program_init returned; next is filled just when it left by a jump.
struct Outcome {
  int result = -1;
  bool chained = false;
  bool ended = false;
  std::string next;
};

class ProgramInit : public FieldTestProgram {
 protected:
  static void SetUpTestSuite() {
    FieldTestProgram::SetUpTestSuite();
    if (!installation_.error.empty()) return;
    std::array<uint16_t, kAccessCodeCount> codes{};
    // Entry 0 gets a code too, so that the product menu's test shows the menu skips a code that
    // exists.
    codes[0] = kCode;
    codes[kGuardedProgram] = kCode;
    CompanyRecord record = make_access_codes(codes);
    // Opening for reading as well keeps the file's other records; out alone would truncate it.
    std::fstream f(installation_.root + "/user/VNPY01DS.DAT",
                   std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kAccessCodesRecord * kCompanyRecordSize);
    f.write(reinterpret_cast<const char*>(record.data()), record.size());
  }

  void SetUp() override {
    FieldTestProgram::SetUp();
    setenv("AUSER", (installation_.root + "/user/").c_str(), 1);
    setenv("APROGS", (installation_.root + "/progs/").c_str(), 1);
    setenv("AFILES", (installation_.root + "/files/").c_str(), 1);
    setenv("TERMNO", "0", 1);
    // The cache is emptied so that a test sees messages loaded by its own program_init and not
    // left by an earlier test.
    clear_message_cache();
  }
  void TearDown() override {
    unsetenv("AUSER");
    unsetenv("APROGS");
    unsetenv("AFILES");
    unsetenv("TERMNO");
    clear_message_cache();
  }

  Outcome run(const char* prefix, int number, const std::string& keys,
              const char* station_date = "") {
    ScriptedConsole console(make_pc_station());
    // The field is zeroed first so that a shorter or empty date leaves nothing of the last one;
    // the text must fit in kStationDateWidth.
    std::memset(station_record.bytes + kStationDate, 0, kStationDateWidth);
    std::memcpy(station_record.bytes + kStationDate, station_date, std::strlen(station_date));
    SnapshotTerminal terminal;
    TerminalSwap swap(&terminal);
    terminal.push(keys);
    run_context = RunContext{};
    std::strcpy(run_context.prefix, prefix);
    std::strcpy(run_context.title, "Test");
    std::strcpy(run_context.version, "01.00");
    run_context.program_number = static_cast<uint8_t>(number);
    run_context.release = kRelease;
    Outcome out;
    try {
      out.result = program_init();
    } catch (const ReturnToDispatcher&) {
      out.chained = true;
      out.next = next_program;
    } catch (const ProgramEnded&) {
      out.ended = true;
    }
    // The terminal ends with this call, so its pictures are copied for prompted(), whichever way
    // program_init left.
    prompts_ = terminal.pictures;
    return out;
  }

  std::string company_name() const {
    return reinterpret_cast<const char*>(run_context.company_header + kHdrCompanyName);
  }
  // The pictures are searched from the first on, since a prompt that was answered may be gone from
  // the last one.
  bool prompted() const {
    for (const ScreenPicture& p : prompts_) {
      if (p[22].find("Authorization") != std::string::npos) return true;
    }
    return false;
  }

  std::vector<ScreenPicture> prompts_;
};

TEST_F(ProgramInit, CompanyProgramGetsItsCompanyAndHeader) {
  Outcome out = run("VNPY", 12, "");
  EXPECT_EQ(out.result, 0);
  EXPECT_FALSE(out.chained || out.ended);
  EXPECT_STREQ(run_context.company, "01");
  EXPECT_EQ(company_name(), "Vinland Demo Company");
  EXPECT_STREQ(run_context.release_text, "02");
  EXPECT_FALSE(prompted());
  EXPECT_TRUE(message_cache_loaded);
}

TEST_F(ProgramInit, NoReportDestinationOrLayoutSurvivesIt) {
  // What a program left behind when it was left in the middle of a report.
  report_output.destination = kDestFile;
  // The test opens no file under these numbers; they just have to differ from the idle values
  // checked below.
  report_output.output_handle = 7;
  report_output.layout_handle = 9;
  report_output.printer_number = 3;
  report_output.line_counter = 12;
  layout_list_handle = 5;
  messages_as_text = true;
  Outcome out = run("VNPY", 12, "");
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(report_output.destination, 0);
  EXPECT_EQ(report_output.output_handle, kOutputClosed);
  // The idle value here is -1, not 0, so zeroing the whole structure would not be enough.
  EXPECT_EQ(report_output.layout_handle, -1);
  EXPECT_EQ(report_output.printer_number, kNoPrinter);
  EXPECT_EQ(report_output.line_counter, 0);
  EXPECT_FALSE(report_output.loaded);
  EXPECT_EQ(layout_list_handle, -1);
  EXPECT_FALSE(messages_as_text);
}

TEST_F(ProgramInit, AuthorizationOfAGuardedProgram) {
  Outcome granted = run("VNPY", kGuardedProgram, "4321\r");
  EXPECT_EQ(granted.result, 0);
  EXPECT_TRUE(prompted());
  // A wrong code does not come back as a result: the call jumps to VNPY0002.OVR, the product menu.
  Outcome refused = run("VNPY", kGuardedProgram, "1\r");
  EXPECT_TRUE(refused.chained);
  EXPECT_NE(refused.next.find("VNPY0002.OVR"), std::string::npos) << refused.next;
}

TEST_F(ProgramInit, ProductMenuIsNeverAskedForAnAuthorization) {
  Outcome out = run("VNPY", 0, "");
  EXPECT_EQ(out.result, 0);
  EXPECT_FALSE(out.ended) << "no key was read";
  EXPECT_FALSE(prompted());
}

TEST_F(ProgramInit, UtilityProductHasTheSuitesHeader) {
  Outcome out = run("UTIL", 5, "");
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(company_name(), "Zanth Systems, Inc.");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_context.company_header)), "00");
}

TEST_F(ProgramInit, ProductOutsideTheFamilyHasNoCompany) {
  Outcome out = run("ABCD", 7, "");
  EXPECT_EQ(out.result, 0);
  EXPECT_STREQ(run_context.company, "00");
  EXPECT_EQ(company_name(), "");
  EXPECT_FALSE(prompted());
}

TEST_F(ProgramInit, FamilyProductWithoutACompanyIsNotAskedAndHasNoHeader) {
  // Not in the application table: the console has no current company.
  Outcome out = run("VNXX", kGuardedProgram, "");
  // The same number asks under VNPY; without a company the program starts with no question.
  EXPECT_FALSE(out.chained || out.ended) << out.next;
  EXPECT_EQ(out.result, 0);
  EXPECT_STREQ(run_context.company, "00");
  EXPECT_EQ(company_name(), "");
  EXPECT_FALSE(prompted());
}

TEST_F(ProgramInit, AStationWithoutAValidDateIsGivenTodaysDate) {
  // Dates that are empty, zero or impossible are replaced from the fixed clock in the form
  // month.day.year; 29 February 2000 is stored as 02.28.00.
  const struct {
    const char* date;
    DosDateTime today;
    const char* given;  // nullptr: the date is kept
  } cases[] = {{"", {2027, 1, 4, 9, 0}, "01.04.27"},
               {"00/00/00", {2099, 12, 31, 23, 59}, "12.31.99"},
               {"13/45/99", {2031, 6, 30, 12, 0}, "06.30.31"},
               // A day the calendar does not hold gives a valid one, not
               // "00/00/00" again at every start.
               {"", {2000, 2, 29, 8, 0}, "02.28.00"},
               {"01/02/95", {2027, 1, 4, 9, 0}, nullptr}};
  const std::string config = installation_.root + "/user/" + kConfigFileName;
  // Console 0 is record 1.
  const std::streamoff date_at = kStationRecordSize + kStationDate;
  // The marker tells an untouched field in the file from a rewritten one; the date under test is
  // set in memory by run().
  const char marker[kStationDateWidth] = "--/--/--";
  for (const auto& c : cases) {
    {
      // The inner block closes the stream, so the marker is on disk before program_init runs.
      std::fstream f(config, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(date_at);
      f.write(marker, sizeof marker);
    }
    set_fixed_clock(c.today);
    Outcome out = run("VNPY", 12, "", c.date);
    clear_fixed_clock();
    EXPECT_EQ(out.result, 0) << c.date;
    char stored[kStationDateWidth] = {};
    {
      std::ifstream f(config, std::ios::binary);
      f.seekg(date_at);
      // One byte less than the field is read, so the zeroed last byte ends the string.
      f.read(stored, sizeof stored - 1);
    }
    const std::string now(stored);
    if (c.given == nullptr) {
      EXPECT_EQ(now, marker) << c.date << ": the configuration file is left alone";
    } else {
      EXPECT_EQ(now, c.given) << "'" << c.date << "' on " << c.today.year << "-" << c.today.month
                              << "-" << c.today.day;
    }
  }
}

}  // namespace
