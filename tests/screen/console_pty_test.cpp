/*
 * Starts the console demo program on a pseudo terminal and checks from outside the screen it
 * draws, the keys it reads and the way it ends. A test makes a scratch directory, builds options
 * with demo(), starts a session and waits for READY on row 12 before it sends a key or a signal,
 * so that nothing arrives while the program is still setting up. The screen dump is compared with
 * what the session shows, and the log is read once the program has ended. The harness tests at the
 * end check the start error and the key bytes that the key tests rely on.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;

// Owns a temporary directory for the length of a test. The tests declare it before the PtySession,
// so the session is destroyed first and the directory last. Pass it by reference, as demo() does,
// because a copy's destructor would remove the directory too.
class ScratchDir {
 public:
  ScratchDir() {
    // Two random numbers in the name keep test processes that run side by side apart;
    // create_directories accepts a directory that already exists, so a clash would go unnoticed.
    std::random_device rd;
    path_ =
        fs::temp_directory_path() / ("console_pty_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    // The error_code overload does not throw on failure; an exception leaving a destructor would
    // end the test process.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

PtyOptions demo(const ScratchDir& dir, const std::string& station,
                std::vector<std::pair<std::string, std::string>> extra = {}) {
  PtyOptions o;
  o.argv = {pty_bin("console_demo")};
  o.working_dir = dir.str();
  // Leak detection is turned off because a leak report changes the exit status of an instrumented
  // program, and the tests compare that status exactly.
  o.env = {{"DEMO_STATION", station},
           {"DEMO_DUMP", dir.file("dump.txt")},
           {"DEMO_LOG", dir.file("log.txt")},
           {"ASAN_OPTIONS", "detect_leaks=0"}};
  for (auto& e : extra) o.env.push_back(e);
  return o;
}

// Trailing blanks are cut so that a line padded to the screen width equals row_text. A blank row
// stays in the result as an empty string, which keeps the index equal to the row number; a file
// that cannot be opened gives no lines.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ConsolePty, TheScreenShownEqualsTheRecordedShadowBuffer) {
  for (std::string station : {"pc", "terminal"}) {
    ScratchDir dir;
    PtySession s(demo(dir, station));
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_row_text(12, "READY")) << station << "\n" << s.screen_dump();
    EXPECT_EQ(s.row_text(0).substr(0, 24), "CONSOLE DEMO  console 00") << station;
    s.send("d");
    // DUMPED appears after the dump is written, so waiting for it keeps the test from reading half
    // a file.
    ASSERT_TRUE(s.wait_for_row_text(12, "DUMPED")) << station << "\n" << s.screen_dump();
    std::vector<std::string> dump = read_lines(dir.file("dump.txt"));
    // Must stop the test on failure, since the loop below indexes dump by row up to 23.
    ASSERT_EQ(dump.size(), 24u) << station;
    for (int row = 0; row < 24; ++row) {
      if (row == 12) continue;  // the status line changed after the dump
      EXPECT_EQ(s.row_text(row), dump[row]) << station << " row " << row << "\n" << s.screen_dump();
    }
    // Two blank screens would also be equal, so one row is checked for text that must be there.
    EXPECT_NE(dump[7].find("flag 32 text"), std::string::npos) << station;
  }
}

// Rows 2 to 7 show bits 0 to 5, row 8 the normal attribute and row 0 bit 2. For example row 3 is
// bit 1, 4Fh: the low digit gives foreground 15, the high digit 4 is CGA red, which is ANSI 1.
TEST(ConsolePty, APcDisplayShowsItsAttributeColours) {
  struct Case {
    int row;
    int column;
    int foreground;
    int background;
  };
  // make_pc_station: bit 0 0Fh, bit 1 4Fh, bit 2 1Fh, bit 3 70h, bit 4 30h,
  // bit 5 2Fh, normal 07h; CGA blue, green, cyan, red are ANSI 4, 2, 6, 1.
  const Case cases[] = {
      {2, 0, 15, 0}, {3, 0, 15, 1}, {4, 0, 15, 4}, {5, 0, 0, 7},
      {6, 0, 0, 6},  {7, 0, 15, 2}, {8, 0, 7, 0},  {0, 0, 15, 4},
  };
  ScratchDir dir;
  PtySession s(demo(dir, "pc"));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(12, "READY")) << s.screen_dump();
  for (const Case& c : cases) {
    PtyCell cell = s.cell(c.row, c.column);
    EXPECT_EQ(cell.foreground, c.foreground) << "row " << c.row << " '" << cell.text << "'";
    EXPECT_EQ(cell.background, c.background) << "row " << c.row << " '" << cell.text << "'";
  }
}

TEST(ConsolePty, XtermKeysArriveAsKeyCodesOnAnEmulatedPcDisplay) {
  struct Case {
    std::string bytes;
    int code;
  };
  // Special keys have negative codes, while other keys keep their byte value. Backspace is
  // expected for both 7Fh and 08h, and Up for both ESC [ A and ESC O A. Ctrl-C and Ctrl-Z must
  // arrive as 3 and 26, not as signals.
  const Case cases[] = {
      {pty_key_sequence(PtyKey::kF1), -1},
      {pty_key_sequence(PtyKey::kF5), -5},
      {pty_key_sequence(PtyKey::kF9), -9},
      {pty_key_sequence(PtyKey::kUp), -11},
      {pty_key_sequence(PtyKey::kDown), -12},
      {pty_key_sequence(PtyKey::kLeft), -13},
      {pty_key_sequence(PtyKey::kRight), -14},
      {pty_key_sequence(PtyKey::kBackspace), -15},
      {"\b", -15},
      {pty_key_sequence(PtyKey::kDelete), -16},
      {pty_key_sequence(PtyKey::kEscape), -17},
      {"\x1bOA", -11},
      {pty_key_sequence(PtyKey::kEnter), 13},
      {pty_ctrl('C'), 3},
      {pty_ctrl('Z'), 26},
      {"x", 'x'},
  };
  ScratchDir dir;
  PtySession s(demo(dir, "pc"));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(12, "READY")) << s.screen_dump();
  // The history row lists every key so far, so a key that arrived twice or
  // not at all shows.
  std::string history;
  // Waiting for the history after each key also keeps the keys apart: the lone ESC would otherwise
  // run into the ESC O A that follows it. The finished history is 56 characters long, so there is
  // limited room for more cases on an 80-column row.
  for (const Case& c : cases) {
    s.send(c.bytes);
    history += (history.empty() ? "" : " ") + std::to_string(c.code);
    ASSERT_TRUE(s.wait_for_row(15, history)) << "key code " << c.code << "\n" << s.screen_dump();
    EXPECT_EQ(s.row_text(14), "KEY " + std::to_string(c.code));
  }
}

TEST(ConsolePty, TerminalStationKeysAreTranslatedFromItsOwnSequences) {
  ScratchDir dir;
  PtySession s(demo(dir, "terminal"));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(12, "READY")) << s.screen_dump();
  s.send(pty_key_sequence(PtyKey::kF1));
  EXPECT_TRUE(s.wait_for_row(15, "-1")) << s.screen_dump();
  // A control sequence the station does not list (Shift-Tab) is one key
  // that does nothing; another ESC pair is replayed byte by byte.
  s.send("\x1b[Z");
  EXPECT_TRUE(s.wait_for_row(15, "-1 -20")) << s.screen_dump();
  s.send("\x1bx");
  EXPECT_TRUE(s.wait_for_row(15, "-1 -20 27 120 0")) << s.screen_dump();
}

// READY locks 1 proves that a lock is held before the hangup, so locks=0 in the log means it was
// released and not that it was never taken.
TEST(ConsolePty, AHangupEndsTheProgramInOrder) {
  ScratchDir dir;
  PtySession s(demo(dir, "pc", {{"OSTYPE", "9"}, {"DEMO_LOCK", "DEMO.DAT"}}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(12, "READY locks 1")) << s.screen_dump();
  EXPECT_TRUE(s.terminal_is_raw());
  s.hangup();
  // The exit is awaited before the log is read, because the log describes the program's end.
  EXPECT_EQ(s.wait_for_exit(), 255);
  EXPECT_EQ(read_file(dir.file("log.txt")), "console_open=0 locks=0 restored=1\n");
}

TEST(ConsolePty, TerminationRestoresTheTerminal) {
  ScratchDir dir;
  PtySession s(demo(dir, "terminal", {{"OSTYPE", "9"}, {"DEMO_LOCK", "DEMO.DAT"}}));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(12, "READY locks 1")) << s.screen_dump();
  // Without this check the later test for a terminal that is no longer raw would pass even if raw
  // mode had never been set.
  EXPECT_TRUE(s.terminal_is_raw());
  kill(s.pid(), SIGTERM);
  // SIGTERM is signal 15. Here the terminal outlives the program, so both the notice and the
  // restored mode can be checked.
  EXPECT_TRUE(s.wait_for_text("SIGNAL 15 CAUGHT!")) << s.screen_dump();
  EXPECT_EQ(s.wait_for_exit(), 255);
  EXPECT_FALSE(s.terminal_is_raw());
  EXPECT_EQ(read_file(dir.file("log.txt")), "console_open=0 locks=0 restored=1\n");
}

TEST(ConsolePty, QuittingEndsWithStatusZero) {
  ScratchDir dir;
  PtySession s(demo(dir, "pc"));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(12, "READY")) << s.screen_dump();
  s.send("wc");
  s.send("q");
  EXPECT_EQ(s.wait_for_exit(), 0);
  EXPECT_FALSE(s.terminal_is_raw());
}

}  // namespace

namespace {

TEST(ConsolePty, AMessageShowsOnTheMessageLineAndWaitsForReturn) {
  ScratchDir dir;
  PtySession s(demo(dir, "pc"));
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(12, "READY")) << s.screen_dump();
  s.send("m");
  ASSERT_TRUE(s.wait_for_row_text(22, "Please Enter RTN To Continue:")) << s.screen_dump();
  EXPECT_NE(s.row_text(23).find("Please refer to manual for error description."), std::string::npos)
      << s.screen_dump();
  // Flag 2 is bit 1, attribute 4Fh on the PC station, the same red as row 3 in the colour test.
  EXPECT_EQ(s.cell(23, 0).background, 1) << "message text has flag 2: red background";
  s.send_key(PtyKey::kEnter);
  // The blank rows are checked after MESSAGE DONE, since row_text does not wait and could
  // otherwise see the message before it is cleared.
  ASSERT_TRUE(s.wait_for_row_text(12, "MESSAGE DONE")) << s.screen_dump();
  EXPECT_EQ(s.row_text(22), "");
  EXPECT_EQ(s.row_text(23), "");
}

}  // namespace

namespace {

TEST(PtyHarness, AProgramThatCannotStartIsReported) {
  PtyOptions o;
  o.argv = {pty_bin("no_such_program")};
  PtySession s(o);
  EXPECT_FALSE(s.started());
  EXPECT_NE(s.start_error().find("no_such_program"), std::string::npos) << s.start_error();
}

TEST(PtyHarness, KeysAreSentAsXtermSendsThem) {
  struct Case {
    PtyKey key;
    std::string bytes;
  };
  const Case cases[] = {
      {PtyKey::kF1, "\x1bOP"},   {PtyKey::kF6, "\x1b[17~"},    {PtyKey::kUp, "\x1b[A"},
      {PtyKey::kLeft, "\x1b[D"}, {PtyKey::kDelete, "\x1b[3~"}, {PtyKey::kBackspace, "\x7f"},
      {PtyKey::kEscape, "\x1b"}, {PtyKey::kEnter, "\r"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pty_key_sequence(c.key), c.bytes) << static_cast<int>(c.key);
  // A control key is the letter's low five bits: Z is 5Ah and gives 1Ah, c is 63h and gives 03h,
  // so upper and lower case are both accepted.
  EXPECT_EQ(pty_ctrl('Z'), "\x1a");
  EXPECT_EQ(pty_ctrl('c'), "\x03");
}

}  // namespace
