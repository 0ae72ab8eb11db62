#pragma once
// The menu choice Clear: posted transactions of a date range deleted with
// their lines and unlinked from their employee's chain.
#include "payroll/posting_run.h"

// Menu choice "Clear" once its authorization is granted.
void clear_run(PostingRun& run);

// What the clear of one header came to.
enum class ClearOutcome {
  kKept,     // outside the range, not posted, or held (a line at stage 8 or
             // taken by job cost); or its employee is not on file
  kCleared,  // deleted with its lines
  kFailed,   // a deletion failed (reported)
};

// Clears header |record_no| when it is posted and nothing holds it.
ClearOutcome clear_header(PostingRun& run, int32_t record_no, void (*progress)(), int* status);

// The walk over the range keys: every clearable header deleted. Returns 0,
// or the error that ended it (already reported); *cleared counts them.
int clear_transactions(PostingRun& run, void (*progress)(), int* cleared);

constexpr int kMsgClearDone = 291;
constexpr int kMsgNothingToClear = 292;
