// The report layer in a real terminal: the test group file VNREPORT runs
// report program VNPY98 on an installation in a pseudo-terminal; the
// layout choice, the destination dialogue, the pauses and the alignment test
// are answered as a user does, and what the destinations received is read
// back from the installation's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/printer_port.h"
#include "services/station_record.h"
#include "tests/services/service_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace fs = std::filesystem;

namespace {

// Rows count from 0. The test program writes START and PRINTED lines on the result row, the
// dialogue asks on the prompt row, and notices and refusals stand on the message row.
constexpr int kResultRow = 19;
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
// The answer (default P) stands between "Mode" and the list of letters.
constexpr char kDestinationPrompt[] = "Select- Screen,Printer,Compressed,Aux Port,File,Mode";
constexpr char kContinue[] = "Please Enter RTN To Continue:";

// Returns the bytes unchanged, CR LF included. A file that cannot be opened gives an empty string,
// so a test can poll for a file that is yet to be written.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Joins the rows with newlines, so a search cannot match text that runs from the end of one row
// into the next.
std::string screen_text(const PtySession& s) {
  std::string text;
  for (int row = 0; row < s.rows(); ++row) text += s.row_text(row) + "\n";
  return text;
}

// A notice as the message row shows it: a long one loses its start, so
// that the end of the file name stays.
std::string message_row(const std::string& notice) {
  // The row takes 79 characters: three dots and the last 76 of the notice. A notice of 100
  // characters thus loses its first 24.
  return notice.size() <= 79 ? notice : "..." + notice.substr(notice.size() - 76);
}

// Fills `text` with blanks up to `width`. The text must not be longer than that, because the
// subtraction is unsigned and would wrap to a huge count.
std::string pad(const std::string& text, int width) {
  return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
}

// What layout 1 prints for `rows` rows, on a page of 30 lines of 40: a file
// keeps the blank lines at the full width, a printer gets them empty.
std::string rows_report(int rows, bool blank_lines_empty = false) {
  auto line = [&](const std::string& text) {
    if (text.empty() && blank_lines_empty) return std::string("\r\n");
    return pad(text, 40) + "\r\n";
  };
  std::string out = line("Report Test Rows") + line(std::string(40, '='));
  for (int i = 1; i <= rows; ++i) {
    // Numbers keep their sign column after the digits.
    char row[64];
    // Row 3 gives the number in 5 columns and 3.75 in 9, each followed by its blank sign column;
    // `line` then pads the 22 characters to 40.
    std::snprintf(row, sizeof row, "Row %5d   %9.2f ", i, i * 1.25);
    out += line(row);
  }
  // The two heading lines count towards the page: 3 rows leave 25 blank lines. From 28 rows on the
  // first page is full and nothing is added, as no test here expects a later page to be filled.
  for (int n = rows + 2; n < 30; ++n) out += line("");
  return out;
}

class ReportProgram : public ::testing::Test {
 protected:
  // One installation is built for the whole suite. What a test changes in it stays for the next,
  // so tests use output names of their own, remove old files, or put a changed configuration back.
  static void SetUpTestSuite() { installation_ = build_field_test_installation(VN_SOURCE_DIR); }
  static void TearDownTestSuite() { remove_field_test_installation(installation_); }
  void SetUp() override {
    ASSERT_EQ(installation_.error, "");
    for (const char* device : {"PRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2"}) {
      // A printer's file outlives the test that printed to it, so all of them are removed to keep
      // old reports out of the comparisons.
      fs::remove(print_file(device));
    }
  }

  static fs::path root() { return installation_.root; }
  static fs::path print_file(const std::string& device) {
    return root() / "print" / (device + ".TXT");
  }

  // Adds `env` to the usual options; the tests steer the report program through it, for example
  // with REPORT_ROWS for the number of rows.
  PtyOptions options(std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyOptions o = test_program_options(installation_, pty_bin("vnreport"), "VNPY9802.OVR");
    for (auto& e : env) o.env.push_back(e);
    return o;
  }

