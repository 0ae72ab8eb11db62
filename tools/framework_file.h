#pragma once
// The image of a framework file being built: fixed-length records numbered
// from 0, record 0 holding the data-file header.
//
// DataFileHeader (first 16 bytes of record 0), integers high byte first:
//   offset 0  size 4  next_free       record number where the free search starts
//   offset 4  size 4  record_count    records in use
//   offset 8  size 4  capacity        record places (records 1..capacity)
//   offset 12 size 4  highest_record  highest record in use (0 when empty)
#include <cstdint>
#include <string>
#include <vector>

constexpr int kHeaderNextFree = 0;
constexpr int kHeaderRecordCount = 4;
constexpr int kHeaderCapacity = 8;
constexpr int kHeaderHighestRecord = 12;
constexpr int kDataFileHeaderSize = 16;
// A free record's first six bytes are all 255.
constexpr int kFreeMarkLength = 6;

struct DataFileHeader {
  uint32_t next_free = 1;
  uint32_t record_count = 0;
  uint32_t capacity = 0;
  uint32_t highest_record = 0;
};

DataFileHeader read_data_header(const uint8_t* record0);
void write_data_header(uint8_t* record0, const DataFileHeader& header);

struct FrameworkFile {
  int record_length = 0;
  std::vector<uint8_t> bytes;  // (records + 1) * record_length

  int records() const;  // record places after record 0
  uint8_t* record(int n);
  const uint8_t* record(int n) const;
};

// A file of `record_length` bytes per record with record 0 zeroed and
// `records` records after it, all zero.
FrameworkFile make_framework_file(int record_length, int records);
// The same, every record after record 0 free (all 255), header 1, 0, capacity, 0.
FrameworkFile make_empty_data_file(int record_length, int capacity);

bool record_is_free(const uint8_t* record);
void mark_free(uint8_t* record, int record_length);

// Writes `bytes` to `path`; returns false with `error` set on failure.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool read_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
