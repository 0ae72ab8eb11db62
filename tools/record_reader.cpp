/*
 * Reads fixed-size records from a file through a small set of cached blocks. Opening measures the
 * file and works out how many records fit in a block; each lookup then finds the record's block in
 * the cache or loads it over the one least recently asked for.
 */
#include "tools/record_reader.h"

#include <algorithm>
#include <limits>

namespace {

// Eight blocks of about 32 KB: enough for the chains the checks follow to
// stay in memory between steps, small beside any company.
constexpr int kBlockBytes = 32 * 1024;
constexpr int kBlocks = 8;

}  // namespace

RecordReader::~RecordReader() {
  if (file_) std::fclose(file_);
}

bool RecordReader::open(const std::string& path, int record_length, std::string& error) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  blocks_.clear();
  if (record_length <= 0) {
    error = path + ": record length " + std::to_string(record_length) + " is not a length";
    return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) {
    error = path + ": cannot be read";
    return false;
  }
  size_ = std::ftell(file_);
  if (size_ < record_length) {
    error = path + ": shorter than its record 0";
    return false;
  }
  record_length_ = record_length;
  const int64_t whole = size_ / record_length - 1;
  places_ = static_cast<int32_t>(std::min<int64_t>(whole, std::numeric_limits<int32_t>::max()));
  // With 36-byte records a block holds 910. A record longer than a block's nominal size still gets
  // a block of its own.
  per_block_ = std::max(1, kBlockBytes / record_length);
  blocks_.resize(kBlocks);
  return true;
}

const uint8_t* RecordReader::record(int32_t n) {
  if (!file_ || n < 0 || n > places_) return nullptr;
  const int64_t number = n / per_block_;
  const size_t within = static_cast<size_t>(n % per_block_) * record_length_;
  Block* oldest = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.number == number) {
      b.used = ++clock_;
      return b.bytes.data() + within;
    }
    // Blocks not yet filled have used 0 and so are taken first.
    if (b.used < oldest->used) oldest = &b;
  }
  const int64_t offset = number * per_block_ * record_length_;
  const size_t want = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(per_block_) * record_length_, size_ - offset));
  oldest->bytes.resize(want);
  // Unnamed until the read succeeds, so that a failed read is not later served as a cached block.
  oldest->number = -1;
  if (std::fseek(file_, offset, SEEK_SET) != 0 ||
      std::fread(oldest->bytes.data(), 1, want, file_) != want)
    return nullptr;
  oldest->number = number;
  oldest->used = ++clock_;
  return oldest->bytes.data() + within;
}
