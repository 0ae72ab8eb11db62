#pragma once
// The terminal test harness: runs a real executable in a pseudo-terminal,
// feeds everything it writes to a terminal emulator (libvterm) and lets a
// test read the screen back.
//
//   PtyOptions o;
//   o.argv = {pty_bin("console_demo")};
//   o.env = {{"TERMNO", "3"}};
//   PtySession s(o);
//   ASSERT_TRUE(s.wait_for_text("READY")) << s.screen_dump();
//   s.send_key(PtyKey::kF1);
//   EXPECT_TRUE(s.wait_for_row_text(5, "KEY -1")) << s.screen_dump();
//   s.hangup();
//   EXPECT_EQ(s.wait_for_exit(), 255);
//
// Every wait has a generous timeout (default 20 s); it is a guard against a
// hung program, never a measure of speed. A wait that times out returns
// false; the test should then print screen_dump().
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int kPtyDefaultTimeoutMs = 20000;

struct PtyOptions {
  // argv[0] is the path of the executable.
  std::vector<std::string> argv;
  // Variables added to (or replacing those of) a minimal environment of
  // PATH, TERM=xterm, LANG=C.UTF-8 and, from the test's own environment, HOME, the
  // sanitizers' options and a faked clock's (FAKETIME*, LD_PRELOAD); nothing
  // else of the test's environment is passed on (a sanitizer's options given
  // here are added to the test's). {kTestClockVariable,
  // "2027-01-04 09:00"} gives the program that today (platform/clock.h); in
  // a build whose programs do not read it the session does not start.
  std::vector<std::pair<std::string, std::string>> env;
  // Working directory of the program; empty = the test's own.
  std::string working_dir;
  int rows = 25;
  int columns = 80;
};

// Named keys, sent as xterm sends them.
enum class PtyKey {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kUp,
  kDown,
  kLeft,
  kRight,
  kDelete,
  kBackspace,
  kEscape,
  kEnter,
  kTab,
  // Keys no station record lists.
  kHome,
  kEnd,
  kF10,
  kF11,
  kF12,
  kPageUp,
  kPageDown,
  kInsert,
};

// The xterm byte sequence of a named key (F1 "\x1bOP", Up "\x1b[A",
// Delete "\x1b[3~", Backspace "\x7f", Enter "\r", Escape "\x1b",
// Home "\x1b[H", End "\x1b[F", F10 "\x1b[21~").
std::string pty_key_sequence(PtyKey key);
// The byte of Ctrl plus a letter: pty_ctrl('C') == "\x03".
std::string pty_ctrl(char letter);

// One screen cell as the emulator shows it.
struct PtyCell {
  std::string text;     // UTF-8; " " for an empty cell
  uint32_t code = ' ';  // first code point
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  // Palette index 0-15 of an indexed colour (ANSI order: 0 black, 1 red,
  // 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8-15 bright);
  // -1 for the terminal's default colour.
  int foreground = -1;
  int background = -1;
};

class PtySession {
 public:
  // Starts the program. If it cannot be started, started() is false and
  // start_error() says why.
  explicit PtySession(const PtyOptions& options);
  ~PtySession();  // hangs up and reaps the child (killing it if it stays)
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const;
  const std::string& start_error() const;
  pid_t pid() const;

  // Input to the program, byte-exact.
  void send(std::string_view bytes);
  void send_key(PtyKey key);

  // Reads what the program writes until `text` appears anywhere on the
  // screen, on one row, or the program has exited. True when it appeared.
  bool wait_for_text(std::string_view text, int timeout_ms = kPtyDefaultTimeoutMs);
  bool wait_for_row_text(int row, std::string_view text, int timeout_ms = kPtyDefaultTimeoutMs);
  // Reads until `done` holds (it is asked after each piece of output) or
  // the program has exited; true when it held.
  bool wait_until(const std::function<bool(const PtySession&)>& done,
                  int timeout_ms = kPtyDefaultTimeoutMs);
  // Until row `row` reads exactly `text` (trailing blanks aside).
  bool wait_for_row(int row, std::string_view text, int timeout_ms = kPtyDefaultTimeoutMs);
  // Lets output settle: reads until nothing has arrived for `quiet_ms` (for
  // checking that something did not appear). Bounded by timeout_ms.
  void drain(int quiet_ms = 200, int timeout_ms = kPtyDefaultTimeoutMs);
  // Until the program has read every byte sent to it (the terminal's input
  // queue is empty), reading its output meanwhile: for keys that must be
  // taken, or ignored, before the next step. False on timeout.
  bool wait_input_read(int timeout_ms = kPtyDefaultTimeoutMs);

  // The screen. Rows and columns from 0.
  std::string row_text(int row) const;  // trailing blanks removed
  PtyCell cell(int row, int column) const;
  int cursor_row() const;
  int cursor_column() const;
  PtyCell cursor_cell() const;
  // All rows with row numbers and the cursor, for failure messages.
  std::string screen_dump() const;
  // Every byte the program has written so far.
  const std::string& output() const;

  // Whether the program's terminal is in raw mode now (no echo, no line
  // editing, no signal keys), as the line discipline reports it.
  bool terminal_is_raw() const;

  // Gives the terminal a new size, as a user dragging the window does: the
  // emulator takes the size and the program gets SIGWINCH. A terminal that
  // shrinks or grows keeps no promise about what it showed, so the emulator's
  // screen is cleared as well; only what the program draws again is seen.
  void resize(int rows, int columns);
  // Clears the emulator's screen without telling the program, as when the
  // terminal's content is lost (another program wrote over it).
  void forget_screen();
  int rows() const;
  int columns() const;

  // Closes the pseudo-terminal's master side: the program sees a hangup.
  void hangup();
  // Waits for the program to end (reading its output meanwhile). Returns
  // its exit status 0-255, 128 + n when killed by signal n, or -1 on
  // timeout.
  int wait_for_exit(int timeout_ms = kPtyDefaultTimeoutMs);
  bool exited() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

#ifdef VN_BIN_DIR
// Path of an executable of the build's bin folder (test programs only: the
// folder is a compile definition of theirs).
inline std::string pty_bin(std::string_view name) {
  return std::string(VN_BIN_DIR) + "/" + std::string(name);
}
#endif
