#include "tools/framework_file.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "services/big_endian.h"

DataFileHeader read_data_header(const uint8_t* record0) {
  DataFileHeader h;
  h.next_free = get_be32(record0 + kHeaderNextFree);
  h.record_count = get_be32(record0 + kHeaderRecordCount);
  h.capacity = get_be32(record0 + kHeaderCapacity);
  h.highest_record = get_be32(record0 + kHeaderHighestRecord);
  return h;
}

void write_data_header(uint8_t* record0, const DataFileHeader& header) {
  put_be32(record0 + kHeaderNextFree, header.next_free);
  put_be32(record0 + kHeaderRecordCount, header.record_count);
  put_be32(record0 + kHeaderCapacity, header.capacity);
  put_be32(record0 + kHeaderHighestRecord, header.highest_record);
}

int FrameworkFile::records() const {
  return record_length > 0 ? static_cast<int>(bytes.size() / record_length) - 1 : 0;
}
uint8_t* FrameworkFile::record(int n) { return bytes.data() + static_cast<size_t>(n) * record_length; }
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
  h.capacity = static_cast<uint32_t>(capacity);
  write_data_header(f.record(0), h);
  return f;
}

bool record_is_free(const uint8_t* record) {
  for (int i = 0; i < kFreeMarkLength; ++i) {
    if (record[i] != 0xff) return false;
  }
  return true;
}

void mark_free(uint8_t* record, int record_length) { std::memset(record, 0xff, record_length); }

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
