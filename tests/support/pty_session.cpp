#include "tests/support/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// The lead byte carries the length and the top bits, each later byte six more bits: 0xE9 becomes
// C3 A9, 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// How much of `bytes` ends with a whole UTF-8 character: all of it, or up to
// the lead byte of a character whose last bytes have not come yet.
size_t whole_characters(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

// The default colour is asked first because libvterm keeps it as a flag beside the colour's type.
// A direct RGB colour has no palette index and gives -1 as well.
int colour_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -1;
}

}  // namespace

struct PtySession::Impl {
  int master = -1;
  pid_t pid = -1;
  bool started = false;
  bool exited = false;
  // Holds a meaning only once `exited` is true.
  int status = -1;
  std::string error;
  std::string output;
  int rows = 25;
  int columns = 80;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;

  // Runs inside vterm_input_write, so while pump is still feeding a read. After hangup the answer
  // is dropped.
  static void on_vterm_output(const char* bytes, size_t len, void* user) {
    // The emulator's answers to the program's queries go back as input.
    auto* self = static_cast<Impl*>(user);
    if (self->master >= 0) {
      ssize_t n = ::write(self->master, bytes, len);
      (void)n;
    }
  }

  // The tail of what was read that may still be the start of a UTF-8
  // character: libvterm takes an escape sequence in pieces, but a character
  // cut between two writes shows as a wrong one and shifts the rest of its
  // row. A read ends wherever the terminal driver's chunks do, so a long
  // screen is often cut inside a line-drawing character.
  std::string held;

  void feed(const char* bytes, size_t len) {
    output.append(bytes, len);
    held.append(bytes, len);
    const size_t whole = whole_characters(held);
    vterm_input_write(vt, held.data(), whole);
    held.erase(0, whole);
  }

  // What the end of a stream that cannot go on leaves held is shown as it is.
  void feed_held() {
    if (held.empty()) return;
    vterm_input_write(vt, held.data(), held.size());
    held.clear();
  }

  // Reads what is there within `wait_ms`; false when nothing came (the
  // program is quiet or has closed its side).
  enum class Pumped { kData, kQuiet, kClosed };

  // Reads what is there within `wait_ms`.
  // With `seen`, the bytes are fed one escape sequence at a time and `seen`
  // is asked between them, so a text that a later sequence of the same read
  // overwrites (a message cleared at once) is still noticed; `*noticed` says
  // whether it was. Everything read is fed either way.
  Pumped pump(int wait_ms, const std::function<bool()>* seen = nullptr, bool* noticed = nullptr) {
    if (master < 0) return Pumped::kClosed;
    pollfd p{master, POLLIN, 0};
    int n = poll(&p, 1, wait_ms);
    if (n == 0 || (n < 0 && errno == EINTR)) return Pumped::kQuiet;
    if (n < 0) return Pumped::kClosed;
    char buf[4096];
    ssize_t got = ::read(master, buf, sizeof buf);
    if (got > 0) {
      size_t len = static_cast<size_t>(got);
      if (seen == nullptr) {
        feed(buf, len);
        return Pumped::kData;
      }
      size_t start = 0;
      while (start < len) {
        size_t end = start + 1;
        while (end < len && buf[end] != '\x1b') ++end;
        feed(buf + start, end - start);
        if (!*noticed && (*seen)()) *noticed = true;
        start = end;
      }
      return Pumped::kData;
    }
    if (got < 0 && errno == EINTR) return Pumped::kQuiet;
    // EIO: every slave descriptor is closed; the program has ended or
    // detached from the terminal.
    feed_held();
    return Pumped::kClosed;
  }

  // Collects the exit status at most once; later calls answer from `exited`. The pid test matters:
  // waitpid with -1 would take the status of some other child of the test.
  bool reap(bool block) {
    if (exited || pid <= 0) return exited;
    int st = 0;
    pid_t r = waitpid(pid, &st, block ? 0 : WNOHANG);
    if (r == pid) {
      exited = true;
      // A program that exits with 3 gives 3; one killed by SIGKILL (9) gives 137, as a shell
      // reports it.
      status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    }
    return exited;
  }

