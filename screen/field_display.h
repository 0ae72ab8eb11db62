#pragma once
// The field formatter: shows a field's stored value on a screen, or leaves
// it in the work text for editing and for printed reports.
#include "screen/format_entry.h"

constexpr int kDisplayToWorkText = -1;
constexpr int kDisplayPrintWidth = -2;
constexpr int kPlaceDisplayField = 38;
// What value_address has reported when a value field has no variable;
// display_field and store_field_text pass it on.
constexpr int kMsgNoBoundVariable = 46;

// Print edit codes (row <= -3): -3 keep the trailing '-', -4 "CR", -5
// "(...)", -6 no sign; -7 ... -10 negate first and act as -3 ... -6.
constexpr int kPrintKeepSign = -3;
constexpr int kPrintCredit = -4;
constexpr int kPrintParentheses = -5;
constexpr int kPrintNoSign = -6;
constexpr int kPrintNegateFirst = -7;
constexpr int kPrintNegateLast = -10;

// row >= 0, column >= 0: on a screen (only display rules 'D' and 'Z');
// row -1: into the work text only; row -2: the work text becomes the width
// in 'X'; row <= -3: a print edit code (byte 22 is the edit code). The mode
// letter names the set whose bound variables value fields read ('S' screens,
// 'R' print layouts). Returns 0 or an error already reported.
int display_field(const FormatEntry* entry, int row, int column, char mode = 'S');

// The field's current value in its program form: a value field's bound
// variable or a data field's value in its file's current record. Returns 0
// or an error already reported (12 when the file is not open).
// fetch_field_value fills `text` up to its NUL (left as it is on the way:
// a field is shown at every report line).
struct FieldValue {
  double number = 0;
  long long whole = 0;
  char text[256];
};
int fetch_field_value(const FormatEntry* entry, char mode, FieldValue* value);

// The handle of the open data file named by the entry's 5-byte file name at
// `name_offset` (blank: the running product's prefix) and its file-number
// letter at `letter_offset`, in the current company; -1 when not open.
int find_field_file(const FormatEntry* entry, int name_offset, int letter_offset);
