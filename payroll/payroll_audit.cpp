/*
 * Drives the payroll audit from its menu to the finished print. One shared run object holds the
 * open files, the controls, the user's choices and the work files. Preparation reads the control
 * values through the employee file, and the menu's one entry then starts a dialogue that moves
 * forward and back between layout, sequence, ranges and destination. Once a destination is chosen,
 * the report is printed with two temporary work files, and the dialogue ends.
 */
#include "payroll/payroll_audit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "dialogs/menu.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "forms/field_input.h"
#include "payroll/audit_print.h"
#include "payroll/audit_run.h"
#include "payroll/audit_values.h"
#include "payroll/audit_work_files.h"
#include "payroll/control_record.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "reports/destination.h"
#include "reports/print_layout.h"
#include "reports/report_pages.h"
#include "screen/screen_format.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "services/status.h"
#include "shell/leave_program.h"
#include "shell/program_entry.h"

namespace {

constexpr int kMenuEntries = 1;
constexpr int kMenuPrint = 1;
constexpr int kFirstSection = kAuditSectionLayouts;
constexpr int kLastSection = kAuditSectionRanges;

AuditRun audit_run;

}  // namespace

namespace {

// The slot addresses point into `f`, so it must stay in place while the files are being opened.
// The caller's array needs room for eleven entries: ten files and the zero entry that ends the
// list.
void audit_requests(AuditFiles& f, FileRequest* requests) {
  const FileRequest table[] = {
      {kFileEmployeeMaster, kReadOnlyAccess, 0, &f.employees},
      {kFileEmployeeNumberIndex, kReadOnlyAccess, 0, &f.indexes[0]},
      {kFileEmployeeNameIndex, kReadOnlyAccess, 0, &f.indexes[1]},
      {kFileEmployeeSocialIndex, kReadOnlyAccess, 0, &f.indexes[2]},
      {kFilePayTypes, kReadOnlyAccess, 0, &f.pay_types},
      {kFileDeductionCodes, kReadOnlyAccess, 0, &f.deductions},
      {kFilePostingLog, kReadOnlyAccess, 0, &f.posting_log},
      {kFileTransactionHeaders, kReadOnlyAccess, 0, &f.headers},
      {kFileTransactionLines, kReadOnlyAccess, 0, &f.lines},
      {kFileTransactionDateIndex, kReadOnlyAccess, 0, &f.header_index},
      {0, 0, 0, nullptr},
  };
  std::copy(std::begin(table), std::end(table), requests);
}

}  // namespace

Status open_audit_files(AuditFiles& files) {
  FileRequest requests[kMaxProgramFiles + 1] = {};
  audit_requests(files, requests);
  return open_program_files(requests);
}

namespace {

void bind_choices(AuditChoices& c) {
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kAuditSectionSequence, 1, &c.sequence);
  // The order here is the field order on the screen: `first_date` stands fifth, so it is bound to
  // field 5. Moving an entry binds the later choices to other fields.
  void* const fields[] = {c.first_number,
                          c.last_number,
                          c.first_name,
                          c.last_name,
                          &c.first_date,
                          &c.last_date,
                          &c.first_pay_type,
                          &c.last_pay_type,
                          &c.first_deduction,
                          &c.last_deduction,
                          c.sum_earnings,
                          c.sum_deductions,
                          c.skip_without_cost_center};
  int number = 1;
  // A field the screens lack is shown and left unbound.
  for (void* field : fields) (void)bind_field(kModeScreen, kAuditSectionRanges, number++, field);
}

// Both ends are included: 2 to 5 covers all four dialogue sections, 4 to 5 just sequence and
// ranges.
void blank_sections(int first, int last) {
  for (int section = first; section <= last; ++section) show_header(section);
}

void redraw() {
  show_header(kHeaderClearAndDraw);
  draw_section_text(kAuditSectionTitle);
}

