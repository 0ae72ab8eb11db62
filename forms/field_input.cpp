#include "forms/field_input.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/lookup_list.h"
#include "dialogs/message.h"
#include "forms/field_check.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "screen/field_display.h"
#include "screen/key_code.h"
#include "screen/screen_format.h"
#include "screen/video_state.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "text/calendar.h"
#include "text/format.h"
#include "text/number_parse.h"
#include "text/number_text.h"
#include "text/work_text.h"

FormatEntry* current_field = nullptr;

namespace {

constexpr int kNotAcceptable = -1;
constexpr int kEndOfSection = -1;
constexpr int kCheckFails = -2;
constexpr double kFixedLimit = 214748.36;
constexpr int kMaxIntegerNines = 9;
constexpr int kFinishing = -1;
constexpr int kTextBufferSize = kEditBufferSize;

bool past_section(const FormatEntry* e, int section) {
  return entry_section(*e) == kEndSection || entry_section(*e) != section;
}

bool is_mandatory(const FormatEntry* e) { return entry_byte(*e, kFieldInputMode) == 'M'; }

bool is_blank(const char* s) {
  for (; *s; ++s) {
    if (*s != ' ') return false;
  }
  return true;
}

int decimals_of(const FormatEntry* e) { return entry_byte(*e, kFieldFormat) & kFormatDecimalsMask; }

// The value text of the current field as the editor gets it: the work text
// of display_field without trailing blanks, and without leading blanks
// except for left-aligned texts.
int current_value_text(char* out) {
  out[0] = '\0';
  int r = display_field(current_field, kDisplayToWorkText, kDisplayToWorkText);
  if (r != 0) return r;
  const char* s = work_text;
  bool keep_leading = entry_byte(*current_field, kFieldType) == 'T' &&
                      entry_byte(*current_field, kFieldAlignment) == 'L';
  if (!keep_leading) {
    while (*s == ' ') ++s;
  }
  std::string value = trim_text(s);
  int n = static_cast<int>(value.size());
  if (n > kTextBufferSize - 1) n = kTextBufferSize - 1;
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return 0;
}

bool parse_value(const char* text, double* value) { return parse_double(text, value) == 0; }

bool amount_in_bounds(const FormatEntry* e, const char* text) {
  int width = entry_byte(*e, kFieldWidth);
  int format = entry_byte(*e, kFieldFormat);
  int decimals = decimals_of(e);
  int w = width;
  if (!(format & kFormatNoSignColumn)) --w;
  if (decimals > 0) --w;
  w -= decimals;
  if (w < 0) w = 0;
  if (w > kMaxIntegerNines) w = kMaxIntegerNines;
  char high[kWorkTextSize];
  format_text(high, "%*r%c%*r", w, '9', '.', decimals, '9');
  char low[kWorkTextSize + 1];
  format_text(low, "-%s", high);
  double value = 0, lo = 0, hi = 0;
  if (!parse_value(text, &value) || !parse_value(low, &lo) || !parse_value(high, &hi)) {
    return false;
  }
  return lo <= value && value <= hi;
}

bool whole_in_bounds(const char* text, const char* low, const char* high) {
  double value = 0;
  if (!parse_value(text, &value)) return false;
  double whole = value;
  round_decimal(whole, 0, kRoundTruncate);
  if (whole != value) return false;
  double lo = 0, hi = 0;
  parse_value(low, &lo);
  parse_value(high, &hi);
  return lo <= value && value <= hi;
}

void align_text(const FormatEntry* e, char* text) {
  int width = entry_byte(*e, kFieldWidth);
  // The text lives in an edit buffer; a wider field cannot have been typed.
  if (width > kTextBufferSize - 1) width = kTextBufferSize - 1;
  int alignment = entry_byte(*e, kFieldAlignment);
  std::string t = text;
  if (static_cast<int>(t.size()) > width) t.resize(width);
  if (alignment == 'L') {
    format_text(text, "%-*s", width, t.c_str());
  } else if (alignment == 'R') {
    t = trim_text(t);
    size_t first = t.find_first_not_of(' ');
    t = first == std::string::npos ? std::string() : t.substr(first);
    format_text(text, "%*s", width, t.c_str());
  }
}

bool validate(const FormatEntry* e, char* text) {
  switch (entry_byte(*e, kFieldType)) {
    case 'D':
      return amount_in_bounds(e, text);
    case 'F': {
      double value = 0;
      if (!parse_value(text, &value)) return false;
      return -kFixedLimit <= value && value <= kFixedLimit;
    }
    case 'I':
      return whole_in_bounds(text, "-32768", "32767");
    case 'Y':
      return whole_in_bounds(text, "0", "255");
    case 'J': {
      // Only a blank entry (or the no-date text a dateless field shows)
      // clears a date; an impossible one is refused, not stored as none.
      if (is_no_date_entry(text)) {
        std::strcpy(text, kNoDateText);
        return true;
      }
      std::strncpy(work_text, text, kWorkTextSize - 1);
      work_text[kWorkTextSize - 1] = '\0';
      if (!complete_date_entry(
              station_text(station_record, kStationDate, kStationDateWidth).c_str())) {
        return false;
      }
      std::strncpy(text, work_text, kTextBufferSize - 1);
      text[kTextBufferSize - 1] = '\0';
      return true;
    }
    case 'T':
      align_text(e, text);
      return true;
    default:
      return true;
  }
}

// A converted answer in the forms a variable or a record field may need.
struct Converted {
  double number = 0;
  int32_t whole = 0;
  const char* text = nullptr;
};

// A whole number of type T read by `parse`, in both forms.
template <typename T>
bool whole_answer(const char* text, int (*parse)(const char*, T*), Converted* out) {
  T v = 0;
  if (parse(text, &v) != 0) return false;
  out->whole = v;
  out->number = v;
  return true;
}

bool convert(const FormatEntry* e, const char* text, Converted* out) {
  out->text = text;
  switch (entry_byte(*e, kFieldType)) {
    case 'D':
    case 'F': {
      if (parse_double(text, &out->number) != 0) return false;
      round_decimal(out->number, decimals_of(e), entry_byte(*e, kFieldRounding));
      out->whole = static_cast<int32_t>(out->number);
      return true;
    }
    case 'I':
      return whole_answer<int16_t>(text, parse_int, out);
    case 'L':
    case 'Y':
      return whole_answer<int32_t>(text, parse_long, out);
    case 'J':
      out->whole = text_to_date(text);
      out->number = out->whole;
      return true;
    default:
      return true;
  }
}

int store_into_record(const FormatEntry* e, const Converted& value) {
  int handle = find_field_file(e, kFieldFileName, kFieldFileLetter);
  if (handle < 0) return kErrIndexNotOpen;
  int group = entry_byte(*e, kFieldRecordType);
  int number = entry_data_number(*e);
  FieldDesc* desc = find_field(group, number, handle);
  if (desc == nullptr) return put_field(group, number, value.text, handle);
  uint8_t form[kWorkTextSize] = {};
  switch (desc->data_type) {
    case kTypeDouble:
    case kTypeFixed:
    case kTypeHours:
      std::memcpy(form, &value.number, sizeof value.number);
      break;
    case kTypeShort: {
      int16_t v = static_cast<int16_t>(value.whole);
      std::memcpy(form, &v, sizeof v);
      break;
    }
    case kTypeDay:
    case kTypeLong:
      std::memcpy(form, &value.whole, sizeof value.whole);
      break;
    case kTypeText:
      std::strncpy(reinterpret_cast<char*>(form), value.text, sizeof form - 1);
      break;
    default:
      if (entry_byte(*e, kFieldType) == 'T' || entry_byte(*e, kFieldType) == 'C') {
        std::strncpy(reinterpret_cast<char*>(form), value.text, sizeof form - 1);
      } else {
        form[0] = static_cast<uint8_t>(value.whole);
      }
      break;
  }
  return put_field(group, number, form, handle);
}

int store_into_variable(const FormatEntry* e, const Converted& value) {
  void* address = value_address(kModeScreen, entry_section(*e), entry_data_number(*e));
  if (address == nullptr) return kMsgNoBoundVariable;
  auto* p = static_cast<uint8_t*>(address);
  switch (entry_byte(*e, kFieldType)) {
    case 'I': {
      int16_t v = static_cast<int16_t>(value.whole);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case 'L':
      std::memcpy(p, &value.whole, sizeof value.whole);
      break;
    case 'D':
    case 'F':
    case 'J':
      std::memcpy(p, &value.number, sizeof value.number);
      break;
    case 'Y':
      p[0] = static_cast<uint8_t>(value.whole);
      break;
    default: {
      int width = entry_byte(*e, kFieldWidth);
      int n = static_cast<int>(std::strlen(value.text));
      if (n > width) n = width;
      std::memcpy(p, value.text, n);
      p[n] = '\0';
      break;
    }
  }
  return 0;
}

struct Position {
  int row_offset = 0;
  int column_offset = 0;
};

int redisplay(const Position& at) {
  return display_field(current_field, entry_row(*current_field) + at.row_offset,
                       entry_column(*current_field) + at.column_offset);
}

int editor_flags(const FormatEntry* e) {
  switch (entry_byte(*e, kFieldStyle)) {
    case 'H':
      return kEditFlagUpper | ATTR_TITLE;
    case 'L':
      return kEditFlagUpper;
    case 'l':
      return ATTR_NORMAL;
    default:
      return ATTR_TITLE;
  }
}

void refuse() { show_message(kPlaceFieldInput, kMsgInvalidEntry, ""); }

// Steps back to the previous input field of the section; false when the
// section start is passed (or the field is the start).
bool step_back(const FormatEntry* start) {
  FormatEntry* e = current_field;
  while (e > start) {
    --e;
    if (is_input_field(e)) {
      current_field = e;
      return true;
    }
  }
  return false;
}

int decimal_after_first(const char* text) {
  int n = 0;
  for (const char* p = text + 1; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > 9999) break;
  }
  return n;
}

// One run of input_section: the section, where its line group lies, its
// first field and the caller's position.
struct Section {
  int number = 0;
  bool cut = false;
  Position at;
  FormatEntry* start = nullptr;
  int* position = nullptr;
};

// What follows an answer: the current field is edited again, the input
// moves on by `value` fields (advance_field's count), or input_section
// returns `value`.
struct Next {
  enum What { kStay, kMove, kLeave } what;
  int value;
};

constexpr Next kEditAgain = {Next::kStay, 0};
Next move_by(int count) { return {Next::kMove, count}; }
Next leave_with(int value) { return {Next::kLeave, value}; }

// Edits the current field until the answer is neither F1 (the field's help)
// nor F6 (the look-up list, whose choice is then edited again, not cut at
// the cursor), into *answer. False when the field's value cannot be shown:
// *answer is then the error, already reported.
bool edit_current_field(const Section& s, char* text, char* start_text, int* answer) {
  FormatEntry* e = current_field;
  bool chosen = false;
  for (;;) {
    int flags = editor_flags(e);
    if (!chosen) {
      int shown = current_value_text(text);
      if (shown != 0) {
        *answer = show_message(kPlaceFieldInput, shown, "");
        return false;
      }
      std::strcpy(start_text, text);
    }
    int row = entry_row(*e) + s.at.row_offset;
    int column = entry_column(*e) + s.at.column_offset;
    bool lookup = lookup_list(e, text, 0) == 0;
    int width = entry_byte(*e, kFieldWidth);
    *answer = edit_line(s.cut && !chosen ? -row : row,
                        lookup ? column + kLookupColumnOffset : column, flags, width, text);
    chosen = false;
    if (*answer == KEY_F1) {
      // A help the file lacks is shown, or there is none.
      (void)show_help(run_context.program_number, s.number, entry_byte(*e, kFieldSource),
                      entry_data_number(*e));
      continue;
    }
    if (*answer == KEY_F6) {
      chosen = lookup_list(e, text, 1) != kBackedOut;
      continue;
    }
    return true;
  }
}

// Stores `text` into the current field. False with `next` set when the
// text is refused (edit it again) or the store failed (leave, shown).
bool store_or_stop(const Section& s, char* text, Next* next) {
  const int stored = store_field_text(s.number, text);
  if (stored == kNotAcceptable) {
    refuse();
    *next = kEditAgain;
    return false;
  }
  if (stored != 0) {
    *next = leave_with(show_message(kPlaceFieldInput, stored, ""));
    return false;
  }
  return true;
}

// The up arrow or Tab: a changed text is stored first; then the field
// before, or out of the section before its first field.
Next back_up(const Section& s, char* text, const char* start_text) {
  Next stopped = kEditAgain;
  if (std::strcmp(text, start_text) != 0 && !store_or_stop(s, text, &stopped)) return stopped;
  redisplay(s.at);
  if (current_field == s.start || !step_back(s.start)) {
    *s.position = kStartAtLastField;
    return leave_with(kBackedOut);
  }
  return kEditAgain;
}

// Leaving the section from a field whose stored value must still pass its
// check.
Next finish_section(const Section& s) {
  char stored[kTextBufferSize];
  current_value_text(stored);
  if (check_field_value(s.number, stored) != 0) {
    *s.position = 0;
    refuse();
    return kEditAgain;
  }
  return move_by(kFinishing);
}

// A jump (';' or '@'): with a number after it that many fields on, else out
// of the section. A mandatory field cannot be jumped from.
Next jump(const Section& s, const char* text) {
  int shown = redisplay(s.at);
  if (shown != 0) show_message(kPlaceFieldInput, shown, "");
  if (is_mandatory(current_field)) {
    refuse();
    return kEditAgain;
  }
  int n = decimal_after_first(text);
  if (n > 0) return move_by(n);
  return finish_section(s);
}

// The down arrow over an unchanged field: on, when the field is not
// mandatory and its stored value passes its check.
Next pass_unchanged(const Section& s) {
  redisplay(s.at);
  if (is_mandatory(current_field)) {
    refuse();
    return kEditAgain;
  }
  char stored[kTextBufferSize];
  current_value_text(stored);
  if (check_field_value(s.number, stored) != 0) {
    *s.position = 0;
    refuse();
    return kEditAgain;
  }
  return move_by(1);
}

// An accepted text: stored, shown as stored, and on to the next field.
Next store_answer(const Section& s, char* text) {
  Next stopped = kEditAgain;
  if (!store_or_stop(s, text, &stopped)) return stopped;
  redisplay(s.at);
  return move_by(1);
}

Next act_on(const Section& s, int answer, char* text, const char* start_text) {
  if (answer == kBackedOut) return back_up(s, text, start_text);
  if (answer == ';' || answer == '@') return jump(s, text);
  if (answer == kDownUnchanged) return pass_unchanged(s);
  return store_answer(s, text);
}

}  // namespace

