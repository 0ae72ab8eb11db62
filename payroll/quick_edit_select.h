#pragma once
// Finding the employee to edit in the quick edit.
#include "payroll/quick_edit.h"

// Finds the employee by line 1's field (the typed beginning, or the one
// after the last found when nothing is typed), locks and reads it and shows
// every specified line. Returns 0 with the employee in hand, or 45 when the
// user backed out. A key not found or an employee locked elsewhere is
// reported and the key is asked again.
int select_employee(QuickEditState& st);
