// The destination dialogue answered from a script: what it leaves in the
// report output state and what it shows, where the terminal tests cannot
// reach (a system with one printer).
#include "reports/destination.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "reports/report_output.h"
#include "screen/window_table.h"
#include "services/file_op.h"
#include "services/system_state.h"
#include "tests/reports/report_fixture.h"
#include "tests/tools/install_fixture.h"
#include "tools/config_compiler.h"
#include "tools/source_reader.h"

namespace {

// Row `row` of the base screen as drawn, trailing blanks removed.
std::string screen_row(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    const int c = shadow_cell(0, row, column) >> 8;
    text += c == 0 ? ' ' : static_cast<char>(c);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class Destination : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The base screen records what is drawn from here on.
    reset_screen();
  }
  void TearDown() override {
    (void)file_close_printer();
    printer_max = kDefaultPrinterMax;
    ReportTest::TearDown();
  }
};

TEST_F(Destination, WithOnePrinterNoNumberIsAsked) {
  struct Case {
    int highest;
    const char* keys;
    const char* shown;
    char destination;
    int mode;
  } cases[] = {{1, "P\r", "Printer Selected.", 'P', 0},
               {0, "C\r", "Printer Selected Compressed.", 'C', 0},
               {1, "4\r", "Printer Selected Mode 4.", 'C', 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    printer_max = c.highest;
    console_->terminal.push(c.keys);
    ASSERT_EQ(select_destination(), 0);
    EXPECT_EQ(report_output.destination, c.destination);
    EXPECT_EQ(report_output.printer_number, kNoPrinter);
    EXPECT_EQ(report_output.mode, c.mode);
    const std::string out = shown();
    EXPECT_EQ(screen_row(22), c.shown);
    EXPECT_EQ(out.find("Printer No."), std::string::npos) << out;
    (void)file_close_printer();
  }
  // The mode's strings come from printer 0's record.
  EXPECT_STREQ(report_output.start_strings[4], "\x1bW1");
  EXPECT_STREQ(report_output.end_strings[0], "\x12");
}

TEST_F(Destination, BackingOutLeavesNoDestination) {
  console_->terminal.push("\x1b[A");
  EXPECT_EQ(select_destination(), 45);
  EXPECT_EQ(report_output.destination, 0);
}

// Every mode's strings of a printer record, each as long as its place
// holds, read back by the destination from what the configuration compiler
// wrote: a string in the wrong place or cut short shows here.
TEST_F(Destination, PrinterStringsReadWhatTheConfigurationCompilerWrote) {
  auto text_of = [](const char* kind, int mode) {
    return (kind + std::to_string(mode) + "abcdefghijklmn").substr(0, kPrinterStringSize - 1);
  };
  const fs::path sources = root() / "printer_sources";
  fs::create_directories(sources);
  fs::copy_file(install_sources() + "/stations/pc_colour.txt", sources / "station.txt",
                fs::copy_options::overwrite_existing);
  {
    std::ofstream printer(sources / "printer.txt");
    printer << "description \"" << std::string(kPrinterDescriptionSize - 1, 'D') << "\"\n";
    for (int mode = 0; mode < kPrinterModes; ++mode) {
      printer << "start " << mode << " \"" << text_of("s", mode) << "\"\n";
      printer << "end " << mode << " \"" << text_of("e", mode) << "\"\n";
    }
  }
  const fs::path config = root() / "user" / "UTCONFIG.DAT";
  const std::vector<uint8_t> installed = file_bytes(config);
  put_file_bytes(config, compile_config(parse_source("config",
                                                     "station 0-31 station.txt\n"
                                                     "printer 7 printer.txt\n"),
                                        sources.string()));
  const int status = printer_strings(7, 0);
  put_file_bytes(config, installed);
  ASSERT_EQ(status, 0);
  for (int mode = 0; mode < kPrinterModes; ++mode) {
    EXPECT_EQ(report_output.start_strings[mode], text_of("s", mode)) << mode;
    EXPECT_EQ(report_output.end_strings[mode], text_of("e", mode)) << mode;
  }
}

}  // namespace
