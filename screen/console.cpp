#include "screen/console.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/pc_video.h"
#include "platform/printer_port.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/lock_table.h"
#include "services/system_state.h"
#include "text/format.h"

namespace {

constexpr int kBackspace = 8;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;
constexpr int kSpace = 32;
constexpr int kRowFirst = 'Y';
constexpr int kSignalExitStatus = 255;
constexpr char kSignalNotice[] = "\r\n  SIGNAL %d CAUGHT!\r\n";
// Input from a pipe or a file that has ended is no hangup: the reason is
// said in plain words and the status is not that of a signal.
constexpr int kInputEndedStatus = 1;
constexpr char kInputEndedNotice[] =
    "Input ended: standard input is not a terminal and has no more keys.\r\n";
constexpr int kCtrlL = 12;
constexpr int kNoKey = -1;
constexpr int kSizeNoticeSize = 128;
constexpr char kAnsiClear[] = "\x1b[0m\x1b[H\x1b[2J";

bool ending = false;
// The emulated PC display has drawn on the terminal in this process.
bool pc_drawn = false;
// The terminal's size has been looked at (the first key read does it).
bool size_checked = false;
// The terminal is smaller than the screen: a notice stands in for it and
// keys are not taken until it is big enough.
bool too_small = false;

// The drawing that answers a key goes out with the next key read, in one
// write. Work that runs longer without reading a key (a report, a posting)
// still shows what it draws, at this pace.
constexpr std::chrono::milliseconds kBusyFlushInterval{100};
std::chrono::steady_clock::time_point last_sent{};
std::chrono::steady_clock::time_point last_key{};

void flush_when_busy() {
  if (!video_state.unsent) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - std::max(last_sent, last_key) >= kBusyFlushInterval) flush_output();
}

void format_put_char(int ch, void*) { put_char(ch); }

void format_print_char(int ch, void*) {
  if (ch == '\n') put_char(kCarriageReturn);
  put_char(ch);
}

void send_sequence(int offset) {
  const uint8_t* p = station_record.bytes + offset;
  for (int i = 0; i < kStationSequenceWidth && p[i] != 0; ++i) put_char(p[i]);
}

void send_coordinate(int value) {
  switch (station_record.bytes[kStationCoordEncoding]) {
    case kCoordOneByte:
      put_char(value & 0xff);
      break;
    case kCoordThreeDigits:
      put_char('0' + value / 100 % 10);
      put_char('0' + value / 10 % 10);
      put_char('0' + value % 10);
      break;
    default:
      put_char('0' + value / 10 % 10);
      put_char('0' + value % 10);
      break;
  }
}

int raw_key_waiting() {
  return pc_display_ready() ? pc_keyboard_waiting() : terminal_key_waiting();
}

// Nothing is sent while the notice of a too small terminal stands in for
// the screen.
void show_pc_display() {
  if (too_small) return;
  pc_render();
  pc_drawn = true;
}

// The whole screen again, from the emulated video memory on a PC display
// or from the windows' shadow buffers on a terminal station.
void repaint_screen() {
  if (pc_display_ready()) {
    pc_forget_terminal();
    show_pc_display();
  } else if (video_state.video_ready) {
    repaint_windows();
  }
}

// One line on a cleared terminal in place of the screen, cut to its width.
void show_size_notice(int rows, int columns) {
  char text[kSizeNoticeSize];
  int n = format_text(text, "Terminal too small (%d x %d): make it at least %d x %d.", columns,
                      rows, kScreenColumns, kScreenRows);
  if (n > columns - 1) n = columns > 1 ? columns - 1 : 0;
  if (!pc_display_ready() && video_state.video_ready &&
      station_record.bytes[kStationClearScreen] != 0) {
    const uint8_t* clear = station_record.bytes + kStationClearScreen;
    terminal_write(clear, static_cast<int>(strnlen(reinterpret_cast<const char*>(clear),
                                                   kStationSequenceWidth)));
  } else {
    terminal_write(kAnsiClear);
  }
  terminal_write(reinterpret_cast<const uint8_t*>(text), n);
  pc_forget_terminal();
}

