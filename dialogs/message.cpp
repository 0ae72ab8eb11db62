#include "dialogs/message.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/exit_choices.h"
#include "dialogs/help.h"
#include "dialogs/message_key.h"
#include "screen/console.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/error_map.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/system_state.h"
#include "text/format.h"

bool message_pending = false;
MessageCacheSlot message_cache[kMessageCacheSlots];
bool message_cache_loaded = false;
bool messages_as_text = false;

namespace {

// Messages that must be shown even when the message file cannot be opened.
constexpr int32_t kCachedMessages[kMessageCacheSlots] = {kMsgInvalidEntry};

constexpr int kFileHeaderBytes = 16;
constexpr int kHighestMessageOffset = 12;
constexpr int kMessageFlags = ATTR_MESSAGE;
constexpr int kWaitPromptFlags = ATTR_TITLE;
constexpr int kNameSize = 512;
constexpr int kOneLineSize = 160;
constexpr int kWaitKeyColumn = 29;

// Fills the caller's text into a message line. The line comes from a data
// file, so it is never used as a format: its first "%s" takes `text`, "%%"
// is '%', and every other character is copied as it stands.
std::string fill_message_text(const std::string& line, const char* text) {
  std::string filled;
  bool text_used = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size()) {
      if (line[i + 1] == 's') {
        if (!text_used && text != nullptr) filled += text;
        text_used = true;
        ++i;
        continue;
      }
      if (line[i + 1] == '%') {
        filled += '%';
        ++i;
        continue;
      }
    }
    filled += line[i];
  }
  return filled;
}

// The message file's name in the AFILES directory; false when it does not
// fit a name.
bool message_file_name(char* name) {
  const char* directory = files_dir();
  if (std::strlen(directory) + sizeof kMessageFileName > kNameSize) return false;
  format_text(name, "%s%s", directory, kMessageFileName);
  return true;
}

int open_message_file() {
  char name[kNameSize];
  int handle = -1;
  if (!message_file_name(name)) return -1;
  if (file_open(name, kModeShared, &handle) != kFopOk) return -1;
  return handle;
}

int32_t highest_message(int handle) {
  uint8_t header[kFileHeaderBytes];
  if (file_read(header, 0, kFileHeaderBytes, handle) != kFopOk) return -1;
  return get_be32s(header + kHighestMessageOffset);
}

// A reason that show_message_with_reason adds after the stored line.
std::string line_reason;

// The one-line form, its text padded to 58 places: who reported, where,
// which message and its text line as stored (and the reason given with it).
std::string padded_line_form(int place, int number, const MessageRecord& record) {
  char line[kOneLineSize];
  std::string text = message_text(record);
  if (!line_reason.empty()) text += " " + line_reason;
  // Beyond the row it is cut anyway; the line must fit its buffer.
  if (text.size() > kMessageLineColumns) text.resize(kMessageLineColumns);
  format_text(line, "%s%02d:%5s:%d/%d%c-%-58s", run_context.prefix,
              static_cast<int>(run_context.program_number), run_context.version, place, number,
              static_cast<int>(static_cast<unsigned char>(message_kind(record))), text.c_str());
  return line;
}

// Cut to the row's last column but one: a place and a number of three
// digits each would otherwise fill the bottom-right cell, and a terminal
// scrolls when that cell is written.
void one_line_form(char* line, int place, int number, const MessageRecord& record) {
  const std::string padded = padded_line_form(place, number, record);
  const size_t shown = std::min(padded.size(), static_cast<size_t>(kMessageLineColumns));
  std::memcpy(line, padded.data(), shown);
  line[shown] = '\0';
}

void discard_typed_ahead() {
  while (read_key(-1) != 0 || video_state.look_ahead != 0) read_key(0);
}

// A line of the window as filled, in pieces that fit the window: a long
// caller's text (a file name with its folders) goes on in the next line
// rather than being cut. A piece ends after the last blank or '/' that
// lets it fit, or at the window's width when there is none.
void add_window_lines(const std::string& filled, std::vector<std::string>& lines) {
  std::string rest = filled;
  while (rest.size() > static_cast<size_t>(kMessageLineChars)) {
    size_t cut = rest.find_last_of(" /", kMessageLineChars - 1);
    cut = cut == std::string::npos || cut == 0 ? kMessageLineChars : cut + 1;
    lines.push_back(rest.substr(0, cut));
    const size_t next = rest.find_first_not_of(' ', cut);
    rest.erase(0, next == std::string::npos ? rest.size() : next);
    if (rest.empty()) return;
  }
  lines.push_back(rest);
}

