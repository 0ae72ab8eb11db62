#pragma once
// The common format of every data file: fixed-length records numbered from
// 0, a header in record 0, free records marked in place.
//
// DataFileHeader, the first 16 bytes of record 0, high byte first:
// Offset  Size  Meaning
//   0      4    next_free: record number where the search for a free record starts
//   4      4    record_count: records in use
//   8      4    capacity: record places (records 1..capacity, written in advance as free)
//  12      4    highest_record: highest record number in use, 0 when empty
//
// A record is free when its first kFreeMarkLength bytes are all 255. A new,
// empty file has the header 1, 0, 0, 0.
#include <cstdint>

#include "services/status.h"

constexpr int kHeaderSize = 16;
constexpr int kHeaderNextFree = 0;
constexpr int kHeaderRecordCount = 4;
constexpr int kHeaderCapacity = 8;
constexpr int kHeaderHighestRecord = 12;

constexpr int kFreeMarkLength = 6;
constexpr uint8_t kFreeByte = 0xFF;

struct DataFileHeader {
  int32_t next_free = 1;
  int32_t record_count = 0;
  int32_t capacity = 0;
  int32_t highest_record = 0;
};

// REQUIRES: p holds at least kHeaderSize bytes.
DataFileHeader decode_header(const uint8_t* p);
void encode_header(const DataFileHeader& header, uint8_t* p);

// Whether the counts can be a file's: within its capacity, none below 0.
// A next_free outside the file only starts the search at 1.
bool data_header_sound(const DataFileHeader& header);

// True when the record image's first six bytes are all 255.
// REQUIRES: record holds at least kFreeMarkLength bytes.
bool is_free_image(const uint8_t* record);

// Reads the header of |handle|'s file (record 0, 16 bytes). Returns 0 or the
// file_op error.
Status read_header(DataFileHeader& header, int handle);

// Writes the header and releases the header lock (unlock_record of 0).
// Returns 0 or the file_op error of the write.
Status write_header(const DataFileHeader& header, int handle);
