#pragma once
// The control record of the employee master (record 0 of file 1, group 1):
// the decimals, the standard hours and the hours forms that every payroll
// program reads once when it starts.
#include <cstdint>

#include "services/status.h"

// Entries of the decimals table (a screen field's decimals category c takes
// entry c - 1).
constexpr int kDecimalsTableSize = 5;
constexpr int kDecimalsAmount = 0;  // category 1: line amounts, pay, unit and deposit rates
constexpr int kDecimalsTotal = 1;   // category 2: accumulated money totals
constexpr int kDecimalsUnits = 2;   // category 3: unit quantities
constexpr int kDecimalsSpare = 3;   // category 4: the byte after the units decimals
constexpr int kDecimalsDays = 4;    // category 5: days, weeks, hour-derived quantities

struct ControlRecord {
  int amount_decimals = 2;
  int total_decimals = 2;
  int units_decimals = 2;
  int days_decimals = 2;
  int hours_per_day = 0;  // 0 disables the conversions that divide by it
  int hours_per_week = 0;
  int hours_stored_hmm = 0;  // nonzero: hours values are held as hours.minutes
  int hours_shown_hmm = 0;   // nonzero: hours are shown as hours:minutes
  // Fields 18, 29, 19, the byte after 19 as loaded (always 0: field 19 is
  // one byte), 20.
  uint8_t decimals[kDecimalsTableSize] = {2, 2, 2, 0, 2};
};

// The control record of the running program.
extern ControlRecord control_record;

// Reads record 0 of the employee master open on |handle| in group 1 and
// fills control_record (every field the payroll programs read) and its
// decimals table. Returns 0 or the error of record_op or get_field, already
// reported; control_record is unchanged on failure.
Status read_control_record(int handle);

// |hours| / per, or 0 when |per| is 0 (a company without standard hours).
double divide_by_standard_hours(double hours, int per);
