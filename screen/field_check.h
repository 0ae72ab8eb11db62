#pragma once
// The check entries of input fields.
#include <cstdint>

#include "screen/format_entry.h"

// Checks `text` against the current field's check entry (kind 4 at its row
// and column in `section`) when its check flag is 'Y'. Returns 0 when the
// value passes (or there is nothing to check), -1 otherwise. A key check
// ('1', 'V') that passes replaces `text` by the key found, cut to the
// field's width.
// REQUIRES: text holds at least 81 bytes.
int check_field_value(int section, char* text);

// What the first bytes of record `record_no` of `handle`'s file say without
// disturbing its record buffer or this process's locks: kRecordUsed,
// kRecordAbsent (free, beyond the end, or unreadable) or kRecordLockedElsewhere.
constexpr int kRecordUsed = 0;
constexpr int kRecordAbsent = 1;
constexpr int kRecordLockedElsewhere = 6;
int probe_record(int handle, int32_t record_no);
