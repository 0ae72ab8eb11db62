#include "payroll/change_values.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "dialogs/confirm.h"
#include "dialogs/line_editor.h"
#include "dialogs/lookup_list.h"
#include "dialogs/menu.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "forms/field_input.h"
#include "payroll/control_record.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_edit_screen.h"
#include "payroll/run_counts.h"
#include "payroll/run_progress.h"
#include "records/catalogue.h"
#include "records/journal.h"
#include "records/storage_type.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "shell/program_entry.h"
#include "text/format.h"
#include "text/number_parse.h"

namespace {

// The program's own state; nothing outside the program reaches it.
ChangeValuesState change_values_state;

constexpr int kExclusive = 1;
constexpr int kRequestCount = 8;
constexpr int kMenuEntries = 1;
constexpr int kMenuChange = 1;
constexpr char kNextPage = 'R';
constexpr char kQuitLines = 'Q';
constexpr int kNumberTextSize = 3;
constexpr int kLabelSize = 19;
constexpr int kLowField = 1;
constexpr int kHighField = 2;
// The working display shows every this many employees.
constexpr long kWorkingEvery = 64;

ChangeValuesState& st = change_values_state;

// Variables of the screens.
int16_t entry_number_shown;
char entry_label[kLabelSize];
char number_text[kNumberTextSize];
char range_number_text[kNumberTextSize];
char shown_label[kLabelSize];

// The look-up lists of the entry numbers: the change lines offer the
// entries a line may change, the ranges every entry.
const char* line_entry_name(int n) { return n >= kFirstChangeEntry ? change_entry(n).label : ""; }
const char* range_entry_name(int n) { return change_entry(n).label; }
constexpr LookupTable kLineEntries{kChangeEntries, line_entry_name};
constexpr LookupTable kRangeEntries{kChangeEntries, range_entry_name};

// Shows the label of entry |n| in |section| at |line|.
void show_entry_label(int section, int line, int n) {
  std::strncpy(shown_label, change_entry(n).label, kLabelSize - 1);
  shown_label[kLabelSize - 1] = '\0';
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, section, 1, shown_label);
  // A section the screens lack is shown.
  (void)show_section_values(section, line);
}

void change_requests(ChangeValuesFiles& f, FileRequest* requests) {
  const struct {
    int file;
    int mode;
    int* handle;
  } files[kRequestCount] = {
      {kFileEmployeeMaster, kExclusive, &f.employees},
      {kFileEmployeeNumberIndex, kExclusive, &f.by_number},
      {kFileEmployeeNameIndex, kExclusive, &f.by_name},
      {kFileEmployeeSocialIndex, kExclusive, &f.further_index},
      {kFilePayTypes, 0, &f.pay_types},
      {kFileWorkCompUnionIndex, 0, &f.code_index},
      {kFileCostCenterJobIndex, 0, &f.cost_index},
      {kFileChangeLog, 0, &f.change_log},
  };
  for (int i = 0; i < kRequestCount; ++i) {
    requests[i] = {-files[i].file, 0, files[i].mode, files[i].handle};
  }
  requests[kRequestCount] = {0, 0, 0, nullptr};
}

void show_field_list_page() {
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionChangeScreen, 1, &entry_number_shown);
  (void)bind_field(kModeScreen, kSectionChangeScreen, 2, entry_label);
  for (int n = change_page_first(st.page); n <= change_page_last(st.page); ++n) {
    entry_number_shown = static_cast<int16_t>(n);
    std::strncpy(entry_label, change_entry(n).label, kLabelSize - 1);
    entry_label[kLabelSize - 1] = '\0';
    // A section the screens lack is shown.
    (void)show_section_values(kSectionChangeScreen, n);
  }
  for (int n = change_page_last(st.page) + 1; n <= st.page * kChangePageSize; ++n) {
    blank_section_values(kSectionChangeScreen, n);
  }
}

void next_field_list_page() {
  st.page = change_next_page(st.page);
  show_field_list_page();
}

void show_change_screen() {
  show_header(kHeaderClearAndDraw);
  draw_section_text(kSectionChangeScreen);
}

