#include "payroll/posting_units.h"

#include <chrono>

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
