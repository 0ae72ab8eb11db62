// Keys of data records: built from the data file's key fields (old keys
// from the previous values), and kept in step by update_indexes.
#include "records/record_op.h"
#include "tests/records/key_index_fixture.h"
#include "tests/support/found_answer.h"

namespace {

// A data file whose group-2 record is a 6-byte name (secondary key), a
// 4-byte employee number (primary key) and a 10-byte text of no key. Index
// file 2 ('P') has the employee number as key, file 3 ('S') the name and
// then the employee number. Pair 2 names file 4, class 'X', never open.
constexpr int kDataHandle = 15;
// The field numbers tie the tables together: each field of an index file's key is found in the
// data file's table by its number, so a number missing there makes the key impossible to build.
constexpr int kName = 101;
constexpr int kNumber = 102;
constexpr int kCity = 103;
constexpr int kPrimaryFile = 2;
constexpr int kSecondaryFile = 3;
constexpr int kOtherFile = 4;
// Both key lengths end with 4 bytes of record number, so two records with the same name and
// employee number still have different keys: 4 + 4 = 8 bytes and 6 + 4 + 4 = 14 bytes.
constexpr int kPrimaryLength = 4 + 4;
constexpr int kSecondaryLength = 6 + 4 + 4;

struct FieldDefinition {
  int field_no;
  int group;
  char type;
  int length;
  char key_flag;
};

class KeyIndexKeys : public IndexFileTest {
 protected:
  void SetUp() override {
    IndexFileTest::SetUp();
    IndexShape primary;
    primary.key_length = kPrimaryLength;
    create_index(primary);
    IndexShape secondary;
    secondary.key_length = kSecondaryLength;
    secondary_ = open_index_file(secondary, kSecondaryFile);
    ASSERT_GE(secondary_, 0);

    // The image takes 20 bytes and the previous values 6 + 4 more, so 30 of the 40 bytes are used.
    // The blanks also serve as the text of the third field, which set_record leaves alone.
    record_ = arena_alloc(40);
    std::memset(record_, ' ', 40);
    // The record image is 20 bytes; the previous values of the two key
    // fields follow it.
    fields_ = make_table({{kName, 2, 'T', 6, kKeyUnchanged},
                          {kNumber, 2, 'L', 4, kKeyPrimary},
                          {kCity, 2, 'T', 10, kKeyNone}},
                         true);
    // No data file is opened: the slot is filled by hand with what key building and index upkeep
    // need, and everything else stays zero.
    FileSlot& data = file_slots[kDataHandle];
    std::memset(&data, 0, sizeof data);
    data.record_length = 20;
    data.file_no = 5;
    std::memcpy(data.file_prefix, "VNPY", 5);
    std::memcpy(data.file_company, "01", 3);
    data.kind = kRecordFileKind;
    data.fields = arena_ref(fields_);
    // A pair's position is its key number: 0 is the primary index, 1 the secondary, 2 the class
    // 'X' file. A zero file number ends the list.
    const uint8_t pairs[] = {kPrimaryFile, 'P', kSecondaryFile, 'S', kOtherFile, 'X', 0, 0};
    std::memset(data.indexes, 0, sizeof data.indexes);
    std::memcpy(data.indexes, pairs, sizeof pairs);

    // These tables give the order of the fields within each key. Their key flags are all kKeyNone;
    // the flags that matter for old values stand in the data file's table.
    set_index_fields(handle_, {{kNumber, 1, 'L', 4, kKeyNone}});
    set_index_fields(secondary_, {{kName, 1, 'T', 6, kKeyNone}, {kNumber, 1, 'L', 4, kKeyNone}});
  }

  void TearDown() override {
    // file_slots outlives the test, so the slot is emptied here; otherwise it would go on
    // referring to this test's field table.
    std::memset(&file_slots[kDataHandle], 0, sizeof(FileSlot));
    IndexFileTest::TearDown();
  }

  // A FieldDesc table in the arena; with `record`, laid out over the record
  // buffer with the key fields' previous values after the image.
  FieldDesc* make_table(const std::vector<FieldDefinition>& definitions, bool record) {
    auto* table = reinterpret_cast<FieldDesc*>(
        arena_alloc(static_cast<int>((definitions.size() + 1) * sizeof(FieldDesc))));
    int data_at = 0;
    int prev_at = 20;
    for (size_t i = 0; i < definitions.size(); ++i) {
      FieldDesc f{};
      f.field_no = static_cast<int16_t>(definitions[i].field_no);
      f.group = static_cast<uint8_t>(definitions[i].group);
      f.data_type = static_cast<uint8_t>(definitions[i].type);
      f.length = static_cast<uint8_t>(definitions[i].length);
      f.key_flag = definitions[i].key_flag;
      if (record) {
        f.data = arena_ref(record_ + data_at);
        data_at += definitions[i].length;
        if (definitions[i].key_flag != kKeyNone) {
          f.prev = arena_ref(record_ + prev_at);
          prev_at += definitions[i].length;
        }
      }
      std::memcpy(&table[i], &f, sizeof f);
    }
    FieldDesc end{};
    end.field_no = kFieldTableEnd;
    end.group = 255;
    end.data_type = 255;
    end.length = 255;
    std::memcpy(&table[definitions.size()], &end, sizeof end);
    return table;
  }