std::string typed_text(const char* text) {
  std::string s = trim_text(std::string_view(text));
  const size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  s = s.substr(begin);
  // The upper-casing lets a typed "q" match 'Q'. The cast to unsigned char is needed because
  // toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The entry number typed, or 0 when the text is not a number.
int typed_number(const std::string& text) {
  int16_t n = 0;
  if (text.empty() || parse_int(text.c_str(), &n) != 0) return 0;
  return n;
}

bool is_command(const std::string& typed, char command) {
  return typed.size() == 1 && typed[0] == command;
}

bool is_blank(const char* text) { return text[strspn(text, " ")] == '\0'; }

// The line text of an H entry from its hours value: the operator, if any,
// and the hours |width| wide (negative: the stored form).
void write_hours_line(ChangeLine& line, double hours, int width) {
  char hours_text[kHoursTextSize];
  format_hours(hours, width, hours_text);
  // Read before the line is overwritten below: a first character that is not a digit is taken as
  // the operator and put back in front of the new hours, so a line that began with "*" still does.
  const char first = line.text[strspn(line.text, " ")];
  if (first != '\0' && !std::isdigit(static_cast<unsigned char>(first))) {
    format_text(line.text, "%c%s", first, hours_text);
  } else {
    std::strcpy(line.text, hours_text);
  }
}

void show_line_value(int line) {
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionLineValue, 1, st.run.lines[line].text);
  // A section the screens lack is shown.
  (void)show_section_values(kSectionLineValue, line);
}

ChangeCheckFiles check_files() {
  ChangeCheckFiles files;
  files.code_index = st.files.code_index;
  files.cost_index = st.files.cost_index;
  return files;
}

// Inputs the entry number of |line|. Returns 0 with the number stored,
// kBackedOut, 'Q' when the lines are finished, or an error.
int input_line_number(int line) {
  for (;;) {
    number_text[0] = '\0';
    if (st.run.lines[line].entry != 0) format_text(number_text, "%d", st.run.lines[line].entry);
    // A field the screens lack is shown and left unbound.
    (void)bind_field(kModeScreen, kSectionLineEntry, 1, number_text);
    int position = 0;
    const int r = input_section(kSectionLineEntry, line, &position);
    if (r != 0) return r;
    const std::string typed = typed_text(number_text);
    if (is_command(typed, kQuitLines)) return kQuitLines;
    if (is_command(typed, kNextPage)) {
      next_field_list_page();
      continue;
    }
    const int n = typed_number(typed);
    if (n < kFirstChangeEntry || n > kChangeEntries) {
      show_message(kPlaceChangeLines, kMsgInvalidEntry, "");
      continue;
    }
    if (n != st.run.lines[line].entry) st.run.lines[line].text[0] = '\0';
    st.run.lines[line].entry = n;
    show_entry_label(kSectionLineLabel, line, n);
    return 0;
  }
}

// Inputs the value text of |line| until it is accepted. Returns 0 or
// kBackedOut (or an error).
int input_line_value(int line) {
  ChangeLine& l = st.run.lines[line];
  const ChangeEntry& e = change_entry(l.entry);
  ChangeField& f = st.run.fields[l.entry];
  const bool hours = e.type == kTypeHours;
  for (;;) {
    // Hours are put in the stored form for editing at each round, but only while the value lies
    // within the field's bounds; otherwise the line's text is left as it stands.
    if (hours && !is_blank(l.text) && f.hours_value >= f.bound_low &&
        f.hours_value <= f.bound_high) {
      write_hours_line(l, f.hours_value, -kChangeHoursWidth);
    }
    show_line_value(line);
    int position = 0;
    const int r = input_section(kSectionLineValue, line, &position);
    if (r == kBackedOut) {
      if (hours && !is_blank(l.text)) {
        write_hours_line(l, f.hours_value, kChangeHoursWidth);
        show_line_value(line);
      }
      return r;
    }
    if (r != 0) return r;
    if (check_change_line(st.run, line, check_files()) != 0) {
      show_message(kPlaceChangeLines, kMsgInvalidEntry, "");
      continue;
    }
    show_line_value(line);
    return 0;
  }
}

// The last line that names an entry, or 0.
int last_used_line() {
  for (int k = kChangeLines; k >= 1; --k) {
    if (st.run.lines[k].entry != 0) return k;
  }
  return 0;
}

void clear_lines_from(int line) {
  for (int k = line; k <= kChangeLines; ++k) {
    st.run.lines[k] = ChangeLine{};
    blank_section_values(kSectionLineEntry, k);
    blank_section_values(kSectionLineLabel, k);
    blank_section_values(kSectionLineValue, k);
  }
}

