#pragma once
// Today's date and the time of day, local time.
//
// Test builds (CMake option VN_TEST_CLOCK, on in Debug builds) also take a
// fixed moment from the environment, so that a test gives the programs it
// starts a day of its own choosing:
//
//   VN_TEST_CLOCK='2027-01-04'            that day, 00:00
//   VN_TEST_CLOCK='2099-12-31 23:59'      that minute (a 'T' may stand for the blank)
//   VN_TEST_CLOCK='2000-02-29 08:15:30'
//
// The clock then stands still at that moment. A value of another form, or
// a day that does not exist, ends the process with a message on standard
// error, so a test never runs on today's date by mistake. Other builds never
// read the variable: a user's programs always run on the machine's clock.
#include <optional>
#include <string_view>

struct DosDateTime {
  int year;        // e.g. 2026
  int month;       // 1..12
  int day;         // 1..31
  int hour;        // 0..23
  int minute;      // 0..59
  int second = 0;  // 0..59
};

DosDateTime dos_date_time();

constexpr char kTestClockVariable[] = "VN_TEST_CLOCK";

// For tests: a fixed answer until clear_fixed_clock (in-process; it comes
// before VN_TEST_CLOCK).
void set_fixed_clock(const DosDateTime& when);
void clear_fixed_clock();

// The moment a VN_TEST_CLOCK text names, or nothing when it is not of the
// forms above.
std::optional<DosDateTime> parse_test_clock(std::string_view text);

// Whether this build reads VN_TEST_CLOCK.
bool test_clock_built();