// Looks at the terminal's size: a notice while it is smaller than the
// screen, else (when `repaint`) the whole screen again.
void follow_terminal_size(bool repaint) {
  int rows = 0;
  int columns = 0;
  if (!terminal_window_size(&rows, &columns)) {
    too_small = false;
    if (repaint) repaint_screen();
    return;
  }
  pc_set_terminal_rows(rows);
  too_small = rows < kScreenRows || columns < kScreenColumns;
  if (too_small) {
    show_size_notice(rows, columns);
  } else if (repaint) {
    repaint_screen();
  }
}

[[noreturn]] void end_of_input();

// A raw byte from the keyboard, or kNoKey when `wait` is false and none is
// waiting. A hangup, the end of input or an ending signal ends the program
// here. Ctrl-L and a change of the terminal's size draw the screen again;
// they are no keys of the program's.
int read_raw_key(bool wait) {
  for (;;) {
    if (take_window_change()) follow_terminal_size(true);
    if (!wait && !raw_key_waiting()) return kNoKey;
    int b = pc_display_ready() ? pc_keyboard_read() : terminal_read_byte(-1);
    if (b == kCtrlL) {
      follow_terminal_size(true);
      continue;
    }
    if (b >= 0) {
      if (!too_small) return b;
      // Not seen, so not taken; an extended key goes with its scan code.
      if (b == 0 && pc_display_ready()) pc_keyboard_read();
      continue;
    }
    if (b == kTerminalGone) {
      if (!terminal_is_terminal()) end_of_input();
      end_program(kSignalHangup);
    }
    if (int sig = pending_signal()) end_program(sig);
  }
}

}  // namespace

void setup_video(StationRecord& rec) {
  // Once the video is ready nothing changes; after close_console (the
  // launcher could not be started) the next program sets it up again.
  if (video_state.video_ready) return;
  int kind = rec.bytes[kStationDisplayKind];
  if (kind != kDisplayTerminal) {
    if (kind == kDisplayMonoFirst || kind == kDisplayColourFirst) {
      int first = kind == kDisplayMonoFirst ? kPcMonoSegment : kPcColourSegment;
      int second = kind == kDisplayMonoFirst ? kPcColourSegment : kPcMonoSegment;
      int segment = video_memory_present(first) ? first : video_memory_present(second) ? second : 0;
      if (segment == kPcMonoSegment) {
        video_state.put_cell = put_cell_mono;
        kind = kDisplayMonoFirst;
      } else if (segment == kPcColourSegment) {
        video_state.put_cell = put_cell_colour;
        kind = kDisplayColourFirst;
      } else {
        video_state.put_cell = put_cell_bios;
        kind = kDisplayBios;
      }
    } else {
      video_state.put_cell = put_cell_bios;
      kind = kDisplayBios;
    }
    rec.bytes[kStationDisplayKind] = static_cast<uint8_t>(kind);
    video_state.attribute_bytes[0] = rec.bytes[kStationAttrNormal];
    for (int bit = 0; bit < kAttrBitCount; ++bit)
      video_state.attribute_bytes[bit + 1] = rec.bytes[attribute_entry_offset(bit)];
    video_state.cursor_row = 0;
    video_state.cursor_column = 0;
    video_state.attribute_word = video_state.attribute_bytes[0] << 8;
    pc_select_display(kind == kDisplayMonoFirst ? kPcMonoSegment : kPcColourSegment);
    pc_set_plain(plain_screen_wanted());
  }
  video_state.display_kind = kind;
  if (&rec != &station_record) std::memcpy(station_record.bytes, rec.bytes, kStationRecordSize);
  load_key_table();
  video_state.video_ready = true;
}

int open_console() {
  if (video_state.console_open) return video_state.console_number;
  if (!system_checked) {
    ensure_system_checked();
    // The system check asks for the console number itself.
    if (video_state.console_open) return video_state.console_number;
  }
  video_state.console_open = true;
  video_state.recording = 0;
  clear_window_table();
  int number = os_console_number(os_type);
  // A TERMNO outside the range was refused by the system check; a program
  // that did not run it keeps the system's answer rather than a number
  // another station may own.
  if (const int termno = termno_console(); termno >= 0) number = termno;
  number %= kConsoleCount;
  if (number < 0) number += kConsoleCount;
  video_state.console_number = number;
  video_state.output_count = 0;
  terminal_open();
  install_console_signals();
  return number;
}

