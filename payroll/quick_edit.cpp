#include "payroll/quick_edit.h"

#include <cctype>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "dialogs/confirm.h"
#include "dialogs/line_editor.h"
#include "dialogs/lookup_list.h"
#include "dialogs/menu.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "forms/field_input.h"
#include "payroll/change_log.h"
#include "payroll/control_record.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_edit_fields.h"
#include "payroll/quick_edit_screen.h"
#include "payroll/quick_edit_select.h"
#include "records/catalogue.h"
#include "records/record_locks.h"
#include "records/record_op.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "shell/program_entry.h"
#include "text/format.h"
#include "text/number_parse.h"

namespace {

// The program's own state, handed to the routines of other files that need
// it.
QuickEditState quick_edit_state;

constexpr int kFirstEditLine = 2;
// Hours are shown ten characters wide; a negative width shows the stored form.
constexpr int kHoursWidth = 10;
// Room for two digits and the closing null.
constexpr int kListNumberSize = 3;
constexpr int kLabelSize = 19;
constexpr int kModeSize = 2;
constexpr int kMenuEntries = 3;
constexpr int kMenuSpecify = 1;
constexpr int kMenuEdit = 2;
constexpr int kMenuSure = 3;
// Compared after trimmed_upper, so a small letter works too.
constexpr char kNextPage = 'R';
constexpr char kQuitLines = 'Q';

// Variables the value fields of the specify and edit screens show.
int16_t list_number_shown;
char list_label[kLabelSize];
char number_text[kListNumberSize];
char mode_text[kModeSize];
char line_label[kLabelSize];

// A reference to the shared state, not a copy.
QuickEditState& st = quick_edit_state;

void show_field_list_page() {
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionFieldList, 1, list_label);
  (void)bind_field(kModeScreen, kSectionFieldList, 2, &list_number_shown);
  for (int n = page_first_entry(st.page); n <= page_last_entry(st.page); ++n) {
    const EmployeeFieldInfo& entry = field_list_entry(n);
    std::strcpy(list_label, entry.label);
    list_number_shown = static_cast<int16_t>(n);
    // A section the screens lack is shown.
    (void)show_section_values(kSectionFieldList, n);
  }
  for (int n = page_last_entry(st.page) + 1; n <= st.page * kFieldListPageSize; ++n) {
    blank_section_values(kSectionFieldList, n);
  }
}

// Clearing edit_display here also keeps specify_fields from drawing the screen a second time when
// the menu has already called this.
void enter_specify_mode() {
  show_header(kHeaderClearAndDraw);
  draw_section_text(kSectionFieldList);
  st.page = 1;
  show_field_list_page();
  st.edit_display = false;
}

void show_field_line(int line) {
  int n = st.field_lines.field_line_rows[line];
  if (n == 0) {
    number_text[0] = '\0';
  } else {
    format_text(number_text, "%d", n);
  }
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionListNumber, 1, number_text);
  // A section the screens lack is shown.
  (void)show_section_values(kSectionListNumber, line);
  mode_text[0] =
      st.field_lines.field_line_modes[line] == kModeNone ? '\0' : st.field_lines.field_line_modes[line];
  mode_text[1] = '\0';
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionMode, 1, mode_text);
  // A section the screens lack is shown.
  (void)show_section_values(kSectionMode, line);
  std::strcpy(line_label, field_list_entry(n).label);
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionLabel, 1, line_label);
  // A section the screens lack is shown.
  (void)show_section_values(kSectionLabel, line);
}

