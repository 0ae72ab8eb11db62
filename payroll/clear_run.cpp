#include "payroll/clear_run.h"

#include "dialogs/confirm.h"
#include "dialogs/message.h"
#include "dialogs/screen_header.h"
#include "payroll/chain.h"
#include "payroll/date_range.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/posting_steps.h"
#include "payroll/posting_units.h"
#include "payroll/quick_edit_screen.h"
#include "payroll/record_fields.h"
#include "payroll/run_counts.h"
#include "payroll/update_transactions.h"
#include "records/record_op.h"
#include "screen/console.h"
#include "screen/screen_format.h"

namespace {

void show_progress() {
  // A section the screens lack is shown.
  (void)show_section_values(kSectionProgress, 1);
  move_cursor(0, 0);
}

// Whether a line of either chain keeps the header: a line at stage 8, or
// one linked to job cost that job cost has not taken over yet.
int header_is_held(PostingRun& run, bool* held) {
  *held = false;
  for (bool deduction : {false, true}) {
    for (int32_t n : deduction ? run.deduction_lines : run.earnings_lines) {
      int r = read_line(run, n);
      if (r != 0) return r;
      RecordFields l(run.files.lines, kEmployeeGroup);
      const bool job_cost_pending =
          l.whole(kFieldLineJobCostLink) != 0 && l.whole(kFieldLineJobCostTaken) == 0;
      if (l.error != 0) return l.error;
      if (run.line_stage == kStageHeldOutside || job_cost_pending) {
        *held = true;
        return 0;
      }
    }
  }
  return 0;
}

// Deletes every line of one chain of the header in hand.
int delete_lines(PostingRun& run, bool deduction) {
  for (int32_t n : deduction ? run.deduction_lines : run.earnings_lines) {
    int32_t record_no = n;
    int r = record_op(kEmployeeGroup, record_no, run.files.lines, kOpDelete);
    if (r != 0) return r;
    ++run.unit_lines;
  }
  return 0;
}

}  // namespace

ClearOutcome clear_header(PostingRun& run, int32_t record_no, void (*progress)(), int* status) {
  *status = 0;
  // A clear deletes as it goes: the lines it reads are held only while it
  // looks at them.
  struct Forget {
    UnitRecords& records;
    ~Forget() { records.clear(); }
  } forget{run.records};
  auto failed = [status](int r) {
    *status = r;
    return ClearOutcome::kFailed;
  };
  bool found = false;
  int r = read_if_in_use(run.files.headers, kEmployeeGroup, record_no, &found);
  if (r != 0) return failed(r);
  if (!found) return ClearOutcome::kKept;
  run.header_recno = record_no;
  RecordFields h(run.files.headers, kEmployeeGroup);
  const int32_t date = h.whole(kFieldHeaderTransactionDate);
  int32_t header_status = h.whole(kFieldPostingStatus);
  run.employee_recno = h.whole(kFieldHeaderEmployee);
  if (h.whole(kFieldHeaderFirstEarning) == 0 && h.whole(kFieldHeaderFirstDeduction) == 0) {
    header_status = kHeaderPosted;
  }
  if (h.error != 0) return failed(h.error);
  r = read_if_in_use(run.files.employees, kEmployeeGroup, run.employee_recno, &found);
  if (r != 0) return failed(r);
  if (!found || date < run.date_from || date > run.date_to || header_status != kHeaderPosted) {
    return ClearOutcome::kKept;
  }
  bool held = false;
  r = load_line_chains(run);
  if (r == 0) r = header_is_held(run, &held);
  if (r != 0) return failed(r);
  if (held) return ClearOutcome::kKept;
  if (progress != nullptr) progress();
  r = delete_lines(run, false);
  if (r == 0) r = delete_lines(run, true);
  if (r != 0) return failed(r);
  RecordFields e(run.files.employees, kEmployeeGroup);
  int32_t first = e.whole(kFieldTransactionFirst);
  int32_t last = e.whole(kFieldTransactionLast);
  if (e.error != 0) return failed(e.error);
  r = chain_unlink_delete(first, last, record_no, run.files.headers, kFieldNext, kFieldPrevious);
  if (r != 0) return failed(r);
  e.set_whole(kFieldTransactionFirst, first);
  e.set_whole(kFieldTransactionLast, last);
  if (e.error != 0) return failed(e.error);
  r = record_op(kEmployeeGroup, run.employee_recno, run.files.employees, kOpPut);
  if (r != 0) return failed(r);
  return ClearOutcome::kCleared;
}

int clear_transactions(PostingRun& run, void (*progress)(), int* cleared) {
  run.lookups.clear();
  return walk_headers_in_units(
      run,
      [&](int32_t n, int* status) {
        if (run.progress != nullptr && !run.progress->step()) {
          *status = kMsgClearStopped;
          return HeaderStep::kStop;
        }
        switch (clear_header(run, n, progress, status)) {
          case ClearOutcome::kCleared:
            return HeaderStep::kDone;
          case ClearOutcome::kKept:
            return HeaderStep::kSkipped;
          case ClearOutcome::kFailed:
            break;
        }
        // A header half deleted would lose its lines or its place in the
        // employee's chain: the unit is put back whole.
        return HeaderStep::kFailed;
      },
      cleared);
}

void clear_run(PostingRun& run) {
  if (enter_date_range(run) != 0) return;
  draw_section_text(kSectionProgress);
  draw_section_text(kSectionClear);
  int cleared = 0;
  int status = 0;
  bool ended = false;
  if (confirm() != 0) {
    RunLog log;
    log.start(kEntryClearRun, static_cast<int32_t>(run.date_from),
              static_cast<int32_t>(run.date_to));
    run.log = &log;
    RunProgress progress("Clearing", "transactions read");
    run.progress = &progress;
    status = clear_transactions(run, show_progress, &cleared);
    run.progress = nullptr;
    ended = status == 0 || status == kMsgClearStopped;
  }
  blank_section_values(kSectionDateRange, 1);
  show_header(kSectionClear);
  show_header(kSectionProgress);
  // A failure has been reported already; otherwise the clerk learns how the
  // clear ended, above all when it found nothing to do.
  if (ended && cleared == 0 && status == 0) {
    show_message(kPlaceClear, kMsgNothingToClear, "");
  } else if (ended) {
    show_with_counts(
        kPlaceClear, status != 0 ? status : kMsgClearDone,
        counted(cleared, "transaction") + ", " + counted(run.lines_done, "line") + " deleted");
  }
}
