/*
 * Builds small data files record by record on disk and reads them back to see that header, records
 * and free places are right. An image is made with make_data_image, filled by add_record and
 * put_number, optionally flushed on the way, and closed by finish_data_image, which settles the
 * capacity in the header.
 */
#include "tools/data_image.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "records/data_file_header.h"
#include "tests/tools/install_fixture.h"

namespace {

// Field 1 is text at bytes 0 to 3 and field 2 a number at bytes 4 to 7. The length of 20 leaves
// record 0 room for the header, which 15 does not.
CatFile small_file() {
  CatFile f;
  f.number = 5;
  f.record_length = 20;
  f.fields.push_back(CatField{1, kIndexedGroup, 'T', 4, ' ', 0, ""});
  f.fields.push_back(CatField{2, kIndexedGroup, 'L', 4, ' ', 4, ""});
  return f;
}

// Records go to disk as they are flushed, the free places and record 0 at
// the end; the file reads as one built whole in memory would.
TEST(DataImage, WritesRecordsAsTheyComeAndTheHeaderLast) {
  fs::path dir = scratch_dir("image");
  fs::create_directories(dir);
  const CatFile def = small_file();
  DataImage image;
  std::string error;
  ASSERT_TRUE(make_data_image(def, 6, (dir / "f.dat").string(), image, error)) << error;
  for (int i = 1; i <= 4; ++i) {
    const int32_t n = add_record(image);
    ASSERT_EQ(n, i);
    ASSERT_TRUE(put_number(image, n, kIndexedGroup, 2, 100 + i));
    // The flush comes after record 2, so records 1 and 2 are on disk while 3 and 4 are still held
    // when the image is finished.
    if (i == 2) {
      ASSERT_TRUE(flush_records(image));
      EXPECT_EQ(held_bytes(image), 0u);
    }
  }
  // Record 1 is on disk: it is not changed again.
  EXPECT_THROW(put_number(image, 1, kIndexedGroup, 2, 7), std::logic_error);
  EXPECT_EQ(get_number(image, 3, kIndexedGroup, 2), 103);
  ASSERT_TRUE(finish_data_image(image, 5, error)) << error;

  const std::vector<uint8_t> bytes = file_bytes(dir / "f.dat");
  // Five places and record 0 make six records of 20 bytes.
  ASSERT_EQ(bytes.size(), 6u * 20);
  const DataFileHeader h = decode_header(bytes.data());
  EXPECT_EQ(h.capacity, 5);
  EXPECT_EQ(h.record_count, 4);
  EXPECT_EQ(h.highest_record, 4);
  EXPECT_EQ(h.next_free, 5);
  for (int n = 1; n <= 4; ++n) {
    const uint8_t* r = bytes.data() + n * 20;
    // Field 1 was not put, so it holds blanks.
    EXPECT_EQ(std::string(r, r + 4), "    ") << n;
    EXPECT_EQ(field_number(def.fields[1], r), 100 + n) << n;
  }
  EXPECT_TRUE(is_free_image(bytes.data() + 5 * 20));
  fs::remove_all(dir);
}

TEST(DataImage, AFullFileTakesNoMoreRecords) {
  fs::path dir = scratch_dir("full");
  fs::create_directories(dir);
  const CatFile def = small_file();
  DataImage image;
  std::string error;
  ASSERT_TRUE(make_data_image(def, 2, (dir / "f.dat").string(), image, error)) << error;
  EXPECT_EQ(add_record(image), 1);
  EXPECT_EQ(add_record(image), 2);
  // 0 means that no place is left; it cannot be mistaken for a record, as record 0 is the header.
  EXPECT_EQ(add_record(image), 0);
  CatFile narrow = def;
  narrow.record_length = 15;
  DataImage refused;
  EXPECT_FALSE(make_data_image(narrow, 2, (dir / "g.dat").string(), refused, error));
  EXPECT_NE(error.find("cannot hold the header"), std::string::npos) << error;
  // A capacity below the records in use keeps them all.
  ASSERT_TRUE(finish_data_image(image, 1, error)) << error;
  EXPECT_EQ(decode_header(file_bytes(dir / "f.dat").data()).capacity, 2);
  fs::remove_all(dir);
}

}  // namespace
