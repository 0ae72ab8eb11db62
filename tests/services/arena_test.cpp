/*
 * Checks the arena allocator through the addresses it hands out. Blocks lie one after another in a
 * single region, each with a header, and sizes are raised to multiples of six; the gaps between
 * returned pointers therefore reveal rounding, splitting and merging. The arena is global, so the
 * fixture resets it around each of its tests. The fault tests use a ScriptedConsole instead,
 * because a bad free prints an error and ends the program by throwing ProgramEnded.
 */
#include "services/arena.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/console_fixture.h"

namespace {

class ArenaTest : public ::testing::Test {
 protected:
  // After a reset the whole region is one free block, which the address and size checks below rely
  // on.
  void SetUp() override { arena_reset(); }
  void TearDown() override { arena_reset(); }
};

TEST_F(ArenaTest, RequestsAreRaisedToMultiplesOfSix) {
  struct Case {
    int request;
    int block;
  };
  const Case cases[] = {{0, 0}, {1, 6}, {5, 6}, {6, 6}, {7, 12}, {12, 12}, {13, 18}, {1000, 1002}};
  for (const Case& c : cases) {
    arena_reset();
    uint8_t* p = arena_alloc(c.request);
    ASSERT_NE(p, nullptr) << "request " << c.request;
    uint8_t* q = arena_alloc(1);
    ASSERT_NE(q, nullptr) << "request " << c.request;
    // Directly after a reset the second block follows the first, so the distance is the raised
    // size plus one header: a request of 7 gives 12 plus the header.
    EXPECT_EQ(q - p, c.block + kArenaHeaderSize) << "request " << c.request;
    EXPECT_EQ(arena_block_size(p), c.block) << "request " << c.request;
  }
}

TEST_F(ArenaTest, LargestRequestThatFitsLeavesRoomForAHeader) {
  struct Case {
    int request;
    bool fits;
  };
  // The one free block spans the whole region; what is left after a split
  // must hold a header, and more than the raised request must remain.
  const Case cases[] = {{kArenaSize - 18, true}, {kArenaSize - 17, false}, {65535, false}};
  // The first two requests differ by one byte but are raised to different multiples of six, and
  // only the smaller leaves enough behind.
  for (const Case& c : cases) {
    arena_reset();
    EXPECT_EQ(arena_alloc(c.request) != nullptr, c.fits) << "request " << c.request;
  }
}

TEST_F(ArenaTest, FirstFitSkipsBlocksTooSmallToSplit) {
  const int r = 24;
  uint8_t* exact = arena_alloc(r);
  // The small blocks stay allocated, so the freed ones between them cannot merge into something
  // larger.
  uint8_t* keep1 = arena_alloc(6);
  uint8_t* six_more = arena_alloc(r + 6);
  uint8_t* keep2 = arena_alloc(6);
  uint8_t* twelve_more = arena_alloc(r + 12);
  uint8_t* keep3 = arena_alloc(6);
  ASSERT_NE(keep3, nullptr);
  arena_free(exact);
  arena_free(six_more);
  arena_free(twelve_more);
  // A request needs 12 bytes beyond its raised size. For 24 that is 36, so the freed blocks of 24
  // and 30 are passed over and the one of 36 is taken.
  EXPECT_EQ(arena_alloc(r), twelve_more);
  // A 0-byte request needs 12 usable bytes: the first block has 24.
  EXPECT_EQ(arena_alloc(0), exact);
  EXPECT_EQ(arena_block_size(exact), 0);
  EXPECT_NE(keep1, nullptr);
  EXPECT_NE(keep2, nullptr);
}

TEST_F(ArenaTest, FreedNeighboursMergeForALargerRequest) {
  uint8_t* a = arena_alloc(30000);
  uint8_t* b = arena_alloc(30000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(arena_alloc(30000), nullptr);
  arena_free(a);
  arena_free(b);
  // Neither freed block could hold 60000 alone; getting the address of `a` back shows that the two
  // became one.
  EXPECT_EQ(arena_alloc(60000), a);
}

TEST_F(ArenaTest, FreeBlockHasNoSize) {
  uint8_t* a = arena_alloc(40);
  uint8_t* b = arena_alloc(40);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(arena_block_size(a), 42);
  arena_free(a);
  EXPECT_EQ(arena_block_size(a), 0);
  EXPECT_EQ(arena_block_size(b), 42);
}

TEST_F(ArenaTest, ResetStartsAgainAtTheBeginning) {
  uint8_t* first = arena_alloc(10);
  arena_alloc(500);
  arena_reset();
  EXPECT_EQ(arena_alloc(10), first);
}

TEST_F(ArenaTest, ReferencesRoundTrip) {
  uint8_t* p = arena_alloc(10);
  uint8_t* q = arena_alloc(10);
  EXPECT_EQ(arena_ptr(arena_ref(p)), p);
  EXPECT_EQ(arena_ptr(arena_ref(q)), q);
  // Reference 0 is kept for null, so even the first block of the arena must have a reference other
  // than 0.
  EXPECT_EQ(arena_ref(nullptr), 0u);
  EXPECT_EQ(arena_ptr(0), nullptr);
}

TEST(ArenaFault, DoubleFreeEndsTheProgram) {
  ScriptedConsole console;
  uint8_t* p = arena_alloc(10);
  arena_alloc(10);
  arena_free(p);
  try {
    arena_free(p);
    FAIL() << "the second free returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_NE(console.take_output().find("Allocation Error. 0006"), std::string::npos);
}

TEST(ArenaFault, FreeOfAnAddressInsideABlockEndsTheProgram) {
  ScriptedConsole console;
  uint8_t* p = arena_alloc(60);
  try {
    // An address 12 bytes into a live block is not the start of any block. It is reported under a
    // different number than a double free.
    arena_free(p + 12);
    FAIL() << "the free returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_NE(console.take_output().find("Allocation Error. 0012"), std::string::npos);
}

}  // namespace
