/*
 * Checks built index trees from three sides. The record layer opens and searches them, a simple
 * model that inserts keys one at a time must give identical bytes, and an index written from a
 * data file on disk must equal one built in memory. index_def and key_of supply the definition and
 * the keys, which are six digits and a big-endian record number, so the two have to change
 * together. model_insert grows the model tree, and model_index numbers its nodes and writes them
 * as an index file. The last test covers a capacity that is too small.
 */
#include "tools/index_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "records/data_file_header.h"
#include "records/index_check.h"
#include "records/index_node.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/support/found_answer.h"
#include "tests/tools/install_fixture.h"

namespace {

// The record length follows from the node width: 4 keys of 10 bytes, each with a 4-byte child
// link, and 6 more bytes make 6 + 4 * 14 = 62. The key length is the field's 6 characters plus the
// 4-byte record number that key_of appends.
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

// The value must stay below 1000000, or the six copied characters would lose its last digits. The
// record number goes in big-endian, so a comparison of bytes orders equal values by record:
// key_of(42, 3) is "000042" followed by 00 00 00 03.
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
  // The sizes sit on the edges of the tree. At 4 keys a node, 4 fill one node and 5 need a second
  // level, while 24 = 4 + 5 * 4 is the limit of two levels and 25 needs a third.
  const Case cases[] = {{0, 4},  {1, 4},  {4, 4},   {5, 4},    {6, 4},
                        {24, 4}, {25, 4}, {200, 4}, {1000, 6}, {3000, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, " + std::to_string(c.node_keys) + " a node");
    CatFile def = index_def(c.node_keys);
    std::vector<IndexKey> keys;
    std::set<int> used;
    while (static_cast<int>(keys.size()) < c.keys) {
      int v = static_cast<int>(random() % 900000);
      // A repeated value is drawn again, because the search below gives only the six digits and
      // must have exactly one record to answer with.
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
    // The file is opened directly and not through the catalogue, so the test puts the record
    // length into the slot itself before the nodes are read.
    slot->record_length = static_cast<uint16_t>(def.record_length);
    for (const std::string& p : check_index(handle)) ADD_FAILURE() << p;
    for (const IndexKey& k : keys) {
      uint8_t buffer[kMaxKeyLength] = {};
      std::copy(k.begin(), k.begin() + 6, buffer);
      EXPECT_EQ(signed_answer(find_key(buffer, 6, kFindEqual, handle)), get_be32s(k.data() + 6));
    }
    uint8_t buffer[kMaxKeyLength] = {};
    std::copy_n("999999", 6, buffer);
    // Drawn values stay below 900000, so 999999 lies past the last key of each tree and must not
    // be found, in the empty one either.
    EXPECT_EQ(signed_answer(find_key(buffer, 6, kFindEqual, handle)), -33);
    *slot = FileSlot{};
    EXPECT_EQ(file_close(handle), kFopOk);
    arena_reset();
  }
  fs::remove_all(dir);
}

// The tree that inserting sorted keys one at a time builds, each node split
// into its first half, the key that goes up and the rest when it holds one
// key too many; numbered breadth first. The streaming writer must lay out
// exactly this tree.
struct ModelNode {
  std::vector<IndexKey> keys;
  std::vector<std::unique_ptr<ModelNode>> children;
};

// Keys must arrive in ascending order, since each goes down the last child only. The result says
// that this node now holds more than most keys; the caller has to split it, as the middle key goes
// into the node above.
bool model_insert(ModelNode& node, const IndexKey& key, int most) {
  if (node.children.empty()) {
    node.keys.push_back(key);
  } else if (model_insert(*node.children.back(), key, most)) {
    ModelNode& child = *node.children.back();
    // With most = 4 a child splits at 5 keys: q is 2, keys 0 and 1 stay, key 2 goes up, and keys 3
    // and 4 move right. Of an inner child's 6 children, 3 stay and 3 move.
    const size_t q = child.keys.size() / 2;
    auto right = std::make_unique<ModelNode>();
    right->keys.assign(child.keys.begin() + static_cast<long>(q) + 1, child.keys.end());
    if (!child.children.empty()) {
      for (size_t c = q + 1; c < child.children.size(); ++c)
        right->children.push_back(std::move(child.children[c]));
      child.children.resize(q + 1);
    }
    node.keys.push_back(child.keys[q]);
    child.keys.resize(q);
    node.children.push_back(std::move(right));
  }
  return node.keys.size() > static_cast<size_t>(most);
}

std::vector<uint8_t> model_index(const CatFile& def, std::vector<IndexKey> keys, int capacity) {
  // model_insert relies on this order; between equal digits the record number decides.
  std::sort(keys.begin(), keys.end());
  FrameworkFile out = make_empty_data_file(def.record_length, capacity);
  IndexHeader h;
  h.capacity = capacity;
  h.key_length = def.key_length;
  h.node_keys = def.node_keys;
  h.max_levels = def.max_levels;
  if (!keys.empty()) {
    auto root = std::make_unique<ModelNode>();
    for (const auto& k : keys) {
      if (model_insert(*root, k, def.node_keys)) {
        // The root has no parent to split it, so an empty node is put above it and takes the
        // middle key. Only here does the tree gain a level.
        auto top = std::make_unique<ModelNode>();
        top->children.push_back(std::move(root));
        root = std::move(top);
        // The old root splits as a child of the new one.
        ModelNode& old = *root->children[0];
        const size_t q = old.keys.size() / 2;
        auto right = std::make_unique<ModelNode>();
        right->keys.assign(old.keys.begin() + static_cast<long>(q) + 1, old.keys.end());
        if (!old.children.empty()) {
          for (size_t c = q + 1; c < old.children.size(); ++c)
            right->children.push_back(std::move(old.children[c]));
          old.children.resize(q + 1);
        }
        root->keys.push_back(old.keys[q]);
        old.keys.resize(q);
        root->children.push_back(std::move(right));
      }
    }
    std::vector<ModelNode*> order{root.get()};
    // The vector grows while it is walked, so the loop goes by index: push_back may move the
    // storage and would invalidate iterators.
    for (size_t i = 0; i < order.size(); ++i) {
      for (auto& c : order[i]->children) order.push_back(c.get());
    }
    // Breadth first order gives the children of a node consecutive records. The root is record 1,
    // so the first link written is 2; a root with three children gets 2, 3 and 4, and the children
    // of the next node start at 5.
    int32_t next_child = 1;
    for (size_t i = 0; i < order.size(); ++i) {
      uint8_t* rec = out.record(static_cast<int>(i) + 1);
      std::memset(rec, 0, out.record_length);
      set_node_count(rec, static_cast<int>(order[i]->keys.size()));
      for (size_t j = 0; j < order[i]->keys.size(); ++j)
        std::memcpy(node_key(rec, static_cast<int>(j) + 1, def.key_length),
                    order[i]->keys[j].data(), def.key_length);
      for (size_t c = 0; c < order[i]->children.size(); ++c)
        set_node_child(rec, static_cast<int>(c), def.key_length, ++next_child);
    }
    h.root = 1;
    h.levels = 1;
    // Splits keep the leaves at one depth, so the path through the first children gives the number
    // of levels.
    for (ModelNode* n = root.get(); !n->children.empty(); n = n->children[0].get()) ++h.levels;
    h.record_count = h.highest_record = static_cast<int32_t>(order.size());
    h.next_free = h.record_count + 1;
  }
  std::memset(out.record(0), 0, out.record_length);
  put_index_header(out.record(0), h);
  return out.bytes;
}

TEST(IndexBuilder, StreamsTheTreeThatInsertingTheKeysBuilds) {
  struct Case {
    int keys;
    int node_keys;
  };
  // At 4 keys a node the last leaf splits at 5, 8 and 11 keys, so 11 and 12 fall on a split and
  // just after it. At 16 a node, 34 keys make leaves of 8, 8 and 16, the last one full.
  const Case cases[] = {{0, 2},   {1, 2},   {2, 2},   {3, 2},   {7, 2},    {40, 2},
                        {4, 4},   {5, 4},   {11, 4},  {12, 4},  {100, 4},  {377, 6},
                        {16, 16}, {17, 16}, {33, 16}, {34, 16}, {2000, 16}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, " + std::to_string(c.node_keys) + " a node");
    CatFile def = index_def(c.node_keys);
    std::vector<IndexKey> keys;
    // Values may repeat here, and must do so with 2000 keys from 1000 values, so the record number
    // has to settle their order.
    for (int i = 0; i < c.keys; ++i)
      keys.push_back(key_of(static_cast<int>(random() % 1000), i + 1));
    const int capacity = index_capacity(def, c.keys + 1);
    FrameworkFile file;
    ASSERT_TRUE(build_index(def, keys, capacity, file));
    EXPECT_TRUE(file.bytes == model_index(def, keys, capacity));
  }
}

// The index file written from a data file on disk holds what build_index
// makes of the same records' keys.
TEST(IndexBuilder, WritesTheIndexOfADataFileOnDisk) {
  fs::path dir = scratch_dir("index_file");
  fs::create_directories(dir);
  CatFile index = index_def(4);
  CatFile data;
  data.number = 1;
  data.record_length = 20;
  data.fields.push_back(CatField{16, kIndexedGroup, 'T', 6, 'P', 3, ""});
  std::mt19937 random(8);
  for (int records : {0, 1, 9, 500}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    FrameworkFile file = make_empty_data_file(data.record_length, records + 10);
    std::vector<IndexKey> keys;
    DataFileHeader h = decode_header(file.record(0));
    for (int n = 1; n <= records; ++n) {
      uint8_t* r = file.record(n);
      // Places 3, 10, 17 and so on get no record and no key. With 9 records the header therefore
      // counts 8, but its highest record is 9.
      if (n % 7 == 3) continue;  // a free place among the records
      std::memset(r, 0, data.record_length);
      std::snprintf(reinterpret_cast<char*>(r) + 3, 7, "%06d",
                    static_cast<int>(random() % 1000000));
      keys.push_back(IndexKey(r + 3, r + 9));
      keys.back().resize(10);
      put_be32(keys.back().data() + 6, static_cast<uint32_t>(n));
      ++h.record_count;
      h.highest_record = n;
    }
    encode_header(h, file.record(0));
    put_file_bytes(dir / "data.dat", file.bytes);
    std::string error;
    ASSERT_TRUE(build_index_file(data, index, (dir / "data.dat").string(),
                                 (dir / "index.dat").string(), dir.string(), error))
        << error;
    FrameworkFile expected;
    // The capacity has to come from the data file's places, records + 10, because the index header
    // stores it and the files are compared byte for byte.
    ASSERT_TRUE(build_index(index, keys, index_capacity(index, records + 10), expected));
    EXPECT_TRUE(file_bytes(dir / "index.dat") == expected.bytes);
  }
  // Nothing is left behind in the scratch folder.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"data.dat", "index.dat"}));
  fs::remove_all(dir);
}

TEST(IndexBuilder, RefusesKeysBeyondItsPlaces) {
  CatFile def = index_def(4);
  std::vector<IndexKey> keys;
  for (int i = 0; i < 50; ++i) keys.push_back(key_of(i, i + 1));
  FrameworkFile file;
  // Five records of at most 4 keys hold 20 keys, far short of 50, so the build must report
  // failure.
  EXPECT_FALSE(build_index(def, keys, 5, file));
  EXPECT_TRUE(build_index(def, keys, index_capacity(def, 50), file));
}

}  // namespace
