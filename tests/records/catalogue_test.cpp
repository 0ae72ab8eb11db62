/*
 * Tests how files are opened from a catalogue and a path table that each test writes to disk, and
 * how records are searched in a sorted file. The catalogue tests build byte images with the
 * fixture's writers, open through open_files, then inspect the slot, the field table and the
 * messages collected by reported(). State is shared through file_slots, the fixture's handles and
 * the files left in its directories, so tests that loop over cases close and rewrite these before
 * each open. The search tests need no catalogue: they write fixed-length records and hand the open
 * handle straight to search_records or search_first.
 */
#include "records/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_search.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "tests/records/record_fixture.h"

namespace {

// Helpers for describing one data file and opening it alone. The sign of the request number
// matters in these tests: a negative number asks for an optional file, whose failure is returned,
// while a positive one asks for a required file, whose failure throws ReturnToDispatcher.
class CatalogueTest : public RecordFixture {
 protected:
  // One data file of |fields| in group 2, in directory |path_index|.
  static CatalogueFile plain_file(int file_no, int path_index, std::vector<CatalogueField> fields,
                                  int record_length = kDataRecordLength) {
    CatalogueFile f;
    f.file_no = file_no;
    f.record_length = record_length;
    f.path_index = path_index;
    f.kind = kRecordFileKind;
    f.groups = {{2, std::move(fields)}};
    return f;
  }

  // Builds a request list of one entry closed by an entry with number 0, and opens it. The list
  // lives in requests_, so a second call overwrites the first request. The caller's handle is
  // written through the pointer.
  int open_one(int request_no, int* handle, int access = 0) {
    requests_[0] = {request_no, access, 0, handle};
    requests_[1] = {0, 0, 0, nullptr};
    return open_files(kPrefix, kCompany, requests_);
  }

