#pragma once
// Labels the data tool prints beside field numbers: the employee field list's
// labels for the employee master, the payroll files' own names elsewhere.
#include <string>

// The label of `field` of `group` of payroll file `file`, or "" when none.
std::string field_label(int file, int group, int field);
