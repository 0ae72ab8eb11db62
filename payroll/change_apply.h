#pragma once
// The walk of change values over the employees: the selection test, the
// new value of a field, and the run as one unit of work, so that a run
// stopped half-way (killed, a power cut, a full disk) leaves every employee
// as before it and can simply be run again.
#include <cstdint>
#include <functional>

#include "payroll/change_fields.h"

// The files of the walk.
struct ChangeFiles {
  int employees = -1;   // 1
  int by_number = -1;   // 2
  int change_log = -1;  // 18; -1: the run writes no entries
  int pay_types = -1;   // 5; -1: no rate follows the regular rate
};

// 1 when the employee in the record buffer of |employees| lies in every
// selection range, else 0.
int employee_matches(const ChangeRun& run, int employees);

// The value an arithmetic change gives: |op| one of + - * /, division by 0
// keeping |current|; rounded (mode N) to |decimals| unless |round| is false,
// then held within low..high.
double changed_value(double current, char op, double operand, bool round, int decimals, double low,
                     double high);

// Called for each employee put back, with the record bytes before and
// after its changes (|length| bytes each).
using ChangedEmployee =
    std::function<void(int32_t record_no, const uint8_t* before, const uint8_t* after, int length)>;

// The status of a run that its working display stopped.
constexpr int kMsgChangeStopped = 365;

struct ChangeResult {
  long changed = 0;  // employees changed (and kept)
  long fields = 0;   // fields those employees changed, each one a log entry
  int status = 0;    // 0, or the error that put the run back (reported)
};

// How many employees of the key range of index 2 match the selection, read
// as apply_changes would read them; |status| is 0 or the index error that
// ended the count (shown).
long count_selected(const ChangeRun& run, const ChangeFiles& files, int* status);

// Changes every employee in the key range of index 2 that matches the
// selection, in key order, as one unit of work: when anything fails, the
// whole run is put back and |changed| is 0. A changed regular pay rate is
// followed by the overtime and premium rates as in the quick edit (given the
// pay types' file), except a rate that a line of the run changes itself.
// With a change log, the unit also holds an entry for every field it changed
// and, when it changed any, one for the run (payroll/change_run_log.h).
// |each| (may be empty) is called for every employee changed; |working| (may
// be empty) with each employee read, for the working display: when it
// answers false the run is put back and ends with kMsgChangeStopped.
ChangeResult apply_changes(ChangeRun& run, const ChangeFiles& files, const ChangedEmployee& each,
                           const std::function<bool()>& working);