  // Starts the program and takes layout `layout` from the list.
  static void start(PtySession& s, int layout) {
    ASSERT_TRUE(s.started()) << s.start_error();
    // Every answer is sent only after its prompt is on the screen, so a slow start cannot mix up
    // the keys.
    ASSERT_TRUE(s.wait_for_row_text(kResultRow, "START")) << s.screen_dump();
    ASSERT_TRUE(s.wait_for_text("Layout Number")) << s.screen_dump();
    s.send(std::to_string(layout) + "\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  }

  // `typed_ahead` follows the name at once, so that it waits for the report
  // before the report starts.
  static void choose_file(PtySession& s, const std::string& name,
                          const std::string& typed_ahead = "") {
    s.send("F\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
    // Name and typed-ahead keys go out in a single send, which leaves no gap in which the report
    // could start without them.
    s.send(name + "\r" + typed_ahead);
  }

  inline static FieldTestInstallation installation_;
};

TEST_F(ReportProgram, ReportToAFile) {
  PtySession s(options());
  start(s, 1);
  choose_file(s, "OUT1.TXT");
  // The result line begins with the destination letter and the number of rows, which is 3 when
  // REPORT_ROWS is not set.
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED F 3 0")) << s.screen_dump();
  EXPECT_EQ(read_file(root() / "OUT1.TXT"), rows_report(3));
  // The message line names the file it wrote, a relative name taken from
  // the folder the program was started in.
  EXPECT_EQ(s.row_text(kMessageRow),
            message_row("Report written to " + fs::canonical(root()).string() + "/OUT1.TXT"));
}

TEST_F(ReportProgram, F1AtTheFileNameSaysWhereARelativeNameGoes) {
  PtySession s(options());
  start(s, 1);
  s.send("F\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("kept as typed")) << s.screen_dump();
  EXPECT_NE(screen_text(s).find("started in"), std::string::npos) << s.screen_dump();
}

TEST_F(ReportProgram, AFileNameKeepsTheCaseTyped) {
  fs::create_directories(root() / "lower" / "case");
  PtySession s(options());
  start(s, 1);
  choose_file(s, "lower/case/out9.txt");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED F 3 0")) << s.screen_dump();
  EXPECT_EQ(read_file(root() / "lower" / "case" / "out9.txt"), rows_report(3));
  // The upper case name must not exist either, or the program could have written both.
  EXPECT_FALSE(fs::exists(root() / "lower" / "case" / "OUT9.TXT"));
}

TEST_F(ReportProgram, TheLowMemoryFormPrintsTheSameReport) {
  std::string printed[2];
  for (int low = 0; low < 2; ++low) {
    const std::string name = "LOW" + std::to_string(low) + ".TXT";
    // 45 rows go past the 30 lines of a page, so the two forms are compared over a page break too.
    PtySession s(options({{"REPORT_ROWS", "45"}, {"VN_LOW_MEMORY_LAYOUTS", low ? "1" : "0"}}));
    start(s, 1);
    choose_file(s, name);
    ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED F 45 0")) << s.screen_dump();
    printed[low] = read_file(root() / name);
  }
  EXPECT_EQ(printed[0], rows_report(45));
  EXPECT_EQ(printed[1], printed[0]);
}

TEST_F(ReportProgram, AnExistingFileIsEmptiedOnlyWhenTheUserSaysSo) {
  std::ofstream(root() / "OUT2.TXT") << "kept until Y";
  PtySession s(options());
  start(s, 1);
  // The folder NODIR does not exist. The failed open is reported and the name is asked for again,
  // without ending the dialogue.
  choose_file(s, "NODIR/OUT2.TXT");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, ":69/1R")) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
  s.send("OUT2.TXT\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File already exists - Delete")) << s.screen_dump();
  // An answer other than Y or N is refused and the question stays open, so the N that follows
  // still answers it.
  s.send("X\r");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, "69/62")) << s.screen_dump();
  s.send("N\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
  // The file is read between N and Y to show that asking and declining leave its contents alone.
  EXPECT_EQ(read_file(root() / "OUT2.TXT"), "kept until Y");
  s.send("OUT2.TXT\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File already exists")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED F 3 0")) << s.screen_dump();
  EXPECT_EQ(read_file(root() / "OUT2.TXT"), rows_report(3));
}

TEST_F(ReportProgram, APrinterNumberOutOfRangeIsAskedAgain) {
  PtySession s(options());
  start(s, 1);
  s.send("P\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "(0-5)")) << s.screen_dump();
  // The prompt offers 0 to 5, so 7 is the number that must be refused; the dialogue then returns
  // to the same question.
  s.send("7\r");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, "69/62")) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
  s.send("1\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED P 3 0")) << s.screen_dump();
  EXPECT_EQ(s.row_text(kPromptRow), "Printer 1 Selected.");
  // Printer 1 writes to the LPT1 file, and a printer gets blank lines as a bare CR LF, hence the
  // second argument.
  EXPECT_EQ(read_file(print_file("LPT1")), rows_report(3, true));
}

