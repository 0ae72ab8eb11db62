#include "dialogs/line_editor.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/calculator.h"
#include "dialogs/exit_choices.h"
#include "dialogs/message.h"
#include "screen/console.h"

bool editor_insert_mode = false;
bool calculator_running = false;

namespace {

constexpr int kRuleRow = 21;
constexpr int kModeLabelColumn = 72;
constexpr int kModeLabelBorderInset = 7;
constexpr int kLookupLabelColumn = 17;
constexpr int kLookupLabelWidth = 10;
constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

int attribute_bits(int flags) { return flags & kAttrFlagMask; }

int editing_flags(int flags) { return attribute_bits(flags) | kEditFlagEditing; }

int fill_char() { return station_record.bytes[kStationFillChar]; }

int horizontal_char() { return station_record.bytes[kStationHorizontal]; }

void write_mode_label() {
  const char* label = editor_insert_mode ? "Ins" : "Chg";
  int window = video_state.current_window;
  if (window == 0) {
    put_text(kRuleRow, kModeLabelColumn, ATTR_HEADER, "%s", label);
  } else {
    const ScreenWindow& w = window_table[window];
    put_text(w.last_row, w.last_column - kModeLabelBorderInset, ATTR_HEADER, "%s", label);
  }
}

void restore_rule(bool lookup) {
  if (lookup) {
    put_text(kRuleRow, kLookupLabelColumn, ATTR_HEADER, "%*r", kLookupLabelWidth,
             horizontal_char());
  }
}

// The pending message is dropped as the user leaves the field; its line is
// only blanked on the base screen, where it is not covered by a window.
void clear_pending_message() {
  message_pending = false;
  if (video_state.current_window == 0) clear_line(kMessageRow);
}

bool is_jump_text(const char* s) { return s[0] == ';' || s[0] == '@'; }

struct Field {
  int row;
  int column;
  int width;
  int flags;
  char buffer[kEditBufferSize];
  int used;
};

// Shows positions `from` .. width - 1: the text with the editing flags, the
// free positions as fill characters.
void show_tail(const Field& f, int from) {
  if (from >= f.width) return;
  if (from < f.used) {
    put_text(f.row, f.column + from, editing_flags(f.flags), "%.*s", f.used - from,
             f.buffer + from);
  }
  int free_from = from > f.used ? from : f.used;
  if (free_from < f.width) {
    put_text(f.row, f.column + free_from, kEditFlagEditing, "%*r", f.width - free_from,
             fill_char());
  }
}

void show_finished(const Field& f, const char* s) {
  put_text(f.row, f.column, attribute_bits(f.flags), "%-*.*s", f.width, f.width, s);
}

void load_text(Field& f, const char* s) {
  std::memset(f.buffer, 0, sizeof f.buffer);
  int n = static_cast<int>(std::strlen(s));
  if (n > f.width) n = f.width;
  std::memcpy(f.buffer, s, n);
  f.used = n;
}

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// translate_key reads the raw keys itself.
int read_translated_key() { return translate_key(0); }

}  // namespace

