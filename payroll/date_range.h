#pragma once
// The date range of an update or a clear: entered on screen-format section
// 1, and the keys of index 15 (transaction date, employee number) that
// bound it.
#include "payroll/posting_run.h"

// Asks for the first and last transaction date (defaults 0 and the
// calendar's last day, "12.31.99") and builds the range keys. A first date
// after the last is refused (message 287) and asked again. Returns 0, or 45
// when the user backed out (the shown dates are blanked).
int enter_date_range(PostingRun& run);

// The keys of index 15 around the range: low_key below every header of
// date_from, high_key above every header of date_to. Returns 0 or the
// error already reported.
int set_range_keys(PostingRun& run);

// The next key of index 15 above low_key within the range, which replaces
// low_key. Returns its header's record number; 0 when the range holds no
// more; or minus an error, already reported.
int32_t next_header_in_range(PostingRun& run);

constexpr int kMsgDatesReversed = 287;
constexpr int kPlaceDateRange = 191;
