// The two reports of the demo company printed through the real group file
// VNPY0402 in a terminal to the demo's PDF printer (LPT2) and to a CUPS
// queue of a scheduler of the test's own, against the same report printed
// to a file: what the PDF shows and what reaches the queue's printer is the
// report, a refused job is reported, and a report cut off leaves nothing.
// A report never writes over the installation, a file that cannot be
// written ends the report, and a printer command that stops reading does
// not hold the station.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pdf_reading.h"
#include "tests/support/private_cups.h"
#include "tests/support/pty_session.h"
#include "tests/support/test_installation.h"
#include "tools/install_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr char kMenu[] = "Select- Quit,Print:";
constexpr char kDestinationPrompt[] = "Select- Screen,Printer";
constexpr char kReturnPrompt[] = "Please Enter RTN To Continue:";
constexpr char kPausePrompt[] = "Select- Continue,Abort Print,Module Menu:";
constexpr char kRefusedName[] = "A report is not written there:";
constexpr char kNotWritten[] = "The report could not be written:";
constexpr char kPrinterStopped[] = "The printer stopped taking the report:";
constexpr char kWaitingNotice[] = "Waiting for the printer - S stops the report";
// What a printer's command said, after the message's own line.
constexpr char kPrinterSaid[] = "Printer: lp:";
constexpr int kPdfPrinter = 2;
constexpr int kQueuePrinter = 3;
// The demo's layouts: 66 lines a page, which a letter page holds at 756
// points between its margins.
constexpr int kPageLength = 66;
constexpr double kLeading = 756.0 / kPageLength;
// VNPY12's selection screens 4 and 10 (and the screen that follows), then
// its history screens 5 to 8; VNPY16's ranges after its sequence.
constexpr int kListSelectionAnswers = 15;
constexpr int kListHistoryAnswers = 8;
constexpr int kAuditRangeAnswers = 13;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string screen_text(const PtySession& s) {
  std::string text;
  for (int row = 0; row < s.rows(); ++row) text += s.row_text(row) + "\n";
  return text;
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

enum class Report { kEmployeeList, kPayrollAudit };

class ReportPrintersEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("vn_report_printers_" + std::to_string(getpid())));
    fs::remove_all(*dir_);
    InstallOptions options;
    options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
    options.target = dir_->string();
    for (const char* program : kInstalledPrograms)
      options.programs.push_back(std::string(VN_BIN_DIR) + "/" + program);
    std::string error;
    ASSERT_EQ(build_installation(options, error), 0) << error;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    fs::remove_all(print_dir());
    fs::create_directories(print_dir());
  }

  static fs::path print_dir() { return *dir_ / "print"; }

  static PtyOptions options(Report report) {
    PtyOptions o;
    o.argv = {(*dir_ / "progs/VNPY0402").string(),
              report == Report::kEmployeeList ? "VNPY1202.OVR" : "VNPY1602.OVR"};
    o.env = {{"AUSER", dir_->string() + "/user/"},
             {"APROGS", dir_->string() + "/progs/"},
             {"AFILES", dir_->string() + "/files/"},
             {"TERMNO", "1"}};
    if (const char* server = std::getenv("CUPS_SERVER")) o.env.push_back({"CUPS_SERVER", server});
    o.working_dir = dir_->string();
    return o;
  }

  // The report's menu, layout 1 and every selection at its default: at the
  // destination prompt.
  static void choose_report(PtySession& s, Report report) {
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    s.send("P\r");
    ASSERT_TRUE(s.wait_for_text("Layout Number")) << s.screen_dump();
    s.send("1\r");
    if (report == Report::kEmployeeList) {
      for (int i = 0; i < kListSelectionAnswers + kListHistoryAnswers; ++i) s.send("\r");
    } else {
      ASSERT_TRUE(s.wait_for_text("Sequence:")) << s.screen_dump();
      for (int i = 0; i < 1 + kAuditRangeAnswers; ++i) s.send("\r");
    }
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kDestinationPrompt)) << s.screen_dump();
  }

  // The report to the file `name` of the installation's folder: its text.
  static std::string print_to_file(Report report, const std::string& name) {
    fs::remove(*dir_ / name);
    PtySession s(options(report));
    choose_report(s, report);
    s.send("F\r");
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
    s.send(name + "\r");
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu, 60000)) << s.screen_dump();
    s.hangup();
    s.wait_for_exit();
    return file_text(*dir_ / name);
  }

  // The report to printer `printer`, in compressed print (destination C)
  // or not: the message line once it is done.
  static std::string print_to_printer(Report report, int printer, bool compressed = false) {
    PtySession s(options(report));
    choose_report(s, report);
    s.send(compressed ? "C\r" : "P\r");
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
    s.send(std::to_string(printer) + "\r");
    // A printer that did not take the report says so before the program's
    // screen comes back.
    EXPECT_TRUE(s.wait_until(
        [](const PtySession& p) {
          std::string prompt = p.row_text(kPromptRow);
          return prompt.find(kMenu) != std::string::npos ||
                 prompt.find(kReturnPrompt) != std::string::npos;
        },
        60000))
        << s.screen_dump();
    std::string message;
    if (s.row_text(kPromptRow).find(kReturnPrompt) != std::string::npos) {
      message = s.row_text(kMessageRow);
      s.send("\r");
      EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    }
    s.hangup();
    s.wait_for_exit();
    return message;
  }

  // The installation's folders' names, and the bytes of `files` (a link as
  // where it leads): what a report must never change.
  static std::map<std::string, std::string> installation_state(
      const std::vector<std::string>& files) {
    std::map<std::string, std::string> state;
    for (const char* folder : {"data", "user", "files", "progs"}) {
      for (const auto& e : fs::directory_iterator(*dir_ / folder)) state[e.path().string()] = "";
    }
    for (const std::string& f : files) {
      const fs::path p = *dir_ / f;
      state[p.string()] = fs::is_symlink(p) ? "-> " + fs::read_symlink(p).string() : file_text(p);
    }
    return state;
  }

  // At the file name of the F destination, `name` is refused with the
  // message that names it; the name is asked for again.
  static void expect_name_refused(PtySession& s, const std::string& name) {
    s.send(name + "\r");
    close_refusal(s, name);
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << name << "\n" << s.screen_dump();
  }

  // The refusal's window shows `what` and is closed with a key.
  static void close_refusal(PtySession& s, const std::string& what) {
    ASSERT_TRUE(s.wait_until([&](const PtySession& p) {
      return screen_text(p).find(kRefusedName) != std::string::npos &&
             screen_text(p).find(what.substr(0, 40)) != std::string::npos;
    })) << what
        << "\n"
        << s.screen_dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_until([](const PtySession& p) {
      return screen_text(p).find(kRefusedName) == std::string::npos;
    })) << what
        << "\n"
        << s.screen_dump();
  }

  static void set_printers(const std::string& lines) {
    std::ofstream(*dir_ / "user/PRINTERS.CFG", std::ios::binary) << lines;
  }

  // The demo's printers again.
  static void demo_printers() {
    std::ifstream in(std::string(VN_SOURCE_DIR) + "/install/printers.cfg");
    std::string all, line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      for (size_t at = line.find("${ROOT}"); at != std::string::npos; at = line.find("${ROOT}"))
        line.replace(at, 7, dir_->string());
      all += line + "\n";
    }
    set_printers(all);
  }

  // `compressed`: the report is printed in compressed print (the list's 132
  // columns), 17 characters an inch instead of 10.
  void expect_pdf_is_the_report(Report report, const std::string& name, bool compressed) {
    demo_printers();
    const std::string file = print_to_file(report, name + ".TXT");
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(print_to_printer(report, kPdfPrinter, compressed), "");
    ASSERT_EQ(files_in(print_dir()), std::vector<std::string>{"LPT2-1.pdf"});
    const std::string pdf = (print_dir() / "LPT2-1.pdf").string();
    EXPECT_EQ(report_printed_lines(pdf_text(pdf, compressed ? 4.2 : 7.2)),
              report_printed_lines(file));
    EXPECT_EQ(pdf_line_rows(pdf, kLeading), file_line_rows(file, kPageLength));
    const size_t file_lines = std::count(file.begin(), file.end(), '\n');
    EXPECT_EQ(file_lines % kPageLength, 0u) << "the file ends with its page";
    EXPECT_EQ(pdf_page_count(pdf), static_cast<int>(file_lines / kPageLength));
    PdfRendering page = render_pdf_page(pdf, 1);
    EXPECT_EQ(page.width, 425);
    EXPECT_EQ(page.height, 550);
    EXPECT_GT(page.dark_pixels, 1000);
  }

  static fs::path* dir_;
};