void leave_change_screen() {
  show_header(kSectionLineEntry);
  show_header(kSectionLineLabel);
  show_header(kSectionLineValue);
  show_header(kSectionRangeLabel);
  blank_section_values(kSectionRangeEntry, 0);
  show_header(kSectionAccountRange);
}

void trim_range_text(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
}

// Inputs the ranges of entry |n| in its range section. Returns when done or
// backed out of.
void input_range(int n) {
  const ChangeEntry& e = change_entry(n);
  ChangeField& f = st.run.fields[n];
  const bool hours = e.type == kTypeHours;
  // The high end of section 6's entries is typed in section 23.
  const bool split = e.section == kSectionHoursRange;
  if (hours) {
    format_hours(f.select_low, -kChangeHoursWidth, f.select_low_text);
    format_hours(f.select_high, -kChangeHoursWidth, f.select_high_text);
  }
  if (e.type == kTypeText || hours) {
    // A field the screens lack is shown and left unbound.
    (void)bind_field(kModeScreen, e.section, kLowField, f.select_low_text);
    (void)bind_field(kModeScreen, e.section, kHighField, f.select_high_text);
  } else {
    // A field the screens lack is shown and left unbound.
    (void)bind_field(kModeScreen, e.section, kLowField, &f.select_low);
    (void)bind_field(kModeScreen, e.section, kHighField, &f.select_high);
  }
  // A field the screens lack is shown and left unbound.
  if (split) (void)bind_field(kModeScreen, kSectionHoursHigh, kHighField, f.select_high_text);
  // A section the screens lack is shown.
  (void)show_section_values(e.section, 0);
  for (;;) {
    int position = 0;
    const int r = input_section(e.section, 0, &position);
    if (r != 0) return;
    if (e.type == kTypeText) {
      // The field input pads what is typed to the field's width; a range is
      // compared over the characters typed.
      trim_range_text(f.select_low_text);
      trim_range_text(f.select_high_text);
    }
    if (hours) {
      if (check_hours_text(f.select_low_text) != 0) {
        show_message(kPlaceSelection, kMsgInvalidEntry, "");
        continue;
      }
      f.select_low = parse_hours(f.select_low_text);
      format_hours(f.select_low, kChangeHoursWidth, f.select_low_text);
      // A section the screens lack is shown.
      (void)show_section_values(e.section, 0);
    }
    if (!split) return;
    for (;;) {
      position = 0;
      if (input_section(kSectionHoursHigh, 0, &position) != 0) break;
      if (!hours) {
        trim_range_text(f.select_high_text);
        return;
      }
      if (check_hours_text(f.select_high_text) != 0) {
        show_message(kPlaceSelection, kMsgInvalidEntry, "");
        continue;
      }
      f.select_high = parse_hours(f.select_high_text);
      format_hours(f.select_high, kChangeHoursWidth, f.select_high_text);
      // A section the screens lack is shown.
      (void)show_section_values(kSectionHoursHigh, 0);
      return;
    }
    if (hours) {
      format_hours(f.select_low, -kChangeHoursWidth, f.select_low_text);
      // A section the screens lack is shown.
      (void)show_section_values(e.section, 0);
    }
  }
}

// The working display, and the message line's count once the run takes a
// while; false when S was typed.
RunProgress* run_progress = nullptr;
bool show_working() {
  static long shown = 0;
  // A section the screens lack is shown.
  if (shown++ % kWorkingEvery == 0) (void)show_section_values(kSectionWorking, 0);
  return run_progress == nullptr || run_progress->step();
}

ChangeFiles change_files() {
  ChangeFiles files;
  files.employees = st.files.employees;
  files.by_number = st.files.by_number;
  files.change_log = st.files.change_log;
  files.pay_types = st.files.pay_types;
  return files;
}

// Tells how many employees the ranges hold, for the confirmation that
// follows. False when the count failed (told).
bool tell_selected() {
  int status = 0;
  const long selected = count_selected(st.run, change_files(), &status);
  if (status != 0) return false;
  show_with_counts(kPlaceSelection, kMsgRangesHold, counted(selected, "employee"));
  return true;
}

// Runs the change; returns the message that tells how it ended.
int run_changes() {
  show_header(kSectionWorking);
  draw_section_text(kSectionWorking);
  {
    RunProgress progress("Changing", "employees read");
    run_progress = &progress;
    st.last_result = apply_changes(st.run, change_files(), nullptr, show_working);
    run_progress = nullptr;
  }
  if (st.last_result.status == kMsgChangeStopped) return kMsgChangeStopped;
  if (st.last_result.status != 0) return kMsgChangePutBack;
  return st.last_result.changed > 0 ? kMsgChangeDone : kMsgNothingChanged;
}

}  // namespace

