#include "records/record_locks.h"

#include <chrono>
#include <thread>

#include "records/journal.h"
#include "services/file_op.h"
#include "services/file_slot.h"

namespace {

constexpr std::chrono::nanoseconds kFirstLockPause{500};
constexpr std::chrono::nanoseconds kLongestLockPause{32000};

int record_size(int handle) {
  FileSlot* slot = slot_of(handle);
  return slot == nullptr ? 0 : slot->record_length;
}

}  // namespace

// A lock just granted may have been a dead station's: its half-written
// change is put back before the caller reads under it.
int after_granted(int32_t record_no, int handle) {
  const int checked = journal_check(handle);
  if (checked == 0 || checked == 1) return kFopOk;
  file_unlock(record_no, record_size(handle), handle);
  return checked;
}

int lock_record(int32_t record_no, int handle) {
  if (slot_of(handle) == nullptr) return kFopBadHandle;
  const bool held_before = file_lock_held(record_no, record_size(handle), handle);
  const int rc = file_lock(record_no, record_size(handle), handle);
  return rc == kFopOk && !held_before ? after_granted(record_no, handle) : rc;
}

int unlock_record(int32_t record_no, int handle) {
  if (slot_of(handle) == nullptr) return 0;
  if (unit_keeps_lock(record_no, record_size(handle), handle)) return 0;
  file_unlock(record_no, record_size(handle), handle);
  return 0;
}

int lock_header(int handle) {
  // Tried again without a fixed delay, but after a pause that grows while
  // the header stays taken: every attempt is a system call on the same
  // file, and a crowd of them slows the holder down.
  std::chrono::nanoseconds pause = kFirstLockPause;
  const auto since = std::chrono::steady_clock::now();
  int rc;
  while ((rc = lock_record(0, handle)) == kFopLocked) {
    if (unit_wait_expired(since)) return rc;
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (pause < kLongestLockPause) pause *= 2;
  }
  return rc;
}