// The window form; false when there is no memory for its lines.
bool window_form(int place, int number, const MessageRecord& record, int message_file,
                 const char* text) {
  std::vector<std::string> shown;
  add_window_lines(fill_message_text(message_text(record), text), shown);
  int count = message_line_count(record);
  if (count == 0) count = 1;
  int32_t next = message_next(record);
  // The chain is bounded by the line count, so a damaged chain that loops
  // ends there.
  for (int i = 1; i < count && next != 0 && message_file >= 0; ++i) {
    MessageRecord more;
    if (file_read(more.bytes, next, kMessageRecordSize, message_file) != kFopOk) break;
    add_window_lines(fill_message_text(message_text(more), text), shown);
    next = message_next(more);
  }
  // Lines that could not be read stay blank.
  count = std::max(count, static_cast<int>(shown.size()));
  int size = (count + 2) * kMessageLineSize;
  uint8_t* block = arena_alloc(size);
  if (block == nullptr) return false;
  std::memset(block, 0, size);
  char* lines = reinterpret_cast<char*>(block);
  auto slot = [&](int i) { return lines + i * kMessageLineSize; };
  for (size_t i = 0; i < shown.size(); ++i)
    format_text(slot(static_cast<int>(i)), "%-.60s", shown[i].c_str());

  int horizontal = station_byte(station_record, kStationHorizontal);
  char rule[kOneLineSize];
  format_text(rule, "%60r", horizontal);
  format_text(slot(count), "%-60.60s", rule);
  char closing[kOneLineSize];
  format_text(closing, "Message Number:%3d/%3d%c:   Program:%s%02d:    Version:%s:", place, number,
              static_cast<int>(static_cast<unsigned char>(message_kind(record))),
              run_context.prefix, static_cast<int>(run_context.program_number),
              run_context.version);
  format_text(slot(count + 1), "%-60.60s", closing);

  put_char(kBell);
  discard_typed_ahead();
  message_window(count + 2, kMessageFlags, lines);
  arena_free(block);
  message_pending = true;
  return true;
}

}  // namespace

// The caller's text is filled in only by the window form.
std::string message_line_text(int place, int number, const MessageRecord& record) {
  std::string whole = padded_line_form(place, number, record);
  whole.erase(whole.find_last_not_of(' ') + 1);
  return whole;
}

void display_message(int place, int number, const MessageRecord& record, int message_file,
                     const char* text) {
  char line[kOneLineSize];
  one_line_form(line, place, number, record);

  if (!video_state.video_ready || messages_as_text) {
    print_text("\n\a%s\nPress Press RTN To Continue:", line);
    read_key(0);
    message_pending = true;
    return;
  }
  if (message_style(record) == kMessageStyleWindow || video_state.current_window != 0) {
    if (window_form(place, number, record, message_file, text)) return;
  }
  use_attributes(kMessageFlags);
  put_text(clear_line(kMessageRow), 0, kMessageFlags, "\a%s", line);
  message_pending = true;
}

int show_message(int place, int number, const char* text) {
  // The system's own answer goes with the file the caller names.
  std::string described;
  if (number == kFopSystemError) {
    described = describe_system_failure(text);
    text = described.c_str();
  }
  if (number == 0 || message_pending) return number;
  if (text == nullptr) text = "";

  if (message_cache_loaded) {
    for (const MessageCacheSlot& slot : message_cache) {
      if (slot.number == 0 || slot.number != number) continue;
      // Only its kind and text line: without the file no continuation
      // line of a longer message could be read.
      MessageRecord cached;
      set_message_kind(cached, message_kind(slot.record));
      set_message_text(cached, message_text(slot.record));
      display_message(place, number, cached, -1, text);
      if (message_kind(cached) == kMessageKindFatal) end_program(0);
      return number;
    }
  }

  MessageRecord fallback;
  set_message_text(fallback, kMessageFallbackText);
  int handle = open_message_file();
  if (handle < 0) {
    display_message(place, number, fallback, -1, text);
    wait_for_return();
    return number;
  }

  MessageRecord record;
  int32_t highest = highest_message(handle);
  if (highest < number || number < 1 ||
      file_read(record.bytes, number, kMessageRecordSize, handle) != kFopOk) {
    (void)file_close(handle);  // only read
    display_message(place, number, fallback, -1, text);
    wait_for_return();
    return number;
  }
  display_message(place, number, record, handle, text);
  (void)file_close(handle);  // only read
  if (message_kind(record) == kMessageKindFatal) end_program(0);
  return number;
}

