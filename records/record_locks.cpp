#include "records/record_locks.h"

#include "records/file_slot.h"
#include "services/file_op.h"

namespace {

int record_size(int handle) {
  FileSlot* slot = slot_of(handle);
  return slot == nullptr ? 0 : slot->record_length;
}

}  // namespace

int lock_record(int32_t record_no, int handle) {
  if (slot_of(handle) == nullptr) return kFopBadHandle;
  return file_lock(record_no, record_size(handle), handle);
}

int unlock_record(int32_t record_no, int handle) {
  if (slot_of(handle) != nullptr) file_unlock(record_no, record_size(handle), handle);
  return 0;
}

int lock_header(int handle) {
  int rc;
  do {
    rc = lock_record(0, handle);
  } while (rc == kFopLocked);
  return rc;
}
