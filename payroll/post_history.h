#pragma once
// The history steps of a transaction line: its amounts into the history
// record of its code (and cost center, work compensation code and union)
// in the chain of its employee, its job and its cost center, a record being
// added in key order when the chain has none; and the check, before any
// line of a header is posted, that the history files have room for the
// records the header will add.
#include "payroll/posting_run.h"

// Owner kind |owner_kind| (kOwnerKindEmployee, kOwnerKindJob,
// kOwnerKindCostCenter; the job or cost center is the file-11 record in
// hand, run.owner_recno): line step 2, 3 or 4. Its negative is count mode:
// only the walk, adding 1 to run.count16 or run.count17 when the record
// does not exist. Returns 0 or the error already reported (a failed add of
// a record ends the run).
int post_history(PostingRun& run, bool deduction, int owner_kind);

// The job (when line field 404 is 0) and the cost center of the line in
// hand: the file-11 record whose key begins with the line's eight
// characters of field 281 or 48, read into the buffer of file 11, its
// number in run.owner_recno (0 when there is none).
int find_job(PostingRun& run);
int find_cost_center(PostingRun& run);

// 0 when files 16 and 17 can take the new history records of every line of
// the header in hand; otherwise message 285 or 286 naming the file, and
// that number is returned (or an error, already reported).
int history_space_check(PostingRun& run);

constexpr int kMsgDeductionHistoryFull = 285;
constexpr int kMsgEarningsHistoryFull = 286;
constexpr int kPlaceHistorySpace = 190;