int termno_console() {
  const char* termno = std::getenv("TERMNO");
  if (termno == nullptr) return kTermnoUnset;
  // Digits only: "35" would not be console 3 nor "abc" console 0, and a
  // sign, a blank or a fraction is no console number either.
  int number = 0;
  if (*termno == '\0') return kTermnoInvalid;
  for (const char* c = termno; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kTermnoInvalid;
    number = number * 10 + (*c - '0');
    if (number >= kConsoleCount) return kTermnoInvalid;
  }
  return number;
}

void close_console() {
  if (!video_state.console_open) return;
  // What was drawn goes out before the terminal is left to another program.
  flush_output();
  for (int n = kMaxWindow; n >= 1; --n) {
    if (window_table[n].buffer_size != 0 && window_table[n].buffer)
      arena_free(window_table[n].buffer);
    window_table[n] = ScreenWindow{};
  }
  video_state.current_window = 0;
  video_state.console_open = false;
  if (pc_display_ready()) {
    show_pc_display();
    video_state.video_ready = false;
  }
}

void restore_terminal() {
  if (pc_drawn) {
    pc_video_leave();
    pc_drawn = false;
  }
  terminal_restore();
}

namespace {

// Ends the process in order; `reason`, when given, is written as a plain
// line once the terminal is itself again.
[[noreturn]] void close_and_exit(int signal, const char* reason, int status) {
  // A second ending (a fault while ending) goes straight out.
  if (ending) exit_process(status);
  ending = true;
  // A report cut off by a signal or by the end of the terminal is not a
  // report: no PDF is made of it.
  if (signal || reason) printer_port_abandon_jobs();
  (void)file_close_printer();  // the process ends: no one to tell
  release_all_locks();
  if (signal) print_text(kSignalNotice, signal);
  flush_output();
  // The process ends: what units wrote they have synced.
  for (int handle = 0; handle < kMaxHandles; ++handle) (void)file_close(handle);
  close_console();
  restore_default_signals();
  restore_terminal();
  if (reason != nullptr) terminal_write(reason);
  ending = false;
  exit_process(status);
}

void end_of_input() { close_and_exit(0, kInputEndedNotice, kInputEndedStatus); }

}  // namespace

void end_program(int signal) { close_and_exit(signal, nullptr, signal ? kSignalExitStatus : 0); }

int read_key(int mode) {
  if (!video_state.console_open) open_console();
  if (mode < 0) {
    // A look for a key typed ahead, between steps of work: what was drawn
    // goes out at the busy pace only.
    flush_when_busy();
  } else {
    if (pc_display_ready() && !too_small)
      bios_set_cursor(video_state.cursor_row, video_state.cursor_column);
    flush_output();
  }
  if (int sig = pending_signal()) end_program(sig);
  if (!size_checked) {
    size_checked = true;
    follow_terminal_size(false);
  } else if (take_window_change()) {
    follow_terminal_size(true);
  }
  if (mode >= 0 && pc_display_ready() && !too_small) {
    // Sends nothing unless the size check changed what the terminal shows.
    show_pc_display();
  }
  if (mode < 0) {
    if (video_state.look_ahead != 0)
      return video_state.look_ahead == kLookAheadZero ? 0 : video_state.look_ahead;
    int key = read_raw_key(false);
    if (key == kNoKey) return 0;
    video_state.look_ahead = key == 0 ? kLookAheadZero : key;
    return key;
  }
  int key;
  if (video_state.look_ahead != 0) {
    key = video_state.look_ahead == kLookAheadZero ? 0 : video_state.look_ahead;
    video_state.look_ahead = 0;
  } else {
    key = read_raw_key(true);
  }
  last_key = std::chrono::steady_clock::now();
  if (mode > 0) {
    if (pc_display_ready()) {
      put_char(key);
    } else {
      const uint8_t byte = static_cast<uint8_t>(key);
      terminal_write(&byte, 1);
    }
  }
  return key;
}