  void set_index_fields(int handle, const std::vector<FieldDefinition>& definitions) {
    file_slots[handle].fields = arena_ref(make_table(definitions, false));
  }

  // The record buffer: name and employee number now, and as before.
  void set_record(const std::string& name, int32_t number, const std::string& old_name,
                  int32_t old_number) {
    // The offsets 0, 6, 20 and 26 must agree with the layout make_table gives the key fields.
    pad_bytes(record_, 6, name);
    put_be32(record_ + 6, static_cast<uint32_t>(number));
    pad_bytes(record_ + 20, 6, old_name);
    put_be32(record_ + 26, static_cast<uint32_t>(old_number));
  }

  // Fills with blanks first, then copies at most `width` bytes: "SMITH" in 6 bytes gets one blank,
  // and longer text is cut off.
  static void pad_bytes(uint8_t* at, int width, const std::string& text) {
    std::memset(at, ' ', static_cast<size_t>(width));
    std::memcpy(at, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(width)));
  }

  // The expected key is put together here without build_key, so that the comparison is independent
  // of it.
  static Key primary_key(int32_t number, int32_t record) {
    Key key(kPrimaryLength);
    put_be32(key.data(), static_cast<uint32_t>(number));
    put_be32(key.data() + 4, static_cast<uint32_t>(record));
    return key;
  }

  static Key secondary_key(const std::string& name, int32_t number, int32_t record) {
    Key key(kSecondaryLength);
    pad_bytes(key.data(), 6, name);
    put_be32(key.data() + 6, static_cast<uint32_t>(number));
    put_be32(key.data() + 10, static_cast<uint32_t>(record));
    return key;
  }

  int32_t lookup(int handle, const Key& key) {
    Key buffer = key;
    buffer.resize(kMaxKeyLength, 0);
    return signed_answer(find_key(buffer.data(), static_cast<int>(key.size()), kFindEqual, handle));
  }

  // The 0xEE filling makes a byte that build_key should have written, but did not, show up in the
  // comparison. If the length is left at -1, the returned key is empty.
  Key built(int32_t record, int index_handle, int* status = nullptr) {
    Key key(kMaxKeyLength, 0xEE);
    int length = -1;
    const int rc = build_key(key.data(), &length, record, kDataHandle, index_handle);
    if (status != nullptr) *status = rc;
    key.resize(static_cast<size_t>(std::max(length, 0)));
    return key;
  }

  uint8_t* record_ = nullptr;
  FieldDesc* fields_ = nullptr;
  int secondary_ = -1;
};

TEST_F(KeyIndexKeys, KeyIsTheFieldsThenTheRecordNumber) {
  // New and previous values differ in both fields, so a value taken from the wrong place shows in
  // the key.
  set_record("SMITH", 4711, "JONES", 4000);
  struct Case {
    const char* name;
    int32_t record;
    int index;
    Key expected;
  };
  // A negative record number asks for the old key; the number stored in that key is still the
  // positive 9.
  const Case cases[] = {
      {"primary, new", 9, 0, primary_key(4711, 9)},
      {"secondary, new", 9, 1, secondary_key("SMITH", 4711, 9)},
      // The old key takes the name as it was, but a primary-key field never
      // from its previous value.
      {"primary, old", -9, 0, primary_key(4711, 9)},
      {"secondary, old", -9, 1, secondary_key("JONES", 4711, 9)},
  };
  for (const Case& c : cases) {
    int status = -1;
    const Key key = built(c.record, c.index == 0 ? handle_ : secondary_, &status);
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(key_text(key), key_text(c.expected)) << c.name;
  }
  EXPECT_FALSE(message_pending);
}

TEST_F(KeyIndexKeys, MissingKeyFieldAnswers35) {
  // The name can still be found, but no field 999 exists in the data file's table.
  set_index_fields(secondary_, {{kName, 1, 'T', 6, kKeyNone}, {999, 1, 'L', 4, kKeyNone}});
  int status = -1;
  built(3, secondary_, &status);
  EXPECT_EQ(status, kErrFieldMissing);
  EXPECT_NE(reported().find("/35"), std::string::npos);
  set_record("SMITH", 4711, "SMITH", 4711);
  EXPECT_EQ(update_indexes(3, kDataHandle, -1, kIndexInsert), kErrFieldMissing);
}

