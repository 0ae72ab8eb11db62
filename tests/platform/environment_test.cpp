/*
 * Runs plain_screen_wanted() over a table of terminal and locale settings and compares each answer
 * with the expected one. The environment belongs to the whole process, so the fixture saves the
 * variables before the test and puts them back after it. Both the cases and the restoring go
 * through set(), which keeps an unset variable apart from an empty one.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kScreenVariables[] = {"TERM", "NO_COLOR", "LC_ALL", "LC_CTYPE", "LANG"};

// The screen's variables as a case sets them, the test's own put back after.
class ScreenEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kScreenVariables) {
      const char* value = std::getenv(name);
      // Copied into a string because the pointer from getenv may not outlive a later change of the
      // environment.
      saved_.push_back(value ? std::string(value) : std::string("\x01"));
    }
  }
  void TearDown() override {
    // saved_ was filled in the order of kScreenVariables, so index i names the same variable in
    // both.
    for (size_t i = 0; i < saved_.size(); ++i) set(kScreenVariables[i], saved_[i]);
  }
  // "\x01" stands for unset.
  static void set(const char* name, const std::string& value) {
    set_env_value(name, value == "\x01" ? nullptr : value.c_str());
  }
  std::vector<std::string> saved_;
};

TEST_F(ScreenEnvironment, APlainScreenForADumbTerminalNoColourOrALocaleWithoutUtf8) {
  const std::string unset = "\x01";
  struct Case {
    std::string term, no_colour, lc_all, lc_ctype, lang;
    bool plain;
  };
  const Case cases[] = {
      {"xterm", unset, unset, unset, "en_US.UTF-8", false},
      {"xterm", unset, unset, unset, "C.utf8", false},
      {"xterm-256color", unset, unset, "de_DE.UTF-8", unset, false},
      {"dumb", unset, unset, unset, "en_US.UTF-8", true},
      {"xterm", "1", unset, unset, "en_US.UTF-8", true},
      // NO_COLOR set to nothing asks for nothing.
      {"xterm", "", unset, unset, "en_US.UTF-8", false},
      {"xterm", unset, unset, unset, unset, true},
      {"xterm", unset, unset, unset, "C", true},
      {"xterm", unset, unset, unset, "en_US.ISO-8859-1", true},
      // The first of LC_ALL, LC_CTYPE and LANG that is set counts.
      {"xterm", unset, "C", unset, "en_US.UTF-8", true},
      {"xterm", unset, "", "POSIX", "en_US.UTF-8", true},
      {"xterm", unset, unset, "en_GB.UTF-8", "C", false},
  };
  // Each row sets all five variables, so nothing is left over from the row before it.
  for (const Case& c : cases) {
    set("TERM", c.term);
    set("NO_COLOR", c.no_colour);
    set("LC_ALL", c.lc_all);
    set("LC_CTYPE", c.lc_ctype);
    set("LANG", c.lang);
    EXPECT_EQ(plain_screen_wanted(), c.plain)
        << "TERM=" << c.term << " NO_COLOR=" << c.no_colour << " LC_ALL=" << c.lc_all
        << " LC_CTYPE=" << c.lc_ctype << " LANG=" << c.lang;
  }
}

}  // namespace
