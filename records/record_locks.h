#pragma once
// Record locks over one record of a data file (file_op 6 and 7 with the
// slot's record length).
#include <cstdint>

#include "services/status.h"

// One attempt: 0, 6 when another station holds it, or another file_op error.
// Once granted, a dead station's journal naming the file is put back
// (records/journal.h).
Status lock_record(int32_t record_no, int handle);

// Gives the lock up; it cannot fail (a lock this station does not hold is
// none to give up). Inside a unit that has changed the record, the lock is
// kept until the unit ends.
void unlock_record(int32_t record_no, int handle);

// lock_record of record 0, waited for while another station holds it
// (inside a unit begun by begin_unit that holds locks, for at most
// kUnitLockWait).
Status lock_header(int handle);
