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
  forget_screen_notice();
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

// One edit: the field, the cursor, and the caller's text, which holds the
// starting text (show_start) and receives the answer.
struct Edit {
  Field f{};
  int cursor = 0;
  char* text = nullptr;
  bool show_start = false;
  bool lookup = false;
  bool cut_at_cursor = false;
};

void hand_back_text(Edit& e) {
  std::memcpy(e.text, e.f.buffer, e.f.used);
  e.text[e.f.used] = '\0';
}

// Tab at the start, or the up arrow: the field is left backwards. The up
// arrow keeps what was typed (unless it is a jump), Tab the starting text.
int back_out(Edit& e, int key) {
  clear_pending_message();
  if (key == KEY_UP && !is_jump_text(e.f.buffer)) hand_back_text(e);
  restore_rule(e.lookup);
  show_finished(e.f, key == KEY_UP || e.show_start ? e.text : "");
  return kBackedOut;
}

// RTN or the down arrow accepts the field. RTN cuts the text at the cursor
// when it was moved in change mode, or always when the caller asks; a jump
// is cut at the cursor either way.
int accept(Edit& e, bool rtn) {
  Field& f = e.f;
  if (rtn && ((!editor_insert_mode && e.cursor > 0) || e.cut_at_cursor)) {
    f.used = e.cursor;
    f.buffer[e.cursor] = '\0';
  }
  clear_pending_message();
  if (is_jump_text(f.buffer)) {
    f.used = e.cursor;
    f.buffer[e.cursor] = '\0';
  }
  restore_rule(e.lookup);
  show_finished(f, f.buffer);
  bool same = std::strcmp(f.buffer, e.show_start ? e.text : "") == 0;
  std::memcpy(e.text, f.buffer, f.used + 1);
  return same && !rtn ? kDownUnchanged : 0;
}

// Ctrl-C at the start of the field: the calculator's result, unless blank,
// replaces the text.
void take_calculator_result(Edit& e) {
  if (e.cursor != 0 || calculator_running) return;
  char result[kEditBufferSize] = {};
  calculator_running = true;
  int got = calculator(result, e.f.width);
  calculator_running = false;
  if (got != 1) return;
  bool blank = true;
  for (const char* p = result; *p; ++p) {
    if (*p != ' ') blank = false;
  }
  if (blank) return;
  load_text(e.f, result);
  show_tail(e.f, 0);
  e.cursor = e.f.used;
}

// A printable key: inserted or written over by the mode; the bell when the
// field has no room for it.
void type_char(Edit& e, int key) {
  Field& f = e.f;
  bool room = f.used < f.width || (!editor_insert_mode && e.cursor < f.width);
  if (!room) {
    put_char(kBell);
    flush_output();
    return;
  }
  int c = (f.flags & kEditFlagUpper) ? upper(key) : key;
  if (editor_insert_mode) {
    std::memmove(f.buffer + e.cursor + 1, f.buffer + e.cursor, f.used - e.cursor);
    f.buffer[e.cursor] = static_cast<char>(c);
    ++f.used;
    f.buffer[f.used] = '\0';
    show_tail(f, e.cursor);
  } else {
    f.buffer[e.cursor] = static_cast<char>(c);
    if (e.cursor == f.used) {
      ++f.used;
      f.buffer[f.used] = '\0';
    }
    put_text(f.row, f.column + e.cursor, editing_flags(f.flags), "%c", c);
  }
  ++e.cursor;
}

// The keys that change the text or move within it.
void edit_key(Edit& e, int key) {
  Field& f = e.f;
  switch (key) {
    case KEY_LEFT:
      if (e.cursor > 0) --e.cursor;
      break;
    case KEY_RIGHT:
      if (e.cursor < f.used && e.cursor < f.width) ++e.cursor;
      break;
    case KEY_HOME:
      e.cursor = 0;
      break;
    case KEY_END:
      e.cursor = f.used < f.width ? f.used : f.width;
      break;
    case KEY_F9:
      editor_insert_mode = !editor_insert_mode;
      write_mode_label();
      break;
    case KEY_F8:
      load_text(f, e.show_start ? e.text : "");
      show_tail(f, 0);
      e.cursor = 0;
      break;
    case KEY_F7:
      for (int i = e.cursor; i < f.width; ++i) f.buffer[i] = ' ';
      f.buffer[f.width] = '\0';
      if (f.used < f.width) f.used = f.width;
      put_text(f.row, f.column + e.cursor, kEditFlagEditing, "%*r", f.width - e.cursor,
               fill_char());
      break;
    case KEY_BACKSPACE:
      if (e.cursor == 0) break;
      std::memmove(f.buffer + e.cursor - 1, f.buffer + e.cursor, f.used - e.cursor);
      --f.used;
      f.buffer[f.used] = '\0';
      --e.cursor;
      show_tail(f, e.cursor);
      break;
    case KEY_DELETE:
      if (e.cursor >= f.used) break;
      std::memmove(f.buffer + e.cursor, f.buffer + e.cursor + 1, f.used - e.cursor - 1);
      --f.used;
      f.buffer[f.used] = '\0';
      show_tail(f, e.cursor);
      break;
    default:
      if (key >= kFirstPrintable && key <= kLastPrintable) type_char(e, key);
      break;
  }
}

}  // namespace

int edit_line(int row, int column, int flags, int length, char* text) {
  editor_insert_mode = false;
  Edit e;
  e.cut_at_cursor = row < 0;
  if (row < 0) row = -row;
  e.lookup = column >= kLookupColumnOffset;
  if (e.lookup) {
    column -= kLookupColumnOffset;
    put_text(kRuleRow, kLookupLabelColumn, ATTR_HEADER, "F6=Look-Up");
  }
  if (length != 0) write_mode_label();

  Field& f = e.f;
  f.row = row;
  f.column = column;
  f.width = length < 0 ? -length : length;
  if (f.width > kEditBufferSize - 1) f.width = kEditBufferSize - 1;
  f.flags = flags;
  e.text = text;
  e.show_start = length > 0;
  load_text(f, e.show_start ? text : "");
  if (length != 0) show_tail(f, 0);

  for (;;) {
    int place = e.cursor;
    if (f.width > 0 && place > f.width - 1) place = f.width - 1;
    move_cursor(row, column + place);
    use_attributes(editing_flags(flags));
    int key = read_translated_key();
    if (length == 0) return key;
    if (key == KEY_F1 || (key == KEY_F6 && e.lookup)) {
      restore_rule(e.lookup);
      hand_back_text(e);
      return key;
    }
    switch (key) {
      case KEY_TAB:
        if (e.cursor == 0) return back_out(e, key);
        break;
      case KEY_UP:
        return back_out(e, key);
      case KEY_RTN:
      case KEY_DOWN:
        return accept(e, key == KEY_RTN);
      case KEY_CTRL_C:
        take_calculator_result(e);
        break;
      case KEY_CTRL_Z:
        // Wherever the cursor stands: a clerk who has typed half an entry
        // may still want to leave, and "Abort exit" carries on with the
        // text as it was.
        exit_choices(true);
        break;
      default:
        edit_key(e, key);
        break;
    }
  }
}
