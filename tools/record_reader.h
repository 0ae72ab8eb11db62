#pragma once
// The records of a framework file read through a few cached blocks, so that
// a file of any size is read in little memory: the data tool's checks and
// the index builder walk files of millions of records this way.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class RecordReader {
 public:
  RecordReader() = default;
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  // Opens the file at `path` as records of `record_length` bytes; false with
  // `error` when it cannot be read or is shorter than its record 0.
  bool open(const std::string& path, int record_length, std::string& error);

  int record_length() const { return record_length_; }
  int64_t size() const { return size_; }
  // Whole record places after record 0 (a cut-off last record is not one).
  int32_t places() const { return places_; }

  // Record n (0..places()), or nullptr outside the file or when it cannot
  // be read. The bytes stay valid until the next call on this reader.
  const uint8_t* record(int32_t n);

 private:
  struct Block {
    int64_t number = -1;
    uint64_t used = 0;  // when it was last asked for, for the eviction
    std::vector<uint8_t> bytes;
  };

  std::FILE* file_ = nullptr;
  int record_length_ = 0;
  int64_t size_ = 0;
  int32_t places_ = 0;
  int32_t per_block_ = 1;
  uint64_t clock_ = 0;
  std::vector<Block> blocks_;
};
