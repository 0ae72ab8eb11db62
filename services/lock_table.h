#pragma once
// Region locks and the process's lock table: on OS types 6 to 9 and 23
// every region this process holds is recorded, so a second lock of the same
// region is granted from the table and the first unlock releases it.
//
// LockRecord, 72 bytes in the arena:
// Offset  Size  Meaning
//   0      2    handle
//   2      4    offset of the first byte (signed)
//   6      2    length in bytes
//   8     64    lock_name: "%s%s%02d%010ld" of the handle's file prefix,
//               company and file number and offset / length; zero-filled
// Two records are the same lock when all 72 bytes are equal.
#include <cstdint>

constexpr int kLockRecordSize = 72;
constexpr int kLockHandle = 0;
constexpr int kLockOffset = 2;
constexpr int kLockLength = 6;
constexpr int kLockName = 8;
constexpr int kLockNameSize = kLockRecordSize - kLockName;
constexpr int kLockTableSize = 100;

// Builds the LockRecord of a region into `record` (72 bytes).
void make_lock_record(uint8_t* record, int handle, int32_t offset, int length);

// Lock (unlock 0) or unlock (1) a region through the table and the OS
// type's request. 0, or -1 with the run-time error number set (EACCES when
// another station holds it, EDEADLK when the table is full or the arena
// has no room).
int region_lock(int handle, int32_t offset, int length, int unlock);

// Positions the handle at `offset` and locks or unlocks `length` bytes by
// the OS type: through region_lock for 6..9 and 23, directly otherwise.
// 0 or -1 with the run-time error number set.
int lock_bytes(int handle, int32_t offset, int length);
int unlock_bytes(int handle, int32_t offset, int length);
// lock_bytes waiting in the kernel (see file_lock_wait): a shared lock when
// `shared`, at most `limit_ms` (negative: no limit). Through the table on
// OS types 6 to 9 and 23 as lock_bytes.
int lock_bytes_waiting(int handle, int32_t offset, int length, bool shared, int limit_ms);

// Whether this process holds the lock of exactly this region (OS types 6 to
// 9 and 23: a record of the table; the others: a lock of the handle over
// all of it).
bool lock_is_held(int handle, int32_t offset, int length);

// Unlocks every region of the table (leaving a program, ending the process).
void release_all_locks();

// Drops the table's records of `handle` without a system request: closing
// the file ends its locks.
void forget_handle_locks(int handle);

// Empties the table without unlocking (the system check, the arena reset).
void clear_lock_table();

// Regions the table holds now.
int lock_table_count();
