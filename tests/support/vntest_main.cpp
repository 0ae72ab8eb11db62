// The test group file VNTEST (own file VNPY9902.OVR): the payroll program
// table and one resident program, VNPY99 "Field Test", which exercises the
// framework's dialogs on its own screen formats (program 99 of
// VNPYSCFM.DAT) and the company's employee master. The terminal tests drive
// it; every outcome is written as a plain line on row 19, last, after the
// values of section 1 on rows 20 and 18:
//   "FIELDS r POS p" and the values of section 1
//   "KEY 'k' RECORD n", "NUMBER 'k' RECORD n"   look-up sections 2 and 3
//   "LINE n r 'item' qty"                       line group section 4
//   "MUST r 'required' 'optional' 'comment'"    section 5
//   "CHOSEN n"                                  any other menu answer
//   "CONFIRM n"                                 the yes/no confirmation
//   "PRINT 'a' 'b'"                             -1234.5 with print codes -4, -5
//   "BUFFER 'n'"          (row 20) the employee number in the record buffer
//                         after a look-up, where record 3 was current before
//   "DATA r 'reference'"  (row 20) after a key was chosen in section 2: the
//                         chosen employee's record fields of section 7
// Q at the main menu clears the screen and ends with status 0. VNPY97 is
// resident here without a routine, so going to it (P97) is a program that
// cannot be loaded.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "dialogs/confirm.h"
#include "dialogs/lookup_list.h"
#include "dialogs/menu.h"
#include "dialogs/screen_header.h"
#include "forms/field_input.h"
#include "payroll/program_table.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "screen/console.h"
#include "screen/field_display.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "shell/dispatch.h"
#include "shell/program_entry.h"
#include "text/calendar.h"
#include "text/format.h"
#include "text/work_text.h"

