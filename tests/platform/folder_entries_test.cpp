// Names in folders as a restore uses them: a rename and a removal count as
// writes for the fault injection, two names of one file tell the same
// identity, and a file made by one user takes the access of a model file.
#include "platform/folder_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fault_injection.h"
#include "platform/raw_files.h"

namespace {

namespace fs = std::filesystem;

class FolderEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vn_folder_entries_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fault_clear();
    fs::remove_all(dir_);
  }
  std::string make(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(FolderEntries, ARenameReplacesTheNameAtOnceAndCountsAsAWrite) {
  const std::string from = make("NEW.DAT", "new"), to = make("OLD.DAT", "old");
  FileIdentity staged, after;
  ASSERT_EQ(name_identity(from.c_str(), &staged), 0);
  fault_reset_counts();
  ASSERT_EQ(folder_rename(from.c_str(), to.c_str()), 0);
  EXPECT_EQ(fault_count(FaultKind::kWrite), 1);
  ASSERT_EQ(name_identity(to.c_str(), &after), 0);
  EXPECT_EQ(after, staged) << "the name now names the file renamed there";
  EXPECT_EQ(name_identity(from.c_str(), &after), ENOENT);
  fault_set(FaultKind::kWrite, 1, FaultAction::kEio);
  EXPECT_EQ(folder_remove(to.c_str()), EIO) << "a removal is a write";
  EXPECT_TRUE(fs::exists(to));
}

TEST_F(FolderEntries, AFileTakesThePermissionsOfItsModel) {
  const std::string model = make("UTPATHTB.DAT", ""), made = make("UTBACKUP.DAT", "");
  for (const mode_t mode : {0600, 0640, 0666}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(model.c_str(), mode), 0);
    ASSERT_EQ(::chmod(made.c_str(), 0644), 0);
    int file = -1;
    ASSERT_EQ(raw_open(made.c_str(), false, &file), 0);
    EXPECT_EQ(raw_take_access(file, model.c_str(), false), 0);
    raw_close(file);
    struct stat st;
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
  }
}

}  // namespace
