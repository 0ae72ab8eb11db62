/*
 * Checks how put_field turns a program's value into the stored form of a field and how get_field
 * turns it back. The fixture describes one record file with a field for each data type and some
 * key fields, creates it and opens it, which fills the handle used by every test. Stored bytes are
 * read straight from the record in hand, so an error that cancels itself out between put and get
 * still shows. The change marks depend on order: a get through record_op takes the snapshot that
 * later puts are compared with.
 */
#include "records/field_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "tests/records/record_fixture.h"

namespace {

constexpr int kTypesFile = 9;

class FieldAccessTest : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    CatalogueFile f;
    f.file_no = kTypesFile;
    f.record_length = 64;
    f.path_index = 1;
    f.kind = kRecordFileKind;
    // One group, number 2; each entry gives field number, key flag, data type and length. The
    // lengths add up to 55 of the record's 64 bytes, so a new field has 9 left. Fields 9, 11 and
    // 12 are the secondary keys and 10 the primary one.
    f.groups = {{2,
                 {{1, ' ', 'D', 8},
                  {2, ' ', 'F', 4},
                  {3, ' ', 'I', 2},
                  {4, ' ', 'J', 4},
                  {5, ' ', 'L', 4},
                  {6, ' ', 'T', 6},
                  {7, ' ', 'Y', 1},
                  {8, ' ', 'H', 8},
                  {9, 'S', 'T', 4},
                  {10, 'P', 'L', 4},
                  {11, 'S', 'I', 2},
                  {12, 'S', 'F', 4}}}};
    // The catalogue, the path table and the data file must all exist before open_files is called.
    write_catalogue({f});
    write_path_table({data_dir_text()});
    create_data_file(kTypesFile, 64, 2);
    requests_[0] = {kTypesFile, 0, 0, &handle_};
    // File number 0 ends the request list.
    requests_[1] = {0, 0, 0, nullptr};
    ASSERT_EQ(open_files(kPrefix, kCompany, requests_), 0) << reported();
  }

  // Copies the field's bytes out of the record in hand without going through get_field. The field
  // must exist in group 2, since the result of find_field is used unchecked.
  Bytes stored(int field_no) {
    FieldDesc* f = find_field(2, field_no, handle_);
    return Bytes(field_data(*f), field_data(*f) + f->length);
  }

  // Types D and H keep the host's own layout of a double, so their expected bytes are copied from
  // one instead of being spelled out.
  static Bytes host_double(double d) {
    Bytes b(8);
    std::memcpy(b.data(), &d, 8);
    return b;
  }

  int handle_ = -1;
};

using Value = std::variant<double, int16_t, int32_t, std::string>;

struct StoreCase {
  const char* name;
  int field_no;
  // The alternative must suit the field's data type: put_field gets only an address and cannot
  // tell an int16_t from a double.
  Value put;
  Bytes expected;   // the stored bytes
  Value delivered;  // what get_field gives back
};