TEST_F(ReportProgram, APrinterAnotherStationHoldsIsWaitedFor) {
  const std::string user = (root() / "user").string() + "/";
  // The other station keeps LPT1 open for as long as this object lives. It is held by pointer so
  // that the test can let the printer go halfway through.
  auto holding = std::make_unique<OtherStation>([&] {
    int handle = -1;
    return printer_port_open(user.c_str(), "LPT1", &handle);
  });
  ASSERT_EQ(holding->setup_result(), 0);
  PtySession s(options());
  start(s, 1);
  s.send("P\r1\r");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, ":69/9R")) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Do You Want To Wait")) << s.screen_dump();
  // N goes back to the printer number and does not end the dialogue, so the same printer can be
  // chosen again.
  s.send("N\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
  s.send("1\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Do You Want To Wait")) << s.screen_dump();
  s.send("Y\r");
  // Reads what the program has sent so far; the result row must still show the start, as the wait
  // goes on.
  s.drain();
  EXPECT_EQ(s.row_text(kResultRow), "START 1") << "nothing printed while the printer is held";
  // Releasing the port is the only thing that changes here: the waiting program takes the printer
  // and prints without another key.
  holding.reset();
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED P 3 0")) << s.screen_dump();
  EXPECT_EQ(read_file(print_file("LPT1")), rows_report(3, true));
}

