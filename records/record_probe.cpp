#include "records/record_probe.h"

#include <cstdint>

#include "records/data_file_header.h"
#include "services/file_op.h"
#include "services/file_slot.h"

int probe_record(int handle, int32_t record_no) {
  const FileSlot* slot = slot_of(handle);
  if (slot == nullptr || record_no < 0 || slot->record_length == 0) return kRecordAbsent;
  int64_t offset = static_cast<int64_t>(record_no) * slot->record_length;
  if (offset > INT32_MAX) return kRecordAbsent;
  if (file_seek(handle, static_cast<int32_t>(offset)) != 0) return kRecordAbsent;
  // A read of a region another station holds fails with 6; this process's
  // own locks do not count, and none is taken or released here.
  uint8_t mark[kFreeMarkLength];
  int r = file_read(mark, -1, kFreeMarkLength, handle);
  if (r == kFopLocked) return kRecordLockedElsewhere;
  if (r != 0 || is_free_image(mark)) return kRecordAbsent;
  return kRecordUsed;
}
