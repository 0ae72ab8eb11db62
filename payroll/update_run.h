#pragma once
// The menu choice Update: the date range, the confirmation, and the walk
// of index 15 that posts every postable header of the range.
#include "payroll/posting_run.h"

// Menu choice "Update".
void update_run(PostingRun& run);

// What the posting of one header came to.
enum class HeaderOutcome {
  kPassed,         // outside the range, not postable, or posted already
  kPosted,         // wholly posted now
  kNoEmployee,     // its employee is not on file: left as it is
  kNoHistoryRoom,  // its totals are posted; the history files lack room (285/286 shown)
  kFailed,         // a step failed (reported); its lines keep their stages
};

// Posts header |record_no| (steps 3 to 12 of the walk). |progress|, when
// not null, is called once the header is known to be posted. *status
// receives the number that ended the run (kNoHistoryRoom, kFailed).
HeaderOutcome post_header(PostingRun& run, int32_t record_no, void (*progress)(), int* status);

// The walk over the range keys of |run| (set by set_range_keys): every
// header posted in key order. Returns 0 when the walk reached the end of
// the range, else the number that ended it (285, 286 or an error, already
// reported). *posted counts the headers posted, *no_employee those left
// because their employee is not on file.
int post_transactions(PostingRun& run, void (*progress)(), int* posted, int* no_employee);

constexpr int kMsgEmployeeNotOnFile = 288;
constexpr int kMsgUpdateDone = 289;
constexpr int kMsgNothingToPost = 290;
constexpr int kPlaceUpdate = 194;