void put_char(int c) {
  c &= 0xff;
  if (!video_state.console_open) open_console();
  VideoState& v = video_state;
  v.unsent = true;
  if (v.output_count >= kOutputBufferSize) {
    terminal_write(v.output_buffer, v.output_count);
    v.output_count = 0;
  }
  if (!pc_display_ready()) {
    v.output_buffer[v.output_count++] = static_cast<uint8_t>(c);
  } else {
    switch (c) {
      case kBell:
        bios_beep();
        break;
      case kBackspace:
        if (v.cursor_column > 0) --v.cursor_column;
        break;
      case kLineFeed:
        v.cursor_column = 0;
        if (++v.cursor_row > kLastRow) {
          bios_scroll_up(v.attribute_word);
          v.cursor_row = kLastRow;
          bios_set_cursor(kLastRow, v.cursor_column);
        }
        break;
      case kCarriageReturn:
        v.cursor_column = 0;
        break;
      default:
        if (c < kSpace) break;
        if (v.cursor_column > kLastColumn) {
          v.cursor_column = 0;
          if (++v.cursor_row > kLastRow) {
            bios_scroll_up(v.attribute_word);
            v.cursor_row = kLastRow;
            bios_set_cursor(kLastRow, v.cursor_column);
          }
        }
        v.put_cell(v.cursor_row, v.cursor_column, (v.attribute_word & 0xff00) | c);
        ++v.cursor_column;
        break;
    }
  }
  record_char(c);
}

void flush_output() {
  VideoState& v = video_state;
  v.unsent = false;
  last_sent = std::chrono::steady_clock::now();
  terminal_write(v.output_buffer, v.output_count);
  v.output_count = 0;
  if (pc_display_ready()) show_pc_display();
}

void move_cursor(int row, int column) {
  VideoState& v = video_state;
  ScreenWindow& w = window_table[v.current_window];
  if (v.current_window > 0) {
    if (row > w.last_row) row = w.last_row;
    if (column > w.last_column) column = w.last_column;
  }
  if (row < 0) row = 0;
  if (column < 0) column = 0;
  w.cursor_row = row;
  w.cursor_column = column;
  if (v.current_window > 0) {
    row += w.top;
    column += w.left;
  }
  --v.recording;
  if (pc_display_ready()) {
    v.cursor_row = row;
    v.cursor_column = column;
    bios_set_cursor(row, column);
  } else if (v.video_ready) {
    // Before the station is set up nothing is known of the terminal's
    // cursor addressing, so nothing is sent.
    int r = row + station_record.bytes[kStationRowOffset];
    int c = column + station_record.bytes[kStationColumnOffset];
    bool row_first = station_record.bytes[kStationRowFirst] == kRowFirst;
    send_sequence(kStationCursorLeadIn);
    send_coordinate(row_first ? r : c);
    send_sequence(kStationCursorSeparator);
    send_coordinate(row_first ? c : r);
    send_sequence(kStationCursorTrailer);
  }
  ++v.recording;
}

void set_attributes(int flags) {
  VideoState& v = video_state;
  v.flags = flags & kAttrFlagMask;
  if (pc_display_ready()) {
    v.attribute_word = v.attribute_bytes[0] << 8;
    for (int bit = kAttrBitCount - 1; bit >= 0; --bit) {
      if (v.flags & (1 << bit)) {
        v.attribute_word = v.attribute_bytes[bit + 1] << 8;
        break;
      }
    }
    return;
  }
  --v.recording;
  send_sequence(attribute_entry_offset((v.flags & 1) ? 0 : -1));
  for (int bit = 1; bit < kAttrBitCount; ++bit)
    if (v.flags & (1 << bit)) send_sequence(attribute_entry_offset(bit));
  ++v.recording;
}

void use_attributes(int flags) {
  if ((flags & kAttrFlagMask) != video_state.flags) set_attributes(flags);
}

void put_text(int row, int column, int flags, const char* format, ...) {
  move_cursor(row, column);
  use_attributes(flags);
  va_list args;
  va_start(args, format);
  format_to(format_put_char, nullptr, format, args);
  va_end(args);
  flush_when_busy();
}

void print_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  format_to(format_print_char, nullptr, format, args);
  va_end(args);
  flush_when_busy();
}

int clear_line(int row) {
  int n;
  if (video_state.current_window > 0)
    n = window_table[video_state.current_window].last_column;
  else
    n = row == kMessageRow ? kLastColumn : kScreenColumns;
  put_text(row, 0, 0, "%*r", n, ' ');
  return row;
}
