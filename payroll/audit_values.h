#pragma once
// The payroll audit's figures of one transaction and of its lines, in the
// company's decimals and hours forms (control_record).
#include "payroll/audit_run.h"
#include "services/status.h"

constexpr char kBelowMinimumText[] = "*** Below Minimum ***";

// Reads the minimum wage (field 28) and the deduction codes taken off the
// gross (field 370 "Y", codes 371, 373, ... 389) from record 0 of the
// employee master on |handle|. Returns 0 or the error, already reported.
Status read_audit_controls(int handle, AuditControls& controls);

// Whether pay of |gross| for the three hours of a header (stored form) is
// below |minimum| per hour: the rate, rounded to the rate decimals, against
// the minimum. No hours is never below it.
bool below_minimum(double regular, double overtime, double premium, double gross, double minimum);

// The amount of an earnings line: |hours| (stored form) x |rate| when paid
// per hour, else |rate| itself, rounded to the amount decimals; plus units x
// unit rate rounded; the sum rounded again.
double earnings_line_amount(double hours, double rate, bool by_hours, double units,
                            double unit_rate);

// Whether deduction |code| is one of the codes taken off the gross.
bool taken_off_gross(const AuditControls& controls, int code);

// The summary page's categories of a pay type: its kind (0-2, or 3 when
// |special|), its leave category 4-6 ('S', 'V', 'O'), and 7 for every line.
// Returns how many of |out| are filled.
int earnings_categories(int pay_kind, bool special, char leave_kind, int out[3]);

// Adds an earnings line to each of its categories.
void add_to_categories(AuditTotals& totals, const int* categories, int count, double hours,
                       double amount, double units);

// Adds a deduction line to the summary page's row of its tax kind: the
// three federal kinds (1-3), a state's unemployment (kind 4), a state's or a
// local tax (kind 0 with a state, else a local code), or "Other" when kind
// and codes are all 0.
void add_deduction_by_kind(AuditTotals& totals, int tax_kind, int state, int local, double amount,
                           double second);