  // Offset of a field's data from the start of its file's record buffer.
  static int offset_of(const FieldDesc& f, int handle) {
    // The first field in the slot's table serves as the buffer's start, so the result is a true
    // offset only while that field itself lies at offset 0.
    return static_cast<int>(field_data(f) - field_data(slot_fields(handle)[0]));
  }
  static int prev_offset_of(const FieldDesc& f, int handle) {
    // Measured from the same base as offset_of, so a result of kDataRecordLength or more means the
    // previous value lies behind the record in the buffer.
    return static_cast<int>(field_prev(f) - field_data(slot_fields(handle)[0]));
  }
};

TEST_F(CatalogueTest, LaysOutEveryGroupFromTheBufferStartAndPreviousValuesAfterTheRecord) {
  make_company(4);
  ASSERT_EQ(open_company(), 0) << reported();
  const FileSlot& s = file_slots[data_h_];
  EXPECT_EQ(s.record_length, kDataRecordLength);
  EXPECT_EQ(s.file_no, kDataFile);
  EXPECT_STREQ(s.file_prefix, kPrefix);
  EXPECT_STREQ(s.file_company, kCompany);
  EXPECT_EQ(s.kind, kRecordFileKind);
  EXPECT_EQ(index_file_no(s, 0), kPrimaryIndex);
  // Index 1 is the secondary index; its class letter is the one that marks its key field in the
  // catalogue.
  EXPECT_EQ(index_key_class(s, 1), 'S');

  struct Expect {
    int group;
    int field_no;
    int offset;
    char key_flag;
    int prev_offset;  // -1: none
  };
  // Groups 1 and 2 both begin at offset 0 because they are two views of the same buffer. In group
  // 2 the code takes bytes 0 to 7, the department 8 to 11, and the name starts at 12. Only the two
  // key fields have previous values, packed in field order after the record: the code at +0 and
  // the department at +8. The name is in no index and has none.
  const std::vector<Expect> cases = {
      {1, kFieldControl, 0, kKeyNone, -1},
      {2, kFieldCode, 0, kKeyPrimary, kDataRecordLength},
      {2, kFieldDept, 8, kKeyUnchanged, kDataRecordLength + 8},
      {2, kFieldName, 12, kKeyNone, -1},
  };
  for (const Expect& e : cases) {
    FieldDesc* f = find_field(e.group, e.field_no, data_h_);
    ASSERT_NE(f, nullptr) << e.field_no;
    EXPECT_EQ(offset_of(*f, data_h_), e.offset) << e.field_no;
    EXPECT_EQ(f->key_flag, e.key_flag) << e.field_no;
    if (e.prev_offset < 0) {
      EXPECT_EQ(field_prev(*f), nullptr) << e.field_no;
    } else {
      EXPECT_EQ(prev_offset_of(*f, data_h_), e.prev_offset) << e.field_no;
    }
  }
  // The wildcards of find_field: field number 0 gives the group's first field and group 0 searches
  // across groups, but a named group must match. Handle -1, as left by a failed open, gives null.
  EXPECT_EQ(find_field(2, 0, data_h_)->field_no, kFieldCode);
  EXPECT_EQ(find_field(0, kFieldName, data_h_)->group, 2);
  EXPECT_EQ(find_field(1, kFieldName, data_h_), nullptr);
  EXPECT_EQ(find_field(2, 0, -1), nullptr);
}

// The code and the department carry key flags in a normal open, as the layout test shows. With
// read-only access the same fields come back as kKeyNone with a null previous pointer, so code
// must check field_prev before using it.
TEST_F(CatalogueTest, ReadOnlyAccessKeepsNoPreviousValues) {
  make_company(4);
  int h = -1;
  ASSERT_EQ(open_one(kDataFile, &h, kReadOnlyAccess), 0) << reported();
  for (int field : {kFieldCode, kFieldDept, kFieldName}) {
    FieldDesc* f = find_field(2, field, h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->key_flag, kKeyNone) << field;
    EXPECT_EQ(field_prev(*f), nullptr) << field;
  }
}

TEST_F(CatalogueTest, FilesOfOneDirectoryReadThePathTableOnce) {
  make_company(4);
  ASSERT_EQ(open_company(), 0) << reported();
  EXPECT_EQ(path_table_reads, 1);
  // Finding the secondary index by its number shows that the single table read served the other
  // files too, not just the first one opened.
  EXPECT_EQ(find_slot(kPrefix, kCompany, kSecondaryIndex), secondary_h_);
}

// A group longer than one catalogue record goes on where its first record
// ended; only the next group starts again at the buffer's start.
TEST_F(CatalogueTest, AGroupSpreadOverTwoRecordsIsOneLayout) {
  std::vector<CatalogueField> fields;
  // One-byte fields 101 to 125, so field 100 + i belongs at offset i - 1. Only i = 12 and i = 24
  // are key fields, which puts one in each of the two catalogue records, as a record holds 23
  // definitions.
  for (int i = 1; i <= 25; ++i) fields.push_back({100 + i, i % 12 == 0 ? 'S' : ' ', 'Y', 1});
  CatalogueFile f = plain_file(kDataFile, 1, fields);
  f.groups.push_back({3, {{201, 'P', 'Y', 2}}});
  write_path_table({data_dir_text()});
  create_data_file(kDataFile, kDataRecordLength, 2);
  write_catalogue({f});
  int h = -1;
  ASSERT_EQ(open_one(kDataFile, &h), 0) << reported();
  // Field 123 ends the first catalogue record and 124 opens the second, so offset 23 for 124 shows
  // that the layout continued. Its previous value at +1 follows that of 112 at +0, so that count
  // carries over as well. Group 3 restarts both: 201 is at offset 0 with its previous value at +0.
  const struct {
    int group;
    int field_no;
    int offset;
    int prev_offset;  // -1: none
  } cases[] = {{2, 101, 0, -1},  {2, 112, 11, kDataRecordLength},
               {2, 123, 22, -1}, {2, 124, 23, kDataRecordLength + 1},
               {2, 125, 24, -1}, {3, 201, 0, kDataRecordLength}};
  for (const auto& c : cases) {
    FieldDesc* d = find_field(c.group, c.field_no, h);
    ASSERT_NE(d, nullptr) << c.field_no;
    EXPECT_EQ(offset_of(*d, h), c.offset) << c.field_no;
    if (c.prev_offset < 0) {
      EXPECT_EQ(field_prev(*d), nullptr) << c.field_no;
    } else {
      EXPECT_EQ(prev_offset_of(*d, h), c.prev_offset) << c.field_no;
    }
  }
}

TEST_F(CatalogueTest, FieldRecordOfTwentyFiveDefinitionsKeepsTwentyThree) {
  std::vector<CatalogueField> fields;
  for (int i = 1; i <= 25; ++i) fields.push_back({100 + i, ' ', 'Y', 1});
  CatalogueFile f = plain_file(kDataFile, 1, {});
  write_path_table({data_dir_text()});
  create_data_file(kDataFile, kDataRecordLength, 2);
  std::vector<CatalogueRecord> records = make_catalogue({f}, 1);
  // The definition counts all 25; the one field record claims 25 too.
  put_be16(&records[1][kDefFieldCount], 25);
  CatalogueRecord field_record =
      make_field_record(kDataFile, 2, 0, {fields.begin(), fields.begin() + 23});
  // The count is raised after the record is built from 23 definitions, so it claims two more than
  // were put in.
  put_be16(&field_record[kFldCount], 25);
  records[2] = field_record;
  Bytes bytes;
  for (const CatalogueRecord& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  write_file_bytes(catalogue_path(), bytes);

  int h = -1;
  ASSERT_EQ(open_one(kDataFile, &h), 0) << reported();
  int count = 0;
  // The field table has no stored length here; it ends at the entry numbered kFieldTableEnd, and
  // the walk relies on that entry being present.
  for (FieldDesc* d = slot_fields(h); d->field_no != kFieldTableEnd; ++d) ++count;
  EXPECT_EQ(count, 23);
  EXPECT_NE(find_field(2, 123, h), nullptr);
  EXPECT_EQ(find_field(2, 124, h), nullptr);
}

// One way for an open to fail. The three flags say which of the files are written before the
// attempt; path_index goes into the catalogue's definition of the data file.
struct FailureCase {
  const char* name;
  int request_no;
  int path_index;
  bool catalogue;
  bool path_table;
  bool data_file;
  int expected;        // open_files' answer for an optional request
  const char* report;  // part of what is shown; "" for nothing
};

// A missing catalogue differs from the other failures: it answers kFopNotFound and shows nothing,
// while the rest answer -1 and show a message. The path table written here has one directory, so
// index 1 is the only valid one and both 0 and 3 must be refused.
TEST_F(CatalogueTest, OptionalFileFailuresAreReturned) {
  const std::vector<FailureCase> cases = {
      {"data file missing", -kDataFile, 1, true, true, false, -1, "102/1E-"},
      {"file not in the catalogue", -9, 1, true, true, true, -1, "102/37E-"},
      // 261 would be file 5 in the catalogue's one-byte key.
      {"file number beyond one byte", -261, 1, true, true, true, -1, "102/37E-"},
      {"path index 0", -kDataFile, 0, true, true, true, -1, "102/39E-"},
      {"path index beyond the table", -kDataFile, 3, true, true, true, -1, "102/39E-"},
      {"path table missing", -kDataFile, 1, true, false, true, -1, "102/39E-"},
      {"catalogue missing", -kDataFile, 1, false, true, true, kFopNotFound, ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Files are closed before they are removed, and all three are removed so that a case sees only
    // what its own flags create.
    close_all();
    std::filesystem::remove(catalogue_path());
    std::filesystem::remove(user_ / kPathTableName);
    std::filesystem::remove(data_path(kDataFile));
    if (c.catalogue) write_catalogue({plain_file(kDataFile, c.path_index, {{1, ' ', 'T', 8}})});
    if (c.path_table) write_path_table({data_dir_text()});
    if (c.data_file) create_data_file(kDataFile, kDataRecordLength, 2);
    // Starts at a value that is neither valid nor -1, so the check below proves that the failed
    // open wrote the handle.
    int h = 99;
    EXPECT_EQ(open_one(c.request_no, &h), c.expected);
    EXPECT_EQ(h, -1);
    std::string out = reported();
    if (*c.report == '\0') {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
  }
}

TEST_F(CatalogueTest, MissingPathTableIsCreatedEmpty) {
  write_catalogue({plain_file(kDataFile, 1, {{1, ' ', 'T', 8}})});
  int h = -1;
  EXPECT_EQ(open_one(-kDataFile, &h), -1);
  reported();
  Bytes table = read_file_bytes(user_ / kPathTableName);
  // The failed open leaves a table of exactly one record, the header, with no directory after it.
  // Looking up index 1 therefore still fails.
  ASSERT_EQ(table.size(), size_t{kPathRecordSize});
  EXPECT_EQ(hex(Bytes(table.begin(), table.begin() + kHeaderSize)), hex(header_bytes(1, 0, 0, 0)));
  char dir[kPathRecordSize];
  EXPECT_EQ(path_lookup(1, dir), -1);
}

TEST_F(CatalogueTest, RequiredFileFailureLeavesForTheModuleMenu) {
  write_catalogue({plain_file(kDataFile, 0, {{1, ' ', 'T', 8}})});
  write_path_table({data_dir_text()});
  create_data_file(kDataFile, kDataRecordLength, 2);
  int h = 99;
  // The program to run next is expected to begin with VNPY00, so the prefix is set in run_context
  // before the open fails.
  std::strcpy(run_context.prefix, kPrefix);
  // The exception stands for leaving the program. Catching it here lets the test go on to check
  // the message, the next program and that no slot was kept.
  EXPECT_THROW(open_one(kDataFile, &h), ReturnToDispatcher);
  EXPECT_NE(reported().find(shown(102, 39)), std::string::npos);
  EXPECT_EQ(std::string(next_program).substr(0, 6), "VNPY00");
  EXPECT_EQ(find_slot(kPrefix, kCompany, kDataFile), -1);
}

TEST_F(CatalogueTest, DamagedCatalogueRecordsAreReportedNotFollowed) {
  // Their lengths add up to 20 bytes (8 + 4 + 8), which is what the case with a record length of
  // 10 runs into.
  const std::vector<CatalogueField> three = {{1, 'P', 'T', 8}, {2, ' ', 'L', 4}, {3, 'S', 'T', 8}};
  struct Case {
    const char* name;
    int field_count;  // the definition's count of field definitions
    int record_length;
    int highest_extra;  // added to the header's highest record
    std::vector<CatalogueField> fields;
    const char* report;
  };
  // Each case breaks one agreement: three definitions against a declared count of 1, 20 bytes of
  // fields in a 10-byte record, a highest record 5 beyond what was written, and a 4-byte record.
  // In the last one the field fits exactly, yet the length is refused. The header case checks only
  // the place, 102, and not the message number.
  const std::vector<Case> cases = {
      {"more fields than the definition declares", 1, kDataRecordLength, 0, three, "102/39E-"},
      {"fields longer than the record", 3, 10, 0, three, "102/39E-"},
      {"header beyond the end of the file", 3, kDataRecordLength, 5, three, "102/"},
      {"a record too short to be marked free", 1, 4, 0, {{1, ' ', 'L', 4}}, "102/39E-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_all();
    write_path_table({data_dir_text()});
    create_data_file(kDataFile, kDataRecordLength, 2);
    CatalogueFile f = plain_file(kDataFile, 1, c.fields, c.record_length);
    // A consistent catalogue is built first and then altered: the field count in record 1, the
    // definition, and the highest record in record 0, the header. With a count of 3 and nothing
    // added, both edits leave the values as they were.
    std::vector<CatalogueRecord> records = make_catalogue({f}, 1);
    put_be16(&records[1][kDefFieldCount], static_cast<uint16_t>(c.field_count));
    DataFileHeader h = decode_header(records[0].data());
    h.highest_record += c.highest_extra;
    encode_header(h, records[0].data());
    Bytes bytes;
    for (const CatalogueRecord& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    write_file_bytes(catalogue_path(), bytes);
    int handle = 99;
    EXPECT_EQ(open_one(-kDataFile, &handle), -1);
    EXPECT_EQ(handle, -1);
    EXPECT_NE(reported().find(c.report), std::string::npos);
  }
}

TEST_F(CatalogueTest, FindSlotWithCompanyZeroMatchesAnyCompany) {
  make_company(4);
  ASSERT_EQ(open_company(), 0) << reported();
  // Company 00 relaxes the company alone. A different prefix or a file number that is not open
  // still gives -1, and a specific company must match exactly.
  const std::vector<std::tuple<std::string, std::string, int, int>> cases = {
      {kPrefix, kCompany, kDataFile, data_h_},
      {kPrefix, "00", kDataFile, data_h_},
      {kPrefix, "02", kDataFile, -1},
      {"VNAR", "00", kDataFile, -1},
      {kPrefix, "00", 8, -1},
  };
  for (const auto& [prefix, company, file_no, expected] : cases) {
    EXPECT_EQ(find_slot(prefix, company, file_no), expected) << prefix << company << file_no;
  }
}

TEST_F(CatalogueTest, CloseFilesReleasesTheSlotsAndKeepsTheHandles) {
  make_company(4);
  ASSERT_EQ(open_company(), 0) << reported();
  int kept = data_h_;
  // Only the data file is listed, so its two indexes must stay open; the check on the primary
  // index below confirms it.
  FileRequest data_only[2] = {{kDataFile, 0, 0, &data_h_}, {0, 0, 0, nullptr}};
  close_files(data_only);
  EXPECT_EQ(data_h_, kept);
  // A field value of 0 together with file number 255 is the state of a released slot. The caller's
  // handle variable keeps its old number, so it no longer says whether the file is open.
  EXPECT_EQ(file_slots[kept].fields, 0u);
  EXPECT_EQ(file_slots[kept].file_no, 255);
  EXPECT_EQ(find_slot(kPrefix, kCompany, kDataFile), -1);
  EXPECT_EQ(find_slot(kPrefix, kCompany, kPrimaryIndex), primary_h_);
  // The handle is closed: the file opens exclusively again.
  std::string path = data_path(kDataFile).string();
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int h = -1;
  EXPECT_EQ(file_open(name.data(), 1, &h), 0);
  EXPECT_EQ(file_close(h), kFopOk);
}

TEST_F(CatalogueTest, WorkDirectoryComesFromTheLastCatalogueRecord) {
  write_path_table({"/first/", "/work/"});
  // Starts non-empty so that the empty result shows the buffer was cleared.
  char dir[kPathRecordSize] = "x";
  EXPECT_EQ(work_directory(kPrefix, kCompany, dir), 0);
  EXPECT_STREQ(dir, "");
  // The second argument is the path table index stored for the work directory. Index 2 gives the
  // second entry, and 7 lies beyond the two entries and fails with -1. A missing catalogue, tried
  // first, is no failure: it answers 0 with an empty directory. None of the three shows a message.
  write_catalogue(company_files(), 2);
  EXPECT_EQ(work_directory(kPrefix, kCompany, dir), 0);
  EXPECT_STREQ(dir, "/work/");
  write_catalogue(company_files(), 7);
  EXPECT_EQ(work_directory(kPrefix, kCompany, dir), -1);
  EXPECT_STREQ(dir, "");
  EXPECT_EQ(reported(), "");
}

// Writes small sorted files for the search functions. The caller closes the handle that
// open_sorted returns.
class RecordSearchTest : public RecordFixture {
 protected:
  static constexpr int kSize = 8;
  // Records 1..n of a sorted file keyed by their first two bytes; "" free.
  int open_sorted(const std::vector<std::string>& keys) {
    // Record 0 is a zero-filled placeholder, so the first key lands in record 1 at byte 8.
    Bytes bytes(kSize, 0);
    for (const std::string& k : keys) {
      // A free record is all 0xFF bytes; a used one is padded with spaces. Keys must not exceed
      // kSize bytes, as they are copied whole into the record.
      Bytes r(kSize, k.empty() ? 0xFF : ' ');
      if (!k.empty()) std::memcpy(r.data(), k.data(), k.size());
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    write_file_bytes(data_ / "SORTED.DAT", bytes);
    std::string path = (data_ / "SORTED.DAT").string();
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int h = -1;
    EXPECT_EQ(file_open(name.data(), 0, &h), 0);
    return h;
  }
};

TEST_F(RecordSearchTest, BisectionStepsOverFreeRecords) {
  // Records 3, 4, 7 and 8 are free, so a bisection over 1 to 8 meets gaps both in the middle and
  // at the end.
  const std::vector<std::string> keys = {"AA1", "BB1", "", "", "CC1", "DD1", "", ""};
  int h = open_sorted(keys);
  uint8_t buffer[kSize];
  // Besides the four keys present, AB falls between two records, EE sorts after the last used one,
  // just where the free tail begins, and 00 sorts before the first. These three must give record
  // 0.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"AA", 1}, {"BB", 2}, {"CC", 5}, {"DD", 6}, {"AB", 0}, {"EE", 0}, {"00", 0}};
  for (const auto& [key, expected] : cases) {
    // Searches records 1 to 8 for a 2-byte key at offset 0 of 8-byte records. The last two
    // arguments are the place and number of the message shown when the key is missing.
    const FoundRecord r = search_records(1, 8, reinterpret_cast<const uint8_t*>(key.data()), 2,
                                         buffer, kSize, 0, h, 7, 44);
    EXPECT_EQ(r.record, expected) << key;
    EXPECT_EQ(r.status, expected > 0 ? kOk : kErrKeyNotFound) << key;
    if (expected > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), key);
    }
    std::string out = reported();
    // The message must appear exactly when the key is missing, so a successful search that shows
    // it fails as well.
    EXPECT_EQ(out.find(shown(7, 44)) != std::string::npos, expected == 0) << key << out;
  }
  EXPECT_EQ(file_close(h), kFopOk);
}

TEST_F(RecordSearchTest, SearchFirstReturnsTheFirstOfARun) {
  const std::vector<std::string> keys = {"AA1", "BB1", "BB2", "BB3", "BB4", "CC1", "CC2"};
  int h = open_sorted(keys);
  uint8_t buffer[kSize];
  // BB fills records 2 to 5, so a plain bisection could stop inside the run; the answer must be 2.
  // The CC run touches the end of the range, and AA is a run of one. The third character tells the
  // records of a run apart, which shows that the buffer holds the first one and not the last one
  // probed.
  const std::vector<std::tuple<std::string, int32_t, std::string>> cases = {
      {"BB", 2, "BB1"}, {"CC", 6, "CC1"}, {"AA", 1, "AA1"}};
  for (const auto& [key, expected, record] : cases) {
    const FoundRecord r = search_first(1, 7, reinterpret_cast<const uint8_t*>(key.data()), 2,
                                       buffer, kSize, 0, h, 7, 44);
    EXPECT_EQ(r.record, expected) << key;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), record) << key;
  }
  EXPECT_EQ(file_close(h), kFopOk);
}

TEST_F(RecordSearchTest, ReadErrorIsReportedAsANegativeNumber) {
  int h = open_sorted({"AA1", "BB1"});
  uint8_t buffer[kSize];
  // A range past the end of the file.
  const FoundRecord r =
      search_records(1, 9, reinterpret_cast<const uint8_t*>("ZZ"), 2, buffer, kSize, 0, h, 7, 44);
  // The file holds 24 bytes, while record 9 would start at byte 72. The read error must come back
  // as the status and be shown with number 5 at the caller's place 7, not as the missing-key
  // message 44.
  EXPECT_EQ(r.status, kFopShort);
  EXPECT_EQ(r.record, 0);
  EXPECT_NE(reported().find(shown(7, 5)), std::string::npos);
  EXPECT_EQ(file_close(h), kFopOk);
}

}  // namespace
