#pragma once
// Faults made on purpose, for tests: the Nth file write, sync or lock of the
// process fails with EIO or ENOSPC, writes only part of its bytes, or the
// process is killed (SIGKILL) just before it. Every platform call that
// writes a file (a record, a journal, a marker, a truncation), syncs one or
// takes a lock counts as one call of its kind, from the start of the
// process; terminal and printer output does not count.
//
// The real executables take them from the environment variable VN_FAULT, a
// comma-separated list of KIND:N:ACTION (KIND write, sync or lock; N from 1;
// ACTION eio, enospc, short or kill), read at the first counted call:
//
//   VN_FAULT=write:3:kill        killed before its third write
//   VN_FAULT=sync:1:eio,lock:5:enospc
//
// A short write moves half of the bytes and reports them as written (the
// caller sees fewer bytes than it asked for).
#include <cstdint>

enum class FaultKind { kWrite = 0, kSync = 1, kLock = 2 };
enum class FaultAction { kNone, kEio, kEnospc, kShort, kKill };

// Counts one call of `kind` and answers what to do with it. kKill does not
// return.
FaultAction fault_point(FaultKind kind);

// The errno value of a failing action (EIO, ENOSPC), 0 for the others.
int fault_errno(FaultAction action);

// Test hooks: fail (or kill at) call `n` of `kind` counted from now;
// n = 0 removes it. Set faults replace those of the environment.
void fault_set(FaultKind kind, long n, FaultAction action);
void fault_clear();
// Calls of `kind` counted since the start or the last fault_reset_counts.
long fault_count(FaultKind kind);
void fault_reset_counts();

// Parses a VN_FAULT text into the set faults; false (nothing set) when it
// is not of the form above.
bool fault_parse(const char* text);
