// The wait for the configuration file at program start, on the real group
// file: another console holds UTCONFIG.DAT while it specifies its station.
#include <gtest/gtest.h>

#include <string>

#include "services/file_op.h"
#include "tests/services/service_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace {

class StationWait : public FieldTestProgram {
 protected:
  // Another console holding the configuration file exclusively.
  std::unique_ptr<OtherStation> hold_config() {
    std::string name = installation_.root + "/user/UTCONFIG.DAT";
    auto other = std::make_unique<OtherStation>([name] {
      NameBuffer n(name);
      int handle = -1;
      return file_open(n.get(), kModeExclusive, &handle);
    });
    EXPECT_EQ(other->setup_result(), kFopOk);
    return other;
  }
};

TEST_F(StationWait, QuitEndsTheWait) {
  auto other = hold_config();
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("The UTCONFIG.DAT file is locked. Another station may be"))
      << s.screen_dump();
  EXPECT_TRUE(s.wait_for_text("Press 'Q' to Quit")) << s.screen_dump();
  s.send("x");
  s.send("Q");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

TEST_F(StationWait, TheProgramGoesOnWhenTheFileIsReleased) {
  auto other = hold_config();
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_text("will continue as soon as the file is unlocked.")) << s.screen_dump();
  other->release();
  EXPECT_TRUE(s.wait_for_row_text(22, kFieldTestMenu)) << s.screen_dump();
  s.send("q\r");
  EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
}

}  // namespace