TEST_F(FieldAccessTest, StoresAndDeliversEveryDataType) {
  // Type F holds the value times 10000 as a 32-bit integer, high byte first: 1.23456 becomes
  // 12345.6, rounds to 12346 and is stored as 00 00 30 3A; -0.5 becomes -5000, or FF FF EC 78.
  // 1.0e12 does not fit and stops at 2147483647, which comes back as 214748.3647.
  const std::vector<StoreCase> cases = {
      {"D rounds to four decimals", 1, 1.23456, host_double(1.2346), 1.2346},
      {"D rounds half away from zero", 1, -2.00005, host_double(-2.0001), -2.0001},
      {"F in ten-thousandths", 2, 1.23456, {0x00, 0x00, 0x30, 0x3A}, 1.2346},
      {"F of 0.0025 is 25", 2, 0.0025, {0x00, 0x00, 0x00, 0x19}, 0.0025},
      {"F negative", 2, -0.5, {0xFF, 0xFF, 0xEC, 0x78}, -0.5},
      {"F beyond 32 bits is held at the limit", 2, 1.0e12, {0x7F, 0xFF, 0xFF, 0xFF}, 214748.3647},
      {"I high byte first", 3, int16_t{258}, {0x01, 0x02}, int16_t{258}},
      {"I negative", 3, int16_t{-2}, {0xFF, 0xFE}, int16_t{-2}},
      {"J high byte first", 4, int32_t{0x01020304}, {1, 2, 3, 4}, int32_t{0x01020304}},
      {"L negative", 5, int32_t{-1}, {0xFF, 0xFF, 0xFF, 0xFF}, int32_t{-1}},
      {"T padded with blanks",
       6,
       std::string("AB"),
       {'A', 'B', ' ', ' ', ' ', ' '},
       std::string("AB    ")},
      {"T cut at its length",
       6,
       std::string("ABCDEFGH"),
       {'A', 'B', 'C', 'D', 'E', 'F'},
       std::string("ABCDEF")},
      {"T empty", 6, std::string(""), {' ', ' ', ' ', ' ', ' ', ' '}, std::string("      ")},
      {"H unchanged, not rounded", 8, 7.123456, host_double(7.123456), 7.123456},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // A text goes in as its characters; the address of the std::string object would store
          // the object's own bytes.
          if constexpr (std::is_same_v<T, std::string>) {
            ASSERT_EQ(put_field(2, c.field_no, v.c_str(), handle_), 0);
          } else {
            ASSERT_EQ(put_field(2, c.field_no, &v, handle_), 0);
          }
        },
        c.put);
    EXPECT_EQ(hex(stored(c.field_no)), hex(c.expected));
    std::visit(
        [&](const auto& want) {
          using T = std::decay_t<decltype(want)>;
          if constexpr (std::is_same_v<T, std::string>) {
            char text[16];
            // The fill has no null, so the text compares equal only if get_field ends it: six
            // characters and a null for field 6.
            std::memset(text, '#', sizeof text);
            ASSERT_EQ(get_field(2, c.field_no, text, handle_), 0);
            EXPECT_EQ(std::string(text), want);
          } else {
            T got{};
            ASSERT_EQ(get_field(2, c.field_no, &got, handle_), 0);
            // Doubles are compared exactly, so get_field must deliver the very double that the
            // literal 1.2346 stands for.
            EXPECT_EQ(got, want);
          }
        },
        c.delivered);
  }
  EXPECT_EQ(reported(), "");
}

TEST_F(FieldAccessTest, StoredFixedPointOf25IsDeliveredAs0025) {
  FieldDesc* f = find_field(2, 2, handle_);
  // Writes the stored form directly, so the reading side is tested without put_field: 25 / 10000
  // is 0.0025.
  put_be32(field_data(*f), 25);
  double v = 0;
  ASSERT_EQ(get_field(2, 2, &v, handle_), 0);
  EXPECT_EQ(v, 0.0025);
}

TEST_F(FieldAccessTest, OneByteAndOtherTypesAreCopiedUnchanged) {
  uint8_t byte = 0xA5;
  ASSERT_EQ(put_field(2, 7, &byte, handle_), 0);
  EXPECT_EQ(hex(stored(7)), "a5");
  uint8_t back = 0;
  ASSERT_EQ(get_field(2, 7, &back, handle_), 0);
  EXPECT_EQ(back, 0xA5);
}

