// A small program on the console framework, driven by the terminal harness:
// a header line, a row per attribute flag, overlapping windows opened and
// closed, and then every translated key echoed as its KeyCode number.
//
// Environment:
//   DEMO_STATION  "terminal" for an xterm-like terminal station, otherwise
//                 an emulated colour PC display
//   DEMO_DUMP     file that receives window 0's shadow buffer on key 'd'
//                 (24 lines of 80 characters)
//   DEMO_LOG      file that receives the console state at the process end:
//                 "console_open=N locks=N restored=N"
//   DEMO_LOCK     name of a file of which record 0 is locked at start
// Keys: 'd' dumps, 'w' opens a window, 'c' closes one, 'm' shows a
// message, 'q' ends the program; all others are echoed on row 14.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "dialogs/message.h"
#include "platform/terminal.h"
#include "screen/console.h"
#include "services/file_op.h"
#include "services/lock_table.h"

namespace {

constexpr int kKeyRow = 14;
constexpr int kHistoryRow = 15;
constexpr int kStatusRow = 12;
constexpr int kDemoLockSize = 10;

// The real console device, counting how often its settings are restored.
class CountingTerminal : public TerminalDevice {
 public:
  explicit CountingTerminal(TerminalDevice& real) : real_(real) {}
  void open() override { real_.open(); }
  void restore() override {
    ++restores;
    real_.restore();
  }
  int key_waiting() override { return real_.key_waiting(); }
  int read_byte(int timeout_ms) override { return real_.read_byte(timeout_ms); }
  void write(const uint8_t* bytes, int count) override { real_.write(bytes, count); }
  int restores = 0;

 private:
  TerminalDevice& real_;
};

CountingTerminal* counting = nullptr;

void write_log() {
  const char* path = std::getenv("DEMO_LOG");
  if (!path) return;
  std::ofstream log(path);
  log << "console_open=" << (video_state.console_open ? 1 : 0) << " locks=" << lock_table_count()
      << " restored=" << (counting ? counting->restores : 0) << "\n";
}

void dump_screen() {
  const char* path = std::getenv("DEMO_DUMP");
  if (!path) return;
  std::ofstream out(path);
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line;
    for (int col = 0; col < kScreenColumns; ++col) {
      int cell = shadow_cell(0, row, col);
      line += cell < kBlankCell ? ' ' : static_cast<char>(cell >> 8);
    }
    out << line << "\n";
  }
}

void draw_screen(int console) {
  reset_screen();
  put_text(0, 0, ATTR_HEADER, "CONSOLE DEMO  console %02d", console);
  put_text(0, 60, ATTR_HEADER, "%20s", "Station");
  for (int bit = 0; bit < kAttrBitCount; ++bit)
    put_text(2 + bit, 0, 1 << bit, "flag %2d text", 1 << bit);
  put_text(8, 0, ATTR_NORMAL, "normal text");
  open_window(3, 20, 6, 30, ATTR_POPUP);
  put_text(2, 2, ATTR_POPUP, "lower window");
  open_window(6, 35, 5, 25, ATTR_MESSAGE);
  put_text(2, 2, ATTR_MESSAGE, "upper window");
  close_window();
  close_window();
}

}  // namespace

int main() {
  const char* kind = std::getenv("DEMO_STATION");
  StationRecord station =
      kind && std::strcmp(kind, "terminal") == 0 ? make_terminal_station() : make_pc_station();
  static CountingTerminal device(terminal_device());
  counting = &device;
  set_terminal_device(&device);
  int console = open_console();
  // Registered after the device's own restore at exit, so it runs first
  // and counts only the restores of the program's ending.
  std::atexit(write_log);
  setup_video(station);
  int locks = 0;
  if (const char* lock_name = std::getenv("DEMO_LOCK")) {
    char name[256];
    std::snprintf(name, sizeof name, "%s", lock_name);
    int handle = -1;
    if (file_create(name, 1, &handle) == 0 && file_lock(0, kDemoLockSize, handle) == 0)
      locks = lock_table_count();
  }
  draw_screen(console);
  put_text(kStatusRow, 0, ATTR_NORMAL, "READY locks %d", locks);
  std::string history;
  for (;;) {
    int key = translate_key(0);
    switch (key) {
      case 'q':
        end_program(0);
      case 'd':
        dump_screen();
        put_text(kStatusRow, 0, ATTR_NORMAL, "DUMPED       ");
        break;
      case 'w':
        open_window(10, 10, 4, 20, ATTR_POPUP);
        put_text(1, 1, ATTR_POPUP, "window %d", video_state.current_window);
        break;
      case 'c':
        close_window();
        break;
      case 'm':
        show_message(7, 99, "DEMO");
        put_text(kStatusRow, 0, ATTR_NORMAL, "MESSAGE DONE ");
        break;
      default:
        history += std::to_string(key) + " ";
        put_text(kKeyRow, 0, ATTR_NORMAL, "KEY %d     ", key);
        put_text(kHistoryRow, 0, ATTR_NORMAL, "%-79.79s", history.c_str());
        break;
    }
  }
}
