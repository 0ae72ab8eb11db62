/*
 * Answers the local date and time from the system clock, or a fixed value for as long as one is
 * set.
 */
#include "platform/clock.h"

#include <time.h>

namespace {
bool fixed = false;
DosDateTime fixed_when = {};
}  // namespace

DosDateTime dos_date_time() {
  if (fixed) return fixed_when;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0; a leap second of 60 is given as 59 to stay in
  // range.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec < 60 ? local.tm_sec : 59};
}

void set_fixed_clock(const DosDateTime& when) {
  fixed = true;
  fixed_when = when;
}

void clear_fixed_clock() { fixed = false; }