TEST_F(ReportProgram, ModesSendThePrinterRecordsStringsAroundTheReport) {
  struct Case {
    const char* choice;
    const char* confirmed;
    // The bytes expected before and after the report. In the table below, the escape byte and its
    // digit are separate literals, because a \x escape would otherwise take the digit as one more
    // hex digit.
    std::string start, end;
  } cases[] = {{"C", "Printer 3 Selected Compressed.", "\x0f", "\x12"},
               {"7", "Printer 3 Selected Mode 7.",
                "\x1b"
                "0",
                "\x1b"
                "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    // Both cases print to LPT3, so the file is removed to leave only the current case's bytes.
    fs::remove(print_file("LPT3"));
    PtySession s(options());
    start(s, 1);
    s.send(std::string(c.choice) + "\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
    s.send("3\r");
    // Mode 7 is reported under the letter C as well; the two cases differ in the confirmation and
    // in the strings sent.
    ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED C 3 0")) << s.screen_dump();
    EXPECT_EQ(s.row_text(kPromptRow), c.confirmed);
    EXPECT_EQ(read_file(print_file("LPT3")), c.start + rows_report(3, true) + c.end);
  }
}

TEST_F(ReportProgram, APipePrinterReceivesTheBytesAFilePrinterGets) {
  const fs::path config = root() / "user" / "PRINTERS.CFG";
  const std::string saved = read_file(config);
  const fs::path piped = root() / "print" / "PIPED.TXT";
  fs::remove(piped);
  std::string changed = saved;
  const size_t lpt3 = changed.find("LPT3 file:");
  ASSERT_NE(lpt3, std::string::npos) << saved;
  // Replaces the LPT3 line up to its line end and leaves the other printers as they are. The pipe
  // command writes what it receives to a file the test can read.
  changed.replace(lpt3, changed.find('\n', lpt3) - lpt3,
                  "LPT3 pipe:dd of=" + piped.string() + " status=none");
  std::ofstream(config, std::ios::trunc) << changed;
  std::string printed[2];
  // The same compressed report goes to printer 1, a file, and to printer 3, the pipe.
  for (int printer : {1, 3}) {
    PtySession s(options({{"REPORT_ROWS", "40"}}));
    start(s, 1);
    s.send("C\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
    s.send(std::to_string(printer) + "\r");
    ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED C 40 0")) << s.screen_dump();
    s.send(pty_key_sequence(PtyKey::kUp));
    // The program is ended before the outputs are compared, so neither file is read while the
    // session is still running.
    EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
  }
  std::ofstream(config, std::ios::trunc) << saved;
  const std::string file = read_file(print_file("LPT1"));
  // 42 lines of a report come to more than 1600 bytes; without this check two empty files would
  // pass as equal.
  EXPECT_GT(file.size(), 40u * 40u);
  EXPECT_EQ(read_file(piped), file);
}

TEST_F(ReportProgram, APdfPrinterTakesTheLayoutsPagesAndCompressedPrint) {
  // The installation's LPT2 is a PDF printer.
  ASSERT_NE(read_file(root() / "user" / "PRINTERS.CFG").find("LPT2 pdf:"), std::string::npos);
  const fs::path pdf = root() / "print" / "LPT2-1.pdf";
  for (const char* choice : {"P", "C"}) {
    SCOPED_TRACE(choice);
    fs::remove(pdf);
    // The report goes to the file printer first and then to the PDF printer, and the file serves
    // as the model for the PDF's pages, rows and text.
    for (int printer : {1, 2}) {
      PtySession s(options({{"REPORT_ROWS", "40"}}));
      start(s, 1);
      s.send(std::string(choice) + "\r");
      ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
      s.send(std::to_string(printer) + "\r");
      ASSERT_TRUE(s.wait_for_row_text(kResultRow, std::string("PRINTED ") + choice + " 40 0"))
          << s.screen_dump();
      s.send(pty_key_sequence(PtyKey::kUp));
      EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
    }
    // Layout 1 has pages of 30 lines: the file printer's report is two.
    const std::string file = read_file(print_file("LPT1"));
    // The next choice prints to LPT1 again and must find no earlier report there.
    fs::remove(print_file("LPT1"));
    // 40 rows and 2 heading lines make 42 lines, which take two pages of 30.
    EXPECT_EQ(pdf_page_count(pdf.string()), 2);
    EXPECT_EQ(pdf_line_rows(pdf.string(), 12), file_line_rows(file, 30));
    // The width given to pdf_text follows the choice, 4.2 for compressed and 7.2 for normal print;
    // the lines read back must be the same as in the file either way.
    EXPECT_EQ(report_printed_lines(pdf_text(pdf.string(), *choice == 'C' ? 4.2 : 7.2)),
              report_printed_lines(file));
  }
}

TEST_F(ReportProgram, TheScreenPausesEveryTwentyLines) {
  PtySession s(options({{"REPORT_ROWS", "45"}}));
  start(s, 1);
  s.send("S\r");
  ASSERT_TRUE(s.wait_for_text(kContinue)) << s.screen_dump();
  // Two heading lines and eighteen rows stand above the prompt.
  EXPECT_NE(screen_text(s).find("Row    18"), std::string::npos) << s.screen_dump();
  EXPECT_EQ(screen_text(s).find("Row    19"), std::string::npos) << s.screen_dump();
  s.send("\r");
  // The prompt of the first pause may still be on the screen, so the wait asks for row 38 as well:
  // 18 rows before the pause and 20 after it.
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return screen_text(p).find("Row    38") != std::string::npos &&
           screen_text(p).find(kContinue) != std::string::npos;
  })) << s.screen_dump();
  EXPECT_EQ(screen_text(s).find("Row    39"), std::string::npos) << s.screen_dump();
  s.send("\r");
  // The last 7 rows do not fill a screen, yet the report pauses once more at its end and needs
  // another Return.
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return screen_text(p).find("Row    45") != std::string::npos &&
           screen_text(p).find(kContinue) != std::string::npos;
  })) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED S 45 0")) << s.screen_dump();
}

