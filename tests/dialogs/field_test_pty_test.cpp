#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace {

constexpr char kMenu[] = "Select- Quit,Fields,Keys,Numbers,Change,Print,Post,Other,#:";

class FieldTestProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installation_ = build_field_test_installation(VN_SOURCE_DIR); }
  static void TearDownTestSuite() { remove_field_test_installation(installation_); }

  void SetUp() override { ASSERT_EQ(installation_.error, ""); }

  PtyOptions options() { return field_test_options(installation_, pty_bin("vntest")); }

  static FieldTestInstallation installation_;
};

FieldTestInstallation FieldTestProgram::installation_;

TEST_F(FieldTestProgram, StartsAtItsMenu) {
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(22, kMenu)) << s.screen_dump();
  EXPECT_NE(s.row_text(0).find("Field Test"), std::string::npos) << s.screen_dump();
  s.send("Q\r");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

}  // namespace