  // Once the program has ended, what it wrote may still be on its way
  // through the terminal driver: read until the pty reports its other side
  // closed (or, should a child of the program still hold it, for at most
  // two seconds).
  void drain_after_exit(const std::function<bool()>* seen = nullptr, bool* noticed = nullptr) {
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
      if (pump(50, seen, noticed) == Pumped::kClosed) return;
    }
  }

  // Asks `done` before reading, so a condition that already holds succeeds even with a timeout of
  // 0. `done` is asked again after every piece of output.
  bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (done()) return true;
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      bool noticed = false;
      // Slices of at most 50 ms let the end of a silent program be noticed long before the
      // deadline.
      Pumped p = pump(static_cast<int>(left < 50 ? left : 50), &done, &noticed);
      if (noticed) return true;
      // While data keeps coming the exit is not looked at; reading goes first.
      if (p == Pumped::kData) continue;
      // With the program gone, the rest of its output decides the answer, and there is no point in
      // waiting for the deadline.
      if (reap(false)) {
        bool seen_at_end = false;
        drain_after_exit(&done, &seen_at_end);
        return seen_at_end || done();
      }
      // Nothing more can arrive: wait for the program to end without
      // spinning.
      if (p == Pumped::kClosed) usleep(10000);
    }
  }

  // Builds the row from the emulator's cells: an untouched cell becomes a blank, and blanks at the
  // end are cut.
  std::string row_text(int row) const {
    std::string text;
    for (int col = 0; col < columns; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      if (cell.chars[0] == 0) {
        if (cell.width == 0) continue;  // right half of a wide character
        text += ' ';
      } else {
        // A cell can hold a base character followed by combining marks; each is appended in order.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
          append_utf8(text, cell.chars[i]);
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

// The arrows, Home and End have the form of xterm's normal cursor mode, whatever mode the program
// has asked for. The switch has no default, so a compiler can warn of a key added to PtyKey
// without a sequence here.
std::string pty_key_sequence(PtyKey key) {
  switch (key) {
    case PtyKey::kF1:
      return "\x1bOP";
    case PtyKey::kF2:
      return "\x1bOQ";
    case PtyKey::kF3:
      return "\x1bOR";
    case PtyKey::kF4:
      return "\x1bOS";
    case PtyKey::kF5:
      return "\x1b[15~";
    case PtyKey::kF6:
      return "\x1b[17~";
    case PtyKey::kF7:
      return "\x1b[18~";
    case PtyKey::kF8:
      return "\x1b[19~";
    case PtyKey::kF9:
      return "\x1b[20~";
    case PtyKey::kUp:
      return "\x1b[A";
    case PtyKey::kDown:
      return "\x1b[B";
    case PtyKey::kRight:
      return "\x1b[C";
    case PtyKey::kLeft:
      return "\x1b[D";
    case PtyKey::kDelete:
      return "\x1b[3~";
    case PtyKey::kBackspace:
      return "\x7f";
    case PtyKey::kEscape:
      return "\x1b";
    case PtyKey::kEnter:
      return "\r";
    case PtyKey::kTab:
      return "\t";
    case PtyKey::kHome:
      return "\x1b[H";
    case PtyKey::kEnd:
      return "\x1b[F";
    case PtyKey::kF10:
      return "\x1b[21~";
    case PtyKey::kF11:
      return "\x1b[23~";
    case PtyKey::kF12:
      return "\x1b[24~";
    case PtyKey::kPageUp:
      return "\x1b[5~";
    case PtyKey::kPageDown:
      return "\x1b[6~";
    case PtyKey::kInsert:
      return "\x1b[2~";
  }
  return "";
}

// Keeps the low five bits, so the case of the letter does not matter: 'C' (0x43) and 'c' (0x63)
// both give 3.
std::string pty_ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1f)); }