// Text of spaces only gives an empty string, and " r" gives "R".
std::string trimmed_upper(const char* text) {
  std::string s(text);
  size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  s = trim_text(s.substr(begin));
  // toupper is undefined for negative values, so the character is made unsigned first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The list number typed, or 0 when it is not a number.
int typed_list_number(const std::string& text) {
  // The 0 for empty or unreadable text lies outside the accepted list numbers, so the caller's
  // range checks refuse it without a separate error path.
  int16_t n = 0;
  if (text.empty() || parse_int(text.c_str(), &n) != 0) return 0;
  return n;
}

// The nearest line before |line| in mode "E", or 0.
int previous_edit_line(int line) {
  for (int k = line - 1; k >= kFirstEditLine; --k) {
    if (st.field_lines.field_line_modes[k] == kModeEdit) return k;
  }
  return 0;
}

void show_edit_line_labels() {
  int count = field_line_count(st.field_lines);
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionEditLine, 1, mode_text);
  (void)bind_field(kModeScreen, kSectionEditLine, 2, line_label);
  for (int line = 1; line <= count; ++line) {
    mode_text[0] = st.field_lines.field_line_modes[line];
    mode_text[1] = '\0';
    std::strcpy(line_label, field_list_entry(st.field_lines.field_line_rows[line]).label);
    // A section the screens lack is shown.
    (void)show_section_values(kSectionEditLine, line);
  }
}

void blank_line_values() {
  int count = field_line_count(st.field_lines);
  for (int line = 1; line <= count; ++line) {
    blank_section_values(field_list_entry(st.field_lines.field_line_rows[line]).qe_section, line);
  }
}

// Redisplays every line that shows list number |list_no|.
void redisplay_list_number(int list_no) {
  int count = field_line_count(st.field_lines);
  for (int line = 1; line <= count; ++line) {
    if (st.field_lines.field_line_rows[line] == list_no) show_line_value(line);
  }
}

void show_hours(int line, double value, int width) {
  format_hours(value, width, st.hours_text);
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kHoursSection, 1, st.hours_text);
  // A section the screens lack is shown.
  (void)show_section_values(kHoursSection, line);
}

// Every file is required: a failure leaves for the module menu.
void quick_edit_requests(FileRequest* requests) {
  QuickEditFiles& f = st.files;
  const FileRequest table[] = {
      {kFileEmployeeMaster, 0, 0, &f.employees},
      {kFileEmployeeNumberIndex, 0, 0, &f.by_number},
      {kFileEmployeeNameIndex, 0, 0, &f.by_name},
      {kFileEmployeeSocialIndex, 0, 0, &f.further_index},
      {kFilePayTypes, 0, 0, &f.pay_types},
      {kFileSettings, 0, 0, &f.settings},
      {kFileWorkCompUnionIndex, 0, 0, &f.code_index},
      {kFileCostCenterJobIndex, 0, 0, &f.cost_index},
      {kFileWorkCompUnion, kReadOnlyAccess, 0, &f.codes},
      {kFileCostCenterJob, kReadOnlyAccess, 0, &f.cost_centers},
      {kFileChangeLog, 0, 0, &f.change_log},
      {0, 0, 0, nullptr},
  };
  std::copy(std::begin(table), std::end(table), requests);
}

// The highest pay type number the pay type inputs accept: field 3 of the
// earnings history's control record.
void set_pay_type_range() {
  int handle = -1;
  FileRequest requests[] = {{kFileEarningsHistory, kReadOnlyAccess, 0, &handle},
                            {0, 0, 0, nullptr}};
  // Every file is required: a failure leaves for the module menu.
  (void)open_files(run_context.prefix, run_context.company, requests);
  int32_t record_no = 0;
  int32_t high = 0;
  if (record_op(kControlGroup, record_no, handle, kOpGet) == 0) {
    // A missing field is shown; 0 stands.
    (void)get_whole_field(handle, kControlGroup, kFieldCapacity, &high);
  }
  close_files(requests);
  char high_text[16];
  format_text(high_text, "%ld", high);
  // A check the screens lack is shown; the field takes any number.
  (void)set_field_range(kSectionPayType, kPayTypeCheckNumber, "0", high_text);
}

// The stored bytes of one field of the employee in the record buffer, so
// that a value the checks refuse leaves the field as it was.
struct FieldSnapshot {
  // Null when the field has no descriptor or no data. restore_field then does nothing.
  FieldDesc* desc = nullptr;
  // Holds 256 bytes, enough for a length that fits in one byte.
  uint8_t bytes[UINT8_MAX + 1] = {};
  char key_flag = 0;
};

