#pragma once
// A company's catalogue, path table, data files and index files in scratch
// directories, written byte by byte behind the platform's back, and a
// scripted console that records what is reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "dialogs/message_record.h"
#include "records/catalogue.h"
#include "records/catalogue_record.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/index_node.h"
#include "records/key_index.h"
#include "records/path_table.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/support/found_answer.h"

using Bytes = std::vector<uint8_t>;

inline Bytes read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_file_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Overwrites bytes of a file at `offset`.
inline void poke_bytes(const std::filesystem::path& path, int64_t offset, const Bytes& bytes) {
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(offset);
  io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes header_bytes(int32_t next_free, int32_t count, int32_t capacity, int32_t highest) {
  Bytes b(kHeaderSize);
  encode_header(DataFileHeader{next_free, count, capacity, highest}, b.data());
  return b;
}

// Messages 1..kTestMessages, kind 'E', so that a report shows on the
// message line without waiting for a key.
constexpr int kTestMessages = 150;
inline void write_message_file(const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) return;
  MessageRecord header = make_message_header(kTestMessages);
  Bytes bytes(header.bytes, header.bytes + kMessageRecordSize);
  for (int n = 1; n <= kTestMessages; ++n) {
    MessageRecord m = make_message('E', ' ', 1, "Message %s");
    bytes.insert(bytes.end(), m.bytes, m.bytes + kMessageRecordSize);
  }
  write_file_bytes(path, bytes);
}