namespace {

constexpr char kOwnFile[] = "VNPY9902.OVR";
constexpr int kProgramNumber = 99;
constexpr int kResultRow = 19;
constexpr int kValuesRow = 20;
constexpr int kValuesRow2 = 18;

constexpr int kFieldsSection = 1;
constexpr int kKeySection = 2;
constexpr int kNumberSection = 3;
constexpr int kLineSection = 4;
constexpr int kMustSection = 5;
constexpr int kPrintSection = 6;
constexpr int kRecordSection = 7;
constexpr int kEmployeeGroup = 2;
constexpr int kFieldReference = 38;
constexpr int kReferenceSize = 11;
constexpr int kFieldEmployeeNumber = 16;
constexpr int kEmployeeNumberSize = 7;
constexpr int32_t kCurrentRecord = 3;
constexpr double kPrintedAmount = -1234.5;
constexpr int kLineCount = 5;

constexpr int kEmployeeMaster = 1;
constexpr int kEmployeeNumberIndex = 2;

struct FieldValues {
  char text[11];
  char right[9];
  double amount;
  double fixed;
  int16_t count;
  uint8_t byte_value;
  double date;
  int32_t long_value;
  char letter[2];
  char code[3];
  int16_t ranged;
  char employee[7];
  int32_t record;
  char shown[11];
  char upper[7];
};

FieldValues values;
char key_value[7];
int32_t number_value;
char items[kLineCount][9];
int16_t quantities[kLineCount];
char required[6];
char optional[6];
char comment[9];
double printed = kPrintedAmount;
// Kept between runs, so that backing out of the section re-enters it at its
// last field.
int fields_position = 0;

int employee_handle = -1;
int index_handle = -1;
FileRequest files[] = {
    {-kEmployeeMaster, kReadOnlyAccess, 0, &employee_handle},
    {-kEmployeeNumberIndex, kReadOnlyAccess, 0, &index_handle},
    {0, 0, 0, nullptr},
};

void reset_values() {
  values = FieldValues{};
  std::strcpy(values.letter, "A");
  std::strcpy(values.code, "01");
  values.ranged = 15;
  std::strcpy(values.employee, "000001");
  values.record = 1;
  std::strcpy(values.shown, "display");
  key_value[0] = '\0';
  number_value = 0;
  for (int i = 0; i < kLineCount; ++i) {
    items[i][0] = '\0';
    quantities[i] = 0;
  }
  required[0] = '\0';
  optional[0] = '\0';
  comment[0] = '\0';
}

void bind_fields() {
  (void)bind_field('S', kFieldsSection, 1, values.text);
  (void)bind_field('S', kFieldsSection, 2, values.right);
  (void)bind_field('S', kFieldsSection, 3, &values.amount);
  (void)bind_field('S', kFieldsSection, 4, &values.fixed);
  (void)bind_field('S', kFieldsSection, 5, &values.count);
  (void)bind_field('S', kFieldsSection, 6, &values.byte_value);
  (void)bind_field('S', kFieldsSection, 7, &values.date);
  (void)bind_field('S', kFieldsSection, 8, &values.long_value);
  (void)bind_field('S', kFieldsSection, 9, values.letter);
  (void)bind_field('S', kFieldsSection, 10, values.code);
  (void)bind_field('S', kFieldsSection, 11, &values.ranged);
  (void)bind_field('S', kFieldsSection, 12, values.employee);
  (void)bind_field('S', kFieldsSection, 13, &values.record);
  (void)bind_field('S', kFieldsSection, 14, values.shown);
  (void)bind_field('S', kFieldsSection, 15, values.upper);
  (void)bind_field('S', kKeySection, 1, key_value);
  (void)bind_field('S', kNumberSection, 1, &number_value);
  (void)bind_field('S', kMustSection, 1, required);
  (void)bind_field('S', kMustSection, 2, optional);
  (void)bind_field('S', kMustSection, 3, comment);
  (void)bind_field('S', kPrintSection, 1, &printed);
}

void bind_line(int occurrence) {
  (void)bind_field('S', kLineSection, 1, items[occurrence - 1]);
  (void)bind_field('S', kLineSection, 2, &quantities[occurrence - 1]);
}

void show_section(int section) {
  show_header(kFieldsSection);
  draw_section_text(section);
  if (section == kLineSection) {
    for (int i = 1; i <= kLineCount; ++i) {
      bind_line(i);
      (void)show_section_values(section, i);
    }
  } else {
    (void)show_section_values(section, 1);
  }
}

void result_line(int row, const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  vformat_text(line, format, args);
  va_end(args);
  line[kScreenColumns - 1] = '\0';
  put_text(clear_line(row), 0, 0, "%s", line);
}

void run_fields() {
  show_section(kFieldsSection);
  int r = input_section(kFieldsSection, 1, &fields_position);
  result_line(kValuesRow, "T=%s|R=%s|D=%.2lf|F=%.2lf|I=%d|Y=%d|J=%s|L=%ld", values.text,
              values.right, values.amount, values.fixed, static_cast<int>(values.count),
              static_cast<int>(values.byte_value), date_to_text(static_cast<int32_t>(values.date)),
              values.long_value);
  result_line(kValuesRow2, "C=%s|K=%s|G=%d|E=%s|N=%ld|U=%s", values.letter, values.code,
              static_cast<int>(values.ranged), values.employee, values.record, values.upper);
  result_line(kResultRow, "FIELDS %d POS %d", r, fields_position);
}

// Shows and edits fields of the record itself; the record is only read, so
// the file keeps its contents.
void edit_record(int32_t record) {
  if (record_op(kEmployeeGroup, record, employee_handle, kOpGetNoWait) != 0) return;
  draw_section_text(kRecordSection);
  (void)show_section_values(kRecordSection, 1);
  int position = 0;
  int r = input_section(kRecordSection, 1, &position);
  char reference[kReferenceSize] = {};
  (void)get_field(kEmployeeGroup, kFieldReference, reference, employee_handle);
  result_line(kValuesRow, "DATA %d '%s'", r, reference);
}

// The look-up lists read the records they show; the record made current
// before the list must be current again afterwards.
void run_lookup(int section, const char* label) {
  show_section(section);
  int32_t current = kCurrentRecord;
  // Another station may hold the record (6): the list must then leave it out.
  const int got = record_op(kEmployeeGroup, current, employee_handle, kOpGetNoWait);
  if (got != 0 && got != kFopLocked) {
    result_line(kValuesRow, "GET FAILED %d", got);
    return;
  }
  int position = 0;
  last_lookup_record = 0;
  int r = input_section(section, 1, &position);
  char buffer_key[kEmployeeNumberSize] = {};
  (void)get_field(kEmployeeGroup, kFieldEmployeeNumber, buffer_key, employee_handle);
  result_line(kValuesRow, "BUFFER '%s'", buffer_key);
  char shown[16];
  if (section == kKeySection) {
    std::strcpy(shown, key_value);
  } else {
    format_text(shown, "%ld", number_value);
  }
  result_line(kResultRow, "%s '%s' RECORD %ld RESULT %d", label, shown, last_lookup_record, r);
  if (section == kKeySection && last_lookup_record > 0) edit_record(last_lookup_record);
}

void run_line(int occurrence) {
  show_section(kLineSection);
  bind_line(occurrence);
  int position = 0;
  int r = input_section(kLineSection, occurrence, &position);
  result_line(kResultRow, "LINE %d %d '%s' %d", occurrence, r, items[occurrence - 1],
              static_cast<int>(quantities[occurrence - 1]));
}

void run_must() {
  show_section(kMustSection);
  int position = 0;
  int r = input_section(kMustSection, 1, &position);
  result_line(kResultRow, "MUST %d '%s' '%s' '%s'", r, required, optional, comment);
}

void run_print() {
  FormatEntry* field = find_format_entry(kPrintSection, kKindField);
  if (field == nullptr) return;
  char credit[kWorkTextSize];
  display_field(field, kPrintCredit, 0);
  std::strcpy(credit, work_text);
  display_field(field, kPrintParentheses, 0);
  result_line(kResultRow, "PRINT '%s' '%s'", credit, work_text);
}

void other_menu() {
  const char* const options[] = {nullptr, "Add", "Change", "Delete", "Must"};
  for (;;) {
    int choice = select_option(options, 4, kQuitReturnNoJump);
    switch (choice) {
      case 0:
        return;
      case 3:
        result_line(kResultRow, "CONFIRM %d", confirm());
        break;
      case 4:
        run_must();
        break;
      default:
        result_line(kResultRow, "OTHER %d", choice);
        break;
    }
  }
}

constexpr int kMenuCount = 8;

void choose_field_test(int choice) {
  switch (choice) {
    case 0:
      show_header(kHeaderClearOnly);
      end_program(0);
    case 1:
      run_fields();
      break;
    case 2:
      run_lookup(kKeySection, "KEY");
      break;
    case 3:
      run_lookup(kNumberSection, "NUMBER");
      break;
    case 5:
      run_print();
      break;
    case 7:
      other_menu();
      break;
    default:
      if (choice > kMenuCount && choice - kMenuCount >= 1 && choice - kMenuCount <= kLineCount) {
        run_line(choice - kMenuCount);
      } else {
        result_line(kResultRow, "CHOSEN %d", choice);
      }
      break;
  }
}

int field_test() {
  static const char* const options[] = {nullptr, "Fields", "Keys",  "Numbers", "Change",
                                        "Print", "Post",   "Other", "#"};
  run_program(
      {"Field Test", "01.00", kProgramNumber, nullptr,
       [](FileRequest* requests) { std::copy(std::begin(files), std::end(files), requests); },
       [] {
         reset_values();
         bind_fields();
         show_header(kHeaderClearAndDraw);
         return kOk;
       },
       options, kMenuCount, nullptr, kQuitReturn, choose_field_test});
}

ProgramEntry table[kPayrollProgramCount + 3];

}  // namespace

int main(int argc, char** argv) {
  int n = 0;
  for (; n < kPayrollProgramCount; ++n) table[n] = payroll_program_table[n];
  table[n++] = ProgramEntry{"VNPY99", field_test, "99"};
  table[n++] = ProgramEntry{"VNPY97", nullptr, "99"};
  table[n] = ProgramEntry{"", nullptr, ""};
  shell::main(argc, argv, kOwnFile, table);
}