// The snapshot points to the live descriptor, so it must be restored before another record is read
// into the buffer. Otherwise one employee's bytes would land in another's record.
FieldSnapshot snapshot_field(int field) {
  FieldSnapshot snap;
  snap.desc = find_field(kEmployeeGroup, field, st.files.employees);
  if (snap.desc == nullptr || field_data(*snap.desc) == nullptr) {
    snap.desc = nullptr;
    return snap;
  }
  std::memcpy(snap.bytes, field_data(*snap.desc), snap.desc->length);
  snap.key_flag = snap.desc->key_flag;
  return snap;
}

void restore_field(const FieldSnapshot& snap) {
  if (snap.desc == nullptr) return;
  std::memcpy(field_data(*snap.desc), snap.bytes, snap.desc->length);
  snap.desc->key_flag = snap.key_flag;
}

// Reads the employee in hand again and shows every line, so that values
// typed but not saved do not stay on the screen as if they were stored.
void show_stored_values() {
  int32_t record_no = st.employee.record_no;
  if (record_no == 0 || record_op(kEmployeeGroup, record_no, st.files.employees, kOpGet) != 0) {
    return;
  }
  int count = field_line_count(st.field_lines);
  for (int line = 1; line <= count; ++line) show_line_value(line);
}

// Runs the edit walk of the employee in hand from line 2; returns when the
// employee is put back or given up.
void edit_walk() {
  const int count = field_line_count(st.field_lines);
  const CheckFiles files = check_files();
  bool changed = false;
  int line = kFirstEditLine;
  for (;;) {
    while (line <= count && st.field_lines.field_line_modes[line] != kModeEdit) ++line;
    if (line > count) {
      if (st.sure == kSureOn && changed && confirm() == 0) {
        line = kFirstEditLine;
        continue;
      }
      if (changed) {
        // The record and an entry of the change log for every field that
        // differs from the stored one, in one unit.
        if (put_employee_logged(st.files.employees, st.employee.record_no, st.files.change_log,
                                nullptr) == 0) {
          blank_line_values();
        }
      }
      release_employee();
      return;
    }
    const int list_no = st.field_lines.field_line_rows[line];
    const EmployeeFieldInfo& entry = field_list_entry(list_no);
    const bool hours = is_hours_entry(list_no);
    if (hours) {
      // A missing field is shown; 0 stands.
      (void)get_number_field(st.files.employees, kEmployeeGroup, entry.field, &st.hours_value);
      show_hours(line, st.hours_value, -kHoursWidth);
    } else {
      // A field the screens lack is shown and left unbound.
      (void)bind_data_field(entry.qe_section, entry.field);
    }
    st.old_rate =
        list_no == kListRegularPayRate ? employee_number(st.employee, kFieldRegularPayRate) : 0;
    changed = true;
    const FieldSnapshot before_input = snapshot_field(entry.field);
    int position = 0;
    int r = input_section(entry.qe_section, line, &position);
    if (r == kBackedOut) {
      if (hours) show_hours(line, st.hours_value, kHoursWidth);
      int before = line == kFirstEditLine ? 0 : previous_edit_line(line);
      if (before == 0) {
        show_stored_values();
        release_employee();
        return;
      }
      line = before;
      continue;
    }
    if (r != 0) {
      release_employee();
      return;
    }
    if (hours) {
      if (int bad = check_hours_text(st.hours_text); bad != 0) {
        show_message(kPlaceEdit, bad, "");
        continue;
      }
      st.hours_value = parse_hours(st.hours_text);
      // A missing field is shown.
      (void)put_number_field(st.files.employees, kEmployeeGroup, entry.field, st.hours_value);
      show_hours(line, st.hours_value, kHoursWidth);
    }
    if (list_no == kListRegularPayRate) {
      FollowedRates followed = follow_regular_rate(st.employee, st.old_rate, files);
      if (followed.overtime) redisplay_list_number(kListOvertimePayRate);
      if (followed.premium) redisplay_list_number(kListPremiumPayRate);
    } else if (check_entry_value(list_no, st.employee, files) != 0) {
      restore_field(before_input);
      show_message(kPlaceEdit, kMsgInvalidEntry, "");
      continue;
    }
    ++line;
  }
}

}  // namespace