TEST_F(KeyIndexKeys, InsertAndDeleteKeepBothMaintainedIndexes) {
  set_record("SMITH", 4711, "SMITH", 4711);
  ASSERT_EQ(update_indexes(7, kDataHandle, -1, kIndexInsert), 0);
  set_record("BROWN", 12, "BROWN", 12);
  ASSERT_EQ(update_indexes(8, kDataHandle, -1, kIndexInsert), 0);
  EXPECT_EQ(lookup(handle_, primary_key(4711, 7)), 7);
  EXPECT_EQ(lookup(secondary_, secondary_key("SMITH", 4711, 7)), 7);
  EXPECT_EQ(lookup(secondary_, secondary_key("BROWN", 12, 8)), 8);
  EXPECT_FALSE(message_pending) << "the class 'X' pair is skipped, not reported";

  // The buffer still holds BROWN and 12, so the keys built for the delete are those of record 8.
  // Deleting record 7 here would first need another set_record.
  ASSERT_EQ(update_indexes(8, kDataHandle, -1, kIndexDelete), 0);
  EXPECT_EQ(lookup(handle_, primary_key(12, 8)), -kErrKeyNotFound);
  EXPECT_EQ(lookup(secondary_, secondary_key("BROWN", 12, 8)), -kErrKeyNotFound);
  EXPECT_EQ(lookup(secondary_, secondary_key("SMITH", 4711, 7)), 7);
  EXPECT_EQ(problems_text(), "");
  EXPECT_TRUE(check_index(secondary_).empty());
}

TEST_F(KeyIndexKeys, ChangedNameMovesTheSecondaryKey) {
  set_record("SMITH", 4711, "SMITH", 4711);
  ASSERT_EQ(update_indexes(7, kDataHandle, -1, kIndexInsert), 0);
  set_record("SMYTHE", 4711, "SMITH", 4711);
  // Key number 1 limits both calls to the secondary index. The old key is built from the previous
  // name, so the buffer must hold both names until the delete and the insert are done.
  ASSERT_EQ(update_indexes(7, kDataHandle, 1, kIndexDeleteOld), 0);
  ASSERT_EQ(update_indexes(7, kDataHandle, 1, kIndexInsert), 0);
  EXPECT_EQ(lookup(secondary_, secondary_key("SMITH", 4711, 7)), -kErrKeyNotFound);
  EXPECT_EQ(lookup(secondary_, secondary_key("SMYTHE", 4711, 7)), 7);
  EXPECT_EQ(lookup(handle_, primary_key(4711, 7)), 7);
}

TEST_F(KeyIndexKeys, KeyMissingFromOneIndexStillLeavesTheOthers) {
  set_record("SMITH", 4711, "SMITH", 4711);
  // Key number 1 again, so the primary index never receives a key for record 7.
  ASSERT_EQ(update_indexes(7, kDataHandle, 1, kIndexInsert), 0);
  // Only the secondary index holds record 7: the delete answers 33 for the
  // primary one and still removes the secondary key.
  EXPECT_EQ(update_indexes(7, kDataHandle, -1, kIndexDelete), kErrKeyNotFound);
  EXPECT_EQ(lookup(secondary_, secondary_key("SMITH", 4711, 7)), -kErrKeyNotFound);
  EXPECT_FALSE(message_pending);
}

TEST_F(KeyIndexKeys, IndexFileNotOpenAnswers12) {
  struct Case {
    const char* name;
    int key_number;
    std::vector<uint8_t> pairs;
    int status;
  };
  // A class 'X' pair is skipped when all pairs are maintained with -1, but fails when named by its
  // number. In the last two cases the pair after the end mark names an index that is not open, so
  // answer 0 proves it was not reached.
  const Case cases[] = {
      {"named pair of class X", 2, {kPrimaryFile, 'P', kSecondaryFile, 'S', kOtherFile, 'X'}, 12},
      {"maintained pair", -1, {kOtherFile, 'S', kPrimaryFile, 'P'}, 12},
      {"pairs end at 255", -1, {255, 'S', kOtherFile, 'S'}, 0},
      {"pairs end at 0", -1, {0, 'S', kOtherFile, 'S'}, 0},
  };
  set_record("SMITH", 4711, "SMITH", 4711);
  for (const Case& c : cases) {
    FileSlot& data = file_slots[kDataHandle];
    // Clearing the whole list first keeps the third pair of the first case from lingering behind
    // the shorter lists.
    std::memset(data.indexes, 0, sizeof data.indexes);
    std::memcpy(data.indexes, c.pairs.data(), c.pairs.size());
    EXPECT_EQ(update_indexes(3, kDataHandle, c.key_number, kIndexInsert), c.status) << c.name;
    EXPECT_EQ(message_pending, c.status != 0) << c.name;
    const std::string shown = reported();
    EXPECT_EQ(shown.find("/12") != std::string::npos, c.status != 0) << c.name << shown;
  }
}

}  // namespace
