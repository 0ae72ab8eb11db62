#pragma once
// An index file in a scratch directory, opened through file_op with its
// slot set up, for the key index tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "dialogs/message_record.h"
#include "records/data_file_header.h"
#include "records/index_check.h"
#include "records/index_node.h"
#include "records/key_index.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/station_record.h"
#include "tests/support/console_fixture.h"
#include "tests/support/found_answer.h"

using Key = std::vector<uint8_t>;

// A key of `length` bytes: `text` padded with blanks, then the record number.
inline Key make_key(const std::string& text, int32_t record, int length) {
  Key key(static_cast<size_t>(length), ' ');
  std::memcpy(key.data(), text.data(), std::min<size_t>(text.size(), key.size() - 4));
  put_be32(key.data() + length - 4, static_cast<uint32_t>(record));
  return key;
}

inline std::string key_text(const Key& key) {
  std::string text;
  char byte[4];
  for (uint8_t b : key) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

struct IndexShape {
  int node_keys = 4;
  int key_length = 8;
  int32_t capacity = 200;
  int max_levels = 8;
  int slack = 0;  // record length beyond what a full node needs
};

class IndexFileTest : public ::testing::Test {
 protected:
  static constexpr int kIndexFileNo = 2;

  void SetUp() override {
    // A parameterized test's name holds a '/', which would make the folder
    // one level deeper than the one TearDown removes.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    dir_ = std::filesystem::temp_directory_path() /
           ("vn_key_index_" + std::to_string(::getpid()) + "_" + test);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    console_ = std::make_unique<ScriptedConsole>(make_terminal_station());
    // The index errors come from the cache, so a report is one line on the
    // message row and never waits for a key.
    int slot = 0;
    for (int number : {5, 6, 11, 12, 31, 32, 35}) {
      message_cache[slot].number = number;
      message_cache[slot].record = make_message('E', ' ', 1, "index error %s");
      ++slot;
    }
    message_cache_loaded = true;
    message_pending = false;
  }

  void TearDown() override {
    close_index();
    std::filesystem::remove_all(dir_);
    for (MessageCacheSlot& slot : message_cache) slot = MessageCacheSlot();
    message_cache_loaded = false;
    message_pending = false;
    console_.reset();
    arena_reset();
  }

  // What was shown since the last call; clears the pending message.
  std::string reported() {
    std::string out = console_->take_output();
    message_pending = false;
    return out;
  }

  // Creates and opens an empty index of `shape` as file `file_no` of
  // company 01: header in record 0, every place 1..capacity written free.
  // Returns its handle.
  int open_index_file(const IndexShape& shape, int file_no) {
    const int length = node_bytes(shape.node_keys, shape.key_length) + shape.slack;
    char base[16];
    std::snprintf(base, sizeof base, "VNPY01%02d.DAT", file_no);
    const std::string path = (dir_ / base).string();
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int handle = -1;
    EXPECT_EQ(file_create(name.data(), 1, &handle), 0) << path;
    if (handle < 0) return handle;
    std::vector<uint8_t> record(static_cast<size_t>(length), 0);
    IndexHeader h;
    h.next_free = 1;
    h.capacity = shape.capacity;
    h.key_length = shape.key_length;
    h.node_keys = shape.node_keys;
    h.max_levels = shape.max_levels;
    put_index_header(record.data(), h);
    EXPECT_EQ(file_write(record.data(), 0, length, handle), 0);
    make_free_node(record.data(), length);
    for (int32_t n = 1; n <= shape.capacity; ++n) {
      EXPECT_EQ(file_write(record.data(), n, length, handle), 0);
    }
    FileSlot& slot = file_slots[handle];
    std::memset(&slot, 0, sizeof slot);
    slot.record_length = static_cast<uint16_t>(length);
    slot.file_no = static_cast<uint8_t>(file_no);
    std::memcpy(slot.file_prefix, "VNPY", 5);
    std::memcpy(slot.file_company, "01", 3);
    slot.kind = 'I';
    extra_handles_.push_back(handle);
    return handle;
  }

  // The index of most tests, file 2; the helpers below work on it.
  void create_index(const IndexShape& shape) {
    shape_ = shape;
    node_length_ = node_bytes(shape.node_keys, shape.key_length) + shape.slack;
    path_ = (dir_ / "VNPY0102.DAT").string();
    handle_ = open_index_file(shape, kIndexFileNo);
    extra_handles_.pop_back();
    ASSERT_GE(handle_, 0);
  }

  // Four keys a node over keys of `key_length` bytes, so that a few dozen
  // keys make a tree of three levels and more.
  void create_small_index(int key_length, int32_t capacity) {
    IndexShape shape;
    shape.node_keys = 4;
    shape.key_length = key_length;
    shape.capacity = capacity;
    create_index(shape);
  }

  void close_index() {
    for (int h : extra_handles_) {
      std::memset(&file_slots[h], 0, sizeof(FileSlot));
      (void)file_close(h);
    }
    extra_handles_.clear();
    if (handle_ < 0) return;
    std::memset(&file_slots[handle_], 0, sizeof(FileSlot));
    (void)file_close(handle_);
    handle_ = -1;
  }

  int insert(const Key& key) { return insert_key(key.data(), handle_); }
  int remove(const Key& key) { return delete_key(key.data(), handle_); }

  // find_key on a copy of `key`; `found` receives the buffer afterwards.
  int32_t find(const Key& key, int known, int mode, Key* found = nullptr) {
    Key buffer = key;
    buffer.resize(static_cast<size_t>(kMaxKeyLength), 0xEE);
    const int32_t answer = signed_answer(find_key(buffer.data(), known, mode, handle_));
    buffer.resize(static_cast<size_t>(shape_.key_length));
    if (found != nullptr) *found = buffer;
    return answer;
  }

  IndexHeader header() {
    uint8_t raw[kIndexHeaderSize];
    EXPECT_EQ(file_read(raw, 0, kIndexHeaderSize, handle_), 0);
    return get_index_header(raw);
  }

  std::vector<uint8_t> node(int32_t number) {
    std::vector<uint8_t> bytes(static_cast<size_t>(node_length_));
    EXPECT_EQ(file_read(bytes.data(), number, node_length_, handle_), 0);
    return bytes;
  }

  Key node_key_at(int32_t number, int j) {
    const std::vector<uint8_t> bytes = node(number);
    const uint8_t* k = ::node_key(bytes.data(), j, shape_.key_length);
    return Key(k, k + shape_.key_length);
  }

  std::vector<uint8_t> file_bytes() {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // Overwrites one byte of the file behind the platform's back.
  void poke(int64_t offset, uint8_t value) {
    std::fstream io(path_, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(offset);
    io.put(static_cast<char>(value));
  }

  int64_t node_offset(int32_t number) const { return int64_t{number} * node_length_; }

  std::string problems_text() {
    std::string text;
    for (const std::string& line : check_index(handle_)) text += line + "\n";
    return text;
  }

  std::unique_ptr<ScriptedConsole> console_;
  std::filesystem::path dir_;
  std::string path_;
  IndexShape shape_;
  int node_length_ = 0;
  int handle_ = -1;
  std::vector<int> extra_handles_;
};
