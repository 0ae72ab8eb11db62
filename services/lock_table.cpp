/*
 * Locks and unlocks byte ranges of open files by one of two routes, chosen by os_type. For the
 * types listed in table_os_type, region_lock keeps an arena copy of each lock's record in
 * lock_table and sends the request through system_request; for the others the platform's region
 * locks do the work. A table entry is found again only by its full record, so lock, unlock and
 * query must give the same handle, offset and length. A failed lock returns -1 with the cause in
 * run_time_error.
 */
#include "services/lock_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/region_locks.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/error_map.h"
#include "services/file_slot.h"
#include "services/system_state.h"

namespace {

uint8_t* lock_table[kLockTableSize];

bool table_os_type() {
  return os_type == kOsNetWare || os_type == kOsVector7F || os_type == kOsTableOnly ||
         os_type == kOsDosNetwork || os_type == kOsConcurrentDos;
}

// The comparison includes the name built from the file slot, so an entry matches only while the
// slot still holds the same prefix, company and number.
int find_lock(const uint8_t* record) {
  for (int i = 0; i < kLockTableSize; ++i)
    if (lock_table[i] && std::memcmp(lock_table[i], record, kLockRecordSize) == 0) return i;
  return -1;
}

int free_slot() {
  for (int i = 0; i < kLockTableSize; ++i)
    if (!lock_table[i]) return i;
  return -1;
}

void drop(int slot) {
  arena_free(lock_table[slot]);
  lock_table[slot] = nullptr;
}

// How the next lock request waits: by default one attempt, exclusive.
struct Waiting {
  bool wait = false;
  bool shared = false;
  int limit_ms = 0;
};
// Set by lock_bytes_waiting for one request and read by system_request, which spares region_lock
// the extra arguments. It must go back to the default afterwards, or later single attempts would
// wait too.
Waiting waiting;

// The OS type's own request; 0 or an errno value.
int system_request(const uint8_t* record, int handle, uint32_t offset, uint32_t length,
                   int unlock) {
  // Every OS type's lock is the same Linux lock; a wait is the same wait.
  if (!unlock && waiting.wait && os_type != kOsTableOnly) {
    return platform_lock_region_wait(handle, offset, length, waiting.shared, waiting.limit_ms);
  }
  switch (os_type) {
    case kOsTableOnly:
      return 0;
    case kOsNetWare:
      return netware_physical_lock(handle, offset, length, unlock);
    case kOsVector7F:
      extended_error = 0;
      return named_lock_67h(handle, offset, length,
                            reinterpret_cast<const char*>(record + kLockName), unlock);
    default:
      return dos_lock_5c(handle, offset, length, unlock);
  }
}

// Copies a NUL-terminated field of at most `width` bytes.
void copy_field(char* dst, const char* src, size_t width) {
  size_t n = 0;
  while (n < width && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
}

}  // namespace

void make_lock_record(uint8_t* record, int handle, int32_t offset, int length) {
  // The bytes behind the name must be zero, because find_lock compares whole records.
  std::memset(record, 0, kLockRecordSize);
  put_be16(record + kLockHandle, static_cast<uint16_t>(handle));
  put_be32(record + kLockOffset, static_cast<uint32_t>(offset));
  put_be16(record + kLockLength, static_cast<uint16_t>(length));
  char prefix[sizeof(FileSlot::file_prefix) + 1] = "";
  char company[sizeof(FileSlot::file_company) + 1] = "";
  int file_no = 0;
  if (const FileSlot* slot = slot_of(handle)) {
    copy_field(prefix, slot->file_prefix, sizeof slot->file_prefix);
    copy_field(company, slot->file_company, sizeof slot->file_company);
    file_no = slot->file_no;
  }
  // Offset 384 with length 128 gives record 3, written as 0000000003 in the name. The test keeps a
  // zero length from dividing.
  long record_no = length > 0 ? static_cast<long>(offset / length) : 0;
  char name[kLockNameSize + 1];
  std::snprintf(name, sizeof name, "%s%s%02d%010ld", prefix, company, file_no, record_no);
  std::memcpy(record + kLockName, name, std::strlen(name));
}

int region_lock(int handle, int32_t offset, int length, int unlock) {
  uint8_t record[kLockRecordSize];
  make_lock_record(record, handle, offset, length);
  uint32_t start = static_cast<uint32_t>(offset);
  uint32_t bytes = static_cast<uint32_t>(length) & 0xffffu;
  if (!unlock) {
    // Locks are not counted: asking again for a held region succeeds without a new request, and a
    // single unlock gives it up.
    if (find_lock(record) >= 0) return 0;
    int slot = free_slot();
    uint8_t* copy = slot >= 0 ? arena_alloc(kLockRecordSize) : nullptr;
    if (!copy) {
      // Without a free entry or arena space the lock is refused before the system is asked, so no
      // system lock is taken that the table does not know.
      run_time_error = EDEADLK;
      return -1;
    }
    std::memcpy(copy, record, kLockRecordSize);
    lock_table[slot] = copy;
    if (system_request(record, handle, start, bytes, 0) != 0) {
      // The entry was made before the request, so a refusal takes it out again. The cause becomes
      // EACCES whatever the system answered.
      drop(slot);
      run_time_error = EACCES;
      return -1;
    }
  } else {
    int slot = find_lock(record);
    if (slot >= 0) drop(slot);
    // Sent even when the table has no such entry; the answer is not used, so this branch ends with
    // 0.
    system_request(record, handle, start, bytes, 1);
  }
  run_time_error = 0;
  extended_error = 0;
  return 0;
}

namespace {

int lock_or_unlock(int handle, int32_t offset, int length, int unlock) {
  int e = dos_seek(handle, static_cast<uint32_t>(offset), kSeekStart, nullptr);
  if (e != 0) {
    run_time_error = e;
    return -1;
  }
  // Zero bytes hold nothing; a Linux lock of length 0 would run to the end
  // of the file, and the lock name divides by the length.
  if ((length & 0xffff) == 0) return 0;
  if (table_os_type()) return region_lock(handle, offset, length, unlock);
  uint32_t start = static_cast<uint32_t>(offset);
  uint32_t bytes = static_cast<uint32_t>(length) & 0xffffu;
  e = unlock ? platform_unlock_region(handle, start, bytes)
             : platform_lock_region(handle, start, bytes);
  if (e != 0) {
    run_time_error = e;
    return -1;
  }
  return 0;
}

}  // namespace

int lock_bytes(int handle, int32_t offset, int length) {
  return lock_or_unlock(handle, offset, length, 0);
}

int lock_bytes_waiting(int handle, int32_t offset, int length, bool shared, int limit_ms) {
  if (table_os_type()) {
    waiting = {true, shared, limit_ms};
    const int rc = lock_or_unlock(handle, offset, length, 0);
    waiting = {};
    return rc;
  }
  int e = dos_seek(handle, static_cast<uint32_t>(offset), kSeekStart, nullptr);
  if (e == 0 && (length & 0xffff) != 0) {
    e = platform_lock_region_wait(handle, static_cast<uint32_t>(offset),
                                  static_cast<uint32_t>(length) & 0xffffu, shared, limit_ms);
  }
  if (e != 0) {
    // A wait cut short by a signal is reported as EAGAIN, as if the region were still held
    // elsewhere.
    run_time_error = e == EINTR ? EAGAIN : e;
    return -1;
  }
  return 0;
}

int unlock_bytes(int handle, int32_t offset, int length) {
  return lock_or_unlock(handle, offset, length, 1);
}

bool lock_is_held(int handle, int32_t offset, int length) {
  // Agrees with lock_or_unlock, where locking zero bytes succeeds without taking anything.
  if ((length & 0xffff) == 0) return true;
  if (table_os_type()) {
    uint8_t record[kLockRecordSize];
    make_lock_record(record, handle, offset, length);
    return find_lock(record) >= 0;
  }
  return region_held(handle, static_cast<uint32_t>(offset),
                     static_cast<uint32_t>(length) & 0xffffu);
}

void release_all_locks() {
  for (int i = 0; i < kLockTableSize; ++i) {
    if (!lock_table[i]) continue;
    const uint8_t* r = lock_table[i];
    // region_lock rebuilds the record from these three values and the current file slot. Locks
    // must therefore be released before the slots are cleared, or the entry is not found and stays
    // in the table.
    region_lock(get_be16s(r + kLockHandle), get_be32s(r + kLockOffset), get_be16(r + kLockLength),
                1);
  }
}

// Drops only the table entries; no unlock request goes to the system.
void forget_handle_locks(int handle) {
  for (int i = 0; i < kLockTableSize; ++i)
    if (lock_table[i] && get_be16s(lock_table[i] + kLockHandle) == handle) drop(i);
}

void clear_lock_table() {
  // The records are not given back to the arena, so this belongs with a reset of the arena;
  // otherwise their blocks stay allocated.
  for (auto& entry : lock_table) entry = nullptr;
}

int lock_table_count() {
  int n = 0;
  for (auto* entry : lock_table)
    if (entry) ++n;
  return n;
}