// The user directory of the test program: AUSER when the environment sets
// it, else a scratch directory that AUSER is set to before the first file
// operation reads it.
inline std::filesystem::path test_user_dir() {
  static std::filesystem::path dir = [] {
    if (const char* set = std::getenv("AUSER"); set != nullptr && *set != '\0') {
      return std::filesystem::path(set);
    }
    std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("vn_records_user_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::string value = d.string() + "/";
    ::setenv("AUSER", value.c_str(), 1);
    // Removed again when the test program ends.
    static struct Cleanup {
      std::filesystem::path dir;
      ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    } cleanup{d};
    return d;
  }();
  static bool messages = [] {
    if (const char* set = std::getenv("AFILES"); set == nullptr || *set == '\0') {
      std::string value = dir.string() + "/";
      ::setenv("AFILES", value.c_str(), 1);
    }
    write_message_file(std::filesystem::path(std::getenv("AFILES")) / kMessageFileName);
    return true;
  }();
  (void)messages;
  return dir;
}

// How a report of |number| at |place| shows on the message line.
inline std::string shown(int place, int number) {
  return std::to_string(place) + "/" + std::to_string(number) + "E-";
}

// The shape of the test company's employee-like file and its two indexes.
constexpr char kPrefix[] = "VNPY";
constexpr char kCompany[] = "01";
constexpr int kDataFile = 5;
constexpr int kPrimaryIndex = 6;
constexpr int kSecondaryIndex = 7;
constexpr int kFieldCode = 1;      // 'T' 8, primary key
constexpr int kFieldDept = 2;      // 'L' 4, secondary key
constexpr int kFieldName = 3;      // 'T' 20
constexpr int kFieldControl = 50;  // group 1: 'L' 4 at the record's start
constexpr int kDataRecordLength = 40;
constexpr int kNodeKeys = 4;

class RecordFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = test_user_dir();
    // Short: the directory must fit a path-table record.
    static int run = 0;
    data_ = std::filesystem::temp_directory_path() /
            ("vnr" + std::to_string(::getpid()) + "_" + std::to_string(++run));
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    std::filesystem::remove(user_ / kPathTableName);
    std::filesystem::remove(catalogue_path());
    console_ = std::make_unique<ScriptedConsole>(make_terminal_station());
    message_pending = false;
    path_table_reads = 0;
  }

  void TearDown() override {
    close_all();
    console_.reset();
    message_pending = false;
    std::filesystem::remove_all(data_);
  }

  void close_all() {
    for (int h = 0; h < kMaxHandles; ++h) {
      if (file_slots[h].fields != 0 || file_slots[h].record_length != 0) (void)file_close(h);
    }
    arena_reset();
    clear_file_slots();
  }

  std::string reported() {
    std::string out = console_->take_output();
    message_pending = false;
    return out;
  }

  std::filesystem::path catalogue_path() const {
    return user_ / (std::string(kPrefix) + kCompany + "FR.DAT");
  }
  std::filesystem::path data_path(int file_no) const {
    char name[32];
    std::snprintf(name, sizeof name, "%s%s%02d.DAT", kPrefix, kCompany, file_no);
    return data_ / name;
  }

  void write_catalogue(const std::vector<CatalogueFile>& files, int work_path_index = 1) {
    Bytes bytes;
    for (const CatalogueRecord& r : make_catalogue(files, work_path_index)) {
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    write_file_bytes(catalogue_path(), bytes);
  }

  // Record n of the path table holds directories[n - 1].
  void write_path_table(const std::vector<std::string>& directories) {
    Bytes bytes(kPathRecordSize, 0);
    int32_t n = static_cast<int32_t>(directories.size());
    encode_header(DataFileHeader{n + 1, n, n, n}, bytes.data());
    for (const std::string& d : directories) {
      PathRecord r = make_path_record(d);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    write_file_bytes(user_ / kPathTableName, bytes);
  }

  std::string data_dir_text() const { return data_.string() + "/"; }

  // An empty data file at full capacity: header 1, 0, capacity, 0.
  void create_data_file(int file_no, int record_length, int32_t capacity) {
    Bytes bytes(static_cast<size_t>(record_length) * (capacity + 1), 0xFF);
    std::fill(bytes.begin(), bytes.begin() + record_length, 0);
    encode_header(DataFileHeader{1, 0, capacity, 0}, bytes.data());
    write_file_bytes(data_path(file_no), bytes);
  }

  void create_index_file(int file_no, int key_length, int32_t capacity) {
    int node_length = node_bytes(kNodeKeys, key_length);
    Bytes bytes(static_cast<size_t>(node_length) * (capacity + 1), 0);
    IndexHeader h;
    h.capacity = capacity;
    h.key_length = key_length;
    h.node_keys = kNodeKeys;
    h.max_levels = 12;
    put_index_header(bytes.data(), h);
    for (int32_t n = 1; n <= capacity; ++n) {
      make_free_node(bytes.data() + static_cast<size_t>(n) * node_length, node_length);
    }
    write_file_bytes(data_path(file_no), bytes);
  }

  static int node_length_for(int key_length) { return node_bytes(kNodeKeys, key_length); }

  // The data file with its control view (group 1) and record view (group 2),
  // and its two indexes: on the code (primary) and on the department.
  std::vector<CatalogueFile> company_files(int path_index = 1) const {
    CatalogueFile data;
    data.file_no = kDataFile;
    data.record_length = kDataRecordLength;
    data.path_index = path_index;
    data.kind = kRecordFileKind;
    data.indexes = {{kPrimaryIndex, 'P'}, {kSecondaryIndex, 'S'}};
    data.groups = {
        {1, {{kFieldControl, ' ', 'L', 4}}},
        {2, {{kFieldCode, 'P', 'T', 8}, {kFieldDept, 'S', 'L', 4}, {kFieldName, ' ', 'T', 20}}},
    };
    CatalogueFile primary;
    primary.file_no = kPrimaryIndex;
    primary.record_length = node_length_for(8 + 4);
    primary.path_index = path_index;
    primary.kind = 'I';
    primary.groups = {{1, {{kFieldCode, ' ', 'T', 8}}}};
    CatalogueFile secondary;
    secondary.file_no = kSecondaryIndex;
    secondary.record_length = node_length_for(4 + 4);
    secondary.path_index = path_index;
    secondary.kind = 'I';
    secondary.groups = {{1, {{kFieldDept, ' ', 'L', 4}}}};
    return {data, primary, secondary};
  }

  // Catalogue, path table and empty files of the company, in the data dir.
  void make_company(int32_t capacity, int32_t index_capacity = 400) {
    write_catalogue(company_files());
    write_path_table({data_dir_text()});
    create_data_file(kDataFile, kDataRecordLength, capacity);
    create_index_file(kPrimaryIndex, 12, index_capacity);
    create_index_file(kSecondaryIndex, 8, index_capacity);
  }

  // Opens the data file and its indexes; handles in data_h_, primary_h_, secondary_h_.
  int open_company() {
    requests_[0] = {kDataFile, 0, 0, &data_h_};
    requests_[1] = {kPrimaryIndex, 0, 0, &primary_h_};
    requests_[2] = {kSecondaryIndex, 0, 0, &secondary_h_};
    requests_[3] = {0, 0, 0, nullptr};
    return open_files(kPrefix, kCompany, requests_);
  }

  DataFileHeader file_header(int file_no = kDataFile) const {
    Bytes b = read_file_bytes(data_path(file_no));
    return decode_header(b.data());
  }

  // Fills the record view and adds it; returns the record number.
  int32_t add_record(const std::string& code, int32_t dept, const std::string& name) {
    put_record(code, dept, name);
    int32_t n = 0;
    EXPECT_EQ(record_op(2, n, data_h_, 'A'), 0) << code;
    return n;
  }

  // Records 1 to `count`, coded K00 to K96 in a scattered order (7 apart)
  // and named by their codes, in five departments.
  void add_scattered_records(int count) {
    for (int i = 1; i <= count; ++i) {
      char code[9];
      std::snprintf(code, sizeof code, "K%02d", (i * 7) % 97);
      add_record(code, i % 5, code);
    }
  }

  void put_record(const std::string& code, int32_t dept, const std::string& name) {
    EXPECT_EQ(put_field(2, kFieldCode, code.c_str(), data_h_), 0);
    EXPECT_EQ(put_field(2, kFieldDept, &dept, data_h_), 0);
    EXPECT_EQ(put_field(2, kFieldName, name.c_str(), data_h_), 0);
  }

  // The record number a key of the primary index names, or find_key's answer.
  int32_t find_code(const std::string& code) {
    uint8_t key[kMaxKeyLength] = {};
    std::memset(key, ' ', 8);
    std::memcpy(key, code.data(), std::min<size_t>(code.size(), 8));
    return signed_answer(find_key(key, 8, kFindEqual, primary_h_));
  }

  int32_t find_dept(int32_t dept, int32_t record) {
    uint8_t key[kMaxKeyLength] = {};
    put_be32(key, static_cast<uint32_t>(dept));
    put_be32(key + 4, static_cast<uint32_t>(record));
    return signed_answer(find_key(key, 8, kFindEqual, secondary_h_));
  }

  std::filesystem::path user_;
  std::filesystem::path data_;
  std::unique_ptr<ScriptedConsole> console_;
  FileRequest requests_[4] = {};
  int data_h_ = -1;
  int primary_h_ = -1;
  int secondary_h_ = -1;
};

inline std::string hex(const Bytes& bytes) {
  std::string text;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    text += b;
  }
  return text;
}
