#include "records/key_index.h"

#include "tests/records/key_index_fixture.h"

namespace {

constexpr int kKl = 8;

// Ties a key to its answer: k(30) has the text "130" and record number 30, so a search that finds
// it returns 30. For values from 0 to 899 the text has three digits, and key order is the order of
// the values.
Key k(int value) { return make_key(std::to_string(100 + value), value, kKl); }

class KeyIndex : public IndexFileTest {
 protected:
  void SetUp() override {
    IndexFileTest::SetUp();
    // Nodes hold four keys at most, and the file has room for 20 nodes.
    create_small_index(kKl, 20);
  }

  void insert_all(std::initializer_list<int> values) {
    for (int v : values) ASSERT_EQ(insert(k(v)), 0) << v;
  }
};

TEST_F(KeyIndex, EmptyIndexAnswers33InEveryMode) {
  for (int mode : {kFindEqual, kFindNext, kFindPrior}) {
    Key got;
    EXPECT_EQ(find(k(5), 0, mode, &got), -kErrKeyNotFound) << "mode " << mode;
    // With nothing found, the key handed back is all zeros, not the probe.
    EXPECT_EQ(got, Key(kKl, 0)) << "mode " << mode;
  }
}

TEST_F(KeyIndex, SearchesAtTheEndsOfTheKeys) {
  // The mixed order shows that searches go by key, not by order of arrival.
  insert_all({30, 10, 50, 20, 40, 60, 70});
  struct Case {
    Key probe;
    int known;
    int mode;
    int32_t answer;
  };
  const Case cases[] = {
      {k(99), 0, kFindEqual, 10},                  // known length 0: the smallest key
      {k(70), kKl, kFindNext, -kErrKeyNotFound},   // nothing above the largest
      {k(10), kKl, kFindPrior, -kErrKeyNotFound},  // nothing below the smallest
      {k(10), kKl, kFindNext, 20},
      {k(70), kKl, kFindPrior, 60},
      {k(40), kKl, kFindEqual, 40},
      {k(41), kKl, kFindEqual, -kErrKeyNotFound},   // the next key differs
      {k(41), 3, kFindEqual, -kErrKeyNotFound},     // "141" is no key's first bytes
      {make_key("14", 0, kKl), 2, kFindEqual, 40},  // the first key beginning "14"
      {make_key("14", 0, kKl), 2, kFindPrior, 30},  // the last key below "14"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find(c.probe, c.known, c.mode), c.answer)
        << key_text(c.probe) << " known " << c.known << " mode " << c.mode;
  }
  EXPECT_FALSE(message_pending);
}

TEST_F(KeyIndex, FifthKeyIntoRootLeafSplitsIt) {
  insert_all({10, 20, 30, 40});
  EXPECT_EQ(header().levels, 1);
  // The leaf [10 20 30 40] has no room for 50. The middle key 30 moves up into a new root over [10
  // 20] and [40 50], which makes two levels and three nodes.
  insert_all({50});
  const IndexHeader h = header();
  EXPECT_EQ(h.levels, 2);
  EXPECT_EQ(h.record_count, 3);
  ASSERT_EQ(node(h.root)[1], 1) << "root keys";
  EXPECT_EQ(node_key_at(h.root, 1), k(30));
  const std::vector<uint8_t> root = node(h.root);
  // Children count from 0 and keys from 1: child 0 lies below key 1 and child 1 above it.
  const int32_t left = node_child(root.data(), 0, kKl);
  const int32_t right = node_child(root.data(), 1, kKl);
  EXPECT_EQ(node_count(node(left).data()), 2);
  EXPECT_EQ(node_count(node(right).data()), 2);
  EXPECT_EQ(node_key_at(left, 2), k(20));
  EXPECT_EQ(node_key_at(right, 1), k(40));
  EXPECT_EQ(problems_text(), "");
}

TEST_F(KeyIndex, FullLeafRotatesIntoNeighbourWithoutNewNode) {
  struct Case {
    const char* name;
    std::initializer_list<int> setup;  // a root over two leaves, one of them full
    int added;
    int separator;  // the root's key afterwards
  };
  // Left: [10 20] 30 [40 50 60 70] takes 80 by moving 30 down and 40 up, giving [10 20 30] 40 [50
  // 60 70 80]. Right: [10 11 12 20] 30 [40 50] takes 13 by moving 20 up and 30 down, giving [10 11
  // 12 13] 20 [30 40 50].
  const Case cases[] = {
      {"left neighbour", {10, 20, 30, 40, 50, 60, 70}, 80, 40},
      {"right neighbour", {10, 20, 30, 40, 50, 11, 12}, 13, 20},
  };
  for (const Case& c : cases) {
    // Each case needs its own empty index, so the one left open is closed before a new one is
    // created.
    close_index();
    IndexShape shape;
    shape.key_length = kKl;
    create_index(shape);
    insert_all(c.setup);
    ASSERT_EQ(header().record_count, 3) << c.name;
    insert_all({c.added});
    const IndexHeader h = header();
    EXPECT_EQ(h.record_count, 3) << c.name;
    EXPECT_EQ(h.levels, 2) << c.name;
    EXPECT_EQ(node_key_at(h.root, 1), k(c.separator)) << c.name;
    EXPECT_EQ(problems_text(), "") << c.name;
  }
}

TEST_F(KeyIndex, DeletingInnerKeyTakesItsSuccessor) {
  insert_all({10, 20, 30, 40, 50, 60});
  // The tree is now [10 20] 30 [40 50 60]. Removing 30 brings up 40, the smallest key to its
  // right, and leaves [50 60], which still has the minimum of two keys, so the root node stays
  // where it is.
  const int32_t root = header().root;
  ASSERT_EQ(node_key_at(root, 1), k(30));
  ASSERT_EQ(remove(k(30)), 0);
  EXPECT_EQ(header().root, root);
  EXPECT_EQ(node_key_at(root, 1), k(40));
  const int32_t right = node_child(node(root).data(), 1, kKl);
  EXPECT_EQ(node_count(node(right).data()), 2);
  EXPECT_EQ(node_key_at(right, 1), k(50));
  EXPECT_EQ(find(k(30), kKl, kFindEqual), -kErrKeyNotFound);
  EXPECT_EQ(find(k(40), kKl, kFindEqual), 40);
  EXPECT_EQ(problems_text(), "");
}

TEST_F(KeyIndex, UnderflowBorrowsOrMergesAndRootCollapses) {
  insert_all({10, 20, 30, 40, 50, 60});
  // Leaves [10 20] [40 50 60] under [30]: taking 10 borrows from the right.
  ASSERT_EQ(remove(k(10)), 0);
  // The left leaf fell to [20]. Key 30 came down to it and 40 went up, so no node was freed.
  EXPECT_EQ(node_key_at(header().root, 1), k(40));
  EXPECT_EQ(header().record_count, 3);
  EXPECT_EQ(problems_text(), "");
  // [20 30] [50 60] under [40]: taking 60 merges both leaves into the root.
  ASSERT_EQ(remove(k(60)), 0);
  // Key 40 came down between the leaves, making [20 30 40 50]. The old root had no key left, so
  // one level and two nodes went away.
  IndexHeader h = header();
  EXPECT_EQ(h.levels, 1);
  EXPECT_EQ(h.record_count, 1);
  EXPECT_EQ(node_count(node(h.root).data()), 4);
  EXPECT_EQ(problems_text(), "");
  for (int v : {20, 40, 30, 50}) ASSERT_EQ(remove(k(v)), 0) << v;
  h = header();
  EXPECT_EQ(h.levels, 0);
  EXPECT_EQ(h.root, 0);
  EXPECT_EQ(h.record_count, 0);
  // An emptied index hands out node 1 first again.
  EXPECT_EQ(h.next_free, 1);
  EXPECT_EQ(problems_text(), "");
}

TEST_F(KeyIndex, AbsentKeyDeleteAnswers33AndChangesNothing) {
  insert_all({10, 20, 30, 40, 50});
  // Comparing the whole file proves that not even the header is rewritten. The three absent keys
  // lie below, between and above the stored ones.
  const std::vector<uint8_t> before = file_bytes();
  for (int v : {5, 25, 55}) {
    EXPECT_EQ(remove(k(v)), kErrKeyNotFound) << v;
  }
  EXPECT_FALSE(message_pending);
  EXPECT_EQ(file_bytes(), before);
}

TEST_F(KeyIndex, InsertOfPresentKeyKeepsOneCopy) {
  insert_all({10, 20, 30, 40, 50});
  const std::vector<uint8_t> before = file_bytes();
  // 30 sits in the root and 50 in a leaf, so a present key is noticed at both levels. The answer
  // is 0, as for a real insert.
  EXPECT_EQ(insert(k(30)), 0);
  EXPECT_EQ(insert(k(50)), 0);
  EXPECT_EQ(file_bytes(), before);
}

TEST_F(KeyIndex, FailedUpdateLeavesIndexAnswering32) {
  struct Case {
    const char* name;
    int node_keys;
    int32_t capacity;
    int max_levels;
    int first_error;
  };
  // Three nodes hold 4 + 4 + 1 = 9 keys, and the tenth needs a fourth node. In the second case
  // there are nodes enough, but a full root over full leaves would have to split into a third
  // level.
  const Case cases[] = {
      {"no free node", 4, 3, 8, kErrNoFreeNode},
      {"beyond max_levels", 4, 20, 2, kErrIndexDamaged},
  };
  for (const Case& c : cases) {
    close_index();
    IndexShape shape;
    shape.node_keys = c.node_keys;
    shape.key_length = kKl;
    shape.capacity = c.capacity;
    shape.max_levels = c.max_levels;
    create_index(shape);
    int status = 0;
    int v = 1;
    // The bound only keeps the loop from running on if no insert fails; the failure is expected
    // long before 200.
    for (; v < 200 && status == 0; ++v) status = insert(k(v));
    EXPECT_EQ(status, c.first_error) << c.name;
    EXPECT_TRUE(message_pending) << c.name;
    EXPECT_EQ(header().damaged, kIndexDamagedMark) << c.name;
    message_pending = false;
    EXPECT_EQ(insert(k(500)), kErrIndexDamaged) << c.name;
    EXPECT_EQ(remove(k(1)), kErrIndexDamaged) << c.name;
    // An absent key gets 32 as well, not 33: the damaged mark decides before the key is looked
    // for.
    EXPECT_EQ(remove(k(999)), kErrIndexDamaged) << c.name;
    for (int mode : {kFindEqual, kFindNext, kFindPrior}) {
      EXPECT_EQ(find(k(1), kKl, mode), -kErrIndexDamaged) << c.name << " mode " << mode;
    }
    message_pending = false;
  }
}

TEST_F(KeyIndex, NoFreeNodeLosesNoKey) {
  close_index();
  create_small_index(kKl, 3);
  std::vector<int> stored;
  int v = 1;
  // Only keys whose insert answered 0 are kept; the one that failed is not expected later.
  for (; insert(k(v)) == 0; ++v) stored.push_back(v);
  for (int s : stored) EXPECT_EQ(find(k(s), kKl, kFindEqual), -kErrIndexDamaged);
  // The tree itself is whole: only the damaged mark stands in the way.
  IndexHeader h = header();
  uint8_t raw[kIndexHeaderSize];
  ASSERT_EQ(file_read(raw, 0, kIndexHeaderSize, handle_), 0);
  // Only the mark changes; root, counts and levels go back as they were read, so the searches
  // below run on the tree just as the failed insert left it.
  h.damaged = ' ';
  put_index_header(raw, h);
  ASSERT_EQ(file_write(raw, 0, kIndexHeaderSize, handle_), 0);
  EXPECT_EQ(problems_text(), "");
  for (int s : stored) EXPECT_EQ(find(k(s), kKl, kFindEqual), s) << s;
}

TEST_F(KeyIndex, FreePlaceSearchWrapsFromNextFree) {
  struct Case {
    int32_t next_free;
    std::vector<int32_t> used;
    int32_t place;
  };
  // The third column is the node expected. In the last case 19 and 20 are taken, the search starts
  // over at 1, finds that taken too and settles on 2.
  const Case cases[] = {
      {1, {}, 1},           {5, {}, 5}, {0, {1, 2}, 3},  // below 1: from 1
      {99, {1}, 2},                                      // above capacity: from 1
      {19, {19, 20, 1}, 2},                              // past capacity: again from 1
  };
  std::vector<uint8_t> work(static_cast<size_t>(node_length_));
  for (const Case& c : cases) {
    // An image of zeros counts as a node in use; a free node needs the image made by
    // make_free_node.
    std::vector<uint8_t> in_use(static_cast<size_t>(node_length_), 0);
    std::vector<uint8_t> free_image(static_cast<size_t>(node_length_));
    make_free_node(free_image.data(), node_length_);
    // All 20 nodes are made free again, so nodes used by the previous case do not carry over.
    for (int32_t n = 1; n <= 20; ++n)
      ASSERT_EQ(file_write(free_image.data(), n, node_length_, handle_), 0);
    for (int32_t n : c.used) ASSERT_EQ(file_write(in_use.data(), n, node_length_, handle_), 0);
    IndexHeader h = header();
    h.next_free = c.next_free;
    h.record_count = static_cast<int32_t>(c.used.size());
    int32_t place = 0;
    EXPECT_EQ(find_node_place(h, handle_, node_length_, work.data(), &place), 0) << c.next_free;
    EXPECT_EQ(place, c.place) << c.next_free;
  }
  // The file still has free nodes from the last case, so the error here comes from the count
  // alone.
  IndexHeader full = header();
  full.record_count = full.capacity;
  int32_t place = 0;
  EXPECT_EQ(find_node_place(full, handle_, node_length_, work.data(), &place), kErrNoFreeNode);
}

TEST(IndexHeaderLayout, FieldsAtTheirOffsetsHighByteFirst) {
  uint8_t raw[kIndexHeaderSize];
  // The filling shows which bytes are written: the last three of the 32 must still be 0xAB
  // afterwards.
  std::memset(raw, 0xAB, sizeof raw);
  IndexHeader h;
  // Values with different bytes reveal the byte order: 0x01020304 must be stored as 1, 2, 3, 4.
  h.next_free = 0x01020304;
  h.record_count = 5;
  h.capacity = 0x00010000;
  h.highest_record = 7;
  h.root = 0x0A0B0C0D;
  h.levels = 3;
  h.key_length = 34;
  h.node_keys = 0x0102;
  h.max_levels = 9;
  h.damaged = 'Y';
  put_index_header(raw, h);
  const uint8_t expected[kIndexHeaderSize] = {1, 2,  3, 4, 0, 0,  0,   5,    0,    1,   0,
                                              0, 0,  0, 0, 7, 10, 11,  12,   13,   0,   3,
                                              0, 34, 1, 2, 0, 9,  'Y', 0xAB, 0xAB, 0xAB};
  EXPECT_EQ(std::memcmp(raw, expected, sizeof raw), 0);
  const IndexHeader back = get_index_header(raw);
  EXPECT_EQ(back.next_free, h.next_free);
  EXPECT_EQ(back.root, h.root);
  EXPECT_EQ(back.node_keys, h.node_keys);
  EXPECT_EQ(back.damaged, 'Y');
}

}  // namespace