bool is_input_field(const FormatEntry* entry) {
  if (entry == nullptr || entry_kind(*entry) != kKindField) return false;
  int mode = entry_byte(*entry, kFieldInputMode);
  return mode == 'I' || mode == 'M' || mode == 'V';
}

int store_field_text(int section, char* text) {
  const FormatEntry* e = current_field;
  if (e == nullptr) return kNotAcceptable;
  if (!validate(e, text)) return kNotAcceptable;
  if (entry_byte(*e, kFieldCheckFlag) == 'Y') {
    int r = check_field_value(section, text);
    if (r != 0) return r;
  }
  Converted value;
  if (!convert(e, text, &value)) return kNotAcceptable;
  if (entry_byte(*e, kFieldSource) == kSourceData) return store_into_record(e, value);
  return store_into_variable(e, value);
}

int advance_field(int section, int* count) {
  for (;;) {
    char text[kTextBufferSize];
    current_value_text(text);
    if (check_field_value(section, text) != 0) {
      *count = 0;
      return kCheckFails;
    }
    FormatEntry* next = current_field + 1;
    if (past_section(next, section)) {
      if (*count > 0) --*count;
      return kEndOfSection;
    }
    current_field = next;
    bool field = entry_kind(*next) == kKindField;
    if (field && is_mandatory(next)) {
      *count = 0;
      return 0;
    }
    if (field && !is_input_field(next)) continue;
    if (*count > 0) {
      --*count;
      if (*count == 0) return field ? 0 : kEndOfSection;
      if (!field) return kEndOfSection;
      continue;
    }
    if (!field) {
      *count = -1;
      return kEndOfSection;
    }
  }
}

