/*
 * Writes files of random bytes and checks that RecordReader returns the same bytes for records
 * picked at random. It also checks the limits: numbers outside the file, a file too short for
 * record 0, and a missing file.
 */
#include "tools/record_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/tools/install_fixture.h"

namespace {

// Records read in any order through the few cached blocks are the file's
// bytes, for records smaller and larger than a block.
TEST(RecordReader, ReadsEveryRecordInAnyOrder) {
  struct Case {
    int record_length;
    int records;  // after record 0
    int tail;     // bytes of a cut-off record at the end
  };
  // The first case has record 0 alone. The last ends in 39999 bytes, one short of a further
  // record, which must still not count as one.
  const Case cases[] = {{1, 0, 0}, {7, 100000, 3}, {598, 3000, 0}, {40000, 9, 39999}};
  fs::path dir = scratch_dir("reader");
  fs::create_directories(dir);
  // The fixed seed makes the bytes and the order of reads the same on each run.
  std::mt19937 random(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records of " + std::to_string(c.record_length));
    std::vector<uint8_t> bytes(static_cast<size_t>(c.records + 1) * c.record_length + c.tail);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    put_file_bytes(dir / "f.dat", bytes);
    RecordReader reader;
    std::string error;
    ASSERT_TRUE(reader.open((dir / "f.dat").string(), c.record_length, error)) << error;
    // places() leaves out record 0 and the cut-off tail, while size() includes both: the second
    // case has 100000 places and 100001 * 7 + 3 = 700010 bytes.
    EXPECT_EQ(reader.places(), c.records);
    EXPECT_EQ(reader.size(), static_cast<int64_t>(bytes.size()));
    for (int i = 0; i < 3000; ++i) {
      const int32_t n = static_cast<int32_t>(random() % (c.records + 1));
      const uint8_t* r = reader.record(n);
      ASSERT_NE(r, nullptr) << n;
      ASSERT_TRUE(std::equal(r, r + c.record_length,
                             bytes.begin() + static_cast<long>(n) * c.record_length))
          << "record " << n;
    }
    // The first number past the last whole record; where there is a tail, this is the cut-off
    // record.
    EXPECT_EQ(reader.record(c.records + 1), nullptr);
    EXPECT_EQ(reader.record(-1), nullptr);
  }
  RecordReader reader;
  std::string error;
  put_file_bytes(dir / "short.dat", {1, 2, 3});
  EXPECT_FALSE(reader.open((dir / "short.dat").string(), 4, error));
  EXPECT_NE(error.find("shorter than its record 0"), std::string::npos) << error;
  EXPECT_FALSE(reader.open((dir / "none.dat").string(), 4, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  fs::remove_all(dir);
}

}  // namespace
