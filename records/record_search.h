#pragma once
// Bisection search in a data file whose records are sorted by a key at a
// fixed offset.
#include <cstdint>

#include "services/status.h"

// Searches records |low|..|high| of |handle| (records of |record_size|
// bytes, read into |buffer|) for the one whose bytes at |key_offset| equal
// |key| (|key_length| bytes, compared unsigned). Free records are stepped
// over. Answers the record number; kErrKeyNotFound when it is absent, after
// showing |message| at |place| (none for 0); or the read error, after
// showing it at |place|.
// REQUIRES: buffer holds record_size bytes; key_offset + key_length <= record_size.
FoundRecord search_records(int32_t low, int32_t high, const uint8_t* key, int key_length,
                           uint8_t* buffer, int record_size, int key_offset, int handle, int place,
                           int message);

// search_records, then steps back over preceding records (down to record 1)
// with the same key; answers the first of the run with it in |buffer|.
FoundRecord search_first(int32_t low, int32_t high, const uint8_t* key, int key_length,
                         uint8_t* buffer, int record_size, int key_offset, int handle, int place,
                         int message);
