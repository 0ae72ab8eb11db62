#pragma once
// Screen work of quick edit over the screen-format sections: data fields
// pointed at an employee field, and the shown values of a line blanked.
#include "services/status.h"

// Points the first field of |section| (a data field of the employee
// master) at |field|, so that showing and input read and write that field
// of the record buffer. Returns 0, or the message number reported when the
// section has no field.
Status bind_data_field(int section, int field);

// Writes blanks over the shown values of every field of |section| at line
// |line| (the section's occurrence).
void blank_section_values(int section, int line);
