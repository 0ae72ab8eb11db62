#pragma once
// The console device: standard input and output. On a terminal it runs in
// raw mode (bytes arrive as typed, output is byte-exact); on a pipe it is
// used as it is. Tests install a scripted device instead.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// Results of a read other than a byte.
constexpr int kTerminalGone = -1;         // end of input or EIO: a hangup
constexpr int kTerminalInterrupted = -2;  // a signal arrived while waiting
constexpr int kTerminalTimeout = -3;      // nothing within the wait

class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // Raw mode on a terminal; nothing on a pipe. Idempotent.
  virtual void open() = 0;
  // The settings found at open(); safe from a signal handler.
  virtual void restore() = 0;
  // 1 when a byte can be read at once, else 0.
  virtual int key_waiting() = 0;
  // Waits for one byte: 0-255, or kTerminalGone / kTerminalInterrupted;
  // with timeout_ms >= 0 also kTerminalTimeout.
  virtual int read_byte(int timeout_ms) = 0;
  virtual void write(const uint8_t* bytes, int count) = 0;
  // Whether input comes from a terminal (else a pipe or a file, whose end
  // is no hangup).
  virtual bool is_terminal() const { return true; }
  // The terminal's rows and columns; false when it cannot tell.
  virtual bool window_size(int* rows, int* columns) const {
    (void)rows;
    (void)columns;
    return false;
  }
};

// The device in use: the process's standard input and output unless a test
// has installed another.
TerminalDevice& terminal_device();
// nullptr reinstates the real device.
void set_terminal_device(TerminalDevice* device);

// Convenience forwards to terminal_device().
void terminal_open();
void terminal_restore();
int terminal_key_waiting();
int terminal_read_byte(int timeout_ms = -1);
void terminal_write(const uint8_t* bytes, int count);
void terminal_write(std::string_view bytes);
bool terminal_is_terminal();
bool terminal_window_size(int* rows, int* columns);

// The console number a multi-user system's service answers. No such
// system answers on Linux: 0 for every OS type.
int os_console_number(int os_type);

// A device for tests: keys come from a script, output is recorded. When the
// script is exhausted a read answers kTerminalGone, as a hung-up terminal.
class ScriptedTerminal : public TerminalDevice {
 public:
  void open() override { opened = true; }
  void restore() override { ++restores; }
  int key_waiting() override { return keys.empty() ? 0 : 1; }
  int read_byte(int timeout_ms) override;
  void write(const uint8_t* bytes, int count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
    ++writes;
  }

  void push(std::string_view bytes) {
    for (unsigned char c : bytes) keys.push_back(c);
  }

  std::deque<int> keys;
  std::string output;
  int writes = 0;
  int restores = 0;
  bool opened = false;
  // Answers kTerminalTimeout to timed reads once the script is empty, as a
  // terminal that has nothing more to say for now.
  bool timeout_when_empty = false;
  // Input from a pipe: the end of the script is the end of input.
  bool pipe = false;
  // The size window_size answers; 0 rows: it cannot tell.
  int rows = 0;
  int columns = 0;
  bool is_terminal() const override { return !pipe; }
  bool window_size(int* r, int* c) const override {
    if (rows == 0) return false;
    *r = rows;
    *c = columns;
    return true;
  }
};
