/*
 * Builds the table of employee fields that can be changed, gives each its bounds and selection
 * range for a run, and checks the text typed on a change line. The table is filled once at
 * start-up from kEmployeeFields and indexed by entry number, with slot 0 left empty.
 * set_change_defaults has to run before check_change_line, which tests values against the bounds
 * and decimals left in run.fields. A line's entry decides its type, and the type decides how the
 * text is parsed, tested and written back padded to the entry's width. Hours also leave their
 * parsed number in the entry's ChangeField.
 */
#include "payroll/change_fields.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "payroll/code_keys.h"
#include "payroll/hours.h"
#include "payroll/quick_edit_checks.h"
#include "records/key_index.h"
#include "records/storage_type.h"
#include "text/calendar.h"
#include "text/format.h"
#include "text/number_parse.h"
#include "text/work_text.h"

namespace {

constexpr int kWideWidth = 13;
// Both tables are indexed by the number of decimals, 0 to 4. A change to kMostBoundDecimals needs
// a matching number of values in each.
constexpr double kWideHigh[] = {999999999, 999999999.9, 999999999.99, 99999999.999, 9999999.9999};
constexpr double kNarrowHigh[] = {99999, 99999.9, 9999.99, 999.999, 99.9999};
constexpr int kMostBoundDecimals = 4;
constexpr double kHoursHighHmm = 8784.59;
constexpr double kHoursHighDecimal = 8784.99;
constexpr double kShortHigh = 32767;
constexpr double kByteHigh = 255;
constexpr double kStartDayHigh = 6;

// Room for any line a value within the bounds gives, with the decimals
// shown cut to kMostShownDecimals.
constexpr int kMostShownDecimals = 10;
constexpr int kResultSize = 64;

constexpr int kSectionDays = 12;
constexpr int kSectionAmounts = 15;
constexpr int kSectionUnits = 16;
constexpr int kSectionTotals = 22;

const ChangeEntry kNoEntry{};

// Entries are placed by cv_no, not by their order in kEmployeeFields. Fields whose cv_no lies
// outside 1 to 80 are not offered and are skipped, and a number that no field claims keeps field
// 0, which check_change_line refuses.
std::array<ChangeEntry, kChangeEntries + 1> make_entries() {
  std::array<ChangeEntry, kChangeEntries + 1> entries{};
  for (const EmployeeFieldInfo& info : kEmployeeFields) {
    if (info.cv_no < 1 || info.cv_no > kChangeEntries) continue;
    ChangeEntry& e = entries[info.cv_no];
    e.field = info.field;
    e.type = info.type;
    e.width = info.width;
    e.section = info.cv_section;
    // An empty cv_label falls back to the field's ordinary label.
    e.label = info.cv_label[0] != '\0' ? info.cv_label : info.label;
  }
  return entries;
}

const std::array<ChangeEntry, kChangeEntries + 1> kEntries = make_entries();

// Only doubles carry decimals. Their range section picks the control record's setting, and a
// double in another section gets none.
int entry_decimals(const ChangeEntry& e, const ControlRecord& control) {
  if (e.type != kTypeDouble) return 0;
  switch (e.section) {
    case kSectionDays:
      return control.days_decimals;
    case kSectionAmounts:
      return control.amount_decimals;
    case kSectionUnits:
      return control.units_decimals;
    case kSectionTotals:
      return control.total_decimals;
    default:
      return 0;
  }
}

// Clamps the decimals to 0..4 before the lookup, as the control record's number is used unchecked.
// A field 13 wide with 2 decimals gets 999999999.99, one 8 wide gets 9999.99, and 6 decimals are
// looked up as 4.
double decimal_high(const ChangeEntry& e, int decimals) {
  const int d = decimals < 0 ? 0 : (decimals > kMostBoundDecimals ? kMostBoundDecimals : decimals);
  return e.width >= kWideWidth ? kWideHigh[d] : kNarrowHigh[d];
}

// These entries are padded on the left, so "12" in a width of 6 becomes four blanks and "12". The
// cost center is searched in its index in just this form, so the padding decides whether it is
// found.
bool right_justified(int entry) {
  switch (entry) {
    case kEntryCostCenter:
    case kEntryWorkCompCode:
    case 29:
    case 34:
    case 39:
      return true;
    default:
      return false;
  }
}

// Looks for an exact match on the first |length| bytes, which must fit in kMaxKeyLength. The rest
// of the search buffer stays zero. An index that is not open (negative) answers false, so the code
// is refused.
bool key_in_index(const char* key, int length, int index) {
  if (index < 0) return false;
  uint8_t search[kMaxKeyLength] = {};
  std::memcpy(search, key, static_cast<size_t>(length));
  return find_key(search, length, kFindEqual, index).found();
}

void cut_text(char* text, int length) {
  if (static_cast<int>(std::strlen(text)) > length) text[length] = '\0';
}

int accept_if(bool ok) { return ok ? 0 : kMsgInvalidEntry; }

int check_text_entry(int n, const ChangeEntry& e, char* text, const ChangeCheckFiles& files) {
  char written[kLineTextSize + 1];
  // The width pads a short text and the precision cuts a long one, so the result has exactly
  // e.width characters, and the checks below see the text in that form.
  format_text(written, right_justified(n) ? "%*.*s" : "%-*.*s", e.width, e.width, text);
  std::strcpy(text, written);
  switch (n) {
    case kEntryPensionPlan:
      // Lower case is accepted and stored as upper case: "y" becomes "Y".
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      return accept_if(text[0] == 'Y' || text[0] == 'N');
    case kEntryCostCenter:
      return accept_if(key_in_index(text, e.width, files.cost_index));
    case kEntryWorkCompCode:
      return check_work_comp_code(text, files.code_index);
    default:
      return 0;
  }
}

bool in_bounds(const ChangeField& f, double value) {
  return value >= f.bound_low && value <= f.bound_high;
}

int shown_decimals(const ChangeField& f) {
  return f.decimals > kMostShownDecimals ? kMostShownDecimals : f.decimals;
}

}  // namespace

