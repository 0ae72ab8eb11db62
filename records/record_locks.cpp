#include "records/record_locks.h"

#include "records/journal.h"
#include "services/file_op.h"
#include "services/file_slot.h"

namespace {

int record_size(int handle) {
  FileSlot* slot = slot_of(handle);
  return slot == nullptr ? 0 : slot->record_length;
}

}  // namespace

// A lock just granted may have been a dead station's: its half-written
// change is put back before the caller reads under it.
Status after_granted(int32_t record_no, int handle) {
  const int checked = journal_check(handle);
  if (checked == 0 || checked == 1) return kFopOk;
  (void)file_unlock(record_no, record_size(handle), handle);  // fails only for a lock not held
  return Status{checked};
}

Status lock_record(int32_t record_no, int handle) {
  if (slot_of(handle) == nullptr) return kFopBadHandle;
  const bool held_before = file_lock_held(record_no, record_size(handle), handle);
  const Status rc = file_lock(record_no, record_size(handle), handle);
  return rc == kFopOk && !held_before ? after_granted(record_no, handle) : rc;
}

void unlock_record(int32_t record_no, int handle) {
  if (slot_of(handle) == nullptr) return;
  if (unit_keeps_lock(record_no, record_size(handle), handle)) return;
  (void)file_unlock(record_no, record_size(handle), handle);  // fails only for a lock not held
}

Status lock_header(int handle) {
  if (slot_of(handle) == nullptr) return kFopBadHandle;
  const int size = record_size(handle);
  if (file_lock_held(0, size, handle)) return file_lock(0, size, handle);
  // Waited for in the kernel: a waiting station costs the holder nothing,
  // and it is woken as soon as the header is free.
  const Status rc = file_lock_wait(0, size, handle, false, unit_wait_limit_ms());
  return rc == kFopOk ? after_granted(0, handle) : rc;
}
