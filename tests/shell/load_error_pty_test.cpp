// A program that cannot be loaded, reached by a program jump from the test
// program VNPY99's menu, through the terminal harness: VNPY97 is resident in
// VNTEST without a routine and is looked for in APROGS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace {

constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;
constexpr int kLastColumn = 79;

// APROGS pointing at the installation's programs through a folder name as
// long as a directory may be: 79 characters with its '/'.
class LoadError : public FieldTestProgram {
 protected:
  void SetUp() override {
    FieldTestProgram::SetUp();
    if (HasFatalFailure()) return;
    std::string name = "/tmp/vnprogs_" + std::to_string(::getpid()) + "_";
    name += std::string(78 - name.size(), 'p');
    long_progs_ = name;
    std::filesystem::remove(long_progs_);
    std::filesystem::create_directory_symlink(installation_.root + "/progs", long_progs_);
  }
  void TearDown() override { std::filesystem::remove(long_progs_); }

  PtyOptions long_progs_options() {
    PtyOptions o = options();
    for (auto& [name, value] : o.env) {
      if (name == "APROGS") value = long_progs_.string() + "/";
    }
    return o;
  }

  std::filesystem::path long_progs_;
};

// The report stands on the message line, cut to the row and keeping the end
// of the long program file name, so the screen does not scroll and the
// header stays.
TEST_F(LoadError, ALongLoadingErrorIsCutToTheMessageRow) {
  PtySession s(long_progs_options());
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
  const std::string header = s.row_text(0);
  ASSERT_FALSE(header.empty()) << s.screen_dump();
  s.send("P97\r");
  ASSERT_TRUE(s.wait_for_row_text(kMessageRow, "Error in loading overlay -...")) << s.screen_dump();
  const std::string error = s.row_text(kMessageRow);
  EXPECT_LE(error.size(), static_cast<size_t>(kLastColumn)) << error;
  const std::string program_file = long_progs_.string() + "/VNPY9702.OVR";
  const size_t name_at = error.find("...") + 3;
  const size_t code_at = error.find(", code: x'");
  ASSERT_NE(code_at, std::string::npos) << error;
  const std::string shown = error.substr(name_at, code_at - name_at);
  EXPECT_GE(shown.size(), std::string("/VNPY9702.OVR").size()) << error;
  EXPECT_TRUE(program_file.ends_with(shown)) << "the end of " << program_file << "\n" << error;
  EXPECT_EQ(error.back(), ':') << error;
  EXPECT_TRUE(s.wait_for_row_text(kPromptRow, "Touch any key to continue:")) << s.screen_dump();
  EXPECT_EQ(s.row_text(0), header) << "the screen did not scroll\n" << s.screen_dump();
}

}  // namespace