namespace {

// Node transfers skip the test for other stations' locks only while record
// 0 is held; afterwards a region another station locks answers 6 again.
TEST_F(KeyIndex, OtherStationsLocksCountAgainAfterEachOperation) {
  insert_all({10, 20, 30});
  close_index();
  std::vector<char> name(path_.begin(), path_.end());
  name.push_back('\0');
  ASSERT_EQ(file_open(name.data(), kModeShared, &handle_), 0);
  file_slots[handle_].record_length = static_cast<uint16_t>(node_length_);
  int other = -1;
  ASSERT_EQ(file_open(name.data(), kModeShared, &other), 0);
  ASSERT_EQ(file_lock(5, node_length_, other), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(node_length_));
  auto other_lock_counts = [&](const char* after) {
    EXPECT_EQ(file_read(bytes.data(), 5, node_length_, handle_), kFopLocked) << after;
  };
  EXPECT_EQ(find(k(20), kKl, kFindEqual), 20);
  other_lock_counts("find");
  EXPECT_EQ(insert(k(40)), 0);
  other_lock_counts("insert");
  EXPECT_EQ(remove(k(40)), 0);
  other_lock_counts("delete");
  EXPECT_EQ(problems_text(), "");
  other_lock_counts("check");
  EXPECT_EQ(file_unlock(5, node_length_, other), kFopOk);
  EXPECT_EQ(file_close(other), kFopOk);
}

}  // namespace
