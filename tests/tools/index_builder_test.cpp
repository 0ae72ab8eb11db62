#include "tools/index_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "records/index_check.h"
#include "records/index_node.h"
#include "records/key_index.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/tools/install_fixture.h"

namespace {

CatFile index_def(int node_keys) {
  CatFile f;
  f.number = 2;
  f.kind = kKindIndexFile;
  f.node_keys = node_keys;
  f.max_levels = 12;
  f.fields.push_back(CatField{16, 1, 'T', 6, ' ', 0, ""});
  f.key_length = 10;
  f.record_length = 6 + node_keys * (f.key_length + 4);
  return f;
}

IndexKey key_of(int value, int32_t record) {
  char text[8];
  std::snprintf(text, sizeof text, "%06d", value);
  IndexKey k(text, text + 6);
  k.resize(10);
  put_be32(k.data() + 6, static_cast<uint32_t>(record));
  return k;
}

// Indexes of many sizes and node widths, checked by the record layer's own
// structural check and searched with its find_key.
TEST(IndexBuilder, TreesPassTheRecordLayersCheckAndSearch) {
  fs::path dir = scratch_dir("trees");
  fs::create_directories(dir);
  system_checked = true;
  ScriptedConsole console(make_terminal_station());
  std::mt19937 random(11);
  struct Case {
    int keys;
    int node_keys;
  };
  const Case cases[] = {{0, 4},  {1, 4},  {4, 4},   {5, 4},    {6, 4},
                        {24, 4}, {25, 4}, {200, 4}, {1000, 6}, {3000, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, " + std::to_string(c.node_keys) + " a node");
    CatFile def = index_def(c.node_keys);
    std::vector<IndexKey> keys;
    std::set<int> used;
    while (static_cast<int>(keys.size()) < c.keys) {
      int v = static_cast<int>(random() % 900000);
      if (!used.insert(v).second) continue;
      keys.push_back(key_of(v, static_cast<int32_t>(keys.size()) + 1));
    }
    FrameworkFile file;
    ASSERT_TRUE(build_index(def, keys, index_capacity(def, c.keys + 1), file));
    IndexHeader h = get_index_header(file.record(0));
    EXPECT_EQ(h.key_length, 10);
    EXPECT_EQ(h.node_keys, c.node_keys);
    EXPECT_EQ(h.root == 0, c.keys == 0);
    const std::string path = (dir / "VNPY0102.DAT").string();
    put_file_bytes(path, file.bytes);
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int handle = -1;
    ASSERT_EQ(file_open(name.data(), kModeShared, &handle), kFopOk);
    FileSlot* slot = slot_of(handle);
    slot->record_length = static_cast<uint16_t>(def.record_length);
    for (const std::string& p : check_index(handle)) ADD_FAILURE() << p;
    for (const IndexKey& k : keys) {
      uint8_t buffer[kMaxKeyLength] = {};
      std::copy(k.begin(), k.begin() + 6, buffer);
      EXPECT_EQ(find_key(buffer, 6, kFindEqual, handle), get_be32s(k.data() + 6));
    }
    uint8_t buffer[kMaxKeyLength] = {};
    std::copy_n("999999", 6, buffer);
    EXPECT_EQ(find_key(buffer, 6, kFindEqual, handle), -33);
    *slot = FileSlot{};
    file_close(handle);
    arena_reset();
  }
  fs::remove_all(dir);
}

TEST(IndexBuilder, RefusesKeysBeyondItsPlaces) {
  CatFile def = index_def(4);
  std::vector<IndexKey> keys;
  for (int i = 0; i < 50; ++i) keys.push_back(key_of(i, i + 1));
  FrameworkFile file;
  EXPECT_FALSE(build_index(def, keys, 5, file));
  EXPECT_TRUE(build_index(def, keys, index_capacity(def, 50), file));
}

}  // namespace
