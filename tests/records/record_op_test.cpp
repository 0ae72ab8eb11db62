/*
 * Runs record_op through adds, gets, puts and deletes on a small company and compares the results
 * with the bytes of the files, the header, index lookups and the text reported on the console.
 * Most tests need one process; the last two fork a second one that holds a record lock. Some tests
 * write a header straight into the data file between operations, so that the next operation meets
 * counts it did not leave there itself. A test that builds more than one company calls close_all
 * before each.
 */
#include "records/record_op.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "records/field_access.h"
#include "records/record_locks.h"
#include "tests/records/record_fixture.h"

namespace {

class RecordOpTest : public RecordFixture {
 protected:
  void open_with_capacity(int32_t capacity) {
    make_company(capacity);
    ASSERT_EQ(open_company(), 0) << reported();
  }

  // Takes n by value, so a number chosen by an add would be lost; adds go through add_record or
  // call record_op directly.
  int op(char letter, int32_t n, int group = 2) { return record_op(group, n, data_h_, letter); }

  // Fetches the record into the record view, replacing what was there, and returns the code with
  // its padding: ALPHA comes back followed by three blanks.
  std::string code_of(int32_t n) {
    EXPECT_EQ(op('G', n), 0);
    char text[9];
    EXPECT_EQ(get_field(2, kFieldCode, text, data_h_), 0);
    return text;
  }
};

// A step of a scenario: add the named code, or delete a record number.
struct Step {
  char letter;  // 'A' or 'D'
  // The record number for 'D'. An add does not read it: its code comes from a running count.
  int32_t value;
};

struct HeaderCase {
  const char* name;
  std::vector<Step> steps;
  // In the order next_free, record_count, capacity, highest_record: {5, 6, 10, 7} means six
  // records in use, the highest being 7, with the next search starting at 5.
  DataFileHeader expected;
  int32_t next_add;  // record number the next add takes; 0: not tried
};

TEST_F(RecordOpTest, HeadersFollowAddsAndDeletes) {
  // The fourth case shows how the highest record falls back. With 5 and 6 already free, deleting 7
  // brings it down past both to 4, not just to 6, while next_free stays at 5 and the next add
  // takes 5. The last case deletes record 2 twice: the second delete answers 0 and must not lower
  // the count again.
  const std::vector<HeaderCase> cases = {
      {"one add to an empty file", {{'A', 0}}, {2, 1, 10, 1}, 2},
      {"deleting the only record", {{'A', 0}, {'D', 1}}, {1, 0, 10, 0}, 1},
      {"deleting 5 of 1..7",
       {{'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}, {'D', 5}},
       {5, 6, 10, 7},
       5},
      {"deleting 7 with 5 and 6 free",
       {{'A', 0},
        {'A', 0},
        {'A', 0},
        {'A', 0},
        {'A', 0},
        {'A', 0},
        {'A', 0},
        {'D', 5},
        {'D', 6},
        {'D', 7}},
       {5, 4, 10, 4},
       5},
      {"deleting a free record changes nothing",
       {{'A', 0}, {'A', 0}, {'D', 2}, {'D', 2}},
       {2, 1, 10, 1},
       2},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    close_all();
    open_with_capacity(10);
    int added = 0;
    for (const Step& s : c.steps) {
      if (s.letter == 'A') {
        ++added;
        add_record("C" + std::to_string(added), added, "NAME");
      } else {
        EXPECT_EQ(op('D', s.value), 0) << "delete " << s.value;
      }
    }
    // Read from the file itself, so the header must have been written back by the time record_op
    // returns.
    DataFileHeader h = file_header();
    EXPECT_EQ(h.next_free, c.expected.next_free);
    EXPECT_EQ(h.record_count, c.expected.record_count);
    EXPECT_EQ(h.capacity, c.expected.capacity);
    EXPECT_EQ(h.highest_record, c.expected.highest_record);
    if (c.next_add != 0) {
      EXPECT_EQ(add_record("NEXT", 99, "N"), c.next_add);
    }
    EXPECT_EQ(reported(), "");
  }
}

// Record 2 is the only free place while next_free says 5, so a search from 5 to the end finds
// nothing and has to start over from the low numbers. Afterwards next_free is 3 although record 3
// is in use: it tells where to begin looking, not which record is free.
TEST_F(RecordOpTest, AddWrapsToASecondPassBelowNextFree) {
  open_with_capacity(5);
  for (int i = 1; i <= 5; ++i) add_record("C" + std::to_string(i), i, "N");
  ASSERT_EQ(op('D', 2), 0);
  // A next_free past the free record, as another station's adds leave it.
  poke_bytes(data_path(kDataFile), 0, header_bytes(5, 4, 5, 5));
  EXPECT_EQ(add_record("AGAIN", 7, "N"), 2);
  DataFileHeader h = file_header();
  EXPECT_EQ(h.record_count, 5);
  EXPECT_EQ(h.next_free, 3);
  EXPECT_EQ(find_code("AGAIN"), 2);
}

TEST_F(RecordOpTest, NextFreeOutsideTheFileStartsTheSearchAtOne) {
  // Two values below the first record, one just past the capacity of 5, and one far outside.
  for (int32_t next_free : {-5, 0, 6, 99999}) {
    SCOPED_TRACE(next_free);
    close_all();
    open_with_capacity(5);
    add_record("C1", 1, "N");
    add_record("C2", 2, "N");
    ASSERT_EQ(op('D', 1), 0);
    poke_bytes(data_path(kDataFile), 0, header_bytes(next_free, 1, 5, 2));
    EXPECT_EQ(add_record("NEW", 3, "N"), 1);
    EXPECT_EQ(file_header().next_free, 2);
    // Header and five places, 240 bytes: the add must not have written at the position next_free
    // named.
    EXPECT_EQ(read_file_bytes(data_path(kDataFile)).size(), size_t{kDataRecordLength} * 6);
  }
}

TEST_F(RecordOpTest, FullFileReportsAndLeavesTheFileUnchanged) {
  struct Case {
    const char* name;
    Bytes header;  // written over the header before the add; empty: as it is
  };
  const std::vector<Case> cases = {
      {"count has reached capacity", {}},
      // The count says there is room but no record is free: both passes fail.
      {"no free record", header_bytes(1, 2, 3, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_all();
    open_with_capacity(3);
    for (int i = 1; i <= 3; ++i) add_record("C" + std::to_string(i), i, "N");
    if (!c.header.empty()) poke_bytes(data_path(kDataFile), 0, c.header);
    // Taken after the header is overwritten, so the comparison covers the header as well as the
    // records.
    Bytes before = read_file_bytes(data_path(kDataFile));
    Bytes index_before = read_file_bytes(data_path(kPrimaryIndex));
    put_record("FULL", 1, "N");
    int32_t n = 0;
    EXPECT_EQ(record_op(2, n, data_h_, 'A'), kErrFileFull);
    EXPECT_NE(reported().find(shown(58, 31)), std::string::npos);
    EXPECT_EQ(read_file_bytes(data_path(kDataFile)), before);
    EXPECT_EQ(read_file_bytes(data_path(kPrimaryIndex)), index_before);
    // The header lock was released: another add gets as far as the count.
    EXPECT_EQ(record_op(2, n, data_h_, 'A'), kErrFileFull);
  }
}

TEST_F(RecordOpTest, RecordNumbersBelowOneAreRefused) {
  open_with_capacity(4);
  add_record("C1", 1, "N");
  Bytes before = read_file_bytes(data_path(kDataFile));
  const std::vector<std::pair<char, int32_t>> cases = {{'G', 0},  {'g', -1}, {'P', 0},
                                                       {'p', -3}, {'D', 0},  {'D', -1}};
  // Lower-case letters report a bad number just as capitals do, although 'g' stays silent about a
  // locked record.
  for (auto [letter, n] : cases) {
    EXPECT_EQ(op(letter, n), kErrBadRecordNumber) << letter << " " << n;
    EXPECT_NE(reported().find(shown(58, 34)), std::string::npos) << letter << " " << n;
  }
  // Group 1 reaches the control record 0, never the current position.
  EXPECT_EQ(op('G', 0, 1), 0);
  EXPECT_EQ(op('G', -1, 1), kErrBadRecordNumber);
  // Record 0 holds the header, whose counts a delete would ruin.
  EXPECT_EQ(op('D', 0, 1), kErrBadRecordNumber);
  reported();
  EXPECT_EQ(read_file_bytes(data_path(kDataFile)), before);
}

TEST_F(RecordOpTest, PutOfTheControlRecordKeepsTheHeaderOnTheFile) {
  open_with_capacity(5);
  add_record("C1", 1, "N");
  // At this point the header reads 2, 1, 5, 1. The put below must not bring those older counts
  // back over the newer ones, or the two added records would drop out of the count.
  ASSERT_EQ(op('G', 0, 1), 0);
  // Another station adds two records while this one holds the control record.
  poke_bytes(data_path(kDataFile), 0, header_bytes(4, 3, 5, 3));
  ASSERT_EQ(op('P', 0, 1), 0) << reported();
  DataFileHeader h = file_header();
  EXPECT_EQ(h.next_free, 4);
  EXPECT_EQ(h.record_count, 3);
  EXPECT_EQ(h.capacity, 5);
  EXPECT_EQ(h.highest_record, 3);
}

TEST_F(RecordOpTest, GroupWithoutFieldsIsReported) {
  open_with_capacity(4);
  add_record("C1", 1, "N");
  // The catalogue gives the data file groups 1 and 2 only; record 1 exists, so the group is the
  // sole reason to refuse.
  EXPECT_EQ(op('G', 1, 3), kErrGroupEmpty);
  EXPECT_NE(reported().find(shown(58, 36)), std::string::npos);
}

TEST_F(RecordOpTest, PutReindexesOnlyTheChangedKey) {
  open_with_capacity(10);
  int32_t a = add_record("ALPHA", 10, "FIRST");
  add_record("BETA", 20, "SECOND");
  Bytes primary = read_file_bytes(data_path(kPrimaryIndex));
  Bytes secondary = read_file_bytes(data_path(kSecondaryIndex));

  ASSERT_EQ(op('G', a), 0);
  // The name belongs to no index, so both index files must stay the same byte for byte.
  ASSERT_EQ(put_field(2, kFieldName, "RENAMED", data_h_), 0);
  ASSERT_EQ(op('P', a), 0);
  EXPECT_EQ(read_file_bytes(data_path(kPrimaryIndex)), primary);
  EXPECT_EQ(read_file_bytes(data_path(kSecondaryIndex)), secondary);

  ASSERT_EQ(op('G', a), 0);
  int32_t dept = 30;
  ASSERT_EQ(put_field(2, kFieldDept, &dept, data_h_), 0);
  ASSERT_EQ(op('P', a), 0);
  EXPECT_EQ(read_file_bytes(data_path(kPrimaryIndex)), primary);
  EXPECT_EQ(find_dept(30, a), a);
  // Lookups answer with a negated error code. The old key has to be gone, or record 1 would be
  // listed under departments 10 and 30.
  EXPECT_EQ(find_dept(10, a), -kErrKeyNotFound);
  EXPECT_EQ(find_code("ALPHA"), a);
  EXPECT_EQ(code_of(a), "ALPHA   ");
  EXPECT_EQ(reported(), "");
}

// Setting a key field is not enough to cause reindexing: the department goes from 10 to 11 and
// back, and the put must find nothing to move.
TEST_F(RecordOpTest, ChangingAKeyAndBackLeavesTheIndexAlone) {
  open_with_capacity(10);
  int32_t a = add_record("ALPHA", 10, "FIRST");
  Bytes secondary = read_file_bytes(data_path(kSecondaryIndex));
  ASSERT_EQ(op('G', a), 0);
  int32_t other = 11;
  int32_t same = 10;
  ASSERT_EQ(put_field(2, kFieldDept, &other, data_h_), 0);
  ASSERT_EQ(put_field(2, kFieldDept, &same, data_h_), 0);
  ASSERT_EQ(op('P', a), 0);
  EXPECT_EQ(read_file_bytes(data_path(kSecondaryIndex)), secondary);
}

TEST_F(RecordOpTest, DeleteRemovesTheKeysFromBothIndexes) {
  open_with_capacity(10);
  int32_t a = add_record("ALPHA", 10, "FIRST");
  int32_t b = add_record("BETA", 20, "SECOND");
  ASSERT_EQ(op('D', a), 0);
  EXPECT_EQ(find_code("ALPHA"), -kErrKeyNotFound);
  EXPECT_EQ(find_dept(10, a), -kErrKeyNotFound);
  EXPECT_EQ(find_code("BETA"), b);
  EXPECT_EQ(find_dept(20, b), b);
  EXPECT_EQ(record_is_free(a, data_h_), 0);
  EXPECT_EQ(record_is_free(b, data_h_), kRecordInUse);
}

TEST_F(RecordOpTest, MissingIndexFileRefusesAddAndDeleteBeforeAnyChange) {
  open_with_capacity(10);
  int32_t a = add_record("ALPHA", 10, "FIRST");
  EXPECT_EQ(file_close(secondary_h_), kFopOk);
  // A zeroed slot also makes close_all pass over this handle in TearDown, so it is not closed a
  // second time.
  std::memset(&file_slots[secondary_h_], 0, sizeof(FileSlot));
  Bytes before = read_file_bytes(data_path(kDataFile));
  put_record("BETA", 20, "SECOND");
  int32_t n = 0;
  EXPECT_EQ(record_op(2, n, data_h_, 'A'), kErrIndexNotOpen);
  EXPECT_NE(reported().find(shown(58, 12)), std::string::npos);
  EXPECT_EQ(op('D', a), kErrIndexNotOpen);
  reported();
  EXPECT_EQ(read_file_bytes(data_path(kDataFile)), before);
  // The primary index was open and could have been changed; finding the key shows that the delete
  // checked both indexes before touching either.
  EXPECT_EQ(find_code("ALPHA"), a);
}

TEST_F(RecordOpTest, ReadsPastTheEndOfAShortFileAreReported) {
  open_with_capacity(4);
  add_record("C1", 1, "N");
  // The header claims 20 places; the file holds 4.
  poke_bytes(data_path(kDataFile), 0, header_bytes(2, 1, 20, 1));
  // Record 12 would begin at byte 480, but the file ends at 200. The number is within the header's
  // claimed capacity, so only the read itself can reveal the gap.
  EXPECT_EQ(op('G', 12), kFopShort);
  EXPECT_NE(reported().find(shown(58, 5)), std::string::npos);
  EXPECT_EQ(op('D', 12), kFopShort);
  reported();
  // Places past the end count as in use: the add takes a real free place.
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(add_record("C" + std::to_string(i), i, "N"), i);
  put_record("C5", 5, "N");
  int32_t n = 0;
  // The header shows 4 of 20 in use, yet the four real places are taken. The add reports a full
  // file rather than extending it.
  EXPECT_EQ(record_op(2, n, data_h_, 'A'), kErrFileFull);
  reported();
  EXPECT_EQ(read_file_bytes(data_path(kDataFile)).size(), size_t{kDataRecordLength} * 5);
}

// The other station: a child process with its own open of the data file
// that locks a record, rewrites it and releases it when told.
class LockHolder {
 public:
  // Returns only after the child has answered, so when the state is 'L' the record is already
  // locked as the test goes on. One pipe carries that answer, the other the word to let go.
  LockHolder(const std::string& path, int32_t record, int record_length) {
    int to_child[2];
    int to_parent[2];
    EXPECT_EQ(::pipe(to_child), 0);
    EXPECT_EQ(::pipe(to_parent), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(to_parent[0]);
      dos_reset_handles();
      std::vector<char> name(path.begin(), path.end());
      name.push_back('\0');
      int h = -1;
      // The lock is tried only if the open succeeded; either failure sends 'E', which the parent's
      // expectation rejects.
      char ok = file_open(name.data(), 0, &h) == 0 && file_lock(record, record_length, h) == 0
                    ? 'L'
                    : 'E';
      (void)!::write(to_parent[1], &ok, 1);
      // Blocks until release writes a byte, or until the parent closes its end, so the child also
      // finishes when it was never told to.
      char go;
      (void)!::read(to_child[0], &go, 1);
      // Still held for a moment after the word, so the reader meets the lock.
      ::usleep(100000);
      // Fills the whole record with 'W', so its code reads WWWWWWWW. The write comes before the
      // unlock, so a reader that waits for the lock finds the new content.
      Bytes image(static_cast<size_t>(record_length), 'W');
      if (file_write(image.data(), record, record_length, h) != kFopOk) ::_exit(1);
      (void)file_unlock(record, record_length, h);
      (void)file_close(h);
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(to_parent[1]);
    tell_ = to_child[1];
    char state = 0;
    EXPECT_EQ(::read(to_parent[0], &state, 1), 1);
    EXPECT_EQ(state, 'L');
    ::close(to_parent[0]);
  }
  // Returns while the child still holds the lock for about a tenth of a second.
  void release() {
    char go = 'G';
    EXPECT_EQ(::write(tell_, &go, 1), 1);
  }
  ~LockHolder() {
    ::close(tell_);
    // The pipe is closed first: waiting before that could block forever on a child still reading
    // from it.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int tell_ = -1;
};

TEST_F(RecordOpTest, LockedRecordAnswersSixAtOnceOrIsWaitedFor) {
  open_with_capacity(4);
  int32_t a = add_record("ALPHA", 10, "FIRST");
  LockHolder other(data_path(kDataFile).string(), a, kDataRecordLength);

  // 'g' answers at once and leaves no message, so the caller can decide what to do about the lock.
  EXPECT_EQ(op('g', a), kFopLocked);
  EXPECT_EQ(reported(), "");
  EXPECT_FALSE(message_pending);

  // 'G' must come back with what the other station wrote under its lock.
  other.release();
  EXPECT_EQ(op('G', a), 0);
  char code[9];
  ASSERT_EQ(get_field(2, kFieldCode, code, data_h_), 0);
  // ALPHA here would mean that the record was read before the lock was granted.
  EXPECT_STREQ(code, "WWWWWWWW");
  EXPECT_EQ(reported(), "");
}

TEST_F(RecordOpTest, AddSkipsAFreeRecordAnotherStationHolds) {
  open_with_capacity(4);
  LockHolder other(data_path(kDataFile).string(), 1, kDataRecordLength);
  // The child is told to let go only after this add, so an add that waited for record 1 would hang
  // instead of taking 2.
  EXPECT_EQ(add_record("ALPHA", 10, "FIRST"), 2);
  other.release();
}

}  // namespace
