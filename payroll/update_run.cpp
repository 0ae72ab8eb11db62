#include "payroll/update_run.h"

#include "dialogs/confirm.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "payroll/control_record.h"
#include "payroll/date_range.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "payroll/post_history.h"
#include "payroll/posting_steps.h"
#include "payroll/posting_units.h"
#include "payroll/quick_edit_screen.h"
#include "payroll/record_fields.h"
#include "payroll/run_counts.h"
#include "payroll/update_transactions.h"
#include "platform/dos_files.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/file_op.h"
#include "services/file_slot.h"

namespace {

void show_progress() {
  // A section the screens lack is shown.
  (void)show_section_values(kSectionProgress, 1);
  move_cursor(0, 0);
}

// Every step of every line of one chain of the header in hand.
int post_lines(PostingRun& run, bool deduction) {
  for (int32_t n : deduction ? run.deduction_lines : run.earnings_lines) {
    int r = read_line(run, n);
    if (r == 0) r = line_amounts(run, deduction);
    if (r == 0) r = post_code_totals(run, deduction);
    if (r == 0 && !deduction) r = post_wc_wages(run);
    if (r == 0) r = post_history(run, deduction, kOwnerKindEmployee);
    if (r == 0) r = find_job(run);
    if (r == 0 && run.owner_recno != 0) r = post_history(run, deduction, kOwnerKindJob);
    if (r == 0) r = find_cost_center(run);
    if (r == 0 && run.owner_recno != 0) r = post_history(run, deduction, kOwnerKindCostCenter);
    if (r == 0) r = post_wc(run, deduction);
    if (r == 0) r = post_union(run, deduction);
    if (r != 0) return r;
    ++run.unit_lines;
  }
  return 0;
}

}  // namespace

HeaderOutcome post_header(PostingRun& run, int32_t record_no, void (*progress)(), int* status) {
  *status = 0;
  auto failed = [status](int r) {
    *status = r;
    return HeaderOutcome::kFailed;
  };
  bool found = false;
  int r = read_in_use(run, run.files.headers, kEmployeeGroup, record_no, &found);
  if (r != 0) return failed(r);
  if (!found) {
    // A key of the date index that names no transaction would post a free
    // record's bytes: the index is marked damaged as a fault of its tree is.
    // Shown next, whether the mark could be written or not.
    (void)mark_index_damaged(run.files.date_index);
    return failed(show_message(kPlaceRecordOp, kMsgIndexDamaged,
                               slot_file_name(run.files.date_index).c_str()));
  }
  run.header_recno = record_no;
  RecordFields h(run.files.headers, kEmployeeGroup);
  const int32_t date = h.whole(kFieldHeaderTransactionDate);
  const int32_t postable = h.whole(kFieldHeaderPostable);
  const int32_t header_status = h.whole(kFieldPostingStatus);
  run.header_weeks = h.number(kFieldHeaderWeeks);
  run.header_income = h.number(kFieldHeaderIncome);
  run.header_hours = 0;
  for (int field :
       {kFieldHeaderRegularHours, kFieldHeaderOvertimeHours, kFieldHeaderPremiumHours}) {
    run.header_hours =
        add_hours(h.number(field), run.header_hours, control_record.hours_stored_hmm);
  }
  run.employee_recno = h.whole(kFieldHeaderEmployee);
  if (h.error != 0) return failed(h.error);
  if (date < run.date_from || date > run.date_to || postable == 0 ||
      header_status == kHeaderPosted) {
    return HeaderOutcome::kPassed;
  }
  if (progress != nullptr) progress();

  r = read_in_use(run, run.files.employees, kEmployeeGroup, run.employee_recno, &found);
  if (r != 0) return failed(r);
  if (!found) return HeaderOutcome::kNoEmployee;
  RecordFields e(run.files.employees, kEmployeeGroup);
  run.employee_type = e.whole(kFieldEmployeeType);
  if (e.error != 0) return failed(e.error);

  // Its lines are known, every link checked, before anything is posted.
  r = load_line_chains(run);
  if (r == 0) r = post_header_totals(run);
  if (r == 0) r = fill_days_tables(run);
  if (r != 0) return failed(r);
  r = history_space_check(run);
  if (r == kMsgDeductionHistoryFull || r == kMsgEarningsHistoryFull) {
    *status = r;
    return HeaderOutcome::kNoHistoryRoom;
  }
  if (r != 0) return failed(r);
  r = post_lines(run, false);
  if (r == 0) r = post_lines(run, true);
  if (r != 0) return failed(r);
  r = run.records.get(run.files.headers, kEmployeeGroup, record_no);
  if (r != 0) return failed(r);
  h.set_whole(kFieldPostingStatus, kHeaderPosted);
  if (h.error != 0) return failed(h.error);
  run.records.put(run.files.headers, kEmployeeGroup, record_no);
  return HeaderOutcome::kPosted;
}

