// One flipped byte of an index node or header: reported, the index marked
// damaged, never a crash or a read past a buffer.
#include "tests/records/key_index_fixture.h"

namespace {

// Builds a tree of forty keys, overwrites chosen bytes of its header, root or first leaf directly
// in the file, and checks how searches, updates and the index check answer. The damage is
// described as a target, an offset and bytes, which apply turns into positions in the file. Each
// case first writes the pristine bytes back, because the damage and the mark left in the header
// would otherwise carry over to the next.
constexpr int kKl = 8;
constexpr int kKeys = 40;

// Adding 100 keeps the text at three digits, so byte order equals number order: k(7) is "107", a
// blank and then record number 7 in four bytes.
Key k(int value) { return make_key(std::to_string(100 + value), value, kKl); }

enum class Target { kHeader, kRoot, kFirstLeaf };

struct Corruption {
  const char* name;
  Target target;
  int offset;                  // within the header or node
  std::vector<uint8_t> bytes;  // written there
};

class KeyIndexCorruption : public IndexFileTest {
 protected:
  void SetUp() override {
    IndexFileTest::SetUp();
    create_small_index(kKl, 60);
    for (int v = 1; v <= kKeys; ++v) ASSERT_EQ(insert(k(v)), 0) << v;
    // Three levels make sure that the root has children which are not leaves, so a child number of
    // 0 in the root is plainly wrong.
    ASSERT_GE(header().levels, 3);
    ASSERT_EQ(problems_text(), "");
  }

  // Follows child 0 down from the root, two steps in a tree of three levels. It reads the header
  // and nodes from the file, so call it while they are still intact.
  int32_t first_leaf() {
    int32_t number = header().root;
    for (int level = 1; level < header().levels; ++level) {
      number = node_child(node(number).data(), 0, kKl);
    }
    return number;
  }

  void apply(const Corruption& c) {
    // The header is record 0 of the file, so its base stays 0. The base of a node is worked out
    // before the first poke, while the path to it can still be read.
    int64_t base = 0;
    if (c.target == Target::kRoot) base = node_offset(header().root);
    if (c.target == Target::kFirstLeaf) base = node_offset(first_leaf());
    for (size_t i = 0; i < c.bytes.size(); ++i)
      poke(base + c.offset + static_cast<int64_t>(i), c.bytes[i]);
  }
};

// Offsets: a node's count is at 0, child 0 at 2; the header's root at 16,
// levels at 20, key_length at 22, node_keys at 24.
const Corruption kCorruptions[] = {
    {"root count beyond node_keys", Target::kRoot, 0, {0x01}},
    {"root count 0", Target::kRoot, 0, {0x00, 0x00}},
    {"root child beyond capacity", Target::kRoot, 2, {0x7F}},
    {"root child 0 above the bottom", Target::kRoot, 2, {0, 0, 0, 0}},
    {"root child pointing at a free place", Target::kRoot, 2, {0, 0, 0, 59}},
    {"leaf count beyond node_keys", Target::kFirstLeaf, 0, {0xFF, 0xFF}},
    {"leaf with a child", Target::kFirstLeaf, 2, {0, 0, 0, 1}},
    {"header key_length 0", Target::kHeader, 22, {0, 0}},
    {"header node_keys odd", Target::kHeader, 24, {0, 5}},
    {"header node_keys beyond the record", Target::kHeader, 24, {0x40, 0}},
    {"header root beyond capacity", Target::kHeader, 16, {0, 0, 1, 0}},
    {"header levels 50", Target::kHeader, 20, {0, 50}},
};

TEST_F(KeyIndexCorruption, FlippedByteIsReportedAndMarksDamaged) {
  const std::vector<uint8_t> pristine = file_bytes();
  for (const Corruption& c : kCorruptions) {
    {
      // Truncating keeps the same file, so the open handle sees the restored bytes. The block
      // closes the stream, which flushes it before the damage is poked in.
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(pristine.data()),
                static_cast<std::streamsize>(pristine.size()));
    }
    apply(c);
    // Empties the console and clears the pending message, so that what is found below comes from
    // this case.
    reported();
    EXPECT_NE(problems_text(), "") << c.name;
    // Every key either is found where it belongs or the search answers 32.
    bool refused = false;
    for (int v = 1; v <= kKeys; ++v) {
      const int32_t answer = find(k(v), kKl, kFindEqual);
      if (answer == -kErrIndexDamaged) {
        refused = true;
      } else {
        // A search answers with the record number, which k made equal to v; a wrong number would
        // be worse than a refusal.
        EXPECT_EQ(answer, v) << c.name;
      }
    }
    EXPECT_TRUE(refused) << c.name;
    EXPECT_TRUE(message_pending) << c.name;
    EXPECT_NE(console_->take_output().find("/32"), std::string::npos) << c.name;
    EXPECT_EQ(header().damaged, kIndexDamagedMark) << c.name;
    message_pending = false;
    // One key is new and the other was in the tree, so neither update has a reason to fail except
    // the damage mark.
    EXPECT_EQ(insert(k(500)), kErrIndexDamaged) << c.name;
    EXPECT_EQ(remove(k(1)), kErrIndexDamaged) << c.name;
  }
}

TEST_F(KeyIndexCorruption, UpdateMeetingAFaultMarksDamaged) {
  // A leaf count beyond node_keys on the way of an insert or a delete.
  const std::vector<uint8_t> pristine = file_bytes();
  struct Case {
    const char* name;
    bool insert;
  };
  for (const Case c : {Case{"insert", true}, Case{"delete", false}}) {
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(pristine.data()),
                static_cast<std::streamsize>(pristine.size()));
    }
    // As the high byte of the count, 0x7F makes it at least 32512, where a node holds four keys.
    poke(node_offset(first_leaf()), 0x7F);
    message_pending = false;
    // k(0) sorts before all the stored keys and k(1) is the smallest of them, so both updates have
    // to go down to the first leaf.
    EXPECT_EQ(c.insert ? insert(k(0)) : remove(k(1)), kErrIndexDamaged) << c.name;
    EXPECT_TRUE(message_pending) << c.name;
    EXPECT_NE(console_->take_output().find("/32"), std::string::npos) << c.name;
    EXPECT_EQ(header().damaged, kIndexDamagedMark) << c.name;
  }
}

TEST_F(KeyIndexCorruption, CheckFindsKeysOutOfOrderAndCountMismatch) {
  struct Case {
    const char* name;
    Target target;
    int offset;
    std::vector<uint8_t> bytes;
    const char* expected;  // part of a reported line
  };
  // Offset 6 follows the two-byte count and the four-byte child 0, so it is the start of the first
  // key: '9' turns "101" into "901", above its neighbour "102". A record_count of 1 contradicts
  // the forty keys in the tree.
  const Case cases[] = {
      {"key out of order", Target::kFirstLeaf, 6, {'9'}, "is not above"},
      {"record_count", Target::kHeader, 4, {0, 0, 0, 1}, "record_count is 1"},
      {"place not free", Target::kHeader, 0, {}, "not in the tree but not free"},
  };
  const std::vector<uint8_t> pristine = file_bytes();
  for (const Case& c : cases) {
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(pristine.data()),
                static_cast<std::streamsize>(pristine.size()));
    }
    // Empty bytes stand for the case outside the three targets: it clears the first byte of place
    // 60, the last one of the capacity, which the tree has not reached.
    if (c.bytes.empty()) {
      poke(node_offset(60), 0);
    } else {
      apply(Corruption{c.name, c.target, c.offset, c.bytes});
    }
    const std::string problems = problems_text();
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.name << ":\n" << problems;
  }
}

}  // namespace
