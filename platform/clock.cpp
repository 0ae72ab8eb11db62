/*
 * Answers with a local date and time from the first source that has one: a moment set in this
 * process, then, in builds with VN_TEST_CLOCK, the environment's, then the system clock. The
 * environment's text passes through parse_test_clock, which checks its shape before its calendar.
 * A moment set in the process lives in two file-level variables and holds until it is cleared.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool fixed = false;
DosDateTime fixed_when = {};

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1..12, as it indexes the table; parse_test_clock tests it first. February of
// 2000 gives 29, of 1900 gives 28.
int days_of_month(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Reads exactly `width` digits of `text` at `at`.
bool read_number(std::string_view text, size_t at, size_t width, int* value) {
  if (at + width > text.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

#ifdef VN_TEST_CLOCK
// The environment's moment, read once: a test's process keeps the day it
// was given from start to end.
const std::optional<DosDateTime>& environment_clock() {
  static const std::optional<DosDateTime> when = []() -> std::optional<DosDateTime> {
    const char* text = std::getenv(kTestClockVariable);
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::optional<DosDateTime> parsed = parse_test_clock(text);
    if (!parsed) {
      std::fprintf(stderr,
                   "%s=%s is not a moment of the form YYYY-MM-DD[ HH:MM[:SS]] (a day that "
                   "exists)\n",
                   kTestClockVariable, text);
      std::exit(2);
    }
    return parsed;
  }();
  return when;
}
#endif

}  // namespace

DosDateTime dos_date_time() {
  if (fixed) return fixed_when;
#ifdef VN_TEST_CLOCK
  if (environment_clock()) return *environment_clock();
#endif
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // localtime_r counts years from 1900 and months from 0, and may report a leap second as 60; that
  // becomes 59 to stay in the range of DosDateTime.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec < 60 ? local.tm_sec : 59};
}

void set_fixed_clock(const DosDateTime& when) {
  fixed = true;
  fixed_when = when;
}

void clear_fixed_clock() { fixed = false; }

std::optional<DosDateTime> parse_test_clock(std::string_view text) {
  constexpr size_t kDayForm = 10, kMinuteForm = 16, kSecondForm = 19;
  const size_t n = text.size();
  if (n != kDayForm && n != kMinuteForm && n != kSecondForm) return std::nullopt;
  DosDateTime when = {0, 0, 0, 0, 0, 0};
  bool ok = read_number(text, 0, 4, &when.year) && text[4] == '-' &&
            read_number(text, 5, 2, &when.month) && text[7] == '-' &&
            read_number(text, 8, 2, &when.day);
  if (ok && n >= kMinuteForm) {
    ok = (text[10] == ' ' || text[10] == 'T') && read_number(text, 11, 2, &when.hour) &&
         text[13] == ':' && read_number(text, 14, 2, &when.minute);
  }
  if (ok && n == kSecondForm) ok = text[16] == ':' && read_number(text, 17, 2, &when.second);
  // The month's range is tested before days_of_month uses it as an index. 2027-02-29 is refused
  // here: 2027 is no leap year, so the month ends at 28.
  if (!ok || when.month < 1 || when.month > 12 || when.day < 1 ||
      when.day > days_of_month(when.year, when.month) || when.hour > 23 || when.minute > 59 ||
      when.second > 59) {
    return std::nullopt;
  }
  return when;
}

bool test_clock_built() {
#ifdef VN_TEST_CLOCK
  return true;
#else
  return false;
#endif
}