// The work files, the print and the end of the report (the layout loaded
// and the destination chosen).
void print_report(AuditRun& run) {
  // The two work files exist together or not at all: if the second cannot be created, the first is
  // removed and nothing is printed.
  int r = create_work_file(run.pay_type_work, kPayTypeWorkSuffix);
  if (r == 0) {
    r = create_work_file(run.deduction_work, kDeductionWorkSuffix);
    if (r != 0) remove_work_file(run.pay_type_work);
  }
  if (r == 0) {
    // Its failures are shown as they come; the work files go all the same.
    (void)print_audit(run);
    remove_work_file(run.pay_type_work);
    remove_work_file(run.deduction_work);
  }
  // Reached after a failed creation too, because the caller has already loaded the layout and
  // chosen the destination, and both must be given up.
  end_prompt();
  close_output();
  release_layout();
  redraw();
}

// Layout, sequence, ranges, destination; back from each goes to the one
// before it.
void audit_dialogue(AuditRun& run) {
  // Defaults are set once per dialogue, outside the loop, so stepping back keeps what was typed
  // while a new Print starts afresh.
  set_audit_defaults(run.choices);
  bind_choices(run.choices);
  int listed = -1;
  int ranges_position = 0;
  enum { kLayout, kSequence, kRanges, kDestination } state = kLayout;
  for (;;) {
    switch (state) {
      case kLayout: {
        draw_section_text(kAuditSectionLayouts);
        draw_section_text(kAuditSectionLayoutChoice);
        if (choose_layout(&listed) == kBackedOut) {
          blank_sections(kFirstSection, kLastSection);
          return;
        }
        // The choices take the place of the layout list.
        blank_sections(kAuditSectionLayouts, kAuditSectionLayouts);
        for (int section : {kAuditSectionSequence, kAuditSectionRanges}) {
          draw_section_text(section);
          // A section the screens lack is shown.
          (void)show_section_values(section, 1);
        }
        state = kSequence;
        break;
      }
      case kSequence: {
        int position = 0;
        int r = input_section(kAuditSectionSequence, 1, &position);
        if (r == kBackedOut) {
          blank_sections(kAuditSectionSequence, kAuditSectionRanges);
          // Forgets the earlier pick, so the layout list starts as on first entry.
          listed = -1;
          state = kLayout;
        } else if (r != 0) {
          // Any other nonzero result ends the whole dialogue, here and at the ranges.
          return;
        } else {
          // Going forward starts the ranges at their first field, even after an earlier visit.
          ranges_position = 0;
          state = kRanges;
        }
        break;
      }
      case kRanges: {
        int r = input_section(kAuditSectionRanges, 1, &ranges_position);
        if (r == kBackedOut) {
          state = kSequence;
        } else if (r != 0) {
          return;
        } else {
          state = kDestination;
        }
        break;
      }
      case kDestination: {
        // Each pass through this state loads the layout again, so backing out must release it
        // first; otherwise `print_report` releases it.
        if (load_layout() != 0) return;
        if (select_destination() == kBackedOut) {
          release_layout();
          ranges_position = kStartAtLastField;
          state = kRanges;
          break;
        }
        print_report(run);
        return;
      }
    }
  }
}

Status prepare_audit() {
  AuditRun& run = audit_run;
  // The audit's own controls are read only after the control record succeeds, and the screen is
  // drawn only when both have.
  Status read = read_control_record(run.files.employees);
  if (read == kOk) read = read_audit_controls(run.files.employees, run.controls);
  if (read != kOk) return read;
  redraw();
  return kOk;
}

void choose_from_audit(int entry) {
  if (entry == kMenuPrint) audit_dialogue(audit_run);
}

}  // namespace

int payroll_audit() {
  // Entry numbers start at 1, so slot 0 is unused and "Print" sits at `kMenuPrint`.
  static const char* const options[] = {nullptr, "Print"};
  run_program({kAuditTitle, kAuditVersion, kAuditProgram, [] { audit_run = AuditRun{}; },
               [](FileRequest* requests) { audit_requests(audit_run.files, requests); },
               prepare_audit, options, kMenuEntries, nullptr, kQuitToModuleMenu,
               choose_from_audit});
}