Status open_change_files(ChangeValuesFiles& files) {
  return open_program_files(files, change_requests);
}

void close_change_files(ChangeValuesFiles& files) { close_program_files(files, change_requests); }

int enter_selection() {
  show_header(kSectionRangeHelp);
  draw_section_text(kSectionRangeHelp);
  draw_section_text(kSectionRangeEntry);
  for (;;) {
    range_number_text[0] = '\0';
    // A field the screens lack is shown and left unbound.
    (void)bind_field(kModeScreen, kSectionRangeEntry, 1, range_number_text);
    int position = 0;
    const int r = input_section(kSectionRangeEntry, 0, &position);
    if (r != 0) return kBackedOut;
    const std::string typed = typed_text(range_number_text);
    if (is_command(typed, kQuitLines)) return -1;
    if (is_command(typed, kNextPage)) {
      next_field_list_page();
      continue;
    }
    const int n = typed_number(typed);
    if (n < 1 || n > kChangeEntries) {
      show_message(kPlaceSelection, kMsgInvalidEntry, "");
      continue;
    }
    st.run.fields[n].selected = true;
    show_entry_label(kSectionRangeLabel, 0, n);
    show_header(kSectionRangeArea);
    draw_section_text(change_entry(n).section);
    input_range(n);
  }
}

void change_values() {
  set_change_defaults(st.run, control_record);
  int line = 1;
  bool value_state = false;
  for (;;) {
    bool finished = false;
    while (!finished) {
      if (!value_state) {
        const int r = input_line_number(line);
        if (r == kBackedOut) {
          if (line == 1) {
            leave_change_screen();
            return;
          }
          --line;
          value_state = true;
          continue;
        }
        if (r == kQuitLines) {
          finished = true;
          continue;
        }
        if (r != 0) return;
        value_state = true;
        continue;
      }
      const int r = input_line_value(line);
      if (r == kBackedOut) {
        value_state = false;
        continue;
      }
      if (r != 0) return;
      value_state = false;
      if (++line > kChangeLines) finished = true;
    }
    if (line == 1) {
      show_change_screen();
      st.page = 1;
      return;
    }
    clear_lines_from(line);
    set_lines_of(st.run);
    if (enter_selection() == kBackedOut) {
      show_header(kSectionRangeArea);
      show_header(kSectionRangeLabel);
      line = last_used_line();
      value_state = line != 0;
      if (line == 0) line = 1;
      continue;
    }
    if (!tell_selected() || confirm() == 0) {
      line = 1;
      value_state = false;
      continue;
    }
    const int done = run_changes();
    // The failure that put the run back stays on the screen until the user
    // has seen it.
    if (done == kMsgChangePutBack && message_pending) wait_for_return();
    show_change_screen();
    st.page = 1;
    show_field_list_page();
    if (done == kMsgChangeDone) {
      show_with_counts(kPlaceChangeLines, done,
                       counted(st.last_result.changed, "employee") + " changed");
    } else {
      show_message(kPlaceChangeLines, done, "");
    }
    return;
  }
}

namespace {

void begin_changes() {
  st = ChangeValuesState{};
  show_change_screen();
}

Status prepare_changes() {
  const Status read = read_control_record(st.files.employees);
  if (read != kOk) return read;
  int put_back = 0;
  if (recover_journals(&put_back) == 0 && put_back > 0) {
    show_message(kPlaceChangeStart, kMsgRunRolledBack, "");
  }
  st.page = 1;
  show_field_list_page();
  apply_decimals(control_record.decimals);
  set_lookup_table(kSectionLineEntry, 1, &kLineEntries);
  set_lookup_table(kSectionRangeEntry, 1, &kRangeEntries);
  return kOk;
}

void choose_change(int entry) {
  if (entry == kMenuChange) change_values();
}

}  // namespace

int change_values_program() {
  static const char* const options[] = {nullptr, "Change"};
  run_program({kChangeValuesTitle, kChangeValuesVersion, kChangeValuesProgram, begin_changes,
               [](FileRequest* requests) { change_requests(st.files, requests); }, prepare_changes,
               options, kMenuEntries, nullptr, kQuitToModuleMenu, choose_change});
}
