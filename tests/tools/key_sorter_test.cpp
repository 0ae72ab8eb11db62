/*
 * Checks that KeySorter gives back the keys it was handed in byte order, duplicates kept, whether
 * they fit in its memory budget or not, and that it reports a scratch folder it cannot write to.
 * The calls go in a fixed order: add for each key, with put_aside allowed in between, then finish,
 * then next until it returns null. All keys of one sorter have the length given to its
 * constructor.
 */
#include "tools/key_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/install_fixture.h"

namespace {

// Keys sorted in memory and through runs on disk come back as std::sort
// orders them, duplicates included.
TEST(KeySorter, GivesTheKeysInOrderWhateverTheBudget) {
  struct Case {
    int keys;
    int key_length;
    size_t memory;  // budget; small ones force many runs
    int distinct;   // values drawn from; few give duplicates
    bool named_folder;
  };
  const Case cases[] = {
      {0, 10, kSortMemory, 1000, false},
      {1, 10, kSortMemory, 1000, false},
      {1000, 10, kSortMemory, 50, false},
      {1000, 10, 64, 1000000, false},
      {5000, 33, 4096, 300, true},
      {20000, 7, 100000, 1000000, true},
      {3, 4, 1, 2, true},
  };
  std::mt19937 random(3);
  fs::path folder = scratch_dir("sort");
  fs::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys of " + std::to_string(c.key_length) +
                 " bytes in " + std::to_string(c.memory));
    std::vector<std::vector<uint8_t>> keys;
    {
      // The sorter lives in an inner block so that it is destroyed before the folder is checked
      // for scratch files.
      KeySorter sorter(c.key_length, c.named_folder ? folder.string() : std::string(), c.memory);
      for (int i = 0; i < c.keys; ++i) {
        // The value fills the first four bytes, high byte first, so that byte order is also number
        // order: 258 in a ten-byte key gives 0, 0, 1, 2 and then six bytes of 0xff.
        std::vector<uint8_t> k(static_cast<size_t>(c.key_length), 0xff);
        const int v = static_cast<int>(random() % c.distinct);
        for (int b = 0; b < 4 && b < c.key_length; ++b)
          k[b] = static_cast<uint8_t>(v >> (24 - 8 * b));
        keys.push_back(k);
        ASSERT_TRUE(sorter.add(k.data()));
      }
      ASSERT_TRUE(sorter.finish()) << sorter.error();
      EXPECT_EQ(sorter.count(), c.keys);
      std::sort(keys.begin(), keys.end());
      size_t i = 0;
      for (const uint8_t* k = sorter.next(); k; k = sorter.next(), ++i) {
        ASSERT_LT(i, keys.size());
        ASSERT_TRUE(std::equal(keys[i].begin(), keys[i].end(), k)) << "key " << i;
      }
      EXPECT_EQ(i, keys.size());
      // Asking again after the end must give null again.
      EXPECT_EQ(sorter.next(), nullptr);
      EXPECT_TRUE(sorter.error().empty()) << sorter.error();
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "a scratch file was left behind";
  }
  fs::remove_all(folder);
}

TEST(KeySorter, KeysPutAsideStillCountAndSort) {
  KeySorter sorter(2, std::string());
  const uint8_t keys[][2] = {{9, 1}, {0, 5}, {9, 0}, {3, 3}};
  for (const auto& k : keys) sorter.add(k);
  // The key {1, 1} is added after this call and still has to come out between {0, 5} and {3, 3},
  // so keys from before and after are merged.
  ASSERT_TRUE(sorter.put_aside());
  const uint8_t more[2] = {1, 1};
  sorter.add(more);
  ASSERT_TRUE(sorter.finish());
  std::vector<int> got;
  for (const uint8_t* k = sorter.next(); k; k = sorter.next()) got.push_back(k[0] * 256 + k[1]);
  // Each key is read as one number: {0, 5} is 5, {1, 1} is 257, {3, 3} is 771, {9, 0} is 2304 and
  // {9, 1} is 2305.
  EXPECT_EQ(got, (std::vector<int>{5, 257, 771, 2304, 2305}));
  EXPECT_EQ(sorter.count(), 5);
}

TEST(KeySorter, AScratchFolderThatCannotBeWrittenIsAnError) {
  // Eight bytes are room for two keys of four, so ten keys go over the budget and need the folder.
  // The error may come from an add or only from finish; either one passes.
  KeySorter sorter(4, "/nonexistent/folder", 8);
  const uint8_t k[4] = {1, 2, 3, 4};
  bool ok = true;
  for (int i = 0; i < 10 && ok; ++i) ok = sorter.add(k);
  EXPECT_FALSE(ok && sorter.finish());
  EXPECT_NE(sorter.error().find("/nonexistent/folder"), std::string::npos) << sorter.error();
}

}  // namespace
