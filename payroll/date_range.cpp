/*
 * Turns two transaction dates into a pair of index keys and steps through the headers between
 * them. The dialogue stores the dates in the run and has the bounds built; next_header_in_range
 * then moves low_key forward on each call, so a second walk needs set_range_keys again. Building
 * the bounds overwrites the record buffer of the header file.
 */
#include "payroll/date_range.h"

#include <cstring>

#include "dialogs/message.h"
#include "forms/field_input.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_edit_screen.h"
#include "payroll/record_fields.h"
#include "payroll/update_transactions.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "screen/screen_format.h"
#include "services/file_slot.h"
#include "services/status.h"

namespace {

constexpr int kFieldFirstDate = 1;
constexpr int kFieldLastDate = 2;
constexpr uint32_t kHighestRecordNumber = 0x7FFFFFFF;

}  // namespace

int set_range_keys(PostingRun& run) {
  const int headers = run.files.headers;
  const int index = run.files.date_index;
  // The buffer is emptied before the date goes in, so the employee number stays at its lowest in
  // the low key.
  clear_record_buffer(headers);
  RecordFields h(headers, kEmployeeGroup);
  h.set_whole(kFieldHeaderTransactionDate, static_cast<int32_t>(run.date_from));
  if (h.error != 0) return h.error;
  int r = build_key(run.low_key, &run.key_length, 0, headers, index);
  if (r != 0) return r;
  // Filling also replaces the date set above, so the last date has to be stored afterwards.
  fill_record_buffer(headers);
  h.set_whole(kFieldHeaderTransactionDate, static_cast<int32_t>(run.date_to));
  if (h.error != 0) return h.error;
  // This length is dropped: both keys come from the same index, and run.key_length serves for
  // both.
  int length = 0;
  return build_key(run.high_key, &length, static_cast<int32_t>(kHighestRecordNumber), headers,
                   index);
}

int32_t next_header_in_range(PostingRun& run) {
  const FoundRecord n = find_key(run.low_key, run.key_length, kFindNext, run.files.date_index);
  if (n.status == kErrKeyNotFound) return 0;
  if (!n.found()) {
    return -show_message(kPlaceFindKey, n.status, slot_file_name(run.files.date_index).c_str());
  }
  // The find has already put the new key into low_key, so it is compared after the step; a key
  // equal to high_key still counts.
  if (std::memcmp(run.low_key, run.high_key, static_cast<size_t>(run.key_length)) > 0) return 0;
  return n.record;
}

int enter_date_range(PostingRun& run) {
  // A field the screens lack is shown and left unbound.
  (void)bind_field(kModeScreen, kSectionDateRange, kFieldFirstDate, &run.date_from);
  (void)bind_field(kModeScreen, kSectionDateRange, kFieldLastDate, &run.date_to);
  run.date_from = 0;
  run.date_to = kLastDay;
  // A section the screens lack is shown.
  (void)show_section_values(kSectionDateRange, 1);
  for (;;) {
    int position = 0;
    int r = input_section(kSectionDateRange, 1, &position);
    if (r == kBackedOut) {
      blank_section_values(kSectionDateRange, 1);
      return kBackedOut;
    }
    if (r != 0) return r;
    // Equal dates pass and give a range of one day.
    if (run.date_from <= run.date_to) break;
    show_message(kPlaceDateRange, kMsgDatesReversed, "");
  }
  return set_range_keys(run);
}