int quick_field_lines_console() {
  int console = file_console_number();
  return console < 0 || console >= kFieldLinesConsoles ? 0 : console;
}

// Copies the handles as they are now, so it must be called after the files are open.
CheckFiles check_files() {
  CheckFiles files;
  files.pay_types = st.files.pay_types;
  files.code_index = st.files.code_index;
  return files;
}

bool load_quick_field_lines() {
  st.field_lines = QuickFieldLines{};
  uint8_t table[kFieldLinesTableSize];
  if (read_field_lines_table(st.files.settings, table) != 0) return false;
  return field_lines_from_table(table, quick_field_lines_console(), &st.field_lines);
}

// Setting the number to 0 makes a second call do nothing, so the exit paths need not know whether
// an employee is held.
void release_employee() {
  if (st.employee.record_no != 0) unlock_record(st.employee.record_no, st.files.employees);
  st.employee.record_no = 0;
}

void show_line_value(int line) {
  const int list_no = st.field_lines.field_line_rows[line];
  const EmployeeFieldInfo& entry = field_list_entry(list_no);
  if (entry.field == 0) return;
  if (is_hours_entry(list_no)) {
    double value = 0;
    // A missing field is shown; 0 stands.
    (void)get_number_field(st.files.employees, kEmployeeGroup, entry.field, &value);
    show_hours(line, value, kHoursWidth);
    return;
  }
  // A field the screens lack is shown and left unbound.
  (void)bind_data_field(entry.qe_section, entry.field);
  // A section the screens lack is shown.
  (void)show_section_values(entry.qe_section, line);
}

// The menu text names what the choice will do next, the opposite of the current state, so both
// must change together.
void toggle_sure() {
  if (st.sure == kSureOn) {
    st.sure = kSureOff;
    st.sure_text = kTurnSureOn;
  } else {
    st.sure = kSureOn;
    st.sure_text = kTurnSureOff;
  }
}

void specify_fields() {
  if (st.edit_display) enter_specify_mode();
  load_quick_field_lines();
  for (int line = 1; line <= kFieldLines; ++line) {
    if (st.field_lines.field_line_rows[line] != 0) show_field_line(line);
  }
  int line = 1;
  bool mode_state = false;
  while (line <= kFieldLines) {
    if (!mode_state) {
      number_text[0] = '\0';
      if (st.field_lines.field_line_rows[line] != 0)
        format_text(number_text, "%d", st.field_lines.field_line_rows[line]);
      // A field the screens lack is shown and left unbound.
      (void)bind_field(kModeScreen, kSectionListNumber, 1, number_text);
      int position = 0;
      int r = input_section(kSectionListNumber, line, &position);
      if (r == kBackedOut) {
        if (line == 1) {
          show_header(kHeaderClearAndDraw);
          draw_section_text(kSectionFieldList);
          release_employee();
          return;
        }
        --line;
        mode_state = line != 1;
        continue;
      }
      if (r != 0) return;
      std::string typed = trimmed_upper(number_text);
      if (typed.size() == 1 && typed[0] == kNextPage) {
        st.page = next_page(st.page);
        show_field_list_page();
        continue;
      }
      if (typed.size() == 1 && typed[0] == kQuitLines) break;
      int n = typed_list_number(typed);
      if (line == 1 && n != kListEmployeeNumber && n != kListEmployeeName) {
        show_message(kPlaceSpecify, kMsgFirstLineKey, "");
        continue;
      }
      if (n < 1 || n > kFieldListCount) {
        show_message(kPlaceSpecify, kMsgInvalidEntry, "");
        continue;
      }
      st.field_lines.field_line_rows[line] = static_cast<int8_t>(n);
      std::strcpy(line_label, field_list_entry(n).label);
      // A field the screens lack is shown and left unbound.
      (void)bind_field(kModeScreen, kSectionLabel, 1, line_label);
      // A section the screens lack is shown.
      (void)show_section_values(kSectionLabel, line);
      mode_state = true;
      continue;
    }
    char mode = kModeView;
    if (line != 1) {
      mode_text[0] =
          st.field_lines.field_line_modes[line] == kModeNone ? '\0' : st.field_lines.field_line_modes[line];
      mode_text[1] = '\0';
      // A field the screens lack is shown and left unbound.
      (void)bind_field(kModeScreen, kSectionMode, 1, mode_text);
      int position = 0;
      int r = input_section(kSectionMode, line, &position);
      if (r == kBackedOut) {
        mode_state = false;
        continue;
      }
      if (r != 0) return;
      mode = static_cast<char>(std::toupper(static_cast<unsigned char>(mode_text[0])));
      if ((mode != kModeView && mode != kModeEdit) ||
          (st.field_lines.field_line_rows[line] == kListEmployeeNumber && mode == kModeEdit)) {
        show_message(kPlaceSpecify, kMsgInvalidEntry, "");
        continue;
      }
    }
    st.field_lines.field_line_modes[line] = mode;
    show_field_line(line);
    mode_state = false;
    ++line;
  }
  for (int k = line; k <= kFieldLines; ++k) {
    blank_section_values(kSectionListNumber, k);
    blank_section_values(kSectionMode, k);
    blank_section_values(kSectionLabel, k);
    st.field_lines.field_line_modes[k] = kModeNone;
    st.field_lines.field_line_rows[k] = 0;
  }
  if (st.sure != kSureOn || confirm() != 0) {
    // A failure the record layer showed is not shown twice (the message is
    // pending); one it did not show, a lock of the settings not had, is.
    const Status saved =
        save_field_lines(st.files.settings, quick_field_lines_console(), st.field_lines);
    if (saved != kOk) (void)show_message(kPlaceSpecify, saved, "");
  }
  show_header(kSectionListNumber);
  show_header(kSectionMode);
  show_header(kSectionLabel);
}