PtySession::PtySession(const PtyOptions& options) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.rows = options.rows;
  s.columns = options.columns;
  s.vt = vterm_new(s.rows, s.columns);
  vterm_set_utf8(s.vt, 1);
  vterm_output_set_callback(s.vt, Impl::on_vterm_output, &s);
  s.screen = vterm_obtain_screen(s.vt);
  vterm_screen_reset(s.screen, 1);
  if (options.argv.empty()) {
    s.error = "no program given";
    return;
  }

  // Everything the child needs is built before the fork: only
  // async-signal-safe calls may follow it.
  // A user's terminal of today: UTF-8 and colours.
  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"};
  for (const char* name : {"HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      env_strings.push_back(std::string(name) + "=" + value);
  // A clock faked for the whole test command (faketime, the README's
  // testing notes) reaches the programs too.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view variable(*e);
    if (variable.starts_with("FAKETIME") || variable.starts_with("LD_PRELOAD="))
      env_strings.emplace_back(variable);
  }
  for (const auto& [name, value] : options.env) {
    if (name == kTestClockVariable && !test_clock_built()) {
      s.error =
          "this build's programs do not read " + name + " (configure with -DVN_TEST_CLOCK=ON)";
      return;
    }
    std::string prefix = name + "=";
    std::erase_if(env_strings, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    // A sanitizer's options of the test's own come after those of the test
    // command (verify_asan_link_order=0 under faketime), so both hold.
    const char* inherited = name.ends_with("SAN_OPTIONS") ? std::getenv(name.c_str()) : nullptr;
    if (inherited != nullptr && *inherited != '\0')
      env_strings.push_back(prefix + inherited + ":" + value);
    else
      env_strings.push_back(prefix + value);
  }
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dir = options.working_dir;

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(s.rows);
  ws.ws_col = static_cast<unsigned short>(s.columns);
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    s.error = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  pid_t pid = forkpty(&s.master, nullptr, nullptr, &ws);
  if (pid < 0) {
    s.error = std::string("forkpty: ") + std::strerror(errno);
    close(exec_pipe[0]);
    close(exec_pipe[1]);
    return;
  }
  if (pid == 0) {
    close(exec_pipe[0]);
    // The test runner may ignore these; the program must see the defaults.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      int e = errno;
      ssize_t n = ::write(exec_pipe[1], &e, sizeof e);
      (void)n;
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    int e = errno;
    ssize_t n = ::write(exec_pipe[1], &e, sizeof e);
    (void)n;
    _exit(127);
  }
  close(exec_pipe[1]);
  // The programs of later sessions must not hold this terminal open: its
  // program would never see the hangup.
  fcntl(s.master, F_SETFD, FD_CLOEXEC);
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(exec_pipe[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(exec_pipe[0]);
  s.pid = pid;
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    s.error = "cannot start " + options.argv[0] + ": " + std::strerror(child_errno);
    s.reap(true);
    return;
  }
  s.started = true;
}

// With the master closed, wait_until can read nothing and just asks for the exit every 10 ms. A
// program that outlasts the hangup by two seconds is killed, after which the blocking reap is sure
// to end.
PtySession::~PtySession() {
  Impl& s = *impl_;
  hangup();
  if (s.pid > 0 && !s.exited) {
    if (!s.wait_until([&] { return s.reap(false); }, 2000)) {
      kill(s.pid, SIGKILL);
      s.reap(true);
    }
  }
  if (s.vt) vterm_free(s.vt);
}

bool PtySession::started() const { return impl_->started; }
const std::string& PtySession::start_error() const { return impl_->error; }
pid_t PtySession::pid() const { return impl_->pid; }

// A write may take only part of the bytes, so the rest is offered again. On an error what remains
// is dropped without a report.
void PtySession::send(std::string_view bytes) {
  Impl& s = *impl_;
  while (!bytes.empty() && s.master >= 0) {
    ssize_t n = ::write(s.master, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtySession::send_key(PtyKey key) { send(pty_key_sequence(key)); }

// Each row is searched on its own, without its trailing blanks: a text that wraps onto the next
// row is not found.
bool PtySession::wait_for_text(std::string_view text, int timeout_ms) {
  return impl_->wait_until(
      [&] {
        for (int row = 0; row < impl_->rows; ++row)
          if (impl_->row_text(row).find(text) != std::string::npos) return true;
        return false;
      },
      timeout_ms);
}

bool PtySession::wait_for_row_text(int row, std::string_view text, int timeout_ms) {
  return impl_->wait_until([&] { return impl_->row_text(row).find(text) != std::string::npos; },
                           timeout_ms);
}

// `done` can be asked in the middle of a read, with later bytes of it not yet fed. It should only
// look: a nested wait would feed newer output ahead of those bytes.
bool PtySession::wait_until(const std::function<bool(const PtySession&)>& done, int timeout_ms) {
  return impl_->wait_until([&] { return done(*this); }, timeout_ms);
}

// The row comes without trailing blanks, so a `text` that ends in a blank can never match.
bool PtySession::wait_for_row(int row, std::string_view text, int timeout_ms) {
  return impl_->wait_until([&] { return row_text(row) == text; }, timeout_ms);
}

// Each arrival starts the quiet time anew: with 200 ms, output at 0, 150 and 300 ms ends the drain
// at about 500 ms.
void PtySession::drain(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline && impl_->pump(quiet_ms) == Impl::Pumped::kData) {
  }
}

// An empty queue shows that the program has taken the bytes, not that it has acted on them. After
// hangup there is no terminal name and the answer is false.
bool PtySession::wait_input_read(int timeout_ms) {
  const char* name = ::ptsname(impl_->master);
  if (name == nullptr) return false;
  // The slave's input queue is seen from a descriptor of our own; O_NOCTTY
  // keeps it from becoming this process's terminal.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool read_all = false;
  while (Clock::now() < deadline) {
    int pending = 0;
    if (::ioctl(slave, FIONREAD, &pending) != 0) break;
    if (pending == 0) {
      read_all = true;
      break;
    }
    // The output has to be read here too: a program blocked on writing to a full terminal would
    // never get round to its input.
    impl_->pump(10);
  }
  ::close(slave);
  return read_all;
}

std::string PtySession::row_text(int row) const {
  if (row < 0 || row >= impl_->rows) return std::string();
  return impl_->row_text(row);
}

// A position outside the screen gives a default PtyCell, whose text is empty; a blank cell inside
// it has the text " ".
PtyCell PtySession::cell(int row, int column) const {
  PtyCell out;
  VTermScreenCell c{};
  if (vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &c) == 0) return out;
  if (c.chars[0] != 0) {
    out.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
      append_utf8(out.text, c.chars[i]);
    out.code = c.chars[0];
  } else {
    out.text = " ";
  }
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  out.reverse = c.attrs.reverse;
  out.blink = c.attrs.blink;
  out.foreground = colour_index(c.fg, true);
  out.background = colour_index(c.bg, false);
  return out;
}

int PtySession::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row;
}

int PtySession::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col;
}

PtyCell PtySession::cursor_cell() const { return cell(cursor_row(), cursor_column()); }

// Row numbers below 10 are padded so that the rows line up, as in " 5|READY" above "10|".
std::string PtySession::screen_dump() const {
  std::string out = "screen (cursor at " + std::to_string(cursor_row()) + "," +
                    std::to_string(cursor_column()) + "):\n";
  for (int row = 0; row < impl_->rows; ++row) {
    if (row < 10) out += ' ';
    out += std::to_string(row) + "|" + impl_->row_text(row) + "\n";
  }
  return out;
}

const std::string& PtySession::output() const { return impl_->output; }

// On Linux the master reports the settings the program made on its side. All three flags must be
// off: a program that reads key by key but keeps the signal keys does not count as raw.
bool PtySession::terminal_is_raw() const {
  termios t{};
  if (impl_->master < 0 || tcgetattr(impl_->master, &t) != 0) return false;
  return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0;
}

// The emulator changes size before the program is told, so the redraw lands on a screen of the new
// size.
void PtySession::resize(int rows, int columns) {
  Impl& s = *impl_;
  s.rows = rows;
  s.columns = columns;
  vterm_set_size(s.vt, rows, columns);
  forget_screen();
  if (s.master < 0) return;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  // The terminal driver sends SIGWINCH to the program's process group.
  ioctl(s.master, TIOCSWINSZ, &ws);
}

// Written straight to the emulator, past feed, so that `output` holds only the program's own
// bytes. The cursor goes to the top left as well.
void PtySession::forget_screen() {
  static const char kClear[] = "\x1b[H\x1b[2J";
  vterm_input_write(impl_->vt, kClear, sizeof kClear - 1);
}

int PtySession::rows() const { return impl_->rows; }
int PtySession::columns() const { return impl_->columns; }

// May be called again without harm. Output not yet read is lost, so read what the test needs
// first.
void PtySession::hangup() {
  Impl& s = *impl_;
  if (s.master >= 0) {
    close(s.master);
    s.master = -1;
  }
}

// wait_until returns as soon as the exit is seen, perhaps with output still in the terminal; the
// drain brings it to the screen and `output`. A program that failed to start gives the child's
// 127.
int PtySession::wait_for_exit(int timeout_ms) {
  Impl& s = *impl_;
  if (!s.wait_until([&] { return s.reap(false); }, timeout_ms)) return -1;
  s.drain_after_exit();
  return s.status;
}

// Asks the system without waiting and records the status, but reads no output.
bool PtySession::exited() const { return impl_->reap(false); }
