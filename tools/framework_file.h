#pragma once
// The image of a framework file being built: fixed-length records numbered
// from 0, record 0 holding the data-file header.
// (the header's layout is in records/data_file_header.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "records/data_file_header.h"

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

void mark_free(uint8_t* record, int record_length);

// A framework file written to disk a record at a time, in any order, so
// that a file of any size is written in little memory.
class FrameworkFileWriter {
 public:
  FrameworkFileWriter() = default;
  FrameworkFileWriter(const FrameworkFileWriter&) = delete;
  FrameworkFileWriter& operator=(const FrameworkFileWriter&) = delete;
  ~FrameworkFileWriter();

  // Creates (or empties) the file at `path`.
  bool create(const std::string& path, int record_length, std::string& error);
  // Record n, or `count` records from n on, from `bytes`.
  bool write(int32_t n, const uint8_t* bytes, int32_t count = 1);
  // Records first..last (none when last < first) as free places, all 255.
  bool write_free(int32_t first, int32_t last);
  // Closes the file; false with `error` when any write failed.
  bool close(std::string& error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int record_length_ = 0;
  int64_t position_ = 0;  // where the next byte goes without a seek
  bool failed_ = false;
};

// Writes `bytes` to `path`; returns false with `error` set on failure.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool read_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
