/*
 * Passes terminal calls to a replaceable device, by default one on standard input and output.
 * Opening saves the settings and switches to raw mode; restoring puts the saved ones back, also at
 * exit and from the fault handler. Reads go through the signal-aware wait, so a resize or an
 * ending signal interrupts them.
 */
#include "platform/terminal.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/signals.h"

namespace {

class LinuxTerminal : public TerminalDevice {
 public:
  void open() override {
    if (opened_) return;
    // Set even when standard input is no terminal, so later calls return at once until restore
    // clears it.
    opened_ = true;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    // A line feed is no longer turned into carriage return and line feed on output.
    raw.c_oflag &= ~OPOST;
    // Without ICANON and ISIG, keys come byte by byte and Ctrl-C is read as byte 3 instead of
    // raising SIGINT.
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      raw_ = true;
      // Registered once, although the terminal may be opened and restored repeatedly.
      if (!atexit_done_) {
        atexit_done_ = true;
        std::atexit([] { terminal_restore(); });
      }
    }
  }

  void restore() override {
    // Async-signal-safe: a fault handler calls it.
    if (raw_) {
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
      raw_ = false;
    }
    opened_ = false;
  }

  int key_waiting() override {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A hangup also makes poll positive, so 1 can mean that the next read reports the terminal
    // gone.
    return poll(&p, 1, 0) > 0 ? 1 : 0;
  }

  int read_byte(int timeout_ms) override {
    // A resize or an ending signal that came since the caller last looked
    // ends the wait at once instead of after the next key.
    const int waited = wait_readable_or_signal(STDIN_FILENO, timeout_ms);
    if (waited == 0) return kTerminalTimeout;
    if (waited < 0) return errno == EINTR ? kTerminalInterrupted : kTerminalGone;
    unsigned char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) return kTerminalInterrupted;
    // Also reached when read gives 0, the end of input.
    return kTerminalGone;
  }

  bool is_terminal() const override { return isatty(STDIN_FILENO) != 0; }

  bool window_size(int* rows, int* columns) const override {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
      return false;
    }
    *rows = ws.ws_row;
    *columns = ws.ws_col;
    return true;
  }

  void write(const uint8_t* bytes, int count) override {
    while (count > 0) {
      ssize_t n = ::write(STDOUT_FILENO, bytes, static_cast<size_t>(count));
      if (n < 0 && errno == EINTR) continue;
      // A terminal that has gone takes nothing more; the next read ends
      // the program as on a hangup.
      if (n <= 0) return;
      // A write may take only part of the bytes; the rest goes out in the next round.
      bytes += n;
      count -= static_cast<int>(n);
    }
  }

 private:
  termios saved_{};
  bool opened_ = false;
  bool raw_ = false;
  bool atexit_done_ = false;
};

LinuxTerminal linux_terminal;
TerminalDevice* current_device = nullptr;

}  // namespace

TerminalDevice& terminal_device() { return current_device ? *current_device : linux_terminal; }

void set_terminal_device(TerminalDevice* device) { current_device = device; }

void terminal_open() { terminal_device().open(); }
void terminal_restore() { terminal_device().restore(); }
int terminal_key_waiting() { return terminal_device().key_waiting(); }
int terminal_read_byte(int timeout_ms) { return terminal_device().read_byte(timeout_ms); }
void terminal_write(const uint8_t* bytes, int count) {
  if (count > 0) terminal_device().write(bytes, count);
}
void terminal_write(std::string_view bytes) {
  terminal_write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

bool terminal_is_terminal() { return terminal_device().is_terminal(); }
bool terminal_window_size(int* rows, int* columns) {
  return terminal_device().window_size(rows, columns);
}

int os_console_number(int /*os_type*/) { return 0; }

int ScriptedTerminal::read_byte(int timeout_ms) {
  // A timeout is reported only for a bounded wait with `timeout_when_empty` set; otherwise running
  // out of keys reads as a lost terminal.
  if (keys.empty()) return timeout_ms >= 0 && timeout_when_empty ? kTerminalTimeout : kTerminalGone;
  int c = keys.front();
  keys.pop_front();
  return c;
}