// A secondary-key field is marked changed while its stored value differs
// from the previous one; primary-key and plain fields keep their marks.
TEST_F(FieldAccessTest, ChangeMarksFollowTheStoredValue) {
  int32_t n = 1;
  ASSERT_EQ(record_op(2, n, handle_, 'G'), 0);  // a free record: all 255, snapshot taken
  struct Step {
    int field_no;
    Value value;
    char mark;
  };
  // Stored as FF FF, the same two bytes a free record holds in field 11, so putting it counts as
  // no change.
  int16_t s255 = -1;
  // No get comes between the steps, so each put is compared with the snapshot and not with the
  // step before: field 9 goes to 'Y' with "ABCD" and back to 'N' once its four bytes are 255
  // again. Field 6, blank in the catalogue, carries the mark 'X' once the file is open.
  const std::vector<Step> steps = {
      {9, std::string("ABCD"), 'Y'},
      {9, std::string("\xFF\xFF\xFF\xFF"), 'N'},
      {9, std::string("AB"), 'Y'},
      {11, s255, 'N'},  // the stored form equals the previous value
      {11, int16_t{7}, 'Y'},
      {11, s255, 'N'},
      {12, 0.0001, 'Y'},
      {10, int32_t{5}, 'P'},
      {6, std::string("X"), 'X'},
  };
  for (const Step& s : steps) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            ASSERT_EQ(put_field(2, s.field_no, v.c_str(), handle_), 0);
          } else {
            ASSERT_EQ(put_field(2, s.field_no, &v, handle_), 0);
          }
        },
        s.value);
    EXPECT_EQ(find_field(2, s.field_no, handle_)->key_flag, s.mark) << "field " << s.field_no;
  }
  // A get takes a new snapshot: every secondary mark is 'N' again.
  ASSERT_EQ(record_op(2, n, handle_, 'G'), 0);
  // Both fields were left at 'Y' by the steps. Field 11 already stood at 'N', so checking it would
  // prove nothing.
  EXPECT_EQ(find_field(2, 9, handle_)->key_flag, 'N');
  EXPECT_EQ(find_field(2, 12, handle_)->key_flag, 'N');
}

// Putting back the value a record holds is no change, though the program
// form of a text or a number differs byte for byte from its stored form.
TEST_F(FieldAccessTest, PuttingTheStoredValueAgainIsNoChange) {
  int32_t n = 1;
  // On a host that stores the low byte first, 258 lies in memory as 02 01 but in the record as 01
  // 02. Likewise "AB" is stored with two blanks and 1.5 as 15000, so only a comparison of stored
  // forms finds them equal.
  int16_t number = 258;
  double amount = 1.5;
  ASSERT_EQ(put_field(2, 9, "AB", handle_), 0);
  ASSERT_EQ(put_field(2, 11, &number, handle_), 0);
  ASSERT_EQ(put_field(2, 12, &amount, handle_), 0);
  // The put writes the record, and the get after it makes these values the new snapshot.
  ASSERT_EQ(record_op(2, n, handle_, 'P'), 0);
  ASSERT_EQ(record_op(2, n, handle_, 'G'), 0);
  ASSERT_EQ(put_field(2, 9, "AB", handle_), 0);
  ASSERT_EQ(put_field(2, 11, &number, handle_), 0);
  ASSERT_EQ(put_field(2, 12, &amount, handle_), 0);
  for (int field : {9, 11, 12}) EXPECT_EQ(find_field(2, field, handle_)->key_flag, 'N') << field;
}

TEST_F(FieldAccessTest, MissingFieldIsReportedWithTheFileName) {
  struct Case {
    bool put;
    int group;
    int field_no;
    int place;
  };
  // A missing field and a missing group both give status 35; only the place in the message tells a
  // get (51) from a put (70).
  const std::vector<Case> cases = {
      {false, 2, 99, 51}, {true, 2, 99, 70}, {false, 1, 1, 51}, {true, 3, 1, 70}};
  for (const Case& c : cases) {
    char buffer[16] = "value";
    int rc = c.put ? put_field(c.group, c.field_no, buffer, handle_)
                   : get_field(c.group, c.field_no, buffer, handle_);
    EXPECT_EQ(rc, 35) << c.put << " " << c.field_no;
    std::string out = reported();
    EXPECT_NE(out.find(shown(c.place, 35)), std::string::npos) << out;
  }
  int h = -1;
  // Group 2 and field 1 are in the catalogue, so this 35 comes from the handle.
  EXPECT_EQ(get_field(2, 1, &h, 17), 35);
  reported();
}

}  // namespace