TEST_F(ReportProgram, CtrlZAtThePauseOffersTheExitChoices) {
  PtySession s(options({{"REPORT_ROWS", "30"}}));
  start(s, 1);
  s.send("S\r");
  ASSERT_TRUE(s.wait_for_text(kContinue)) << s.screen_dump();
  s.send(pty_ctrl('Z'));
  ASSERT_TRUE(s.wait_for_text("Abort exit, Quit, Product menu, Module menu:")) << s.screen_dump();
  // Backing out of the exit choices must lead back to the same pause, with the report neither
  // ended nor moved on.
  s.send("a");
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    // The row with the cursor is checked, because the prompt may also stand in a row above from
    // before the exit choices.
    const std::string last = p.row_text(p.cursor_row());
    return last.find(kContinue) != std::string::npos;
  })) << s.screen_dump();
  EXPECT_EQ(screen_text(s).find("Row    19"), std::string::npos) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return screen_text(p).find("Row    30") != std::string::npos;
  })) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED S 30 0")) << s.screen_dump();
}

TEST_F(ReportProgram, TwoBangsStopTheKeyCheck) {
  // Without the two bangs the S would pause the report (as below).
  PtySession s(options({{"REPORT_ROWS", "200"}}));
  start(s, 1);
  // The bangs are typed ahead of the s and switch the key check off before the s could be read as
  // a request to pause.
  choose_file(s, "OUT4.TXT", "!!s");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED F 200 0")) << s.screen_dump();
  // The full report alone would not show whether it had paused, so the screen is searched for the
  // pause's prompt too.
  EXPECT_EQ(screen_text(s).find("Select- Continue"), std::string::npos) << s.screen_dump();
  EXPECT_EQ(read_file(root() / "OUT4.TXT"), rows_report(200));
}

TEST_F(ReportProgram, SPausesAndContinues) {
  PtySession s(options({{"REPORT_ROWS", "10"}}));
  start(s, 1);
  // The s is sent along with the destination, so it is already waiting when the report begins.
  s.send("S\rs");
  ASSERT_TRUE(s.wait_for_text("Select- Continue,Abort Print,Module Menu:")) << s.screen_dump();
  // A key that is not offered gives a message and leaves the pause in place, so the c after it
  // still counts.
  s.send("x");
  ASSERT_TRUE(s.wait_for_text("Invalid Entry - Try Again.")) << s.screen_dump();
  s.send("c");
  // Ten rows and two heading lines stay below the 20 lines of a screen, so the next stop is the
  // one at the end of the report.
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return screen_text(p).find("Row    10") != std::string::npos &&
           screen_text(p).find(kContinue) != std::string::npos;
  })) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED S 10 0")) << s.screen_dump();
}

