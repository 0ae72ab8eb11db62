/*
 * Prints through the DOS printer ports and compares what arrives at a private CUPS queue with what
 * arrives in a plain file. SetUp writes a printers configuration in which LPT1 is a file and LPT2
 * a pipe into lp; print then opens a port, writes and closes it. Trouble with the queue shows in
 * the answer of the close, so both results are kept. Where the private scheduler reports a failure
 * the tests are skipped.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/dos_files.h"
#include "platform/printer_port.h"
#include "tests/services/service_fixture.h"
#include "tests/support/private_cups.h"

namespace fs = std::filesystem;

namespace {

class CupsPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the signal ignored, a write into a pipe whose reader has already ended fails with EPIPE
    // instead of killing the test program.
    signal(SIGPIPE, SIG_IGN);
    dir_ = fs::temp_directory_path() /
           ("vn_lp_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    user_ = dir_.string() + "/";
    write_text_file(dir_ / kPrintersConfigName, "LPT1 file:" + (dir_ / "LPT1.TXT").string() +
                                                    "\nLPT2 pipe:lp -d " + PrivateCups::kQueue +
                                                    " -t %t\n");
    printer_port_set_job_title("VNPY16 PAYROLL AUDIT company 01");
  }
  void TearDown() override {
    printer_port_set_job_title("");
    fs::remove_all(dir_);
  }
  // Answers the open's result and the close's; the second is -1 when the port did not open and
  // there was nothing to close.
  std::pair<int, int> print(const char* device, const std::string& bytes) {
    int handle = -1;
    int opened = printer_port_open(user_.c_str(), device, &handle);
    if (opened != 0) return {opened, -1};
    int count = 0;
    dos_write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
              static_cast<int>(bytes.size()), &count);
    return {opened, dos_close(handle)};
  }
  fs::path dir_;
  std::string user_;
};

// A report with the printer's control codes in it (compressed print on and
// off), which a raw queue passes to the printer untouched.
std::string report() {
  std::string bytes = "\x0f";
  // The longest line is 131 characters, 11 for "EMPLOYEE 70" and 120 dots, before its line end.
  for (int i = 1; i <= 70; ++i)
    bytes += "EMPLOYEE " + std::to_string(i) + std::string(120, '.') + "\r\n";
  return bytes + "\r\n\r\n\x12";
}

TEST_F(CupsPrinterTest, AReportThroughLpReachesThePrinterAsItReachesAFile) {
  PrivateCups cups;
  if (!cups.failure().empty()) GTEST_SKIP() << cups.failure();
  ASSERT_EQ(print("LPT1", report()), std::make_pair(0, 0));
  ASSERT_EQ(print("LPT2", report()), std::make_pair(0, 0));
  EXPECT_EQ(cups.printed(), read_text_file(dir_ / "LPT1.TXT"));
  EXPECT_EQ(cups.last_title(), "VNPY16 PAYROLL AUDIT company 01");
}

TEST_F(CupsPrinterTest, AQueueThatRefusesTheJobOrNoSchedulerFailsTheClose) {
  PrivateCups cups;
  if (!cups.failure().empty()) GTEST_SKIP() << cups.failure();
  ASSERT_TRUE(cups.refuse_jobs(true));
  // The open succeeds even so: the queue judges the job only once lp hands it over, and the close
  // brings the refusal back as EIO.
  EXPECT_EQ(print("LPT2", "refused\r\n"), std::make_pair(0, EIO));
  ASSERT_TRUE(cups.refuse_jobs(false));
  EXPECT_EQ(print("LPT2", "taken\r\n"), std::make_pair(0, 0));
  EXPECT_EQ(cups.printed(), "taken\r\n");
  cups.stop();
  EXPECT_EQ(print("LPT2", "no scheduler\r\n"), std::make_pair(0, EIO));
}

}  // namespace
