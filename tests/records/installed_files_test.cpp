// The record layer over the files the installation builder writes: every
// layout it builds from the record builders must read back here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/access_code.h"
#include "dialogs/message.h"
#include "records/catalogue.h"
#include "records/company.h"
#include "records/data_file_header.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "tests/support/console_fixture.h"
#include "tests/support/found_answer.h"
#include "tools/install_builder.h"

namespace {

namespace fs = std::filesystem;

// Also the highest file number: tables indexed by file number need one element more, because
// numbering starts at 1.
constexpr int kPayrollFiles = 17;

// Sets an environment variable for the life of the object.
class EnvSwap {
 public:
  // The old value is copied into a string before setenv runs, since the pointer from getenv may
  // not survive the change. The name is kept as a pointer and must outlive the object; string
  // literals do.
  EnvSwap(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvSwap() {
    // A variable that was not set before is removed again, which is not the same as leaving it
    // empty.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Builds a complete installation for each test and points AUSER and AFILES at it, so the record
// layer opens the files as the builder wrote them.
class InstalledFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes running at the same time apart; the removal below
    // clears what an earlier process with the same number may have left.
    dir_ = fs::temp_directory_path() / ("vnri" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    InstallOptions options;
    options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
    options.target = dir_.string();
    options.demo.employees = 25;
    std::string error;
    ASSERT_EQ(build_installation(options, error), 0) << error;
    user_ = std::make_unique<EnvSwap>("AUSER", (dir_ / "user").string() + "/");
    files_ = std::make_unique<EnvSwap>("AFILES", (dir_ / "files").string() + "/");
    console_ = std::make_unique<ScriptedConsole>(make_terminal_station());
    message_pending = false;
  }
  void TearDown() override {
    // Closes what a test that stopped early left open. It must run before clear_file_slots,
    // because a non-zero fields value is what marks a slot as in use.
    for (int h = 0; h < kMaxHandles; ++h) {
      if (file_slots[h].fields != 0) (void)file_close(h);
    }
    arena_reset();
    clear_file_slots();
    console_.reset();
    files_.reset();
    user_.reset();
    message_pending = false;
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::unique_ptr<EnvSwap> user_;
  std::unique_ptr<EnvSwap> files_;
  std::unique_ptr<ScriptedConsole> console_;
};

TEST_F(InstalledFilesTest, CompanyDataReadsBack) {
  // Starts with a code that is not the demo company's, so reading 01 shows that find_company
  // filled it in.
  char code[3] = "zz";
  ASSERT_EQ(find_company("VNPY", code), 0) << console_->take_output();
  EXPECT_STREQ(code, "01");
  uint8_t header[kCompanyRecordSize];
  ASSERT_EQ(load_company_header("VNPY", code, header), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrCompanyCode), "01");
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrCompanyName), "Vinland Demo Company");
  EXPECT_EQ(authorize("VNPY", code, 12), 0);
  EXPECT_EQ(console_->take_output(), "");
}

TEST_F(InstalledFilesTest, EveryRecordIsFoundThroughEachOfItsIndexes) {
  // Each record file with its indexes, as few at a time as a program opens.
  const std::vector<std::vector<int>> sets = {{1, 2, 3, 4}, {5},      {6},  {7},  {8}, {9, 10},
                                              {11, 12},     {13, 15}, {14}, {16}, {17}};
  int checked = 0;
  for (const std::vector<int>& set : sets) {
    SCOPED_TRACE("file " + std::to_string(set[0]));
    // Indexed by file number and filled only for the current set. A set must therefore name all
    // the indexes of its record file, or the lookup of handles[index_no] below would read an unset
    // element.
    int handles[kPayrollFiles + 1];
    std::vector<FileRequest> requests;
    for (int f : set) requests.push_back({f, 0, 0, &handles[f]});
    requests.push_back({0, 0, 0, nullptr});
    ASSERT_EQ(open_files("VNPY", "01", requests.data()), 0) << console_->take_output();

    const int f = set[0];
    const FileSlot& slot = file_slots[handles[f]];
    ASSERT_EQ(slot.kind, kRecordFileKind);
    DataFileHeader h;
    ASSERT_EQ(read_header(h, handles[f]), 0);
    int in_use = 0;
    // Runs to the capacity and not just to the highest record, so a used record beyond the
    // header's highest is caught.
    for (int32_t n = 1; n <= h.capacity; ++n) {
      // An answer of 0 means the record is free.
      if (record_is_free(n, handles[f]) == 0) continue;
      ++in_use;
      EXPECT_LE(n, h.highest_record) << "record " << n;
      ASSERT_EQ(record_op(2, n, handles[f], 'G'), 0) << "record " << n;
      for (int k = 0; k < kIndexPairs; ++k) {
        int index_no = index_file_no(slot, k);
        // Either value ends the file's list of indexes.
        if (index_no == kNoIndex || index_no == kIndexListEnd) break;
        uint8_t key[kMaxKeyLength];
        int length = 0;
        ASSERT_EQ(build_key(key, &length, n, handles[f], handles[index_no]), 0);
        // The key built from record n must lead back to n itself, so an index entry pointing at
        // another record fails.
        EXPECT_EQ(signed_answer(find_key(key, length, kFindEqual, handles[index_no])), n)
            << "record " << n << " index " << index_no;
        ++checked;
      }
    }
    EXPECT_EQ(in_use, h.record_count);
    close_files(requests.data());
  }
  // Guards against passing with nothing checked: 25 demo employees by the three indexes of the
  // first set make 75 lookups.
  EXPECT_GE(checked, 25 * 3);
  EXPECT_EQ(console_->take_output(), "");
}

}  // namespace
