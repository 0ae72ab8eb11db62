#include "tools/framework_file.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "services/big_endian.h"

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

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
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
