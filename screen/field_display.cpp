/*
 * Turns the value behind one format entry into text, either a variable of the program or a field
 * in an open file's record. display_field drives it: fetch_field_value fills a FieldValue,
 * format_into_work_text turns that into characters in the shared work_text, and for a screen
 * position the text is then drawn. With a negative row or column nothing is drawn and the caller
 * finds the text in work_text, so it must be used before something else formats there. On that
 * path the row is no position but a code that selects how the amount's sign is printed.
 */
#include "screen/field_display.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/failure_report.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "text/calendar.h"
#include "text/format.h"
#include "text/number_text.h"
#include "text/work_text.h"

namespace {

// Longest text taken from a variable or record; buffers need one byte more for the terminator.
constexpr int kFieldTextMax = 255;

// The program form a value variable of `type` holds, read into `value`.
void read_variable(const void* address, int type, int width, FieldValue* value) {
  // The values are copied out with memcpy because the address need not be aligned for their type.
  const auto* p = static_cast<const uint8_t*>(address);
  switch (type) {
    case 'D':
    case 'F':
    case 'J': {
      double d;
      std::memcpy(&d, p, sizeof d);
      // Both forms are filled, so any entry type can format the value; the whole part is cut
      // toward zero, 12.75 giving 12 and -12.75 giving -12.
      value->number = d;
      value->whole = static_cast<long long>(d);
      break;
    }
    case 'I': {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      value->number = v;
      value->whole = v;
      break;
    }
    case 'L': {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      value->number = v;
      value->whole = v;
      break;
    }
    case 'Y':
      value->number = p[0];
      value->whole = p[0];
      break;
    default: {
      // The variable may fill its whole width without a terminator, so the scan stops at the width
      // as well as at a zero byte.
      int n = 0;
      while (n < width && n < kFieldTextMax && p[n] != 0) ++n;
      std::memcpy(value->text, p, n);
      value->text[n] = '\0';
      break;
    }
  }
}

// A field's value in its file's program form (records/field_access.h).
void read_record_value(const uint8_t* raw, int data_type, int length, FieldValue* value) {
  switch (data_type) {
    case kTypeDouble:
    case kTypeFixed:
    case kTypeHours: {
      double d;
      std::memcpy(&d, raw, sizeof d);
      value->number = d;
      value->whole = static_cast<long long>(d);
      break;
    }
    case kTypeShort: {
      int16_t v;
      std::memcpy(&v, raw, sizeof v);
      value->number = v;
      value->whole = v;
      break;
    }
    case kTypeDay:
    case kTypeLong: {
      int32_t v;
      std::memcpy(&v, raw, sizeof v);
      value->number = v;
      value->whole = v;
      break;
    }
    case kTypeText: {
      int n = length < kFieldTextMax ? length : kFieldTextMax;
      std::memcpy(value->text, raw, n);
      value->text[n] = '\0';
      break;
    }
    default: {
      // Other types give their first byte as a number and their bytes as text, leaving the choice
      // to the entry's type.
      value->number = raw[0];
      value->whole = raw[0];
      int n = length < kFieldTextMax ? length : kFieldTextMax;
      std::memcpy(value->text, raw, n);
      value->text[n] = '\0';
      break;
    }
  }
}

// For print codes, which are kPrintKeepSign and below, the style byte serves as the rule; for
// other rows the display rule byte does.
int rule_of(const FormatEntry* entry, int row) {
  return entry_byte(*entry, row <= kPrintKeepSign ? kFieldStyle : kFieldDisplayRule);
}

// Print edit codes on a formatted negative amount: "CR", "(...)" or no sign.
void apply_print_code(int code, bool negative) {
  // Only a trailing minus is replaced, so positive amounts and texts without one stay as they are.
  if (!negative) return;
  int n = static_cast<int>(std::strlen(work_text));
  if (n == 0 || work_text[n - 1] != '-') return;
  switch (code) {
    case kPrintCredit:
      work_text[n - 1] = '\0';
      std::strcat(work_text, "CR");
      break;
    case kPrintParentheses: {
      // Drops the first character and the minus, so "  12.50-" becomes "( 12.50)" at the same
      // length. The copy is needed because format_text writes over its own source.
      std::string inner(work_text + 1, n - 2);
      format_text(work_text, "(%s)", inner.c_str());
      break;
    }
    case kPrintNoSign:
      work_text[n - 1] = '\0';
      break;
    default:
      break;
  }
}

void format_amount_field(const FormatEntry* entry, int row, double value) {
  int width = entry_byte(*entry, kFieldWidth);
  int format = entry_byte(*entry, kFieldFormat);
  int mode = entry_byte(*entry, kFieldRounding);
  int rule = rule_of(entry, row);
  round_decimal(value, 4, kRoundNearest);
  // Returning here leaves work_text as display_field set it, empty, so a zero prints as nothing.
  if ((rule == 'Z' || rule == 'F') && value == 0) return;
  bool print_code = row <= kPrintKeepSign && (rule == 'D' || rule == 'F');
  if (!print_code) {
    format_amount(value, work_text, width, format, mode);
    return;
  }
  int code = row;
  // The negating codes run downward from kPrintNegateFirst. The shift maps that one to
  // kPrintKeepSign and the next lower to the one below it, so apply_print_code needs to know a
  // single set; it judges the sign after the flip.
  if (code <= kPrintNegateFirst && code >= kPrintNegateLast) {
    value = -value;
    code -= kPrintNegateFirst - kPrintKeepSign;
  }
  // One column is held back because "CR" is one character longer than the minus it replaces.
  format_amount(value, work_text, width > 1 ? width - 1 : 0, format, mode);
  apply_print_code(code, value < 0);
}

// Expects work_text to be emptied beforehand: a blanked zero or an unknown type writes nothing.
void format_into_work_text(const FormatEntry* entry, int row, const FieldValue& value) {
  int width = entry_byte(*entry, kFieldWidth);
  int format = entry_byte(*entry, kFieldFormat);
  int type = entry_byte(*entry, kFieldType);
  bool zero_blank = rule_of(entry, row) == 'Z';
  switch (type) {
    case 'D':
    case 'F':
      format_amount_field(entry, row, value.number);
      break;
    case 'I':
      if (zero_blank && value.whole == 0) break;
      // Only the low 16 bits count, so 40000 from a wider record field shows as -25536.
      format_int(static_cast<int16_t>(value.whole), work_text, width, format);
      break;
    case 'L':
      if (zero_blank && value.whole == 0) break;
      format_long(static_cast<int32_t>(value.whole), work_text, width, format);
      break;
    case 'J':
      if (zero_blank && value.whole == 0) break;
      format_text(work_text, "%-*s", width, date_to_text(static_cast<int32_t>(value.whole)));
      break;
    case 'T':
      format_text(work_text, "%-*s", width, value.text);
      break;
    case 'Y':
      if (zero_blank && value.whole == 0) break;
      format_text(work_text, "%*d", width, static_cast<int>(value.whole));
      break;
    default:
      break;
  }
}

}  // namespace

