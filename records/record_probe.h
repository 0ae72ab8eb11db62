#pragma once
// What the first bytes of a record say, read without disturbing the file's
// record buffer or this process's locks.
#include <cstdint>

// probe_record's answers.
constexpr int kRecordUsed = 0;
constexpr int kRecordAbsent = 1;
constexpr int kRecordLockedElsewhere = 6;

// Record `record_no` of `handle`'s file: kRecordUsed, kRecordAbsent (free,
// beyond the end, or unreadable) or kRecordLockedElsewhere.
int probe_record(int handle, int32_t record_no);