TEST_F(ReportProgram, AbortPrintStartsTheProgramAgainWithoutItsScratchFile) {
  const fs::path scratch = root() / "data" / "VNPY00WK.DAT";
  const fs::path starts = root() / "STARTS.TXT";
  // The test puts the scratch file there itself; after the abort it must be gone.
  std::ofstream(scratch) << "scratch";
  // Starts noted by an earlier run are removed, so that the second start after the abort shows as
  // START 2.
  fs::remove(starts);
  // 200 rows make the report long enough for the stopped file to be clearly shorter than a whole
  // one.
  PtySession s(options({{"REPORT_ROWS", "200"}, {"START_FILE", starts.string()}}));
  start(s, 1);
  choose_file(s, "OUT3.TXT", "s");
  ASSERT_TRUE(s.wait_for_text("Select- Continue,Abort Print,Module Menu:")) << s.screen_dump();
  s.send("A");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "START 2")) << s.screen_dump();
  EXPECT_FALSE(fs::exists(scratch));
  const std::string out = read_file(root() / "OUT3.TXT");
  // The first 42 bytes are the heading line, 40 columns and CR LF: what was printed before the
  // stop is kept.
  EXPECT_EQ(out.substr(0, 42), pad("Report Test Rows", 40) + "\r\n");
  EXPECT_LT(out.size(), rows_report(200).size());
  // The half report says so in its last line, and the screen says which.
  const std::string stopped = "*** REPORT STOPPED - NOT COMPLETE ***\r\n";
  // Guards the substr below, whose start would wrap around if the file were shorter than the
  // closing line.
  ASSERT_GT(out.size(), stopped.size());
  EXPECT_EQ(out.substr(out.size() - stopped.size()), stopped);
  EXPECT_EQ(s.row_text(kMessageRow),
            message_row("Report stopped - " + fs::canonical(root()).string() +
                        "/OUT3.TXT ends with a line saying so"));
  ASSERT_TRUE(s.wait_for_text("Layout Number")) << s.screen_dump();
  // The restarted program is back at its layout list, where the Up key ends it with status 0.
  s.send(pty_key_sequence(PtyKey::kUp));
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

// The module menu is program 00 of the product, which no group file of this
// installation holds: its start is refused by name.
TEST_F(ReportProgram, ModuleMenuChainsToTheProductsMenu) {
  PtySession s(options({{"REPORT_ROWS", "200"}}));
  start(s, 1);
  s.send("S\rs");
  ASSERT_TRUE(s.wait_for_text("Select- Continue,Abort Print,Module Menu:")) << s.screen_dump();
  s.send("M");
  // The choice is followed by a prompt for Return; only after that is the missing program named.
  ASSERT_TRUE(s.wait_for_text(kContinue)) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_for_text("VNPY0002.OVR")) << s.screen_dump();
}

TEST_F(ReportProgram, TheCalculatorPrintsItsTape) {
  // This variable makes the program open the calculator in place of the layout list, so `start`
  // cannot be used here.
  PtySession s(options({{"REPORT_CALCULATOR", "1"}}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Calculator-")) << s.screen_dump();
  s.send("2+3=");
  ASSERT_TRUE(s.wait_for_text("3.0000  =")) << s.screen_dump();
  s.send("P");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  s.send("S\r");
  // A tape cannot go to the screen. The refusal leaves the destination prompt open, so choose_file
  // can answer it directly.
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, ":300/62R")) << s.screen_dump();
  choose_file(s, "TAPE.TXT");
  // The calculator stays open after printing and no result line appears yet, so the wait looks
  // into the tape file itself.
  ASSERT_TRUE(s.wait_until([&](const PtySession&) {
    return read_file(root() / "TAPE.TXT").find("=") != std::string::npos;
  })) << s.screen_dump();
  s.drain();
  EXPECT_NE(screen_text(s).find("3.0000  ="), std::string::npos) << "the window is drawn again";
  s.send("Q");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "CALC 0")) << s.screen_dump();
  // 2+3= leaves three lines on the tape: 2 with its plus, 3 with the equals sign, and the total 5,
  // each padded to 32 columns.
  EXPECT_EQ(read_file(root() / "TAPE.TXT"), pad("   1           2.0000  +", 32) + "\r\n" +
                                                pad("   2           3.0000  =", 32) + "\r\n" +
                                                pad("   3           5.0000", 32) + "\r\n");
}