// A blank file name in the entry stands for the file of the current run's prefix. The offsets let
// the caller say which name and letter of the entry to use.
int find_field_file(const FormatEntry* entry, int name_offset, int letter_offset) {
  std::string name = trim_text(entry->bytes + name_offset, kFieldFileNameWidth);
  if (name.empty()) name = run_context.prefix;
  return find_slot(name, run_context.company, entry_byte(*entry, letter_offset));
}

// Returns 0 with `value` filled, or a failure code. File and field lookups that fail are reported
// here; a missing variable is only returned as kMsgNoBoundVariable.
int fetch_field_value(const FormatEntry* entry, char mode, FieldValue* value) {
  // Not the whole text: each reader fills what it gives.
  value->number = 0;
  value->whole = 0;
  value->text[0] = '\0';
  int type = entry_byte(*entry, kFieldType);
  int width = entry_byte(*entry, kFieldWidth);
  int number = entry_data_number(*entry);
  if (entry_byte(*entry, kFieldSource) == kSourceData) {
    int handle = find_field_file(entry, kFieldFileName, kFieldFileLetter);
    if (handle < 0) return report_condition(kPlaceDisplayField, kErrIndexNotOpen, "");
    int group = entry_byte(*entry, kFieldRecordType);
    FieldDesc* desc = find_field(group, number, handle);
    if (desc == nullptr) {
      return report_condition(kPlaceGetField, kErrFieldMissing, std::to_string(number).c_str());
    }
    uint8_t raw[kFieldTextMax + 1];
    raw[0] = 0;
    // The field is at hand: get_field would look it up again (and reports a
    // field with no place in a record buffer, as there is none to decode).
    if (const uint8_t* data = field_data(*desc)) {
      decode_field(static_cast<char>(desc->data_type), desc->length, data, raw);
    } else if (const int r = get_field(group, number, raw, handle); r != 0) {
      return r;
    }
    read_record_value(raw, desc->data_type, desc->length, value);
    if (type == 'J' && desc->data_type != kTypeDay && desc->data_type != kTypeLong) {
      value->whole = static_cast<long long>(value->number);
    }
    return 0;
  }
  const void* address = value_address(mode, entry_section(*entry), number);
  if (address == nullptr) return kMsgNoBoundVariable;
  read_variable(address, type, width, value);
  return 0;
}

// On the screen, entries whose rule is neither 'D' nor 'Z' are skipped with 0 and work_text is
// left untouched.
int display_field(const FormatEntry* entry, int row, int column, char mode) {
  int rule = entry_byte(*entry, kFieldDisplayRule);
  bool on_screen = row >= 0 && column >= 0;
  if (on_screen && rule != 'D' && rule != 'Z') return 0;
  int width = entry_byte(*entry, kFieldWidth);
  // Only the width is wanted, so a row of X is made without fetching a value; no file or variable
  // is needed.
  if (row == kDisplayPrintWidth) {
    format_text(work_text, "%*r", width, 'X');
    return 0;
  }
  FieldValue value;
  int r = fetch_field_value(entry, mode, &value);
  if (r != 0) return r;
  work_text[0] = '\0';
  if (width == 0) return 0;
  format_into_work_text(entry, row, value);
  if (!on_screen) return 0;
  // Padding does not shorten a long text, so it is cut here to keep it off the neighbouring
  // columns. Text for print is not cut.
  if (width < kWorkTextSize) work_text[width] = '\0';
  int style = entry_byte(*entry, kFieldStyle);
  int flags = (style == 'H' || style == 'h') ? ATTR_TITLE : ATTR_NORMAL;
  std::string shown = work_text;
  // The full width is blanked first in normal attributes, so a shorter or empty value leaves
  // nothing of the old one behind.
  put_text(row, column, ATTR_NORMAL, "%*r", width, ' ');
  put_text(row, column, flags, "%s", shown.c_str());
  return 0;
}
