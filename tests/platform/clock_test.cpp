/*
 * Checks parse_test_clock against a table of texts: one that names a real moment must come back as
 * that moment, the others as no value. text_of turns both outcomes into a string, so a single
 * comparison serves the whole table.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text_of(const std::optional<DosDateTime>& when) {
  if (!when) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when->year, when->month,
                when->day, when->hour, when->minute, when->second);
  return text;
}

TEST(TestClock, NamesAMomentOfADayThatExists) {
  // A time left out counts as midnight and seconds left out as zero. 29 February passes in 2000
  // and 2028 but not in 1900 or 2100, since a century year is a leap year when 400 divides it.
  const struct {
    const char* text;
    const char* moment;
  } cases[] = {
      {"2027-01-04", "2027-01-04 00:00:00"},
      {"2099-12-31 23:59", "2099-12-31 23:59:00"},
      {"2000-02-29T08:15:30", "2000-02-29 08:15:30"},
      {"2028-02-29 12:00", "2028-02-29 12:00:00"},
      {"2027-02-29", "none"},
      {"2100-02-29", "none"},
      {"1900-02-29", "none"},
      {"2031-06-31", "none"},
      {"2027-13-01", "none"},
      {"2027-01-00", "none"},
      {"2027-01-04 24:00", "none"},
      {"2027-01-04 10:60", "none"},
      {"2027-01-04 10:30:60", "none"},
      {"2027-1-04", "none"},
      {"2027-01-04 9:30", "none"},
      {"2027-01-04 09:30:", "none"},
      {"2027-01-04x", "none"},
      {"2027-01-04 09-30", "none"},
      {"20270104", "none"},
      {"", "none"},
      {"tomorrow", "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(parse_test_clock(c.text)), c.moment) << "'" << c.text << "'";
}

}  // namespace