void edit_employees() {
  show_header(kHeaderClearAndDraw);
  draw_section_text(kSectionEditScreen);
  st.edit_display = true;
  if (!load_quick_field_lines()) {
    show_message(kPlaceEdit, kMsgInvalidEntry, "");
    return;
  }
  show_edit_line_labels();
  for (;;) {
    if (select_employee(st) == kBackedOut) {
      for (int line = 1; line <= kFieldLines; ++line) {
        blank_section_values(kSectionEditLine, line);
      }
      show_header(kSectionEditArea);
      return;
    }
    edit_walk();
  }
}

namespace {

// F6 on a line's list number lists the fields with their labels.
const char* field_list_name(int n) { return field_list_entry(n).label; }
constexpr LookupTable kFieldListTable{kFieldListCount, field_list_name};

Status prepare_quick_edit() {
  st.employee.handle = st.files.employees;
  // Without its control record the quick edit shows from an empty one.
  (void)read_control_record(st.files.employees);
  show_header(kHeaderClearAndDraw);
  draw_section_text(kSectionFieldList);
  show_field_list_page();
  st.sure = kSureOff;
  toggle_sure();
  st.page = 1;
  st.edit_display = false;
  apply_decimals(control_record.decimals);
  std::memset(st.last_key, 0, sizeof st.last_key);
  set_pay_type_range();
  set_lookup_table(kSectionListNumber, 1, &kFieldListTable);
  return kOk;
}

// The third entry tells what toggling Sure does now.
const char* const* quick_edit_menu(int* count) {
  static const char* options[] = {nullptr, "Specify", "Edit", nullptr};
  options[kMenuSure] = st.sure_text;
  *count = kMenuEntries;
  return options;
}

void choose_in_quick_edit(int entry) {
  switch (entry) {
    case kMenuSure:
      toggle_sure();
      break;
    case kMenuSpecify:
      if (st.edit_display) {
        enter_specify_mode();
      } else {
        show_field_list_page();
      }
      specify_fields();
      break;
    case kMenuEdit:
      edit_employees();
      break;
    default:
      break;
  }
}

}  // namespace

int quick_edit() {
  run_program({kQuickEditTitle, kQuickEditVersion, kQuickEditProgram,
               [] { st = QuickEditState{}; }, quick_edit_requests, prepare_quick_edit,
               nullptr, kMenuEntries, quick_edit_menu, kQuitToModuleMenu, choose_in_quick_edit});
}
