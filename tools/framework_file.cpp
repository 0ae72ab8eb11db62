/*
 * Keeps files of fixed-length records either whole in memory, as one byte vector, or on disk
 * through a writer that seeks only when a record is out of sequence. In both, record n starts at n
 * times the record length. The writer is used as create, then writes, then close; the first
 * failure sticks, so a caller may pass over the result of a write and learn of it from close. Two
 * helpers move whole files between disk and memory.
 */
#include "tools/framework_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "services/big_endian.h"

// A length of 0 gives 0 instead of a division by zero, and a partial record at the end is not
// counted: 700 bytes at 64 a record are 10 whole records, 9 after record 0.
int FrameworkFile::records() const {
  return record_length > 0 ? static_cast<int>(bytes.size() / record_length) - 1 : 0;
}
uint8_t* FrameworkFile::record(int n) {
  return bytes.data() + static_cast<size_t>(n) * record_length;
}
const uint8_t* FrameworkFile::record(int n) const {
  return bytes.data() + static_cast<size_t>(n) * record_length;
}

FrameworkFile make_framework_file(int record_length, int records) {
  FrameworkFile f;
  f.record_length = record_length;
  f.bytes.assign(static_cast<size_t>(records + 1) * record_length, 0);
  return f;
}

FrameworkFile make_empty_data_file(int record_length, int capacity) {
  FrameworkFile f = make_framework_file(record_length, capacity);
  std::memset(f.bytes.data() + record_length, 0xff, static_cast<size_t>(capacity) * record_length);
  DataFileHeader h;
  h.capacity = capacity;
  encode_header(h, f.record(0));
  return f;
}

void mark_free(uint8_t* record, int record_length) { std::memset(record, 0xff, record_length); }

FrameworkFileWriter::~FrameworkFileWriter() {
  if (file_) std::fclose(file_);
}

bool FrameworkFileWriter::create(const std::string& path, int record_length, std::string& error) {
  if (file_) std::fclose(file_);
  path_ = path;
  record_length_ = record_length;
  position_ = 0;
  failed_ = false;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_ || record_length <= 0) {
    error = path + ": cannot be written";
    failed_ = true;
    return false;
  }
  return true;
}

bool FrameworkFileWriter::write(int32_t n, const uint8_t* bytes, int32_t count) {
  if (!file_ || failed_ || n < 0 || count < 0) return false;
  const int64_t at = static_cast<int64_t>(n) * record_length_;
  const size_t length = static_cast<size_t>(count) * record_length_;
  // Records in sequence need no seek: with 128-byte records, record 3 starts at 384 and leaves
  // position_ at 512, where record 4 begins.
  if (at != position_ && std::fseek(file_, at, SEEK_SET) != 0) failed_ = true;
  if (!failed_ && std::fwrite(bytes, 1, length, file_) != length) failed_ = true;
  position_ = failed_ ? -1 : at + static_cast<int64_t>(length);
  return !failed_;
}

bool FrameworkFileWriter::write_free(int32_t first, int32_t last) {
  // Free places go out a batch of records at a time.
  constexpr int32_t kBatchBytes = 64 * 1024;
  // 128-byte records go 512 to a batch; a record longer than 64 KB still gets a batch of one.
  const int32_t batch = std::max(1, kBatchBytes / std::max(record_length_, 1));
  std::vector<uint8_t> free_places(static_cast<size_t>(batch) * record_length_, kFreeByte);
  for (int32_t n = first; n <= last && !failed_; n += batch) {
    const int32_t count = std::min<int32_t>(batch, last - n + 1);
    write(n, free_places.data(), count);
  }
  return !failed_;
}

bool FrameworkFileWriter::close(std::string& error) {
  bool ok = file_ && !failed_;
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (file_ && std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (!ok) error = path_ + ": cannot be written (disk full?)";
  return ok;
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, because the last buffered bytes may fail only when they are flushed.
  out.close();
  if (!out) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  const std::string s = all.str();
  bytes.assign(s.begin(), s.end());
  return true;
}