// An unknown number gives the shared empty entry instead of reading outside the table, so callers
// can test field for 0.
const ChangeEntry& change_entry(int n) {
  if (n < 1 || n > kChangeEntries) return kNoEntry;
  return kEntries[n];
}

int change_page_first(int page) { return (page - 1) * kChangePageSize + 1; }

// Page 6 would end at 84 (6 * 14) and is held to 80; its first entry is 5 * 14 + 1 = 71.
int change_page_last(int page) {
  const int last = page * kChangePageSize;
  return last > kChangeEntries ? kChangeEntries : last;
}

int change_next_page(int page) { return page >= kChangePages ? 1 : page + 1; }

void set_change_defaults(ChangeRun& run, const ControlRecord& control) {
  for (int n = 1; n <= kChangeEntries; ++n) {
    const ChangeEntry& e = kEntries[n];
    ChangeField& f = run.fields[n];
    f = ChangeField{};
    // The decimals come first because decimal_high picks the bound by them.
    f.decimals = entry_decimals(e, control);
    switch (e.type) {
      case kTypeDouble:
        f.bound_high = decimal_high(e, f.decimals);
        // Only doubles get a negative low bound. The other types keep the 0 that ChangeField{}
        // gave them.
        f.bound_low = -f.bound_high;
        break;
      case kTypeHours:
        // The highest hours value follows the way hours are stored: 8784.59 when hours_stored_hmm
        // is set, else 8784.99.
        f.bound_high = control.hours_stored_hmm != 0 ? kHoursHighHmm : kHoursHighDecimal;
        break;
      case kTypeShort:
        f.bound_high = kShortHigh;
        break;
      case kTypeByte:
        f.bound_high = n == kEntryStartDay ? kStartDayHigh : kByteHigh;
        break;
      case kTypeDay:
        // The calendar's last day, so that today's dates (of the dot
        // series) lie within the bounds.
        f.bound_high = kLastDay;
        break;
      default:
        break;
    }
    f.select_low = f.bound_low;
    f.select_high = f.bound_high;
    // A text range runs from all blanks to all 'z' over the entry's width. The terminator is
    // already there, since ChangeField{} zeroed the whole array.
    if (e.type == kTypeText) {
      std::memset(f.select_low_text, ' ', static_cast<size_t>(e.width));
      std::memset(f.select_high_text, 'z', static_cast<size_t>(e.width));
    } else if (e.type == kTypeHours) {
      format_hours(f.bound_low, kChangeHoursWidth, f.select_low_text);
      format_hours(f.bound_high, kChangeHoursWidth, f.select_high_text);
    }
  }
  for (ChangeLine& line : run.lines) line = ChangeLine{};
}

void set_lines_of(ChangeRun& run) {
  // Every link is cleared first, so an entry dropped from the lines does not keep an old one. When
  // two lines name the same entry, the later line wins.
  for (int n = 1; n <= kChangeEntries; ++n) run.fields[n].line_of = 0;
  for (int k = 1; k <= kChangeLines; ++k) {
    const int n = run.lines[k].entry;
    if (n >= 1 && n <= kChangeEntries) run.fields[n].line_of = k;
  }
}

