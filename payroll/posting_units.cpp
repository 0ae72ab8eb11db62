#include "payroll/posting_units.h"

#include <chrono>

#include "payroll/date_range.h"
#include "payroll/posting_run.h"
#include "records/journal.h"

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
  // Ends the unit in hand, its headers done for good unless ending fails.
  auto finish = [&](int status) {
    const int r = units.finish();
    if (r == 0) *done += in_unit;
    in_unit = 0;
    run.unit_stats = units.stats();
    return r != 0 ? r : status;
  };
  for (;;) {
    const int32_t n = next_header_in_range(run);
    if (n == 0) return finish(0);
    if (n < 0) return finish(-n);
    int r = units.before_header();
    if (r != 0) return finish(r);
    int status = 0;
    switch (step(n, &status)) {
      case HeaderStep::kDone:
        if (++in_unit == run.headers_per_unit && (r = finish(0)) != 0) return r;
        break;
      case HeaderStep::kSkipped:
        break;
      case HeaderStep::kStop:
        return finish(status);
      case HeaderStep::kFailed:
        units.give_up();
        run.unit_stats = units.stats();
        return status;
    }
  }
}
