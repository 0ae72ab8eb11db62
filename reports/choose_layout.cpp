#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "forms/field_input.h"
#include "reports/layout_file.h"
#include "reports/print_layout.h"
#include "reports/report_output.h"
#include "screen/console.h"
#include "screen/format_entry.h"
#include "screen/screen_format.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "text/format.h"

namespace {

constexpr int kPlaceChoice = 82;
constexpr int kListSection = 2;
constexpr int kAnswerSection = 3;
constexpr int kNumberField = 1;
constexpr int kNameField = 2;
constexpr int kAnswerField = 1;
constexpr int kAnswerSize = 81;

// What a listed row shows, in whichever form screen 2's number field has.
struct ListedRow {
  union {
    double real;
    int32_t whole;
    int16_t small;
    uint8_t byte;
  } number;
  char number_text[8];
  char name[kLayoutNameSize];
};

struct ListRange {
  int lowest;
  int highest;
};

ListedRow listed_row;
// Empty while highest is below lowest, and then no number is accepted. It outlives a call, as a
// call with a position other than -1 does not list at first.
ListRange listed{1, 0};

// Stores value in the union member that fits the field type, clearing the union first so no bytes
// of an earlier row remain, and also as text for a 'T' field.
void set_row_number(int type, int value) {
  std::memset(&listed_row.number, 0, sizeof listed_row.number);
  switch (type) {
    case 'D':
    case 'F':
    case 'J':
      listed_row.number.real = value;
      break;
    case 'L':
      listed_row.number.whole = value;
      break;
    case 'Y':
      listed_row.number.byte = static_cast<uint8_t>(value);
      break;
    default:
      listed_row.number.small = static_cast<int16_t>(value);
      break;
  }
  format_text(listed_row.number_text, "%d", value);
}

// Walks the list section's entries until the number field is met. Without one the answer is 'I',
// which set_row_number stores as a 16-bit number.
int number_field_type() {
  for (FormatEntry* e = find_format_entry(kListSection, kKindField);
       e != nullptr && entry_section(*e) == kListSection && entry_section(*e) != kEndSection; ++e) {
    if (is_value_field(*e) && entry_data_number(*e) == kNumberField) {
      return entry_byte(*e, kFieldType);
    }
  }
  return 'I';
}

// Overwrites the fields of the listed rows with blanks of their own width, so a shorter next page
// leaves no old rows below it.
void blank_rows(int rows) {
  for (int occurrence = 1; occurrence <= rows; ++occurrence) {
    FormatEntry* first = nullptr;
    int row_offset = 0;
    int column_offset = 0;
    if (group_offset(kListSection, occurrence, &first, &row_offset, &column_offset) != 0) return;
    for (FormatEntry* e = first; entry_section(*e) == kListSection; ++e) {
      if (entry_kind(*e) != kKindField) continue;
      put_text(entry_row(*e) + row_offset, entry_column(*e) + column_offset, ATTR_NORMAL, "%*r",
               entry_byte(*e, kFieldWidth), ' ');
    }
  }
}

// Lists the layouts from position + 1 on, a row each, until screen 2's rows
// are full or a number has no layout (then position is 0, so that the next
// listing starts at layout 1 again).
void list_layouts(int* position) {
  int rows = 0;
  // A list the screens lack is shown and lists no row.
  (void)occurrence_count(kListSection, &rows);
  if (rows < 1) rows = 1;
  if (*position == -1) {
    listed = ListRange{kMaxLineWidth, 0};
    *position = 0;
  } else {
    blank_rows(rows);
  }
  const int type = number_field_type();
  bool text_number = type == 'T';
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kListSection, kNumberField,
                   text_number ? static_cast<void*>(listed_row.number_text) : &listed_row.number);
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kListSection, kNameField, listed_row.name);
  int number = *position + 1;
  for (int row = 1; row <= rows; ++row, ++number) {
    if (number > kMaxLineWidth ||
        layout_name(run_context.prefix, run_context.company, number, listed_row.name) != 0) {
      *position = 0;
      return;
    }
    set_row_number(type, number);
    // A section the screens lack is shown.
    (void)show_section_values(kListSection, row);
    if (number < listed.lowest) listed.lowest = number;
    if (number > listed.highest) listed.highest = number;
    *position = number;
  }
}

void close_list_file() {
  if (layout_list_handle >= 0) (void)file_close(layout_list_handle);  // only read
  layout_list_handle = -1;
}

}  // namespace

Status choose_layout(int* position) {
  std::string name;
  int handle = -1;
  close_list_file();
  if (open_layout_file(run_context.prefix, run_context.company, &handle, &name) == kFopOk) {
    layout_list_handle = handle;
  }
  if (*position == -1) list_layouts(position);
  static char answer[kAnswerSize];
  for (;;) {
    format_text(answer, "%d", listed.highest >= listed.lowest ? listed.lowest : 1);
    // A field the screens lack is shown and left unbound.
    (void)bind_field(kModeScreen, kAnswerSection, kAnswerField, answer);
    // A section the screens lack is shown.
    (void)show_section_values(kAnswerSection, 1);
    int field = 0;
    if (input_section(kAnswerSection, 1, &field) == kBackedOut) {
      close_list_file();
      return kBackedOut;
    }
    std::string typed = trim_text(std::string_view(answer));
    while (!typed.empty() && typed.front() == ' ') typed.erase(typed.begin());
    if (typed == "R" || typed == "r") {
      list_layouts(position);
      continue;
    }
    const int number = static_cast<uint8_t>(std::atoi(typed.c_str()));
    report_output.layout_number = number;
    if (number < listed.lowest || number > listed.highest) {
      report_condition(kPlaceChoice, kMsgInvalidEntry, "");
      report_output.layout_number = 0;
      continue;
    }
    close_list_file();
    return kOk;
  }
}
