#include "dialogs/lookup_list.h"

#include <cstring>
#include <string>

#include "dialogs/exit_choices.h"
#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "records/record_probe.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "text/calendar.h"
#include "text/format.h"
#include "text/number_parse.h"

int32_t last_lookup_record = 0;

namespace {

constexpr int kMsgNoLookup = 36;
constexpr int kMsgFileNotOpen = 12;
constexpr int kMsgFieldMissing = 35;
constexpr int kMsgNoWindow = 84;
constexpr int kWindowTop = 5;
constexpr int kWindowLastRow = 11;
constexpr int kMinWindowWidth = 33;
// The window spans columns 0..W, so W must leave it on the screen.
constexpr int kMaxWindowWidth = kScreenColumns - 2;
constexpr int kRuleRow = 8;
constexpr int kHelpRow = 9;
constexpr int kSearchRow = 10;
constexpr int kSearchColumn = 9;
constexpr int kEmptyRow = 4;
constexpr int kKeyColumn = 2;
constexpr int kChosenFlags = ATTR_CALC;
constexpr int kRowFlags = ATTR_POPUP;
constexpr int kKeyReadFlags = ATTR_POPUP | ATTR_TITLE;
constexpr int kFieldTextSize = 256;
constexpr int kControlHighestField = 3;
constexpr int kLineFeed = 10;

struct Position {
  bool before_first = true;
  bool after_last = false;
  uint8_t key[kMaxKeyLength] = {};
  int32_t record = 0;
};

struct Row {
  Position at;
  char key_text[kEditBufferSize] = {};
};

struct TableSlot {
  int program = 0;
  int section = 0;
  int data_number = 0;
  const LookupTable* table = nullptr;
};
constexpr int kTableSlots = 8;
TableSlot table_slots[kTableSlots];

const LookupTable* table_of(const FormatEntry* field) {
  for (const TableSlot& t : table_slots) {
    if (t.table != nullptr && t.program == run_context.program_number &&
        t.section == entry_section(*field) && t.data_number == entry_data_number(*field)) {
      return t.table;
    }
  }
  return nullptr;
}

struct Lookup {
  const LookupTable* table = nullptr;  // rows of the program's own, no file
  const FormatEntry* definition = nullptr;
  bool keyed = false;
  bool right_aligned = false;
  int data_handle = -1;
  int index_handle = -1;
  int key_width = 0;
  int key_length = 0;
  int shown_number = 0;
  int shown_group = 0;
  int shown_type = 0;
  int shown_length = 0;
  int width = 0;
  int32_t highest = 0;
  Row rows[kLookupRows];
  int count = 0;
  int chosen = 0;
  int drawn = 0;
  char search[kLookupSearchSize + 1] = {};
  int search_length = 0;
  uint8_t* saved_record = nullptr;
  uint8_t* record_buffer = nullptr;
  int record_length = 0;
};

const FormatEntry* find_definition(const FormatEntry* field) {
  int section = entry_section(*field);
  for (const FormatEntry* e = find_format_entry(section, kKindLookup);
       e != nullptr && entry_section(*e) != kEndSection; ++e) {
    if (entry_section(*e) == section && entry_kind(*e) == kKindLookup &&
        entry_row(*e) == entry_row(*field) && entry_column(*e) == entry_column(*field)) {
      return e;
    }
  }
  return nullptr;
}

std::string listed_file_name(const FormatEntry* field, const FormatEntry* definition) {
  std::string name = trim_text(definition->bytes + kLookupFileName, kFieldFileNameWidth);
  if (name.empty()) name = trim_text(field->bytes + kFieldFileName, kFieldFileNameWidth);
  if (name.empty()) name = run_context.prefix;
  return name;
}

int report(int mode, int number, const char* text) {
  if (mode != 0) show_message(kPlaceLookup, number, text);
  return kBackedOut;
}

// Whether a record can be offered: it is in use and no other console holds
// it; an entry of a table, when it has a name.
bool offerable(const Lookup& l, int32_t record) {
  if (l.table != nullptr) {
    const char* name = record > 0 && record <= l.table->count ? l.table->name(record) : nullptr;
    return name != nullptr && name[0] != '\0';
  }
  return record > 0 && probe_record(l.data_handle, record) == kRecordUsed;
}

// One step of `p` through the index (or the record numbers) in direction
// `forward`, over records that cannot be offered. False at the end.
bool step(const Lookup& l, Position& p, bool forward) {
  for (;;) {
    int32_t record;
    if (l.keyed) {
      uint8_t key[kMaxKeyLength];
      FoundRecord found;
      if (forward) {
        if (p.after_last) return false;
        std::memcpy(key, p.key, sizeof key);
        found = p.before_first ? find_key(key, 0, kFindEqual, l.index_handle)
                               : find_key(key, l.key_length, kFindNext, l.index_handle);
      } else {
        if (p.before_first) return false;
        if (p.after_last) {
          std::memset(key, 0xFF, sizeof key);
        } else {
          std::memcpy(key, p.key, sizeof key);
        }
        found = find_key(key, l.key_length, kFindPrior, l.index_handle);
      }
      if (!found.found()) return false;
      std::memcpy(p.key, key, sizeof key);
      p.record = found.record;
    } else {
      if (forward) {
        if (p.after_last) return false;
        record = p.before_first ? 1 : p.record + 1;
        if (record > l.highest) return false;
      } else {
        if (p.before_first) return false;
        record = p.after_last ? l.highest : p.record - 1;
        if (record < 1) return false;
      }
      p.record = record;
    }
    p.before_first = false;
    p.after_last = false;
    if (offerable(l, p.record)) return true;
  }
}

void key_text_of(const Lookup& l, const Position& p, char* out) {
  if (l.keyed) {
    int n = l.key_length - kRecordNumberSize;
    if (n > l.key_width) n = l.key_width;
    if (n < 0) n = 0;
    std::memcpy(out, p.key, n);
    out[n] = '\0';
    for (int i = 0; i < n; ++i) {
      if (out[i] == '\0') out[i] = ' ';
    }
  } else {
    format_text(out, "%-*ld", l.key_width, static_cast<int32_t>(p.record));
  }
}

// Up to seven rows after `from` (forward) or before it (backward, kept in
// list order). Returns the count.
int fill_page(Lookup& l, Position from, bool forward) {
  Row rows[kLookupRows];
  int n = 0;
  while (n < kLookupRows && step(l, from, forward)) {
    rows[n].at = from;
    key_text_of(l, from, rows[n].key_text);
    ++n;
  }
  if (n == 0) return 0;
  for (int i = 0; i < n; ++i) l.rows[i] = forward ? rows[i] : rows[n - 1 - i];
  l.count = n;
  l.drawn = 0;
  return n;
}

void shown_text(Lookup& l, const Row& row, char* out) {
  out[0] = '\0';
  int32_t record = row.at.record;
  if (l.table != nullptr) {
    format_text(out, "%s", l.table->name(record));
    return;
  }
  if (record_op(l.shown_group, record, l.data_handle, kOpGetNoWait) != 0) return;
  uint8_t raw[kFieldTextSize + 8] = {};
  if (get_field(l.shown_group, l.shown_number, raw, l.data_handle) != 0) return;
  switch (l.shown_type) {
    case kTypeText:
      format_text(out, "%s", reinterpret_cast<const char*>(raw));
      break;
    case kTypeDouble:
    case kTypeFixed:
    case kTypeHours: {
      double d;
      std::memcpy(&d, raw, sizeof d);
      format_text(out, "%.2lf", d);
      break;
    }
    case kTypeShort: {
      int16_t v;
      std::memcpy(&v, raw, sizeof v);
      format_text(out, "%d", static_cast<int>(v));
      break;
    }
    case kTypeDay: {
      int32_t v;
      std::memcpy(&v, raw, sizeof v);
      format_text(out, "%s", date_to_text(v));
      break;
    }
    case kTypeLong: {
      int32_t v;
      std::memcpy(&v, raw, sizeof v);
      format_text(out, "%ld", v);
      break;
    }
    default:
      format_text(out, "%d", static_cast<int>(raw[0]));
      break;
  }
}

// A file's field stands at the window's right edge; a table's name right
// after the number it names.
int shown_column(const Lookup& l) {
  return l.table != nullptr ? kKeyColumn + l.key_width + 1 : l.width - l.shown_length - 1;
}

void paint_row(const Lookup& l, int index, int flags) {
  int row = index + 1;
  repaint_region(row, kKeyColumn, row, kKeyColumn + l.key_width - 1, flags);
  repaint_region(row, shown_column(l), row, shown_column(l) + l.shown_length - 1, flags);
}

void draw_row(Lookup& l, int index) {
  int row = index + 1;
  int vertical = station_record.bytes[kStationVertical];
  put_text(row, 1, kRowFlags, "%*r", l.width - 1, ' ');
  if (index >= l.count) return;
  put_text(row, kKeyColumn, kRowFlags, "%-*.*s%*s", l.key_width, l.key_width,
           l.rows[index].key_text, 0, "");
  put_text(row, kKeyColumn + l.key_width, kRowFlags, "%c", vertical);
  char text[kFieldTextSize + 16];
  shown_text(l, l.rows[index], text);
  put_text(row, shown_column(l), kRowFlags, "%-*.*s", l.shown_length, l.shown_length, text);
  if (index == l.chosen) paint_row(l, index, kChosenFlags);
}

// Draws the rows not yet drawn while no key is waiting.
void draw_rows(Lookup& l) {
  while (l.drawn < kLookupRows) {
    if (read_key(-1) != 0) return;
    draw_row(l, l.drawn);
    ++l.drawn;
  }
}

void choose(Lookup& l, int index) {
  if (index == l.chosen) return;
  if (l.chosen < l.drawn) paint_row(l, l.chosen, kRowFlags);
  l.chosen = index;
  if (l.chosen < l.drawn) paint_row(l, l.chosen, kChosenFlags);
}

void show_search(const Lookup& l) {
  put_text(kSearchRow, kSearchColumn, kRowFlags, "%-*s", l.width - kSearchColumn - 1, l.search);
}

// The position just before the first entry at or after `text`.
Position before_text(const Lookup& l, const char* text) {
  Position p;
  if (l.keyed) {
    uint8_t key[kMaxKeyLength] = {};
    int n = static_cast<int>(std::strlen(text));
    if (n > l.key_width) n = l.key_width;
    int known = n;
    if (l.right_aligned) {
      std::memset(key, ' ', l.key_width);
      std::memcpy(key + l.key_width - n, text, n);
      known = l.key_width;
    } else {
      std::memcpy(key, text, n);
    }
    if (known > l.key_length) known = l.key_length;
    const FoundRecord found = find_key(key, known, kFindPrior, l.index_handle);
    if (found.found()) {
      std::memcpy(p.key, key, sizeof p.key);
      p.record = found.record;
      p.before_first = false;
    }
  } else {
    int32_t number = 0;
    parse_long(text, &number);
    if (number > 1 && number - 1 <= l.highest) {
      p.record = number - 1;
      p.before_first = false;
    }
  }
  return p;
}

int close_lookup(Lookup& l, int code, bool window_open) {
  if (code != 0) show_message(kPlaceLookup, code, "");
  if (l.saved_record != nullptr) {
    std::memcpy(l.record_buffer, l.saved_record, l.record_length);
    arena_free(l.saved_record);
    l.saved_record = nullptr;
  }
  if (window_open) close_window();
  return 0;
}

bool search_again(Lookup& l) {
  Position from = before_text(l, l.search);
  if (fill_page(l, from, true) == 0) return false;
  l.chosen = 0;
  return true;
}

// The rows of a table: its numbers, beside them names as wide as the
// longest.
void find_table(Lookup& l, const LookupTable* table) {
  l.table = table;
  l.highest = table->count;
  for (int n = 1; n <= table->count; ++n) {
    const char* name = table->name(n);
    const int length = name == nullptr ? 0 : static_cast<int>(std::strlen(name));
    if (length > l.shown_length) l.shown_length = length;
  }
}

// The list's definition, files and fields. 0 when the list can run, else
// kBackedOut (reported in mode 1).
int find_list(Lookup& l, const FormatEntry* field, int mode) {
  if (const LookupTable* table = table_of(field); table != nullptr) {
    find_table(l, table);
    return 0;
  }
  l.definition = find_definition(field);
  if (l.definition == nullptr) return report(mode, kMsgNoLookup, "");
  const FormatEntry& d = *l.definition;
  int key_number = entry_data_number(d);
  if (key_number < 0) key_number = -key_number;
  l.shown_number =
      static_cast<int16_t>((d.bytes[kLookupShownNumber] << 8) | d.bytes[kLookupShownNumber + 1]);
  int data_letter = entry_byte(d, kLookupDataLetter);
  int index_letter = entry_byte(d, kLookupIndexLetter);
  l.keyed = index_letter != 0 && key_number != 0;
  // A list by key offers values of its key field only: a program that points
  // a data field at another data number (an address line in the name's
  // place) must not be offered names for it.
  if (l.keyed && entry_byte(*field, kFieldSource) == kSourceData &&
      entry_data_number(*field) != key_number) {
    return report(mode, kMsgNoLookup, "");
  }
  l.right_aligned = entry_byte(d, kLookupAlignment) == 'R';
  std::string name = listed_file_name(field, l.definition);
  l.data_handle = find_slot(name, run_context.company, data_letter);
  if (l.data_handle < 0) {
    char file_name[32];
    format_text(file_name, "%s%s%02d.DAT", name.c_str(), run_context.company, data_letter);
    return report(mode, kMsgFileNotOpen, file_name);
  }
  if (l.keyed) {
    l.index_handle = find_slot(name, run_context.company, index_letter);
    if (l.index_handle < 0) {
      char file_name[32];
      format_text(file_name, "%s%s%02d.DAT", name.c_str(), run_context.company, index_letter);
      return report(mode, kMsgFileNotOpen, file_name);
    }
  }
  FieldDesc* shown = find_field(0, l.shown_number, l.data_handle);
  FieldDesc* key_field = l.keyed ? find_field(0, key_number, l.data_handle) : nullptr;
  if (shown == nullptr || (l.keyed && key_field == nullptr)) {
    char number[16];
    format_text(number, "%d", shown == nullptr ? l.shown_number : key_number);
    return report(mode, kMsgFieldMissing, number);
  }
  l.shown_group = shown->group;
  l.shown_type = shown->data_type;
  l.shown_length = shown->length;
  return 0;
}

// The key's width and length and the window's width, which grows with the
// key and the shown field up to the screen and then cuts the shown field.
// False when the index header cannot be read or is not sound.
bool size_list(Lookup& l, const FormatEntry* field) {
  l.key_width = entry_byte(*field, kFieldWidth);
  if (l.key_width > kEditBufferSize - 1) l.key_width = kEditBufferSize - 1;
  if (l.keyed) {
    uint8_t header[kIndexHeaderSize];
    if (file_read(header, 0, kIndexHeaderSize, l.index_handle) != 0) return false;
    l.key_length = get_index_header(header).key_length;
    if (l.key_length <= kRecordNumberSize || l.key_length > kMaxKeyLength) return false;
  }
  l.width = kMinWindowWidth;
  if (l.shown_length + l.key_width + 4 > l.width) l.width = l.shown_length + l.key_width + 4;
  if (l.key_width + 9 > l.width) l.width = l.key_width + 9;
  if (l.width > kMaxWindowWidth) {
    l.width = kMaxWindowWidth;
    if (l.shown_length > l.width - l.key_width - 4) l.shown_length = l.width - l.key_width - 4;
    if (l.shown_length < 0) l.shown_length = 0;
  }
  return true;
}

// The rows are read into the data file's record buffer, so the record
// current before the list is kept aside and put back by close_lookup.
void keep_current_record(Lookup& l) {
  FieldDesc* table = slot_fields(l.data_handle);
  const FileSlot* slot = slot_of(l.data_handle);
  if (table == nullptr || table[0].data == 0 || slot == nullptr) return;
  l.record_buffer = field_data(table[0]);
  l.record_length = slot->record_length;
  l.saved_record = arena_alloc(l.record_length);
  if (l.saved_record == nullptr) out_of_memory(kPlaceLookup, l.record_length);
  std::memcpy(l.saved_record, l.record_buffer, l.record_length);
}

// A list by record number runs up to the highest record its control record
// names. False when the control record cannot be read.
bool read_highest_record(Lookup& l) {
  int32_t control = 0;
  if (record_op(kControlGroup, control, l.data_handle, kOpGetNoWait) != 0) return false;
  int32_t highest = 0;
  FieldDesc* desc = find_field(kControlGroup, kControlHighestField, l.data_handle);
  if (desc != nullptr && (desc->data_type == kTypeLong || desc->data_type == kTypeDay)) {
    (void)get_field(kControlGroup, kControlHighestField, &highest, l.data_handle);  // found above
  } else if (desc != nullptr && desc->data_type == kTypeShort) {
    int16_t h = 0;
    (void)get_field(kControlGroup, kControlHighestField, &h, l.data_handle);  // found above
    highest = h;
  }
  l.highest = highest;
  return true;
}

// The window with its rule and the key help; false when no window is free.
bool open_list_window(const Lookup& l) {
  if (open_window(kWindowTop, kScreenColumns / 2 - l.width / 2, kWindowLastRow, l.width,
                  kRowFlags) != 0) {
    return false;
  }
  int horizontal = station_record.bytes[kStationHorizontal];
  put_text(kRuleRow, 1, kRowFlags, "%*r", l.width - 1, horizontal);
  put_text(kHelpRow, 2, kRowFlags, "Up/Dn");
  put_text(kHelpRow, l.width / 2 - 7, kRowFlags, "<RTN>=Select");
  put_text(kHelpRow, l.width - 11, kRowFlags, "<ESC>=Quit");
  put_text(kSearchRow, 2, kRowFlags, "Select:");
  return true;
}

std::string without_leading_blanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Where the list starts for the field's text: at the first entry at or after
// it; for a keyed list only when that entry begins with the text, else at
// the beginning.
Position start_for(const Lookup& l, const char* text) {
  std::string wanted = trim_text(without_leading_blanks(text));
  if (wanted.empty()) return Position{};
  Position start = before_text(l, wanted.c_str());
  if (!l.keyed) return start;
  Position probe = start;
  if (!step(l, probe, true)) return Position{};
  char found[kEditBufferSize];
  key_text_of(l, probe, found);
  std::string f = found;
  if (l.right_aligned) f = without_leading_blanks(f);
  return f.compare(0, wanted.size(), wanted) == 0 ? start : Position{};
}

// RTN: the chosen row's key into `text`, without the blanks that only align
// it.
void take_chosen(const Lookup& l, char* text) {
  std::string chosen = l.rows[l.chosen].key_text;
  if (l.right_aligned || !l.keyed) chosen = without_leading_blanks(chosen);
  if (!l.keyed) chosen = trim_text(chosen);
  int n = static_cast<int>(chosen.size());
  if (n > l.key_width) n = l.key_width;
  std::memcpy(text, chosen.data(), n);
  text[n] = '\0';
  last_lookup_record = l.rows[l.chosen].at.record;
}

// Down and up: the next row, or past the page's end the next page (after
// the last entry the first page again, and the other way round).
void move_down(Lookup& l) {
  if (l.chosen + 1 < l.count) {
    choose(l, l.chosen + 1);
    return;
  }
  if (fill_page(l, l.rows[l.count - 1].at, true) == 0) fill_page(l, Position{}, true);
  l.chosen = 0;
}

void move_up(Lookup& l) {
  if (l.chosen > 0) {
    choose(l, l.chosen - 1);
    return;
  }
  Position end;
  end.before_first = false;
  end.after_last = true;
  if (fill_page(l, l.rows[0].at, false) == 0) fill_page(l, end, false);
  l.chosen = l.count - 1;
}

// The typed search: a character is kept only when some entry starts with
// the search so far (else the bell), a backspace or delete drops the last.
void edit_search(Lookup& l, int key) {
  if (key == KEY_BACKSPACE || key == KEY_DELETE) {
    if (l.search_length > 0) {
      l.search[--l.search_length] = '\0';
      search_again(l);
    }
    return;
  }
  bool printable = key >= ' ' && key <= '~';
  if (!printable || (!l.keyed && (key < '0' || key > '9'))) return;
  int limit = l.key_width < kLookupSearchSize ? l.key_width : kLookupSearchSize;
  if (l.search_length >= limit) return;
  l.search[l.search_length++] = static_cast<char>(key);
  l.search[l.search_length] = '\0';
  if (!search_again(l)) {
    l.search[--l.search_length] = '\0';
    put_char(kBell);
    flush_output();
  }
}

// The keys of the open list until a row is chosen (0) or the list is left
// (kBackedOut); the window is closed either way.
int run_list(Lookup& l, char* text) {
  for (;;) {
    draw_rows(l);
    show_search(l);
    char unused[2] = "";
    int key = edit_line(kSearchRow, kSearchColumn + l.search_length, kKeyReadFlags, 0, unused);
    switch (key) {
      case KEY_RTN:
      case kLineFeed:
        take_chosen(l, text);
        close_lookup(l, 0, true);
        return 0;
      case KEY_TAB:
      case KEY_ESCAPE:
        close_lookup(l, 0, true);
        return kBackedOut;
      case KEY_DOWN:
        move_down(l);
        break;
      case KEY_UP:
        move_up(l);
        break;
      case KEY_F1:
        // A help the file lacks is shown, or there is none.
        (void)show_help(0, 0, kHelpLookup, 0);
        break;
      case KEY_CTRL_Z:
        exit_choices(true);
        break;
      default:
        edit_search(l, key);
        break;
    }
  }
}

}  // namespace

