// The demo company written record by record through record_op 'A' into an
// empty company gives the same data records, headers and index keys as the
// builder's own images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "dialogs/message.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/tools/install_fixture.h"
#include "tools/catalogue_compiler.h"
#include "tools/data_tool.h"

namespace {

constexpr int kEmptyCapacity = 1000;

// Each test gets two freshly built companies. The record layer writes into the empty one, while
// the demo's data files are read as raw bytes and serve as the expected result.
class RecordLayerEquivalence : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_ = scratch_dir("equal_demo");
    empty_ = scratch_dir("equal_empty");
    build_or_fail(install_options(demo_));
    InstallOptions empty = install_options(empty_, 0);
    empty.demo.capacity = kEmptyCapacity;  // room for every demo record
    build_or_fail(empty);
    // The last argument makes setenv replace a value already present, so open_files works on the
    // empty company and not on one chosen earlier.
    setenv("AUSER", (empty_.string() + "/user/").c_str(), 1);
    setenv("AFILES", (empty_.string() + "/files/").c_str(), 1);
    system_checked = true;
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    message_pending = false;
    std::string error;
    // Both companies are read with the demo's catalogue. A failed assertion here keeps the test
    // body from running without it.
    ASSERT_TRUE(read_catalogue(file_bytes(demo_ / "user/VNPY01FR.DAT"), catalogue_, error))
        << error;
  }
  void TearDown() override {
    close_all();
    console_.reset();
    message_pending = false;
    fs::remove_all(demo_);
    fs::remove_all(empty_);
  }
  void close_all() {
    // The slot table shows which handles are in use, so the files must be closed before
    // clear_file_slots wipes it. TearDown calls this again because a failed assertion can leave
    // the test between opening and closing.
    for (int h = 0; h < kMaxHandles; ++h) {
      if (file_slots[h].fields != 0 || file_slots[h].record_length != 0) (void)file_close(h);
    }
    arena_reset();
    clear_file_slots();
  }
  std::string shown() {
    std::string out = console_->take_output();
    message_pending = false;
    return out;
  }
  static std::string data_name(int file) {
    char name[24];
    std::snprintf(name, sizeof name, "data/VNPY01%02d.DAT", file);
    return name;
  }

  // Adds every record of `file` of the demo to the empty company through
  // put_field and record_op 'A'.
  void add_all(int file, int handle) {
    const CatFile* def = catalogue_.find(file);
    std::vector<uint8_t> bytes = file_bytes(demo_ / data_name(file));
    DataFileHeader h = decode_header(bytes.data());
    for (int32_t n = 1; n <= h.highest_record; ++n) {
      // Records are numbered from 1 and slot 0 holds the header, so with a length of 100 record 3
      // starts at byte 300.
      const uint8_t* rec = bytes.data() + static_cast<size_t>(n) * def->record_length;
      fill_record_buffer(handle);
      for (const CatField& f : def->fields) {
        // Fields of other groups are not put. If that left their bytes different, the comparison
        // in the test would show it.
        if (f.group != kIndexedGroup) continue;
        // Zeroed anew for each field, so a short value is not followed by the tail of the one
        // before.
        uint8_t value[300] = {};
        decode_field(f.type, f.length, rec + f.offset, value);
        ASSERT_EQ(put_field(kIndexedGroup, f.number, value, handle), 0) << shown();
      }
      int32_t added = 0;
      ASSERT_EQ(record_op(kIndexedGroup, added, handle, kOpAdd), 0)
          << "file " << file << ": " << shown();
      // The test later compares records of the same number, so the layer must hand out 1, 2, 3 in
      // step with the demo.
      ASSERT_EQ(added, n) << "file " << file;
    }
  }

  fs::path demo_, empty_;
  CatalogueSource catalogue_;
  std::unique_ptr<ScriptedConsole> console_;
};

TEST_F(RecordLayerEquivalence, RecordsHeadersAndKeysAgree) {
  struct Case {
    int file;
    std::vector<int> indexes;
  };
  const Case cases[] = {{kFileEmployeeMaster, {2, 3, 4}},
                        {kFileTransactionHeaders, {15}},
                        {kFileTransactionLines, {}},
                        {kFileEarningsHistory, {}},
                        {kFileDeductionHistory, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("file " + std::to_string(c.file));
    // Given its full size at once because the requests keep pointers into it, and growing would
    // move the elements.
    std::vector<int> handles(1 + c.indexes.size(), -1);
    std::vector<FileRequest> requests;
    requests.push_back({c.file, 0, 0, &handles[0]});
    for (size_t i = 0; i < c.indexes.size(); ++i)
      requests.push_back({c.indexes[i], 0, 0, &handles[i + 1]});
    // open_files gets no count, so this entry with file 0 marks the end.
    requests.push_back({0, 0, 0, nullptr});
    ASSERT_EQ(open_files("VNPY", "01", requests.data()), 0) << shown();
    add_all(c.file, handles[0]);
    // Comes before the failure check, so the handles are released on both paths, and before the
    // files are read back as bytes.
    close_all();
    // An ASSERT inside add_all returns only from add_all, so the test has to stop itself here.
    if (HasFatalFailure()) return;

    const int length = catalogue_.find(c.file)->record_length;
    std::vector<uint8_t> want = file_bytes(demo_ / data_name(c.file));
    std::vector<uint8_t> got = file_bytes(empty_ / data_name(c.file));
    DataFileHeader hw = decode_header(want.data()), hg = decode_header(got.data());
    EXPECT_EQ(hg.record_count, hw.record_count);
    EXPECT_EQ(hg.highest_record, hw.highest_record);
    EXPECT_EQ(hg.next_free, hw.next_free);
    // The loop below reads to the end of the highest record: with 3 records of 100 bytes it needs
    // 400, header slot included.
    ASSERT_GE(got.size(), static_cast<size_t>(hw.highest_record + 1) * length);
    for (int32_t n = 1; n <= hw.highest_record; ++n) {
      const size_t at = static_cast<size_t>(n) * length;
      EXPECT_TRUE(std::equal(want.begin() + at, want.begin() + at + length, got.begin() + at))
          << "record " << n;
    }
    for (int ix : c.indexes) {
      std::ostringstream from_demo, from_layer, err;
      // Comparing the printed walks checks the order of the keys as well as their content.
      ASSERT_EQ(walk_index(demo_.string(), ix, "01", from_demo, err), 0) << err.str();
      ASSERT_EQ(walk_index(empty_.string(), ix, "01", from_layer, err), 0) << err.str();
      EXPECT_EQ(from_layer.str(), from_demo.str()) << "index " << ix;
    }
  }
}

}  // namespace
