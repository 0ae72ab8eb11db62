#include "payroll/employee_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "dialogs/menu.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "forms/field_input.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_list_print.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_edit_screen.h"
#include "records/catalogue.h"
#include "records/record_op.h"
#include "reports/print_layout.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "screen/video_state.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "services/status.h"
#include "shell/program_entry.h"
#include "text/format.h"

// The one state shared by the dialogue, the list and the labels.
EmployeeListState employee_list_state;

namespace {

constexpr int kPlaceStatusFlags = 0;
// Used as a start position: 11 fields passed means that entry begins at field 12, include_active.
constexpr int kFirstStatusField = 11;  // fields passed before the first status flag
constexpr double kLargestShort = 32767;

// References into the global state. employee_list assigns a fresh value to the same object, so
// these and the screen bindings to its members stay valid.
EmployeeListState& st = employee_list_state;
ListSelection& sel = st.selection;

// Every file is only read, and required: a failure leaves for the module
// menu.
void list_requests(FileRequest* requests) {
  EmployeeListFiles& f = st.files;
  const FileRequest table[] = {
      {kFileEmployeeMaster, kReadOnlyAccess, 0, &f.employees},
      {kFileEmployeeNumberIndex, kReadOnlyAccess, 0, &f.by_number},
      {kFileEmployeeNameIndex, kReadOnlyAccess, 0, &f.by_name},
      {kFileEmployeeSocialIndex, kReadOnlyAccess, 0, &f.by_social},
      {kFilePayTypes, kReadOnlyAccess, 0, &f.pay_types},
      {kFileDeductionCodes, kReadOnlyAccess, 0, &f.deductions},
      {kFileWorkCompUnion, kReadOnlyAccess, 0, &f.codes},
      {kFileWorkCompUnionIndex, kReadOnlyAccess, 0, &f.code_index},
      {kFileCostCenterJob, kReadOnlyAccess, 0, &f.cost_centers},
      {kFileCostCenterJobIndex, kReadOnlyAccess, 0, &f.cost_index},
      {kFileDeductionHistory, kReadOnlyAccess, 0, &f.deduction_history},
      {kFileEarningsHistory, kReadOnlyAccess, 0, &f.earnings_history},
      {0, 0, 0, nullptr},
  };
  std::copy(std::begin(table), std::end(table), requests);
}

// Field 3 of the control record of the file on `handle`: the upper bound of
// its codes.
int32_t code_count(int handle) {
  int32_t record_no = 0;
  int32_t count = 0;
  if (record_op(kControlGroup, record_no, handle, kOpGet) == 0) {
    // A missing field is shown; 0 stands.
    (void)get_whole_field(handle, kControlGroup, kFieldCapacity, &count);
  }
  return count;
}

// The control records the list reads before its first screen.
Status read_list_controls() {
  // Without its control record the list prints from an empty one.
  (void)read_control_record(st.files.employees);
  st.deduction_codes = code_count(st.files.deductions);
  st.pay_type_codes = code_count(st.files.pay_types);
  return kOk;
}

void set_code_ranges() {
  char high[16];
  format_text(high, "%ld", st.deduction_codes);
  // A check the screens lack is shown; the field takes any number.
  (void)set_field_range(kSectionDeductionRange, 2, "1", high);
  (void)set_field_range(kSectionDeductionRange, 3, "1", high);
  format_text(high, "%ld", st.pay_type_codes);
  (void)set_field_range(kSectionEarningsRange, 2, "1", high);
  (void)set_field_range(kSectionEarningsRange, 3, "1", high);
}

void bind_selection() {
  void* const selection_fields[] = {nullptr,
                                    &sel.sequence,
                                    sel.first_number,
                                    sel.last_number,
                                    sel.first_name,
                                    sel.last_name,
                                    &sel.first_dept,
                                    &sel.last_dept,
                                    &sel.first_class1,
                                    &sel.last_class1,
                                    &sel.first_class2,
                                    &sel.last_class2,
                                    sel.include_active,
                                    sel.include_inactive,
                                    sel.include_closed};
  // A field the screens lack is shown and left unbound.
  for (int f = 1; f <= 14; ++f)
    (void)bind_field(kModeScreen, kSectionSelection, f, selection_fields[f]);
  (void)bind_field(kModeScreen, kSectionNameOrder, 15, sel.first_name_first);
  (void)bind_field(kModeScreen, kSectionDeductionOptions, 1, sel.deduction_detail);
  (void)bind_field(kModeScreen, kSectionDeductionOptions, 2, sel.deduction_totals);
  (void)bind_field(kModeScreen, kSectionDeductionRange, 2, &sel.first_deduction);
  (void)bind_field(kModeScreen, kSectionDeductionRange, 3, &sel.last_deduction);
  (void)bind_field(kModeScreen, kSectionEarningsOptions, 1, sel.earnings_detail);
  (void)bind_field(kModeScreen, kSectionEarningsOptions, 2, sel.earnings_totals);
  (void)bind_field(kModeScreen, kSectionEarningsRange, 2, &sel.first_pay_type);
  (void)bind_field(kModeScreen, kSectionEarningsRange, 3, &sel.last_pay_type);
  (void)bind_field(kModeScreen, kSectionLabels, 1, &sel.labels_per_employee);
}

// Blanks the whole area of a section: its texts and its fields.
void erase_section(int section) {
  FormatEntry* area = find_format_entry(section, kKindArea);
  // A section without an area entry has nothing to blank.
  if (area == nullptr) return;
  const int top = entry_row(*area);
  const int left = entry_column(*area);
  const int bottom = entry_byte(*area, kAreaBottomRow);
  const int right = entry_byte(*area, kAreaRightColumn);
  for (int row = top; row <= bottom; ++row) {
    // Both edge columns belong to the area, hence the + 1: columns 5 to 74 make 70 blanks.
    put_text(row, left, ATTR_NORMAL, "%*r", right - left + 1, ' ');
  }
}

void draw_section(int section) {
  draw_section_text(section);
  // A section the screens lack is shown.
  (void)show_section_values(section, 1);
}

// The screens of a new dialogue, each field at its default, with the layout
// prompt below them: the clerk sees what the print will take before
// choosing the layout.
void draw_dialogue_screens() {
  for (int section = kSectionLayoutList; section <= kSectionNameOrder; ++section) {
    erase_section(section);
  }
  draw_section(kSectionSelection);
  draw_section(kSectionNameOrder);
  for (int section = kSectionDeductionOptions; section <= kSectionEarningsRange; ++section) {
    draw_section(section);
  }
  draw_section_text(kSectionLayoutAnswer);
}

// Backing out of the layout choice leaves the screens without their values.
void blank_dialogue_screens() {
  erase_section(kSectionLayoutList);
  erase_section(kSectionLayoutAnswer);
  blank_section_values(kSectionSelection, 1);
  blank_section_values(kSectionNameOrder, 1);
  for (int section = kSectionDeductionOptions; section <= kSectionLabels; ++section) {
    blank_section_values(section, 1);
  }
}

// The screens the chosen layout asks for: labels per employee for a label
// layout, the history screens for a list with history lines, neither else.
void draw_layout_screens() {
  erase_section(kSectionLayoutList);
  for (int section = kSectionDeductionOptions; section <= kSectionLabels; ++section) {
    erase_section(section);
  }
  if (st.label_mode) {
    draw_section(kSectionLabels);
  } else if (st.detail_lines > 0) {
    for (int section = kSectionDeductionOptions; section <= kSectionEarningsRange; ++section) {
      draw_section(section);
    }
  }
}

// Reads what the dialogue needs of the chosen layout: labels across on
// line 1, physical lines of line 4. A list layout without line 4 is told
// here (message 52), where the clerk chose it; the print does not tell it
// again. Returns 0 or the failure of the load.
int inspect_layout() {
  int r = load_layout();
  if (r != 0) return r;
  int usable = 0;
  int counter = 0;
  int sub_lines = 0;
  int across = 0;
  // A line the layout lacks is shown when it is chosen; its counts stay 0.
  (void)line_info(kLineLabel, &usable, &counter, &sub_lines, &across);
  st.label_mode = across != 0;
  st.detail_lines = 0;
  if (!st.label_mode) (void)line_info(kLineDeduction, &usable, &counter, &st.detail_lines, nullptr);
  release_layout();
  return 0;
}

// Enters `section` from the field `position` fields after its first.
int input_from(int section, int position) { return input_section(section, 1, &position); }

bool any_status_chosen() {
  return is_yes(sel.include_active) || is_yes(sel.include_inactive) || is_yes(sel.include_closed);
}

// The steps of the dialogue. After kNameOrder the path splits: labels go on to kLabelCount and
// kPrintLabels, a list goes through the deduction and earnings questions to kPrintList.
enum DialogueState {
  kChooseLayout = 1,
  kSelection,
  kNameOrder,
  kDeductionOptions,
  kDeductionRange,
  kEarningsOptions,
  kEarningsRange,
  kPrintList,
  kLabelCount,
  kPrintLabels,
  kDialogueEnd,
};

void run_dialogue() {
  set_selection_defaults(sel, st.deduction_codes, st.pay_type_codes);
  bind_selection();
  draw_dialogue_screens();
  int state = kChooseLayout;
  int selection_position = 0;
  while (state != kDialogueEnd) {
    switch (state) {
      case kChooseLayout: {
        st.layout_position = -1;
        if (choose_layout(&st.layout_position) == kBackedOut) {
          blank_dialogue_screens();
          state = kDialogueEnd;
          break;
        }
        if (inspect_layout() != 0) break;
        draw_layout_screens();
        selection_position = 0;
        state = kSelection;
        break;
      }
      case kSelection: {
        int r = input_from(kSectionSelection, selection_position);
        if (r != 0 && r != kBackedOut) {
          state = kDialogueEnd;
          break;
        }
        selection_position = 0;
        if (r == kBackedOut) {
          state = kChooseLayout;
        } else if (r == 0 && !any_status_chosen()) {
          show_message(kPlaceStatusFlags, kMsgInvalidEntry, "");
          selection_position = kFirstStatusField;
        } else if (r == 0) {
          state = kNameOrder;
        }
        break;
      }
      case kNameOrder: {
        int r = input_from(kSectionNameOrder, 0);
        if (r != 0 && r != kBackedOut) {
          state = kDialogueEnd;
          break;
        }
        if (r == kBackedOut) {
          state = kSelection;
        } else if (r == 0) {
          state = st.label_mode ? kLabelCount : kDeductionOptions;
          if (!st.label_mode && st.detail_lines == 0) {
            // Without a history line the sections are not asked and not printed.
            for (char* answer : {sel.deduction_detail, sel.deduction_totals, sel.earnings_detail,
                                 sel.earnings_totals}) {
              std::strcpy(answer, "N");
            }
            state = kPrintList;
          }
        }
        break;
      }
      case kDeductionOptions: {
        int r = input_from(kSectionDeductionOptions, 0);
        if (r != 0 && r != kBackedOut) {
          state = kDialogueEnd;
          break;
        }
        if (r == kBackedOut) {
          state = kNameOrder;
        } else if (r == 0 && (is_yes(sel.deduction_detail) || is_yes(sel.deduction_totals))) {
          // A section the screens lack is shown.
          (void)show_section_values(kSectionDeductionRange, 1);
          state = kDeductionRange;
        } else if (r == 0) {
          blank_section_values(kSectionDeductionRange, 1);
          state = kEarningsOptions;
        }
        break;
      }
      case kDeductionRange: {
        int r = input_from(kSectionDeductionRange, 0);
        if (r != 0 && r != kBackedOut) {
          state = kDialogueEnd;
          break;
        }
        if (r == kBackedOut) state = kDeductionOptions;
        if (r == 0) state = kEarningsOptions;
        break;
      }
      case kEarningsOptions: {
        int r = input_from(kSectionEarningsOptions, 0);
        if (r != 0 && r != kBackedOut) {
          state = kDialogueEnd;
          break;
        }
        if (r == kBackedOut) {
          // Back the way the user came: through the code range when it was asked.
          state = is_yes(sel.deduction_detail) || is_yes(sel.deduction_totals) ? kDeductionRange
                                                                               : kDeductionOptions;
        } else if (r == 0 && (is_yes(sel.earnings_detail) || is_yes(sel.earnings_totals))) {
          // A section the screens lack is shown.
          (void)show_section_values(kSectionEarningsRange, 1);
          state = kEarningsRange;
        } else if (r == 0) {
          blank_section_values(kSectionEarningsRange, 1);
          state = kPrintList;
        }
        break;
      }
      case kEarningsRange: {
        int r = input_from(kSectionEarningsRange, 0);
        if (r != 0 && r != kBackedOut) {
          state = kDialogueEnd;
          break;
        }
        if (r == kBackedOut) state = kEarningsOptions;
        if (r == 0) state = kPrintList;
        break;
      }
      case kPrintList:
        // Its failures are shown as they come; the dialogue starts again.
        (void)print_employee_list();
        state = kDialogueEnd;
        break;
      case kLabelCount: {
        int r = input_from(kSectionLabels, 0);
        if (r != 0 && r != kBackedOut) {
          state = kDialogueEnd;
          break;
        }
        if (r == kBackedOut) state = kNameOrder;
        if (r == 0) state = kPrintLabels;
        break;
      }
      case kPrintLabels:
        state = print_employee_labels() == kBackedOut ? kLabelCount : kDialogueEnd;
        break;
      default:
        state = kDialogueEnd;
        break;
    }
  }
}

void begin_list() {
  st = EmployeeListState{};
  show_header(kHeaderClearAndDraw);
}

Status prepare_list() {
  const Status read = read_list_controls();
  set_code_ranges();
  return read;
}

void choose_from_list(int entry) {
  if (entry == 1) run_dialogue();
}

}  // namespace

