/*
 * Drives authorize with scripted keys on a fake terminal and checks its result together with what
 * it printed. The first test writes a data set of access codes and runs a table of cases against
 * it; the second runs without a data set.
 */
#include "dialogs/access_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/records/company_fixture.h"

namespace {

struct AuthorizeCase {
  const char* name;
  int entry;
  std::string keys;
  int expected;
  int echoes;  // "X" shown for the typed keys
  int bells;
  const char* shows;  // shown afterwards; "" for nothing
};

TEST_F(CompanyTest, AuthorizeChecksTheTypedCode) {
  std::array<uint16_t, kAccessCodeCount> codes{};
  // The other codes stay 0, which is why entry 3 asks for nothing.
  codes[12] = 123;
  codes[kEntryPurge] = 7;
  codes[kEntrySystemManager] = 9;
  write_data_set(codes);
  const std::vector<AuthorizeCase> cases = {
      {"code 0 asks nothing", 3, "", 0, 0, 0, ""},
      {"the code", 12, "123\r", 0, 3, 0, ""},
      {"leading zeros", 12, "00123\r", 0, 5, 0, ""},
      {"a digit fewer", 12, "12\r", kMsgAccessRefused, 2, 0, ""},
      {"a digit differs", 12, "124\r", kMsgAccessRefused, 3, 0, ""},
      {"nothing typed", 12, "\r", kMsgAccessRefused, 0, 0, ""},
      {"six characters keep five", 12, "001234\r", 0, 5, 1, ""},
      // The help file is missing in the tests: its report rings the bell.
      {"F1 first shows help", 12, "\x1bOP123\r", 0, 3, 1, "149/1E-"},
      {"F1 later is a character", 12, "1\x1bOP23\r", kMsgAccessRefused, 4, 0, ""},
      {"purge", kEntryPurge, "7\r", 0, 1, 0, "Purge Selected."},
      {"system manager shows nothing", kEntrySystemManager, "9\r", 0, 1, 0, ""},
  };
  for (const AuthorizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    console_->terminal.push(c.keys);
    EXPECT_EQ(authorize(kPrefix, kCompany, c.entry), c.expected);
    std::string out = reported();
    // Unread keys would be taken as input by the next case, since the cases share one terminal.
    EXPECT_TRUE(console_->terminal.keys.empty());
    if (c.keys.empty()) {
      EXPECT_EQ(out, "");
      continue;
    }
    // The whole output is searched, so a prompt or message with a capital X would upset the count.
    // The expected numbers are per case, so reported() has to return only what was printed since
    // its last call.
    EXPECT_EQ(std::count(out.begin(), out.end(), 'X'), c.echoes) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), c.bells) << out;
    if (c.entry == 12) {
      EXPECT_NE(out.find("Enter Company 01's Authorization For Program VNPY12:"), std::string::npos)
          << out;
    }
    if (*c.shows != '\0') {
      EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    } else {
      // An empty `shows` checks only that no "Selected." message appeared; the prompt is still
      // printed.
      EXPECT_EQ(out.find("Selected."), std::string::npos) << out;
    }
  }
}

TEST_F(CompanyTest, AuthorizeWithoutADataSet) {
  EXPECT_EQ(authorize(kPrefix, kCompany, 12), kMsgNoDataSet);
  // Entry 105 is refused before the data set is looked for.
  EXPECT_EQ(authorize(kPrefix, kCompany, 105), kMsgAccessRefused);
  EXPECT_EQ(reported(), "");
}

}  // namespace
