/*
 * Runs jobs through the printer port to plain files and to commands, and checks the results of
 * open and close along with the bytes that arrive. A job's target comes from the printers
 * configuration in the test's folder, so a test writes that first. An unusable device is refused
 * at the open, while a command that ends badly is known at the close.
 */
#include "platform/printer_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "platform/dos_files.h"
#include "tests/services/service_fixture.h"

namespace {

class PrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The programs ignore SIGPIPE, so a printer command that ends early shows
    // as a failed write rather than ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    dir_ = std::filesystem::temp_directory_path() /
           ("vn_printer_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    user_ = dir_.string() + "/";
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave the standard printer attached, so it is
    // detached before the folder its target lies in goes away.
    printer_port_detach_standard();
    std::filesystem::remove_all(dir_);
  }
  std::string out(const std::string& name) const { return (dir_ / name).string(); }
  void configure(const std::string& text) { write_text_file(dir_ / kPrintersConfigName, text); }
  // Opens `device`, writes `text`, closes: the open and the close results.
  std::pair<int, int> print(const char* device, const std::string& text) {
    int handle = -1;
    int opened = printer_port_open(user_.c_str(), device, &handle);
    if (opened != 0) return {opened, -1};
    int count = 0;
    dos_write(handle, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
              &count);
    return {opened, dos_close(handle)};
  }
  std::filesystem::path dir_;
  std::string user_;
};

TEST_F(PrinterPortTest, DevicesAreLookedUpByName) {
  configure("# printers of the office\r\n\r\n  lpt1   file:" + out("one.out") +
            "\r\nLPT2 file:" + out("two.out") + "\nCOM1\nPRN file:" + out("prn.out") + "\n");
  struct Case {
    const char* device;
    int open;
    const char* file;
  };
  // COM1 stands in the configuration without a target and is refused like LPT3, which is not there
  // at all. LPT shows that the whole name must match, not just its beginning.
  const Case cases[] = {{"LPT1", 0, "one.out"},    {"lpt2", 0, "two.out"},
                        {"PRN", 0, "prn.out"},     {"COM1", ENODEV, nullptr},
                        {"LPT3", ENODEV, nullptr}, {"LPT", ENODEV, nullptr}};
  for (const Case& c : cases) {
    auto [opened, closed] = print(c.device, std::string("to ") + c.device);
    EXPECT_EQ(opened, c.open) << c.device;
    if (c.file) {
      EXPECT_EQ(closed, 0) << c.device;
      EXPECT_EQ(read_text_file(dir_ / c.file), std::string("to ") + c.device) << c.device;
    }
  }
}

TEST_F(PrinterPortTest, FileTargetsAreAppended) {
  configure("LPT1 file:" + out("log.out") + "\n");
  print("LPT1", "first\r\n");
  print("LPT1", "second\r\n");
  EXPECT_EQ(read_text_file(dir_ / "log.out"), "first\r\nsecond\r\n");
}

TEST_F(PrinterPortTest, AFileTargetServesOneStationAtATime) {
  configure("LPT1 file:" + out("shared.out") + "\n");
  OtherStation printing([&] {
    int handle = -1;
    // The handle is left open when the function returns, so the port stays taken until release().
    return printer_port_open(user_.c_str(), "LPT1", &handle);
  });
  ASSERT_EQ(printing.setup_result(), 0);
  EXPECT_EQ(print("LPT1", "mine").first, EACCES);
  printing.release();
  EXPECT_EQ(print("LPT1", "mine"), std::make_pair(0, 0));
  EXPECT_EQ(read_text_file(dir_ / "shared.out"), "mine");
}

TEST_F(PrinterPortTest, CommandsThatFailAreReportedAtClose) {
  struct Case {
    std::string line;
    int open;
    int close;
  };
  // true exits with 0 without reading the bytes, which does not count as a failure; false exits
  // with 1 and gives EIO. The last three never open, so print() answers -1 for the close.
  const Case cases[] = {{"LPT1 pipe:true", 0, 0},
                        {"LPT1 pipe:false", 0, EIO},
                        {"LPT1 pipe:/nonexistent/printer-command", ENODEV, -1},
                        {"LPT1 pipe:", ENODEV, -1},
                        {"LPT1 tcp:printer:9100", ENODEV, -1}};
  for (const Case& c : cases) {
    configure(c.line + "\n");
    auto [opened, closed] = print("LPT1", "bytes");
    EXPECT_EQ(opened, c.open) << c.line;
    EXPECT_EQ(closed, c.close) << c.line;
  }
}

TEST_F(PrinterPortTest, TheJobTitleIsOneWordOfTheCommandWhateverItHolds) {
  configure("LPT1 pipe:tee " + out("job-%t.out") + "\n");
  // The second title would run touch, open quotes and end the command if the shell took it for
  // more than one word. It becomes part of the file name tee writes, which is how the test sees it
  // arrive unchanged, so a title here may not hold a slash.
  const char* titles[] = {"VNPY12 company 01", "it's $(touch gone) `x` & \"y\"; *"};
  for (const char* title : titles) {
    printer_port_set_job_title(title);
    EXPECT_EQ(print("LPT1", "bytes"), std::make_pair(0, 0)) << title;
    EXPECT_EQ(read_text_file(dir_ / (std::string("job-") + title + ".out")), "bytes") << title;
  }
  EXPECT_FALSE(std::filesystem::exists("gone"));
  // The title outlives the job and would carry over into later tests.
  printer_port_set_job_title("");
}

TEST_F(PrinterPortTest, WhatACommandSaysDoesNotReachTheScreen) {
  configure("LPT1 pipe:ls / /nonexistent/printer-folder\n");
  // Text still buffered has to go out before descriptor 1 is turned to the file, or it could end
  // up in screen.out and fail the test.
  fflush(stdout);
  int saved_out = dup(1), saved_err = dup(2);
  int screen = ::open(out("screen.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(screen, 1);
  dup2(screen, 2);
  auto result = print("LPT1", "bytes");
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(screen);
  // Compared after the descriptors are back, so a failure message reaches the real output. ls
  // lists / on one stream and complains of the missing folder on the other, and its failing status
  // gives EIO.
  EXPECT_EQ(result, std::make_pair(0, EIO));
  EXPECT_EQ(read_text_file(dir_ / "screen.out"), "");
}

TEST_F(PrinterPortTest, TheStandardPrinterHandleCanBeAttached) {
  configure("PRN file:" + out("std.out") + "\n");
  ASSERT_EQ(printer_port_attach_standard(user_.c_str(), "PRN"), 0);
  int count = 0;
  const uint8_t bytes[] = {'o', 'k'};
  EXPECT_EQ(dos_write(kDosPrinterHandle, bytes, 2, &count), 0);
  EXPECT_EQ(printer_port_detach_standard(), 0);
  EXPECT_EQ(read_text_file(dir_ / "std.out"), "ok");
  EXPECT_EQ(dos_write(kDosPrinterHandle, bytes, 2, &count), EBADF);
  EXPECT_EQ(printer_port_attach_standard(user_.c_str(), "LPT9"), ENODEV);
}

}  // namespace