fs::path* ReportPrintersEndToEnd::dir_ = nullptr;

TEST_F(ReportPrintersEndToEnd, TheEmployeeListAsAPdfIsTheListOnAFile) {
  expect_pdf_is_the_report(Report::kEmployeeList, "LIST", true);
}

TEST_F(ReportPrintersEndToEnd, ThePayrollAuditAsAPdfIsTheAuditOnAFile) {
  expect_pdf_is_the_report(Report::kPayrollAudit, "AUDIT", false);
}

TEST_F(ReportPrintersEndToEnd, AReportCutOffLeavesNoPdfAndNoTemporary) {
  demo_printers();
  for (int sig : {SIGTERM, SIGKILL, SIGHUP}) {
    PtySession s(options(Report::kEmployeeList));
    choose_report(s, Report::kEmployeeList);
    // S typed ahead stops the report at its first lines, with the PDF
    // printer's job open.
    s.send("P\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
    s.send(std::to_string(kPdfPrinter) + "\rS");
    ASSERT_TRUE(s.wait_for_text(kPausePrompt)) << s.screen_dump();
    if (sig == SIGHUP)
      s.hangup();
    else
      kill(s.pid(), sig);
    s.wait_for_exit();
    EXPECT_TRUE(files_in(print_dir()).empty()) << "signal " << sig;
  }
  EXPECT_EQ(print_to_printer(Report::kEmployeeList, kPdfPrinter), "");
  EXPECT_EQ(files_in(print_dir()), std::vector<std::string>{"LPT2-1.pdf"});
}

TEST_F(ReportPrintersEndToEnd, ACupsQueueGetsTheReportAndARefusedJobIsReported) {
  PrivateCups cups;
  if (!cups.failure().empty()) GTEST_SKIP() << cups.failure();
  set_printers("LPT1 file:" + (print_dir() / "LPT1.TXT").string() + "\nLPT3 pipe:lp -d " +
               PrivateCups::kQueue + " -o raw -t %t\n");
  ASSERT_EQ(print_to_printer(Report::kEmployeeList, 1), "");
  ASSERT_EQ(print_to_printer(Report::kEmployeeList, kQueuePrinter), "");
  const std::string printed = cups.printed();
  EXPECT_FALSE(printed.empty());
  EXPECT_EQ(printed, file_text(print_dir() / "LPT1.TXT"));
  EXPECT_EQ(cups.last_title().rfind("VNPY12", 0), 0u) << cups.last_title();
  EXPECT_NE(cups.last_title().find("company 01"), std::string::npos) << cups.last_title();

  // A refused job is reported in lp's own words.
  ASSERT_TRUE(cups.refuse_jobs(true));
  const std::string refused = print_to_printer(Report::kEmployeeList, kQueuePrinter);
  EXPECT_NE(refused.find(kPrinterSaid), std::string::npos) << refused;
  EXPECT_NE(refused.find("office"), std::string::npos) << refused;
  cups.stop();
  const std::string no_scheduler = print_to_printer(Report::kEmployeeList, kQueuePrinter);
  EXPECT_NE(no_scheduler.find(kPrinterSaid), std::string::npos) << no_scheduler;
}

TEST_F(ReportPrintersEndToEnd, TheInstallationsOwnFilesAreRefusedAndLeftAsTheyWere) {
  demo_printers();
  // The journals and their marker of the consoles that have written.
  for (const char* journal : {"user/UTJRNLMK.DAT", "user/UTJRNL01.DAT"}) {
    if (!fs::exists(*dir_ / journal)) std::ofstream(*dir_ / journal) << "journal";
  }
  fs::remove(*dir_ / "log-link.txt");
  fs::create_symlink(*dir_ / "data" / "VNPY0118.DAT", *dir_ / "log-link.txt");
  const std::vector<std::string> own = {
      "data/VNPY0101.DAT", "data/VNPY0102.DAT", "data/VNPY0118.DAT",  "user/UTJRNL01.DAT",
      "user/UTJRNLMK.DAT", "user/UTCONFIG.DAT", "files/UTMESSAG.DAT", "progs/VNPY0402"};
  const fs::path program = fs::read_symlink(*dir_ / "progs" / "VNPY0402");
  const std::string program_bytes = file_text(program);
  PtySession s(options(Report::kEmployeeList));
  choose_report(s, Report::kEmployeeList);
  s.send("F\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
  // From here on only the report could change them.
  const std::map<std::string, std::string> before = installation_state(own);
  // Data, index, log, journal, marker, configuration, message file and a
  // program; then other names of them: "..", a link, another case, a new
  // name in the data folder, and the program by the name its link leads to.
  for (const std::string& name : own) expect_name_refused(s, name);
  for (const char* name :
       {"print/../data/VNPY0118.DAT", "log-link.txt", "data/vnpy0118.dat", "data/emplist.txt"}) {
    expect_name_refused(s, name);
  }
  expect_name_refused(s, program.string());
  EXPECT_TRUE(installation_state(own) == before) << "an installation file changed";
  EXPECT_EQ(file_text(program), program_bytes);
  fs::remove(*dir_ / "emplist.txt");
  s.send("emplist.txt\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu, 60000)) << s.screen_dump();
  // The report keeps the name as typed, and says where it went.
  EXPECT_EQ(s.row_text(kMessageRow),
            "Report written to " + fs::canonical(*dir_).string() + "/emplist.txt")
      << s.screen_dump();
  s.hangup();
  s.wait_for_exit();
  EXPECT_NE(file_text(*dir_ / "emplist.txt").find("Vinland Demo Company"), std::string::npos);
  fs::remove(*dir_ / "log-link.txt");
}

TEST_F(ReportPrintersEndToEnd, AFileOrPdfPrinterIntoTheDataFolderIsRefused) {
  const fs::path data = *dir_ / "data";
  set_printers("LPT1 file:" + (data / "VNPY0118.DAT").string() +
               "\nLPT2 pdf:" + (data / "LIST-%d.pdf").string() +
               "\nLPT3 file:" + (print_dir() / "LPT3.TXT").string() + "\n");
  PtySession s(options(Report::kEmployeeList));
  choose_report(s, Report::kEmployeeList);
  s.send("P\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
  const std::map<std::string, std::string> before = installation_state({"data/VNPY0118.DAT"});
  for (const char* printer : {"1", "2"}) {
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
    s.send(std::string(printer) + "\r");
    close_refusal(s, std::string("LPT") + printer + ":");
  }
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
  EXPECT_TRUE(installation_state({"data/VNPY0118.DAT"}) == before) << "a data file changed";
  s.send("3\r");
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu, 60000)) << s.screen_dump();
  EXPECT_EQ(s.row_text(kMessageRow),
            "Report written to " + fs::canonical(print_dir()).string() + "/LPT3.TXT");
  s.hangup();
  s.wait_for_exit();
  for (const std::string& name : files_in(data)) EXPECT_EQ(name.find("LIST-"), std::string::npos);
  demo_printers();
}

// A disk that fills up ends the report with a message naming the file, and
// leaves no half of it; a full tmpfs of its own where the test may mount one.
TEST_F(ReportPrintersEndToEnd, AFullDiskEndsTheReportAndLeavesNoHalfOfIt) {
  std::vector<std::pair<std::string, fs::path>> targets = {{"/dev/full", "/dev/full"}};
  const fs::path small = *dir_ / "small";
  fs::create_directories(small);
  const bool mounted = mount("vnfull", small.c_str(), "tmpfs", 0, "size=96k") == 0;
  // Taken away however the test ends, so that no mount outlives the test's
  // folder.
  struct Unmount {
    const fs::path& at;
    bool mounted;
    ~Unmount() {
      if (mounted) umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{small, mounted};
  if (mounted) targets.push_back({(small / "list.txt").string(), small / "list.txt"});
  for (const auto& [name, file] : targets) {
    SCOPED_TRACE(name);
    PtySession s(options(Report::kEmployeeList));
    choose_report(s, Report::kEmployeeList);
    s.send("F\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "File Name")) << s.screen_dump();
    s.send(name + "\r");
    ASSERT_TRUE(s.wait_for_text(kNotWritten, 60000)) << s.screen_dump();
    // The window goes on in its next line with a long name.
    const std::string screen = screen_text(s);
    EXPECT_NE(screen.find("the disk is full: " + file.string().substr(0, 20)), std::string::npos)
        << screen;
    EXPECT_NE(screen.find(file.filename().string()), std::string::npos) << screen;
    s.send("\r");
    // The program starts again, as after Abort Print: nothing says done.
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    EXPECT_EQ(s.row_text(kMessageRow).find("Report written"), std::string::npos);
    s.hangup();
    s.wait_for_exit();
    if (file != "/dev/full") {
      EXPECT_FALSE(fs::exists(file));
    }
  }
  if (!mounted) GTEST_SKIP() << "no tmpfs of its own here (not root): /dev/full only";
}

// A printer command that never reads: the station still answers S (and
// Ctrl-C and Esc), and Abort Print gives the printer up; left alone, it is given up after its
// wait (VN_PRINTER_WAIT seconds) with a message saying so.
TEST_F(ReportPrintersEndToEnd, APipePrinterThatNeverReadsDoesNotHoldTheStation) {
  set_printers("LPT3 pipe:sleep 600\n");
  for (const char* leave : {"S", "\x03", "\x1b", "wait"}) {
    SCOPED_TRACE(leave);
    PtyOptions o = options(Report::kEmployeeList);
    o.env.push_back({"VN_PRINTER_WAIT", "1"});
    if (std::string(leave) != "wait") o.env.back().second = "600";
    PtySession s(o);
    choose_report(s, Report::kEmployeeList);
    s.send("P\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Printer No.")) << s.screen_dump();
    s.send("3\r");
    if (std::string(leave) == "wait") {
      ASSERT_TRUE(s.wait_for_text(kPrinterStopped)) << s.screen_dump();
      EXPECT_TRUE(s.wait_for_text("the printer took nothing for too long")) << s.screen_dump();
      s.send("\r");
    } else {
      ASSERT_TRUE(s.wait_for_row_text(kMessageRow, kWaitingNotice)) << s.screen_dump();
      s.send(leave);
      ASSERT_TRUE(s.wait_for_text(kPausePrompt)) << s.screen_dump();
      s.send("A");
    }
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    if (std::string(leave) != "wait") {
      EXPECT_EQ(s.row_text(kMessageRow),
                "Report stopped - printer LPT3 (command sleep) given up; it may hold part of it");
    }
    s.send("Q\r");
    EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
  }
  demo_printers();
}

}  // namespace
