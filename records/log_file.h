#pragma once
// Log files (catalogue kind 'L'): data files that only ever take new
// records at their end. Record 0 holds the common header, whose counts all
// equal the number of records (a log has no free records); every record
// ends in a running checksum over the records before it, so that a record
// changed afterwards, or taken out, breaks the chain from there on.
//
// The record layer writes a log only through log_append: record_op refuses
// every change of a log, and a write of the record layer to a record that
// the file holds already (other than its header) is refused with
// kErrLogEntryFixed, so no program changes an earlier entry.
//
// Record layout, high byte first:
// Offset      Size  Meaning
//   0         L-8   the caller's bytes
//   L-8       8     running checksum: log_checksum of the record before's
//                   checksum (kLogChecksumStart for record 1) and bytes 0..L-8
#include <cstdint>

#include "services/status.h"

constexpr int kLogChecksumSize = 8;
constexpr uint64_t kLogChecksumStart = 0x9e3779b97f4a7c15ULL;

// A change of a log's earlier records, refused; and a log whose header or
// last record cannot be right, which takes no new record until checked.
constexpr Status kErrLogEntryFixed{400};
constexpr int kMsgLogDamaged = 401;

// The checksum of a record of `length` bytes (its last 8 not counted)
// after a record whose checksum was `previous`.
uint64_t log_checksum(uint64_t previous, const uint8_t* record, int length);

// Appends `count` records of the slot's record length, one after the
// other in `records`, at the end of log `handle`, filling in their
// checksums; waits for the header lock like record_op 'G' (inside a unit
// begun by begin_unit for at most kUnitLockWait). A step of the unit in
// hand, or a unit of its own: all of them or none. The header lock is kept
// to the end of the unit, so entries of two stations never interleave.
// Returns 0 or an error number, reported at record_op's place with the
// file's name: kMsgLogDamaged when the header or the last record is not
// sound, kFopBadCode when `handle` is no log.
[[nodiscard]] int log_append(const uint8_t* records, int count, int handle);

// True when the slot of `handle` is a log's.
bool is_log_file(int handle);
