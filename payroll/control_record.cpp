/*
 * Loads record 0 of the employee master into one structure shared by the program, and divides
 * hours by a standard from it. Fields are read into a local copy through a table of field numbers
 * and targets, and the shared record is replaced by a single assignment at the end.
 */
#include "payroll/control_record.h"

#include <cstdint>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "records/field_access.h"
#include "records/record_op.h"

ControlRecord control_record;

namespace {

// Through the whole-number reader, which checks the catalogue's type, so a
// field of another width is refused rather than read past its byte.
Status read_byte(int handle, int field, int* out) {
  int32_t value = 0;
  Status r = get_whole_field(handle, kControlGroup, field, &value);
  // The target is written only after a successful read.
  if (r == 0) *out = value;
  return r;
}

}  // namespace

Status read_control_record(int handle) {
  int32_t record_no = 0;
  Status r = record_op(kControlGroup, record_no, handle, kOpGet);
  if (r != 0) return r;
  ControlRecord loaded;
  struct {
    int field;
    int* target;
  } const fields[] = {
      {kFieldAmountDecimals, &loaded.amount_decimals},
      {kFieldTotalDecimals, &loaded.total_decimals},
      {kFieldUnitsDecimals, &loaded.units_decimals},
      {kFieldDaysDecimals, &loaded.days_decimals},
      {kFieldHoursPerDay, &loaded.hours_per_day},
      {kFieldHoursPerWeek, &loaded.hours_per_week},
      {kFieldHoursStoredHmm, &loaded.hours_stored_hmm},
      {kFieldHoursShownHmm, &loaded.hours_shown_hmm},
  };
  for (const auto& f : fields) {
    r = read_byte(handle, f.field, f.target);
    if (r != 0) return r;
  }
  // The table is a narrowed copy made once here, so a later change to amount_decimals alone would
  // not reach it.
  loaded.decimals[kDecimalsAmount] = static_cast<uint8_t>(loaded.amount_decimals);
  loaded.decimals[kDecimalsTotal] = static_cast<uint8_t>(loaded.total_decimals);
  loaded.decimals[kDecimalsUnits] = static_cast<uint8_t>(loaded.units_decimals);
  loaded.decimals[kDecimalsSpare] = 0;
  loaded.decimals[kDecimalsDays] = static_cast<uint8_t>(loaded.days_decimals);
  control_record = loaded;
  return kOk;
}

// The quotient is not rounded: 20 hours at 8 per day give 2.5.
double divide_by_standard_hours(double hours, int per) {
  if (per == 0) return 0;
  return hours / per;
}