void open_employee_list_files() {
  FileRequest requests[kMaxProgramFiles + 1] = {};
  list_requests(requests);
  // Every file is required: a failure leaves for the module menu.
  (void)open_program_files(requests);
  (void)read_list_controls();
}

void set_selection_defaults(ListSelection& s, int32_t deduction_codes, int32_t pay_type_codes) {
  // Zeroes the character arrays too. The fills below stop one byte short of each array, so its
  // last byte stays NUL.
  s = ListSelection{};
  s.sequence = 1;
  // Blanks to z is meant as the whole range: in ASCII the blank sorts before the digits and
  // letters, and no letter or digit sorts after z.
  std::memset(s.first_number, ' ', kEmployeeNumberSize - 1);
  std::memset(s.last_number, 'z', kEmployeeNumberSize - 1);
  std::memset(s.first_name, ' ', kEmployeeNameSize - 1);
  std::memset(s.last_name, 'z', kEmployeeNameSize - 1);
  s.first_dept = s.first_class1 = s.first_class2 = 0;
  // The highest value of a signed 16-bit number, so the default range ends where such codes end.
  s.last_dept = s.last_class1 = s.last_class2 = kLargestShort;
  // Everything is included and printed by default; only the name order below starts as N.
  for (char* answer : {s.include_active, s.include_inactive, s.include_closed, s.deduction_detail,
                       s.deduction_totals, s.earnings_detail, s.earnings_totals}) {
    std::strcpy(answer, "Y");
  }
  std::strcpy(s.first_name_first, "N");
  s.first_deduction = 1;
  // The defaults span the same limits, 1 to the code count, that set_code_ranges gives the fields.
  s.last_deduction = deduction_codes;
  s.first_pay_type = 1;
  s.last_pay_type = pay_type_codes;
  s.labels_per_employee = 1;
}

int employee_list() {
  static const char* const options[] = {nullptr, "Print"};
  run_program({kEmployeeListTitle, kEmployeeListVersion, kEmployeeListProgram, begin_list,
               list_requests, prepare_list, options, 1, nullptr, kQuitToModuleMenu,
               choose_from_list});
}