// strchr also finds the terminating zero of its list, so without the second test an empty text
// would count as arithmetic.
bool is_arithmetic_text(const char* text) { return std::strchr("+-*/", text[0]) && text[0]; }

int check_change_line(ChangeRun& run, int line, const ChangeCheckFiles& files) {
  ChangeLine& l = run.lines[line];
  const int n = l.entry;
  const ChangeEntry& e = change_entry(n);
  if (e.field == 0) return kMsgInvalidEntry;
  ChangeField& f = run.fields[n];
  if (e.type == kTypeText) return check_text_entry(n, e, l.text, files);

  const char* text = l.text;
  while (*text == ' ') ++text;
  const char first = text[0];
  // A leading sign is always an operator: "-5" means subtract 5, not set to minus 5. A plain value
  // must therefore start with a digit, except a date, which may be blank.
  const bool arithmetic = first != '\0' && std::strchr("+-*/", first) != nullptr;
  if (!arithmetic && !std::isdigit(static_cast<unsigned char>(first)) && e.type != kTypeDay) {
    return kMsgInvalidEntry;
  }
  char result[kResultSize];
  double value = 0;
  if (arithmetic) {
    // A union number can only be set outright, never calculated.
    if (n == kEntryUnionNumber) return kMsgInvalidEntry;
    const char* operand = text + 1;
    if (e.type == kTypeDouble) {
      if (parse_double(operand, &value) != 0 || !in_bounds(f, value)) return kMsgInvalidEntry;
      format_text(result, "%c%-*.*lf", first, e.width, shown_decimals(f), value);
    } else if (e.type == kTypeHours) {
      if (check_hours_text(operand) != 0) return kMsgInvalidEntry;
      f.hours_value = parse_hours(operand);
      value = f.hours_value;
      char hours[kHoursTextSize];
      format_hours(f.hours_value, kChangeHoursWidth, hours);
      format_text(result, "%c%s", first, hours);
    } else {
      int32_t whole = 0;
      if (parse_long(operand, &whole) != 0) return kMsgInvalidEntry;
      value = whole;
      if (!in_bounds(f, value)) return kMsgInvalidEntry;
      // The operand of a day, short or byte entry is a whole number, so a date changes by a count
      // of days and not by another date.
      format_text(result, "%c%-*ld", first, e.width, whole);
    }
    // One character more than the width, for the operator. "+5" on a field 8 wide with 2 decimals
    // becomes "+5.00" and four blanks, nine in all.
    cut_text(result, e.width + 1);
  } else {
    if (e.type == kTypeDouble) {
      if (parse_double(text, &value) != 0 || !in_bounds(f, value)) return kMsgInvalidEntry;
      format_text(result, "%-*.*lf", e.width, shown_decimals(f), value);
    } else if (e.type == kTypeHours) {
      if (check_hours_text(text) != 0) return kMsgInvalidEntry;
      f.hours_value = parse_hours(text);
      value = f.hours_value;
      format_hours(f.hours_value, kChangeHoursWidth, result);
    } else if (e.type == kTypeDay) {
      // A date that is no date is refused, as every date input refuses it,
      // rather than taken as the empty date for every employee; a blank text
      // or 00/00/00 is the empty date.
      std::strncpy(work_text, text, kWorkTextSize - 1);
      // strncpy writes no terminator when the text fills the room.
      work_text[kWorkTextSize - 1] = '\0';
      if (is_no_date_entry(text)) {
        std::strcpy(work_text, kNoDateText);
      } else if (!complete_date_entry()) {
        return kMsgInvalidEntry;
      }
      std::strcpy(result, work_text);
    } else {
      int32_t whole = 0;
      if (parse_long(text, &whole) != 0) return kMsgInvalidEntry;
      value = whole;
      if (!in_bounds(f, value)) return kMsgInvalidEntry;
      format_text(result, "%-*ld", e.width, whole);
    }
    cut_text(result, e.width);
  }
  // For hours this is the only bounds test. A plain date leaves value at 0, which passes with the
  // default low bound of 0.
  if (!in_bounds(f, value)) return kMsgInvalidEntry;
  // Number 0 is accepted without a lookup; another number must pass the check against the code
  // index.
  if (n == kEntryUnionNumber && value != 0 &&
      check_union_number(static_cast<int32_t>(value), files.code_index) != 0) {
    return kMsgInvalidEntry;
  }
  std::strcpy(l.text, result);
  return 0;
}
