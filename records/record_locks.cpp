#include "records/record_locks.h"

#include <chrono>
#include <thread>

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

int lock_record(int32_t record_no, int handle) {
  if (slot_of(handle) == nullptr) return kFopBadHandle;
  return file_lock(record_no, record_size(handle), handle);
}

int unlock_record(int32_t record_no, int handle) {
  if (slot_of(handle) != nullptr) file_unlock(record_no, record_size(handle), handle);
  return 0;
}

int lock_header(int handle) {
  // Tried again without a fixed delay, but after a pause that grows while
  // the header stays taken: every attempt is a system call on the same
  // file, and a crowd of them slows the holder down.
  std::chrono::nanoseconds pause = kFirstLockPause;
  int rc;
  while ((rc = lock_record(0, handle)) == kFopLocked) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (pause < kLongestLockPause) pause *= 2;
  }
  return rc;
}