void go_to_last_field(int section) {
  FormatEntry* e = current_field;
  if (e == nullptr) return;
  FormatEntry* start = e;
  while (entry_section(*e) != kEndSection &&
         (entry_section(*e) == section || entry_kind(*e) == kKindField)) {
    ++e;
  }
  while (e > start) {
    --e;
    if (entry_section(*e) == section && is_input_field(e)) break;
  }
  current_field = e;
}

Status input_section(int section, int occurrence, int* position) {
  Section s;
  s.cut = section < 0;
  s.number = s.cut ? -section : section;
  s.position = position;
  FormatEntry* first = nullptr;
  if (group_offset(s.number, occurrence, &first, &s.at.row_offset, &s.at.column_offset) != 0 ||
      first == nullptr) {
    return kOk;
  }
  s.start = first;
  current_field = first;

  if (*position == kStartAtLastField) {
    go_to_last_field(s.number);
    *position = 0;
  } else if (*position > 0) {
    int count = *position;
    if (advance_field(s.number, &count) == kEndOfSection) return kOk;
  }
  while (!past_section(current_field, s.number) && !is_input_field(current_field)) {
    ++current_field;
  }
  if (past_section(current_field, s.number)) return kOk;

  for (;;) {
    char start_text[kTextBufferSize];
    char text[kTextBufferSize];
    int r = 0;  // the editor's answer: a key, or how it ended
    if (!edit_current_field(s, text, start_text, &r)) return Status{r};
    // A down arrow over a changed or non-blank text is an accepted text; an
    // accepted text answers its first character, unless that is the '-'
    // that would read as backing up.
    if (r == kDownUnchanged && (std::strcmp(text, start_text) != 0 || !is_blank(text))) r = 0;
    if (r == 0 && text[0] != '-') r = static_cast<unsigned char>(text[0]);

    Next next = act_on(s, r, text, start_text);
    if (next.what == Next::kLeave) return Status{next.value};
    if (next.what == Next::kStay) continue;
    int count = next.value;
    int a = advance_field(s.number, &count);
    if (a == kEndOfSection) return kOk;
    if (a == kCheckFails) refuse();
  }
}
