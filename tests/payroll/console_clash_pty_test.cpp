// Two stations with one console number: the second group file to start is
// refused with a message, and starts once the first has ended; a station of
// another number starts beside it.
#include <gtest/gtest.h>

#include <string>

#include "tests/payroll/payroll_fixture.h"
#include "tests/support/pty_session.h"

namespace {

constexpr int kPromptRow = 22;
constexpr char kMenu[] = "Specify,Edit,Turn Sure Off";
constexpr char kRefused[] = "Console number 5 is in use by another station.";

class ConsoleClash : public PayrollFiles {
 protected:
  // The stations share one set of folders and differ only in TERMNO, so the console number alone
  // can make them clash.
  PtyOptions options(int console) const {
    PtyOptions o;
    o.argv = {pty_bin("VNPY0802"), "VNPY2002.OVR"};
    o.env = {{"AUSER", dir_->string() + "/user/"},
             {"APROGS", dir_->string() + "/progs/"},
             {"AFILES", dir_->string() + "/files/"},
             {"TERMNO", std::to_string(console)}};
    o.working_dir = dir_->string();
    return o;
  }
};

TEST_F(ConsoleClash, ASecondStationWithTheSameNumberIsRefusedAtItsStart) {
  PtySession first(options(5));
  ASSERT_TRUE(first.started()) << first.start_error();
  // The menu shows that the first station has finished starting and holds its number before the
  // second one tries.
  ASSERT_TRUE(first.wait_for_row_text(kPromptRow, kMenu)) << first.screen_dump();

  PtySession second(options(5));
  ASSERT_TRUE(second.started()) << second.start_error();
  EXPECT_TRUE(second.wait_for_text(kRefused)) << second.output();
  EXPECT_TRUE(second.wait_for_text("Every station needs a TERMNO of its own, on every machine."))
      << second.output();
  // The refused station ends by itself with status 0, so only the text on its screen tells of the
  // refusal.
  EXPECT_EQ(second.wait_for_exit(), 0);

  // The first station is still running here, which shows that number 6 is not held back by number
  // 5.
  PtySession other(options(6));
  ASSERT_TRUE(other.started()) << other.start_error();
  EXPECT_TRUE(other.wait_for_row_text(kPromptRow, kMenu)) << other.screen_dump();

  first.hangup();
  // The first station must have ended before the next one starts, or number 5 could still be in
  // use. Any status but -1 is accepted after the hangup.
  EXPECT_NE(first.wait_for_exit(), -1) << first.screen_dump();
  PtySession again(options(5));
  ASSERT_TRUE(again.started()) << again.start_error();
  EXPECT_TRUE(again.wait_for_row_text(kPromptRow, kMenu)) << again.screen_dump();
}

}  // namespace
