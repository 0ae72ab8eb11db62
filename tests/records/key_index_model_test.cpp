// Random inserts, deletes and searches against std::map, with the whole
// tree checked after every batch.
#include <map>
#include <random>

#include "tests/records/key_index_fixture.h"

namespace {

// One tree shape to run. A small node_keys makes splits and merges frequent, and least_levels
// guards against a run too shallow to exercise inner nodes.
struct ModelCase {
  int node_keys;
  int peak_keys;     // keys held at the top of the growth phase
  int least_levels;  // the tree must have grown at least this high
};

// GoogleTest finds this by argument lookup and prints the text for a failing case instead of the
// raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* out) {
  *out << "node_keys " << c.node_keys << ", " << c.peak_keys << " keys";
}

// Three-letter prefixes from a small alphabet, so that many keys share their
// first bytes and the known lengths 1 and 2 select runs of keys.
constexpr int kKeyLength = 8;
constexpr char kAlphabet[] = "ABCDEFG";

class KeyIndexModel : public IndexFileTest, public ::testing::WithParamInterface<ModelCase> {
 protected:
  // The fixed seed repeats the same sequence of operations with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 rng_{12345};
  // Holds what the index should hold, key to record number, in the same order the index keeps its
  // keys.
  std::map<Key, int32_t> model_;
  // Goes up with each insert, so no inserted key repeats an earlier one even when its letters do.
  int32_t next_record_ = 1;

  Key random_prefix_key(int32_t record) {
    // sizeof counts the closing zero: 8 - 2 = 6 is the position of 'G', the last letter.
    std::uniform_int_distribution<int> letter(0, sizeof kAlphabet - 2);
    std::string text = {kAlphabet[letter(rng_)], kAlphabet[letter(rng_)], kAlphabet[letter(rng_)]};
    return make_key(text, record, kKeyLength);
  }

  // The model must not be empty, or size() - 1 would wrap round to a huge number.
  Key existing_key() {
    std::uniform_int_distribution<size_t> pick(0, model_.size() - 1);
    auto it = model_.begin();
    std::advance(it, static_cast<long>(pick(rng_)));
    return it->first;
  }

  // What find_key must answer for `probe`, by the model.
  int32_t expected_find(Key probe, int known, int mode, Key* expected) {
    // Bytes beyond the known length become zero, which makes the probe the lowest key with that
    // beginning. With "C" known, lower_bound gives the first key from "C" on, and the key before
    // it is the last one below "C".
    std::fill(probe.begin() + known, probe.end(), 0);
    Key none(kKeyLength, 0);
    auto found = model_.end();
    if (mode == kFindEqual) {
      found = model_.lower_bound(probe);
    } else if (mode == kFindNext) {
      found = model_.upper_bound(probe);
    } else {
      auto below = model_.lower_bound(probe);
      if (below != model_.begin()) found = std::prev(below);
    }
    if (found == model_.end()) {
      *expected = none;
      return -kErrKeyNotFound;
    }
    *expected = found->first;
    // When the beginning differs, the answer is an error, yet the key handed back is still the
    // next one above the probe, so `expected` keeps it.
    if (mode == kFindEqual &&
        !std::equal(probe.begin(), probe.begin() + known, found->first.begin())) {
      return -kErrKeyNotFound;
    }
    return found->second;
  }

  void check_find(const Key& probe, int known, int mode) {
    Key expected;
    const int32_t want = expected_find(probe, known, mode, &expected);
    Key got;
    const int32_t answer = find(probe, known, mode, &got);
    ASSERT_EQ(answer, want) << "probe " << key_text(probe) << " known " << known << " mode "
                            << mode;
    ASSERT_EQ(key_text(got), key_text(expected))
        << "probe " << key_text(probe) << " known " << known << " mode " << mode;
  }

  void check_whole_tree() {
    ASSERT_EQ(problems_text(), "") << "after " << model_.size() << " keys";
    // Walking the index with mode 1 from the zero key gives the model's keys.
    Key cursor(kKeyLength, 0);
    // The zero cursor lies below every stored key, as those begin with letters. Each key found
    // becomes the next cursor, so a lost, doubled or misplaced key breaks the walk.
    for (const auto& [key, record] : model_) {
      Key got;
      ASSERT_EQ(find(cursor, kKeyLength, kFindNext, &got), record) << key_text(cursor);
      ASSERT_EQ(key_text(got), key_text(key));
      cursor = got;
    }
    ASSERT_EQ(find(cursor, kKeyLength, kFindNext), -kErrKeyNotFound);
    ASSERT_FALSE(message_pending);
  }

