#pragma once
// The change log's entries of a change values run: one for every field of
// every employee the run changed (payroll/change_log.h), and one for the
// run that names its change lines and its selection ranges.
#include <string>

#include "payroll/change_fields.h"

// "Regular Pay Rate *1.05; Pension Plan? Y; selected: Employee Number 000001
// to 000030": each change line's label and text, then each selected entry's
// label and range as the range shows it.
std::string change_run_text(const ChangeRun& run);

// Appends the run's entry: `employees` changed, `fields` changed over them,
// and change_run_text. Returns 0 or the error, reported.
int log_change_run(int log_handle, const ChangeRun& run, long employees, long fields);
