#pragma once
// The payroll audit's printing (the layout loaded, the destination chosen
// and the two work files created): the transactions with their earnings
// and deduction lines, the summaries per pay type and per deduction code,
// and the summary page.
#include "payroll/audit_run.h"
#include "services/status.h"

// Starts the output, binds the layout's program fields, prints every
// chosen transaction and, when any was printed, the end of the report.
// Returns 0 or an error already shown.
Status print_audit(AuditRun& run);

// Page control before layout lines |a|, |b| and |c| (0 for none) are
// printed: a new page when they do not fit on this one, or before the
// first page. A new page repeats the transaction heading and its section
// heading before an earnings or deduction line, and the summary heading
// before a summary line.
void print_with_paging(AuditRun& run, int a, int b = 0, int c = 0);
