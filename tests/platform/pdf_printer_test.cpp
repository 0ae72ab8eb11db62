/*
 * Prints small jobs through the printer port and reads back the PDFs they leave, comparing text,
 * line positions, page counts and sizes with what was sent. A job runs in a fixed order: the
 * printers are configured in the test's folder, a device is opened, the page is set, the bytes are
 * written and the handle is closed. The tests look for the finished PDF after the close, or check
 * that an abandoned, killed or empty job has left none.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/printer_port.h"
#include "platform/report_file.h"
#include "tests/services/service_fixture.h"
#include "tests/support/pdf_reading.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own user folder with a printers configuration and a print subfolder for the
// output. LPT1 puts its job in a plain file, so a test can hold the PDF from LPT2 against it.
class PdfPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    dir_ = fs::temp_directory_path() /
           ("vn_pdf_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "print");
    user_ = dir_.string() + "/";
    configure("LPT1 file:" + out("LPT1.TXT") + "\nLPT2 pdf:" + out("report-%d.pdf") + "\n");
  }
  void TearDown() override {
    // Cleared here rather than in the test that sets it, so a failed ASSERT there cannot leave the
    // date fixed for the tests after it.
    clear_fixed_clock();
    fs::remove_all(dir_);
  }
  std::string out(const std::string& name) const { return (dir_ / "print" / name).string(); }
  void configure(const std::string& text) { write_text_file(dir_ / kPrintersConfigName, text); }
  // Prints `bytes` on `device` as one job: the open, the close.
  std::pair<int, int> print(const char* device, const std::string& bytes, int page_length = 66,
                            bool compressed = false) {
    int handle = -1;
    int opened = printer_port_open(user_.c_str(), device, &handle);
    if (opened != 0) return {opened, -1};
    printer_port_set_page(handle, page_length, compressed);
    int count = 0;
    dos_write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
              static_cast<int>(bytes.size()), &count);
    return {opened, dos_close(handle)};
  }
  std::vector<std::string> printed() const {
    std::vector<std::string> names;
    // Names starting with a dot are listed too, so a leftover temporary shows up. The iterator has
    // no fixed order, hence the sort.
    for (const auto& e : fs::directory_iterator(dir_ / "print"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
  std::string user_;
};

// A report as the report layer sends it: lines ended by CR LF, blank lines
// as empty lines, each page filled with blank lines to its length.
std::string report_bytes(int pages, int page_length, int lines_a_page) {
  std::string bytes;
  for (int p = 1; p <= pages; ++p) {
    bytes += "PAYROLL AUDIT                                   Page " + std::to_string(p) + "\r\n";
    bytes += "\r\n";
    for (int i = 1; i <= lines_a_page; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "%06d  EMPLOYEE NUMBER %-3d      %9d.%02d   %c",
                    p * 1000 + i, i, i * 137, i % 100, i % 2 ? 'Y' : 'N');
      bytes += std::string(line) + "\r\n";
    }
    // Heading, blank line and detail lines take lines_a_page + 2 lines; this adds the rest. With
    // 50 detail lines and a length of 66 it runs from 52 to 65, and 2 + 50 + 14 = 66. The page
    // therefore ends by its length, without a form feed.
    for (int i = lines_a_page + 2; i < page_length; ++i) bytes += "\r\n";
  }
  return bytes;
}

TEST_F(PdfPrinterTest, APdfReadsAsTheSameReportOnAFile) {
  const int kPages = 3, kLength = 66;
  std::string bytes = report_bytes(kPages, kLength, 50);
  ASSERT_EQ(print("LPT1", bytes), std::make_pair(0, 0));
  ASSERT_EQ(print("LPT2", bytes), std::make_pair(0, 0));
  ASSERT_EQ(printed(), (std::vector<std::string>{"LPT1.TXT", "report-1.pdf"}));
  std::string pdf = out("report-1.pdf");
  EXPECT_EQ(report_printed_lines(pdf_text(pdf)),
            report_printed_lines(read_text_file(out("LPT1.TXT"))));
  // Text alone would not show a line printed at the wrong height. The 11 inch page is 792 points
  // high and 36 go to the margins, so a line takes 756 / 66, about 11.45 points.
  EXPECT_EQ(pdf_line_rows(pdf, 756.0 / kLength),
            file_line_rows(read_text_file(out("LPT1.TXT")), kLength));
  EXPECT_EQ(pdf_page_count(pdf), kPages);
  PdfRendering page = render_pdf_page(pdf, 2);
  EXPECT_EQ(page.width, 425);  // 8.5 x 11 inches at 50 dots an inch
  EXPECT_EQ(page.height, 550);
  EXPECT_GT(page.dark_pixels, 1000);
}

TEST_F(PdfPrinterTest, A132ColumnLineIsWholeOnThePage) {
  std::string wide;
  for (int i = 0; i < 132; ++i) wide += static_cast<char>('A' + i % 26);
  wide.replace(0, 5, "FIRST");
  wide.replace(127, 5, "FINAL");
  struct Case {
    const char* name;
    std::string bytes;
    bool compressed;
  };
  const Case cases[] = {
      {"compressed by the report", wide + "\r\n", true},
      {"condensed by the mode's start string", "\x0f" + wide + "\r\n\x12", false},
      {"master select", "\x1b!\x04" + wide + "\r\n", false},
      {"too wide for normal print: squeezed", wide + "\r\n", false},
  };
  for (const Case& c : cases) {
    // Numbers go on from the highest one present, so the file must go for the next case to print
    // to report-1.pdf again.
    fs::remove(out("report-1.pdf"));
    ASSERT_EQ(print("LPT2", c.bytes, 66, c.compressed), std::make_pair(0, 0)) << c.name;
    std::string pdf = out("report-1.pdf");
    // The character width handed to the reader depends on the first letter of the case's name: 't'
    // takes the squeezed width, (612 - 21.6 - 18) / 132, about 4.34 points, the others 4.2. A new
    // case whose name starts with 't' gets the squeezed width too.
    EXPECT_EQ(report_text_lines(pdf_text(pdf, c.name[0] == 't' ? (612 - 21.6 - 18) / 132 : 4.2)),
              std::vector<std::string>{wide})
        << c.name;
    PdfWordBox box = pdf_word_extent(pdf);
    EXPECT_GE(box.x_min, 0) << c.name;
    EXPECT_LE(box.x_max, 612) << c.name;
    EXPECT_GT(box.x_max, 500) << c.name;
  }
}

TEST_F(PdfPrinterTest, PagesAtTheLimitsOfTheLetterScalingStillPrint) {
  struct Case {
    const char* name;
    std::string bytes;
    int page_length;
    int pages;
  };
  // The first literal is broken after \x0f because the c behind it is a hex digit and would be
  // read as part of the escape.
  const Case cases[] = {
      {"a carriage-wide line squeezing condensed print",
       std::string(1024, 'W') + "\r\n\x0f"
                                "c\r\n",
       66, 1},
      {"double width on lines set close", "\x1bW1" + std::string(40, 'D') + "\r\n", 255, 1},
      {"a page of one line", "a\r\nb\r\n", 1, 2},
  };
  for (const Case& c : cases) {
    fs::remove(out("report-1.pdf"));
    EXPECT_EQ(print("LPT2", c.bytes, c.page_length), std::make_pair(0, 0)) << c.name;
    EXPECT_EQ(pdf_page_count(out("report-1.pdf")), c.pages) << c.name;
  }
}

TEST_F(PdfPrinterTest, EachReportGetsANewName) {
  struct Case {
    const char* pattern;
    std::vector<std::string> existing;
    std::vector<std::string> after_two;
  };
  // A number follows the highest one in a matching name, so after report-7 come 8 and 9, and
  // report-x counts for nothing. %D is the date, and the file of the 24th does not push on the
  // numbers of the 25th. A pattern without a number leaves one file after two jobs, and %% is a
  // plain percent sign.
  const Case cases[] = {
      {"report-%d.pdf", {}, {"report-1.pdf", "report-2.pdf"}},
      {"report-%d.pdf",
       {"report-7.pdf", "report-x.pdf"},
       {"report-7.pdf", "report-8.pdf", "report-9.pdf", "report-x.pdf"}},
      {"R%D-%03d.pdf",
       {"R20261224-004.pdf"},
       {"R20261224-004.pdf", "R20261225-001.pdf", "R20261225-002.pdf"}},
      {"LPT2.PDF", {}, {"LPT2.PDF"}},
      {"100%%-%d.pdf", {}, {"100%-1.pdf", "100%-2.pdf"}},
  };
  set_fixed_clock({2026, 12, 25, 10, 30});
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "print");
    fs::create_directories(dir_ / "print");
    for (const std::string& name : c.existing) write_text_file(out(name), "kept");
    configure(std::string("LPT2 pdf:") + out(c.pattern) + "\n");
    ASSERT_EQ(print("LPT2", "first\r\n"), std::make_pair(0, 0)) << c.pattern;
    ASSERT_EQ(print("LPT2", "second\r\n"), std::make_pair(0, 0)) << c.pattern;
    EXPECT_EQ(printed(), c.after_two) << c.pattern;
    for (const std::string& name : c.existing) EXPECT_EQ(read_text_file(out(name)), "kept");
  }
  // Relies on the 100%% case being last in the table, since each case empties the folder before it
  // prints.
  EXPECT_EQ(report_text_lines(pdf_text(out("100%-1.pdf"))), std::vector<std::string>{"first"});
}

TEST_F(PdfPrinterTest, NothingPrintedOrADroppedJobLeavesNoFile) {
  EXPECT_EQ(print("LPT2", ""), std::make_pair(0, 0));
  EXPECT_EQ(print("LPT2", "\x0f\x12"), std::make_pair(0, 0));
  int handle = -1;
  ASSERT_EQ(printer_port_open(user_.c_str(), "LPT2", &handle), 0);
  int count = 0;
  dos_write(handle, reinterpret_cast<const uint8_t*>("half\r\n"), 6, &count);
  printer_port_abandon_jobs();
  EXPECT_EQ(dos_close(handle), 0);
  EXPECT_TRUE(printed().empty());
  EXPECT_EQ(print("LPT2", "next\r\n"), std::make_pair(0, 0));
  EXPECT_EQ(printed(), std::vector<std::string>{"report-1.pdf"});
}

TEST_F(PdfPrinterTest, AKilledReportLeavesNoPdfAndNoTemporary) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit or a signal, so it never runs on into the test framework. A failed
  // open ends as a normal exit, which WIFSIGNALED below turns down; otherwise the empty folder
  // would pass for success.
  if (child == 0) {
    int handle = -1;
    if (printer_port_open(user_.c_str(), "LPT2", &handle) != 0) _exit(1);
    std::string bytes = report_bytes(2, 66, 40);
    int count = 0;
    dos_write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
              static_cast<int>(bytes.size()), &count);
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(printed().empty());
}

TEST_F(PdfPrinterTest, TemporariesOfKilledWritersGoButNotThoseBeingWritten) {
  write_text_file(out(".vnreport-99999-1.tmp"), "%PDF-1.3 half");
  std::string held = out(".vnreport-99999-2.tmp");
  OtherStation writer([&] {
    int fd = ::open(held.c_str(), O_RDWR | O_CREAT, 0666);
    struct flock fl = {};
    // The zeroed struct gives offset 0 and length 0, which locks the whole file, and the l_pid of
    // 0 that F_OFD_SETLK demands. The lock belongs to the open file description, so closing the
    // descriptor here would drop it.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : 1;
  });
  ASSERT_EQ(writer.setup_result(), 0);
  ASSERT_EQ(print("LPT2", "mine\r\n"), std::make_pair(0, 0));
  EXPECT_EQ(printed(), (std::vector<std::string>{".vnreport-99999-2.tmp", "report-1.pdf"}));
  writer.release();
  report_file_remove_stale(out("report-%d.pdf"));
  EXPECT_EQ(printed(), std::vector<std::string>{"report-1.pdf"});
}

TEST_F(PdfPrinterTest, AFolderThatTakesNoFileIsAPrinterThatFails) {
  configure("LPT2 pdf:" + (dir_ / "missing" / "r-%d.pdf").string() +
            "\nLPT3 pdf:" + out("r-%d.pdf") + "\n");
  EXPECT_EQ(print("LPT2", "x\r\n").first, ENODEV);
  int handle = -1;
  ASSERT_EQ(printer_port_open(user_.c_str(), "LPT3", &handle), 0);
  int count = 0;
  dos_write(handle, reinterpret_cast<const uint8_t*>("x\r\n"), 3, &count);
  // The folder was there at the open and is gone at the close, so the failure comes out as EIO
  // then, not as ENODEV.
  fs::remove_all(dir_ / "print");
  EXPECT_EQ(dos_close(handle), EIO);
}

TEST_F(PdfPrinterTest, TheStandardPrinterHandleCanPrintAPdf) {
  configure("PRN pdf:" + out("prn-%d.pdf") + "\n");
  ASSERT_EQ(printer_port_attach_standard(user_.c_str(), "PRN"), 0);
  printer_port_set_page(kDosPrinterHandle, 6, false);
  int count = 0;
  // Seven lines on forms of six: two with text and four blank fill the first form, and NAME TWO
  // starts the second.
  std::string labels = "NAME ONE\r\nSTREET\r\n\r\n\r\n\r\n\r\nNAME TWO\r\n";
  dos_write(kDosPrinterHandle, reinterpret_cast<const uint8_t*>(labels.data()),
            static_cast<int>(labels.size()), &count);
  EXPECT_EQ(printer_port_detach_standard(), 0);
  EXPECT_EQ(pdf_page_count(out("prn-1.pdf")), 2);
  PdfRendering page = render_pdf_page(out("prn-1.pdf"), 1);
  EXPECT_EQ(page.width, 425);
  EXPECT_EQ(page.height, 75);  // a form of 6 lines: one inch and the margins
}

}  // namespace
