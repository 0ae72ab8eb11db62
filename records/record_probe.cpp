#include "records/record_probe.h"

#include <cstdint>

#include "records/data_file_header.h"
#include "records/journal.h"
#include "services/file_op.h"
#include "services/file_slot.h"

int probe_record(int handle, int32_t record_no) {
  const FileSlot* slot = slot_of(handle);
  if (slot == nullptr || record_no < 0 || slot->record_length == 0) return kRecordAbsent;
  int64_t offset = static_cast<int64_t>(record_no) * slot->record_length;
  if (offset > INT32_MAX) return kRecordAbsent;
  // A read of a region another station holds fails with 6; this process's
  // own locks do not count, and none is taken or released here. What a dead
  // station left half written is put back, and the mark read again.
  uint8_t mark[kFreeMarkLength];
  int r;
  while ((r = unit_read_at(mark, offset, kFreeMarkLength, handle)) == kFopOk &&
         journal_check(handle) == 1) {
  }
  if (r == kFopLocked) return kRecordLockedElsewhere;
  if (r != 0 || is_free_image(mark)) return kRecordAbsent;
  return kRecordUsed;
}
