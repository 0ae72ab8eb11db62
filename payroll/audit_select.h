#pragma once
// The payroll audit's selection: the pending transactions of the chosen
// employees and dates, in employee order (sequences 1-3: through the
// employee index 2, 3 or 4, each employee's headers in its chain) or in
// transaction order (sequence 4: through index 15, transaction date and
// then employee number).
#include <cstdint>
#include <functional>

#include "payroll/audit_run.h"

constexpr int kPlaceAuditScan = 0;
constexpr int kSequenceTransactions = 4;

// Whether the employee in the master's record buffer is chosen: its number
// within the first and last number, its name not below the first name over
// that name's length and not above the last name over its length.
bool audit_employee_selected(const AuditRun& run);

// Calls |each| with the record number of every chosen header, with the
// header and its employee the current records of their files. Returns 0,
// the first nonzero answer of |each|, or an error already shown (an index
// scan that ends otherwise than at its end is shown at place 0).
int scan_audit_transactions(AuditRun& run, const std::function<int(int32_t header)>& each);
