#pragma once
// The payroll product's program table: VNPY00 to VNPY27 and VNPY50 to
// VNPY58 with the group file that holds each.
#include "shell/dispatch.h"

constexpr int kPayrollProgramCount = 37;

// The 37 rows and the closing empty row; no entry routines. A group file
// copies it and fills in the entry routines of its own rows.
extern const ProgramEntry payroll_program_table[kPayrollProgramCount + 1];

// Gives the row `name` of `table` (ended by an empty row) its entry
// routine. False when no row has that name.
bool set_entry_routine(ProgramEntry* table, const char* name, int (*entry)());