TEST_F(ReportProgram, TheLayoutListPagesAndRefusesANumberNotListed) {
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("Layout Number")) << s.screen_dump();
  EXPECT_EQ(s.row_text(5), "   1 Rows");
  EXPECT_EQ(s.row_text(6), "   2 Labels");
  s.send("R\r");
  // R turns to the next page, where layout 3 stands alone and the second row is cleared. From the
  // last page R returns to the first.
  ASSERT_TRUE(s.wait_for_row(5, "   3 Third")) << s.screen_dump();
  EXPECT_EQ(s.row_text(6), "");
  s.send("9\r");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, "82/62")) << s.screen_dump();
  s.send("R\r");
  ASSERT_TRUE(s.wait_for_row(5, "   1 Rows")) << s.screen_dump();
  EXPECT_EQ(s.row_text(6), "   2 Labels");
  // Layout 3 is accepted while the page with 1 and 2 is showing: a number has to be in the list,
  // not on the screen.
  s.send("3\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  // Up goes back one step at a time, from the destination to the layout list and from there out of
  // the program.
  s.send(pty_key_sequence(PtyKey::kUp));
  ASSERT_TRUE(s.wait_for_text("Layout Number")) << s.screen_dump();
  s.send(pty_key_sequence(PtyKey::kUp));
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

TEST_F(ReportProgram, LabelsPrintAfterTheAlignmentTest) {
  PtySession s(options({{"REPORT_ROWS", "4"}}));
  start(s, 2);
  s.send("P\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
  s.send("1\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Alignment Correct")) << s.screen_dump();
  s.send("N\r");
  // The alignment question already stood on the screen before N was sent, so waiting for it proves
  // nothing. The printer's file shows when the pattern has been printed.
  ASSERT_TRUE(s.wait_until([&](const PtySession&) {
    return read_file(print_file("LPT1")).find("label") != std::string::npos;
  })) << s.screen_dump();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Alignment Correct")) << s.screen_dump();
  s.send("Y\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED P 4 1")) << s.screen_dump();
  const std::string pattern =
      "XXXXXXXX  XXXXXXXX  XXXXXXXX  \r\n"
      "label     label     label     \r\n\r\n\r\n";
  // Four labels at three across take two rows. L4 stands alone in the second, but the fixed text
  // is printed in all three places.
  const std::string labels =
      "L1        L2        L3        \r\n"
      "label     label     label     \r\n"
      "L4                            \r\n"
      "label     label     label     \r\n";
  // The file must hold exactly one pattern, from the single N, followed by the labels.
  EXPECT_EQ(read_file(print_file("LPT1")), pattern + labels);
}

TEST_F(ReportProgram, ThePrinterPromptSaysWhatEachPrinterIsAndF6ListsThem) {
  const fs::path config = root() / "user" / "PRINTERS.CFG";
  const std::string saved = read_file(config);
  std::string changed = saved;
  const size_t lpt3 = changed.find("LPT3 file:");
  ASSERT_NE(lpt3, std::string::npos) << saved;
  // A pipe to lp is listed by its queue, here office. The test prints nothing to it and only reads
  // its description.
  changed.replace(lpt3, changed.find('\n', lpt3) - lpt3, "LPT3 pipe:lp -d office -o raw -t %t");
  std::ofstream(config, std::ios::trunc) << changed;
  const fs::path pdf = root() / "print" / "LPT2-1.pdf";
  fs::remove(pdf);
  PtySession s(options());
  start(s, 1);
  s.send("P\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
  // Printers 0 and 1 both go to LPT1, so the same file name is expected twice.
  EXPECT_EQ(s.row_text(kMessageRow),
            "0 LPT1.TXT  1 LPT1.TXT  2 PDF file  3 queue office  4 COM1.TXT  5 COM2.TXT");
  s.send_key(PtyKey::kF6);
  ASSERT_TRUE(s.wait_for_text(" 3  queue office")) << s.screen_dump();
  EXPECT_NE(screen_text(s).find(" 0  LPT1.TXT"), std::string::npos) << s.screen_dump();
  EXPECT_NE(screen_text(s).find(" 5  COM2.TXT"), std::string::npos) << s.screen_dump();
  // The list opens on printer 0, so two steps down reach printer 2, the PDF printer.
  s.send_key(PtyKey::kDown);
  s.send_key(PtyKey::kDown);
  s.send("\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED P 3 0")) << s.screen_dump();
  std::ofstream(config, std::ios::trunc) << saved;
  EXPECT_EQ(s.row_text(kPromptRow), "Printer 2 Selected.");
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_EQ(
      s.row_text(kMessageRow),
      message_row("Report written to " + fs::canonical(root()).string() + "/print/LPT2-1.pdf"));
}