// The program holds its files exclusively: no other station's lock can lie
// in them, so their transfers need no test.
void trust_data_files(const PostingFiles& f, bool trust) {
  for (int handle : {f.employees, f.pay_types, f.deductions, f.codes, f.cost_centers, f.headers,
                     f.lines, f.deduction_history, f.earnings_history}) {
    if (handle >= 0 && dos_handle_exclusive(handle)) file_trust_transfers(handle, trust);
  }
}

int post_transactions(PostingRun& run, void (*progress)(), int* posted, int* no_employee) {
  *no_employee = 0;
  run.lookups.clear();
  trust_data_files(run.files, true);
  struct Untrust {
    const PostingFiles& files;
    ~Untrust() { trust_data_files(files, false); }
  } untrust{run.files};
  return walk_headers_in_units(
      run,
      [&](int32_t n, int* status) {
        if (run.progress != nullptr && !run.progress->step()) {
          *status = kMsgUpdateStopped;
          return HeaderStep::kStop;
        }
        switch (post_header(run, n, progress, status)) {
          case HeaderOutcome::kPosted:
            return HeaderStep::kDone;
          case HeaderOutcome::kNoEmployee:
            ++*no_employee;
            return HeaderStep::kSkipped;
          case HeaderOutcome::kPassed:
            return HeaderStep::kSkipped;
          case HeaderOutcome::kNoHistoryRoom:
            // The header keeps its posted totals (status 1) and no line of
            // it is touched: the next run goes on with it.
            return HeaderStep::kStop;
          case HeaderOutcome::kFailed:
            break;
        }
        // A failed step may have left a line's W.C. wages or days credited
        // without a stage to say so: the unit is put back.
        return HeaderStep::kFailed;
      },
      posted);
}

void update_run(PostingRun& run) {
  if (enter_date_range(run) != 0) return;
  if (confirm() == 0) {
    blank_section_values(kSectionDateRange, 1);
    return;
  }
  draw_section_text(kSectionProgress);
  // Out at once: a short run reads no key before its display is erased, and
  // the clerk must still see that it ran.
  flush_output();
  int posted = 0;
  int no_employee = 0;
  RunLog log;
  log.start(kEntryUpdateRun, static_cast<int32_t>(run.date_from),
            static_cast<int32_t>(run.date_to));
  run.log = &log;
  int r = 0;
  {
    RunProgress progress("Posting", "transactions read");
    run.progress = &progress;
    r = post_transactions(run, show_progress, &posted, &no_employee);
    run.progress = nullptr;
  }
  if (r != 0 && r != kMsgUpdateStopped) return;
  show_header(kSectionProgress);
  blank_section_values(kSectionDateRange, 1);
  if (r == kMsgUpdateStopped) {
    show_with_counts(
        kPlaceUpdate, r,
        counted(posted, "transaction") + ", " + counted(run.lines_done, "line") + " posted");
    return;
  }
  // The clerk learns how the run ended, above all when it found nothing to do.
  if (no_employee != 0) {
    show_message(kPlaceUpdate, kMsgEmployeeNotOnFile, "");
  } else {
    if (posted == 0) {
      show_message(kPlaceUpdate, kMsgNothingToPost, "");
    } else {
      show_with_counts(
          kPlaceUpdate, kMsgUpdateDone,
          counted(posted, "transaction") + ", " + counted(run.lines_done, "line") + " posted");
    }
  }
}
