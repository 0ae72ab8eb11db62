#include "payroll/posting_units.h"

#include <chrono>

#include "payroll/date_range.h"
#include "payroll/posting_run.h"
#include "records/damage_mark.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "services/failure_report.h"
#include "services/file_slot.h"

int HeaderUnits::before_header() {
  if (open_) return 0;
  int r = begin_unit();
  if (r == 0) open_ = true;
  return r;
}

int HeaderUnits::finish() {
  if (!open_) return 0;
  open_ = false;
  const auto start = std::chrono::steady_clock::now();
  const int r = end_unit();
  stats_.ending_seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++stats_.units;
  return r;
}

int HeaderUnits::give_up() {
  if (!open_) return 0;
  open_ = false;
  return abort_unit();
}

int walk_headers_in_units(PostingRun& run, const std::function<HeaderStep(int32_t, int*)>& step,
                          int* done) {
  *done = 0;
  HeaderUnits units;
  int in_unit = 0;  // headers done in the unit in hand
  // The log's entry of the unit in hand goes into it, so that the entry and
  // the headers it counts reach the files together or not at all; a last
  // part with no unit open is a unit of its own.
  // A run that changed nothing leaves the log as it was too.
  auto log_part = [&](bool last, int status) {
    if (run.log == nullptr) return 0;
    if (in_unit == 0 && run.unit_lines == 0 && status == 0 && run.log->entry.part == 1) return 0;
    run.log->entry.count1 = in_unit;
    run.log->entry.count2 = run.unit_lines;
    return run.log->write_part(last, status);
  };
  // What the unit holds in memory goes with it, written or put back.
  auto forget = [&] {
    run.records.clear();
    run.chains.clear();
  };
  // A unit put back takes its entry with it; the run's end is still logged,
  // unless the run's first unit was put back: then the run left nothing,
  // the log included.
  auto failed = [&](int status) {
    forget();
    units.give_up();
    run.unit_stats = units.stats();
    in_unit = 0;
    run.unit_lines = 0;
    if (run.log != nullptr && run.log->entry.part > 1) log_part(true, status);
    return status;
  };
  // Ends the unit in hand, its headers done for good unless ending fails:
  // the records it changed are written, then its entry, then it ends.
  auto finish = [&](int status, bool last) {
    int r = run.records.flush();
    if (r != 0) return failed(r);
    r = log_part(last, status);
    forget();
    if (r != 0) {
      units.give_up();
      run.unit_stats = units.stats();
      return r;
    }
    r = units.finish();
    if (r == 0) {
      *done += in_unit;
      run.lines_done += run.unit_lines;
    }
    in_unit = 0;
    run.unit_lines = 0;
    run.unit_stats = units.stats();
    if (r != 0) log_part(true, r);
    return r != 0 ? r : status;
  };
  run.unit_lines = 0;
  run.lines_done = 0;
  // A file marked damaged takes no change: the run ends before its first.
  for (int handle : {run.files.employees, run.files.pay_types, run.files.deductions,
                     run.files.codes, run.files.cost_centers, run.files.headers, run.files.lines,
                     run.files.deduction_history, run.files.earnings_history}) {
    if (const int marked = handle >= 0 ? file_damage_mark(handle) : 0; marked != 0) {
      return failed(report_condition(kPlaceRecordOp, marked, slot_file_name(handle).c_str()));
    }
  }
  for (;;) {
    const int32_t n = next_header_in_range(run);
    if (n == 0) return finish(0, true);
    if (n < 0) return finish(-n, true);
    int r = units.before_header();
    if (r != 0) return failed(r);
    int status = 0;
    switch (step(n, &status)) {
      case HeaderStep::kDone:
        if (++in_unit == run.headers_per_unit && (r = finish(0, false)) != 0) return r;
        break;
      case HeaderStep::kSkipped:
        break;
      case HeaderStep::kStop:
        return finish(status, true);
      case HeaderStep::kFailed:
        return failed(status);
    }
  }
}