namespace {

std::string screen_notice;

void put_notice(const std::string& text) {
  if (!video_state.video_ready || messages_as_text) return;
  std::string line = text;
  if (static_cast<int>(line.size()) > kLastColumn)
    line = "..." + line.substr(line.size() - (kLastColumn - 3));
  put_text(clear_line(kMessageRow), 0, kMessageFlags, "%s", line.c_str());
}

}  // namespace

int show_message_with_reason(int place, int number, const char* reason) {
  line_reason = reason != nullptr ? reason : "";
  show_message(place, number, "");
  line_reason.clear();
  return number;
}

void set_screen_notice(const char* text) {
  screen_notice = text;
  put_notice(screen_notice);
}

void show_screen_notice() {
  if (!screen_notice.empty()) put_notice(screen_notice);
}

void forget_screen_notice() { screen_notice.clear(); }

void wait_for_return() {
  put_text(clear_line(kPromptRow), 0, 0, "Please Enter RTN To Continue:");
  for (;;) {
    int key = read_message_key(kPromptRow, kWaitKeyColumn, kWaitPromptFlags);
    if (key == KEY_F1) {
      // A help the file lacks is shown, or there is none.
      (void)show_help(0, 0, kHelpReturnPrompt, 0);
    } else if (key == KEY_CTRL_Z) {
      exit_choices(true);
      // A help the file lacks is shown, or there is none.
      (void)show_help(0, 0, kHelpReturnPrompt, 0);
    } else {
      break;
    }
  }
  clear_line(kPromptRow);
  clear_line(kMessageRow);
  message_pending = false;
}

namespace {

[[noreturn]] void show_out_of_memory(int place, int size) {
  char text[kOneLineSize];
  format_text(text, "\a%4s%02d:%5s:%d/26R Out Of Memory. Size Needed - %ld", run_context.prefix,
              static_cast<int>(run_context.program_number), run_context.version, place,
              static_cast<int32_t>(size));
  if (video_state.video_ready) {
    put_text(clear_line(kMessageRow), 0, ATTR_TITLE, "%s", text);
  } else {
    print_text("\n%s\n", text);
  }
  end_program(0);
}

[[noreturn]] void show_allocation_error(int offset) {
  print_text("\nAllocation Error. %04x\n", offset);
  end_program(0);
}

// Over a screen the plain report would land on the frame and name no file:
// the failure waits in last_system_failure for the report of its 11, which
// names the file (show_message). Before any screen it is said as it is.
void show_unexplained_error(int op, int error_number) {
  if (video_state.video_ready && !messages_as_text) return;
  print_text("\nUnknown Error:Function Code:%d: errno:%d:", op, error_number);
  print_text(" doserrno:%d:", extended_error);
  print_text("\nTouch RTN:");
  read_key(0);
}

[[noreturn]] void show_installation_fault(const char* path, const char* fault, const char* origin) {
  // The screen layout gives way to plain text, as at the start-up checks.
  if (video_state.video_ready) reset_screen();
  print_text("\n\nThe file %s %s.", path, fault);
  print_text("\n%s.", origin);
  print_text("\nPlease correct and re-try.");
  print_text("\nExiting to Operating System.\n");
  end_program(0);
}

// The framework is linked whole into every program (CMakeLists.txt), so
// every report from the first on is shown here.
[[maybe_unused]] const bool kInstalled =
    (install_failure_reporters({show_message, show_out_of_memory, show_allocation_error,
                                show_unexplained_error, show_installation_fault}),
     true);

}  // namespace

void check_message_file() {
  const std::string name = std::string(files_dir()) + kMessageFileName;
  std::string probe = name;
  int handle = -1;
  const int e = file_open(probe.data(), kModeShared, &handle);
  if (e == kFopOk) (void)file_close(handle);  // only looked for
  if (e == kFopNotFound) {
    report_installation_fault(name.c_str(), "cannot be found", directory_origin("AFILES").c_str());
  }
}

void load_message_cache() {
  int handle = open_message_file();
  for (int i = 0; i < kMessageCacheSlots; ++i) {
    MessageCacheSlot& slot = message_cache[i];
    slot = MessageCacheSlot{};
    if (kCachedMessages[i] == 0 || handle < 0) continue;
    if (file_read(slot.record.bytes, kCachedMessages[i], kMessageRecordSize, handle) == kFopOk) {
      slot.number = kCachedMessages[i];
    } else {
      slot.record = MessageRecord{};
    }
  }
  if (handle >= 0) (void)file_close(handle);  // only read
  message_cache_loaded = true;
}