int edit_line(int row, int column, int flags, int length, char* text) {
  editor_insert_mode = false;
  bool cut_at_cursor = row < 0;
  if (row < 0) row = -row;
  bool lookup = column >= kLookupColumnOffset;
  if (lookup) {
    column -= kLookupColumnOffset;
    put_text(kRuleRow, kLookupLabelColumn, ATTR_HEADER, "F6=Look-Up");
  }
  if (length != 0) write_mode_label();

  Field f{};
  f.row = row;
  f.column = column;
  f.width = length < 0 ? -length : length;
  if (f.width > kEditBufferSize - 1) f.width = kEditBufferSize - 1;
  f.flags = flags;
  const bool show_start = length > 0;
  load_text(f, show_start ? text : "");
  if (length != 0) show_tail(f, 0);
  int cursor = 0;

  for (;;) {
    int place = cursor;
    if (f.width > 0 && place > f.width - 1) place = f.width - 1;
    move_cursor(row, column + place);
    use_attributes(editing_flags(flags));
    int key = read_translated_key();
    if (length == 0) return key;
    if (key == KEY_F1 || (key == KEY_F6 && lookup)) {
      restore_rule(lookup);
      std::memcpy(text, f.buffer, f.used);
      text[f.used] = '\0';
      return key;
    }
    switch (key) {
      case KEY_CTRL_C: {
        if (cursor != 0 || calculator_running) break;
        char result[kEditBufferSize] = {};
        calculator_running = true;
        int got = calculator(result, f.width);
        calculator_running = false;
        if (got != 1) break;
        bool blank = true;
        for (const char* p = result; *p; ++p) {
          if (*p != ' ') blank = false;
        }
        if (blank) break;
        load_text(f, result);
        show_tail(f, 0);
        cursor = f.used;
        break;
      }
      case KEY_TAB:
      case KEY_UP: {
        if (key == KEY_TAB && cursor != 0) break;
        clear_pending_message();
        if (key == KEY_UP && !is_jump_text(f.buffer)) {
          std::memcpy(text, f.buffer, f.used);
          text[f.used] = '\0';
        }
        restore_rule(lookup);
        show_finished(f, key == KEY_UP || show_start ? text : "");
        return kBackedOut;
      }
      case KEY_RTN:
      case KEY_DOWN: {
        bool rtn = key == KEY_RTN;
        if (rtn && ((!editor_insert_mode && cursor > 0) || cut_at_cursor)) {
          f.used = cursor;
          f.buffer[cursor] = '\0';
        }
        clear_pending_message();
        if (is_jump_text(f.buffer)) {
          f.used = cursor;
          f.buffer[cursor] = '\0';
        }
        restore_rule(lookup);
        show_finished(f, f.buffer);
        bool same = std::strcmp(f.buffer, show_start ? text : "") == 0;
        std::memcpy(text, f.buffer, f.used + 1);
        return same && !rtn ? kDownUnchanged : 0;
      }
      case KEY_CTRL_Z:
        if (cursor == 0) exit_choices(true);
        break;
      case KEY_LEFT:
        if (cursor > 0) --cursor;
        break;
      case KEY_RIGHT:
        if (cursor < f.used && cursor < f.width) ++cursor;
        break;
      case KEY_F9:
        editor_insert_mode = !editor_insert_mode;
        write_mode_label();
        break;
      case KEY_F8:
        load_text(f, show_start ? text : "");
        show_tail(f, 0);
        cursor = 0;
        break;
      case KEY_F7:
        for (int i = cursor; i < f.width; ++i) f.buffer[i] = ' ';
        f.buffer[f.width] = '\0';
        if (f.used < f.width) f.used = f.width;
        put_text(row, column + cursor, kEditFlagEditing, "%*r", f.width - cursor, fill_char());
        break;
      case KEY_BACKSPACE:
        if (cursor == 0) break;
        std::memmove(f.buffer + cursor - 1, f.buffer + cursor, f.used - cursor);
        --f.used;
        f.buffer[f.used] = '\0';
        --cursor;
        show_tail(f, cursor);
        break;
      case KEY_DELETE:
        if (cursor >= f.used) break;
        std::memmove(f.buffer + cursor, f.buffer + cursor + 1, f.used - cursor - 1);
        --f.used;
        f.buffer[f.used] = '\0';
        show_tail(f, cursor);
        break;
      default: {
        if (key < kFirstPrintable || key > kLastPrintable) break;
        bool room = f.used < f.width || (!editor_insert_mode && cursor < f.width);
        if (!room) {
          put_char(kBell);
          flush_output();
          break;
        }
        int c = (flags & kEditFlagUpper) ? upper(key) : key;
        if (editor_insert_mode) {
          std::memmove(f.buffer + cursor + 1, f.buffer + cursor, f.used - cursor);
          f.buffer[cursor] = static_cast<char>(c);
          ++f.used;
          f.buffer[f.used] = '\0';
          show_tail(f, cursor);
        } else {
          f.buffer[cursor] = static_cast<char>(c);
          if (cursor == f.used) {
            ++f.used;
            f.buffer[f.used] = '\0';
          }
          put_text(row, column + cursor, editing_flags(flags), "%c", c);
        }
        ++cursor;
        break;
      }
    }
  }
}
