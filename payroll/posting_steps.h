#pragma once
// The posting steps of one transaction header and its lines. Each works on
// the records in the files' buffers (the header in file 13, its employee in
// file 1, the line in file 14), reads the code records it needs with the
// waiting get and puts back what it changed. A line step is skipped when
// the line's stage shows it done and raises the stage when it completes.
// Every routine returns 0, or the error already reported by the record
// layer, which ends the run.
#include "payroll/posting_run.h"

// Reads and changes go through the unit's records (run.records): each
// record is read once and written once, when the unit ends.

// Header step: the header's hours, days, weeks, deposit, tips and income
// into the employee's month, quarter and year to date, and its paid date as
// the employee's last paid date; the header's status becomes 1. Skipped
// when the status is 1 or more.
int post_header_totals(PostingRun& run);

// The line's amount and its W.C. amount (run.line_amount, run.wc_amount),
// and for an earnings line the facts of its pay type that the later steps
// use (run.paytype_flag, run.no_wc_wages).
int line_amounts(PostingRun& run, bool deduction);

// Line step 1: the pay type's or deduction code's totals. Nothing is done,
// and the stage stays, when the line names no code record.
int post_code_totals(PostingRun& run, bool deduction);

// The employee's W.C. wages of an earnings line with a work compensation
// code, unless its pay type is left out of them.
int post_wc_wages(PostingRun& run);

// Line step 5: the work compensation record of the line's code, with the
// days worked under the code in this header, credited once.
int post_wc(PostingRun& run, bool deduction);

// Line step 6: the union record of the line's union number.
int post_union(PostingRun& run, bool deduction);

// The days-worked tables of the header in hand, from every earnings line.
int fill_days_tables(PostingRun& run);

// Reads line |record_no| into the buffer of file 14 and takes its stage.
int read_line(PostingRun& run, int32_t record_no);

// Stores |stage| in the line in hand and puts the line back.
int set_line_stage(PostingRun& run, int stage);

// The lines of the header in hand, each chain first to last, into
// run.earnings_lines and run.deduction_lines, every link checked: a line
// outside the file, a free one or one met twice marks the lines' file
// damaged (kMsgLineChainDamaged, reported and returned).
int load_line_chains(PostingRun& run);

// Reads record |record_no| of |handle| (through the unit) when it is a
// record in use. Returns 0 with *found set; a record number of 0 or beyond
// the file is not found, one beyond the header's places that the file
// holds names the header damaged (kMsgDataFileDamaged). Other errors are
// reported and returned.
int read_in_use(PostingRun& run, int handle, int group, int32_t record_no, bool* found);

// True when the hours of a stored value must be converted to decimal.
double decimal_hours(double stored);