  // One random operation, mostly inserts while `growing`, mostly deletes
  // otherwise.
  void random_step(bool growing) {
    std::uniform_int_distribution<int> roll(0, 99);
    const int r = roll(rng_);
    // Rolls below 80 change the tree and the rest search: 60 inserts to 20 deletes in a hundred
    // while growing, 20 to 60 while shrinking. An empty model forces an insert.
    const int insert_share = growing ? 60 : 20;
    if (r < insert_share || model_.empty()) {
      const Key key = random_prefix_key(next_record_);
      ASSERT_EQ(insert(key), 0) << key_text(key);
      model_[key] = next_record_++;
    } else if (r < 80) {
      const bool present = roll(rng_) < 85;
      // The record number lies far above those handed out, so this key cannot be present and the
      // delete must answer 33.
      const Key key = present ? existing_key() : random_prefix_key(next_record_ + 1000000);
      ASSERT_EQ(remove(key), present ? 0 : kErrKeyNotFound) << key_text(key);
      model_.erase(key);
    } else {
      static constexpr int kKnown[] = {0, 1, 2, 3, 5, kKeyLength};
      static constexpr int kModes[] = {kFindEqual, kFindNext, kFindPrior};
      std::uniform_int_distribution<int> pick_known(0, 5);
      std::uniform_int_distribution<int> pick_mode(0, 2);
      const bool present = !model_.empty() && roll(rng_) < 50;
      // This probe may happen to match a stored key; the model gives the right answer either way.
      const Key probe = present ? existing_key() : random_prefix_key(roll(rng_) * 7 + 1);
      check_find(probe, kKnown[pick_known(rng_)], kModes[pick_mode(rng_)]);
    }
  }
};

TEST_P(KeyIndexModel, AgreesWithMapThroughGrowthAndShrink) {
  const ModelCase c = GetParam();
  IndexShape shape;
  shape.node_keys = c.node_keys;
  shape.key_length = kKeyLength;
  // Allows for nodes only half full, with room to spare: 4 * 700 / 2 + 10 = 1410 nodes for the
  // first case.
  shape.capacity = 4 * c.peak_keys / (c.node_keys / 2) + 10;
  shape.max_levels = kMaxIndexLevels;
  create_index(shape);
  int highest = 0;
  constexpr int kBatch = 40;
  while (static_cast<int>(model_.size()) < c.peak_keys) {
    // A failed ASSERT inside random_step leaves only that function, so the macro is needed to stop
    // the test itself.
    for (int i = 0; i < kBatch; ++i) ASSERT_NO_FATAL_FAILURE(random_step(true));
    ASSERT_NO_FATAL_FAILURE(check_whole_tree());
    highest = std::max(highest, header().levels);
  }
  EXPECT_GE(highest, c.least_levels);
  while (!model_.empty()) {
    for (int i = 0; i < kBatch; ++i) ASSERT_NO_FATAL_FAILURE(random_step(false));
    ASSERT_NO_FATAL_FAILURE(check_whole_tree());
  }
  while (!model_.empty()) {
    ASSERT_EQ(remove(model_.begin()->first), 0);
    model_.erase(model_.begin());
  }
  const IndexHeader h = header();
  EXPECT_EQ(h.levels, 0);
  EXPECT_EQ(h.root, 0);
  EXPECT_EQ(h.record_count, 0);
  EXPECT_EQ(problems_text(), "");
  EXPECT_EQ(find(make_key("", 0, kKeyLength), 0, kFindEqual), -kErrKeyNotFound);
}

INSTANTIATE_TEST_SUITE_P(NodeCapacities, KeyIndexModel,
                         ::testing::Values(ModelCase{4, 700, 4}, ModelCase{6, 700, 3},
                                           ModelCase{16, 1500, 3}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           // Test names must be unique within the suite, so two cases with the
                           // same node_keys would need a longer name.
                           return "NodeKeys" + std::to_string(info.param.node_keys);
                         });

}  // namespace