// The demo's stations are PC displays, which have no printer port of their
// own: the aux port destination shows the report on the screen, with its
// pauses, where it went into the emulated screen and was lost.
TEST_F(ReportProgram, TheAuxPortOfAPcStationShowsTheReportOnTheScreen) {
  PtySession s(options({{"REPORT_ROWS", "25"}}));
  start(s, 1);
  s.send("A\r");
  ASSERT_TRUE(s.wait_for_text(kContinue)) << s.screen_dump();
  EXPECT_NE(screen_text(s).find("Row    18"), std::string::npos) << s.screen_dump();
  s.send("\r");
  ASSERT_TRUE(s.wait_until([](const PtySession& p) {
    return screen_text(p).find("Row    25") != std::string::npos &&
           screen_text(p).find(kContinue) != std::string::npos;
  })) << s.screen_dump();
  s.send("\r");
  // The result line shows S although A was answered: the program treats the report as one for the
  // screen.
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED S 25 0")) << s.screen_dump();
}

// A terminal with a printer port gets the report between the station's
// aux port sequences, after "Aux Port Selected.".
TEST_F(ReportProgram, TheAuxPortOfATerminalStationGetsTheReportBetweenItsSequences) {
  constexpr int kTerminalConsole = 9;
  {
    // The block closes the stream before the session starts, so the changed record is in the file
    // when the program reads it.
    const StationRecord terminal = make_terminal_station();
    std::fstream config(root() / "user" / "UTCONFIG.DAT",
                        std::ios::binary | std::ios::in | std::ios::out);
    // A console's record stands one place further than its number, so console 9 is written at 10
    // record sizes. Opening for both reading and writing keeps the other records.
    config.seekp((kTerminalConsole + 1) * kStationRecordSize);
    config.write(reinterpret_cast<const char*>(terminal.bytes), kStationRecordSize);
  }
  PtyOptions o =
      test_program_options(installation_, pty_bin("vnreport"), "VNPY9802.OVR", kTerminalConsole);
  PtySession s(o);
  start(s, 1);
  s.send("A\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "PRINTED A 3 0")) << s.screen_dump();
  // The raw output is searched, because the aux port sequences and what lies between them are not
  // text on the screen.
  const std::string& out = s.output();
  EXPECT_NE(out.find("Aux Port Selected."), std::string::npos);
  const size_t on = out.find("\x1b[5i");
  ASSERT_NE(on, std::string::npos);
  const size_t off = out.find("\x1b[4i", on);
  ASSERT_NE(off, std::string::npos);
  // Each sequence is 4 bytes long: the report starts 4 bytes after `on` and ends where `off`
  // begins.
  const std::string printed = out.substr(on + 4, off - on - 4);
  EXPECT_EQ(printed.substr(0, 42), pad("Report Test Rows", 40) + "\r\n") << printed;
  EXPECT_NE(printed.find("Row     3"), std::string::npos) << printed;
}

}  // namespace