void set_lookup_table(int section, int data_number, const LookupTable* table) {
  const TableSlot wanted{run_context.program_number, section, data_number, table};
  for (TableSlot& t : table_slots) {
    if (t.program == wanted.program && t.section == section && t.data_number == data_number) {
      t = wanted;
      return;
    }
  }
  for (TableSlot& t : table_slots) {
    if (t.table == nullptr) {
      t = wanted;
      return;
    }
  }
}

int lookup_list(const FormatEntry* field, char* text, int mode) {
  Lookup l;
  if (find_list(l, field, mode) != 0) return kBackedOut;
  if (mode == 0) return 0;
  if (!size_list(l, field)) return kBackedOut;
  if (l.table == nullptr) keep_current_record(l);
  if (l.table == nullptr && !l.keyed && !read_highest_record(l)) {
    close_lookup(l, 0, false);
    return kBackedOut;
  }
  if (!open_list_window(l)) {
    close_lookup(l, kMsgNoWindow, false);
    return kBackedOut;
  }
  Position start = start_for(l, text);
  if (fill_page(l, start, true) == 0 &&
      (start.before_first || fill_page(l, Position{}, true) == 0)) {
    put_text(kEmptyRow, l.width / 2 - 9, ATTR_MESSAGE, "No Data To Display");
    char key[2] = "";
    edit_line(kSearchRow, kSearchColumn, kKeyReadFlags, 0, key);
    close_lookup(l, 0, true);
    return kBackedOut;
  }
  l.chosen = 0;
  return run_list(l, text);
}
