// The terminal harness itself, where what it shows could differ from what
// the program wrote.
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A read of the terminal ends wherever the driver's chunks end, on a loaded
// machine often inside a line-drawing character of a long screen. The
// program here makes that cut for sure: its first write ends inside the
// character and it writes the rest only after a key.
TEST(PtySession, ACharacterCutBetweenTwoReadsIsShownWhole) {
  struct Case {
    const char* first;  // octal escapes for printf
    const char* rest;
    const char* shown;
  };
  const Case cases[] = {
      {"AB\\342", "\\224\\200CD", "AB─CD"},  // one byte of three
      {"AB\\342\\224", "\\200CD", "AB─CD"},  // two of three
      {"AB\\303", "\\251CD", "ABéCD"},       // one of two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    PtyOptions o;
    o.argv = {"/bin/sh", "-c",
              std::string("stty -echo; printf '") + c.first + "'; read a; printf '" + c.rest +
                  "'; read b"};
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.start_error();
    ASSERT_TRUE(s.wait_for_text("AB")) << s.screen_dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text("CD")) << s.screen_dump();
    EXPECT_EQ(s.row_text(0), c.shown) << s.screen_dump();
    s.send("\r");
    EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
  }
}

}  // namespace
