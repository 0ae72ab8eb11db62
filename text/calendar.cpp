#include "text/calendar.h"

#include <cstring>
#include <string>
#include <string_view>

#include "services/fixed_text.h"
#include "services/station_record.h"
#include "text/format.h"
#include "text/work_text.h"

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kFebruary = 2;
constexpr char kSlash = '/';
constexpr char kDot = '.';
constexpr int kDateTextLength = 8;
constexpr int kYearsOfSeries = 100;

char date_text[kDateTextLength + 1];

bool is_leap(int year, char separator) {
  return year % 4 == 0 && !(separator == kDot && year == 0);
}

int month_days(int month, int year, char separator) {
  if (month == kFebruary && is_leap(year, separator)) return 29;
  return kMonthDays[month - 1];
}

// The two-character number at `text[at]`: leading blanks skipped, digits
// read until a non-digit. Characters past the end of the text count as
// blanks.
int two_digits(const char* text, int at) {
  int length = static_cast<int>(strnlen(text, at + 2));
  int i = at;
  while (i < at + 2 && i < length && text[i] == ' ') ++i;
  int value = 0;
  while (i < at + 2 && i < length && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  return value;
}

// True when the two characters at `text[at]` are a number as a date entry
// may hold it: blanks, then at least one digit, nothing else ("07", " 7").
bool is_date_part(const char* text, int at) {
  int i = at;
  while (i < at + 2 && text[i] == ' ') ++i;
  if (i == at + 2) return false;
  for (; i < at + 2; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A separator stands between two numbers; a digit there means the entry
// is in another form ("01021997" is not 01/02/1997 read as 01/21/97).
bool is_separator(char c) { return c != '\0' && (c < '0' || c > '9'); }

char separator_of(const char* date) {
  return strnlen(date, 3) > 2 && date[2] == kDot ? kDot : kSlash;
}

}  // namespace

const char* date_to_text(int32_t day) {
  if (day < 1) {
    std::memcpy(date_text, kNoDateText, sizeof date_text);
    return date_text;
  }
  if (day > kLastDay) day = kLastDay;
  char separator = kSlash;
  if (day > kDaysOfSlashSeries) {
    day -= kDaysOfSlashSeries;
    separator = kDot;
  }
  int year = 0;
  while (year < kYearsOfSeries - 1) {
    int length = is_leap(year, separator) ? 366 : 365;
    if (day <= length) break;
    day -= length;
    ++year;
  }
  int month = 1;
  while (month < 12 && day > month_days(month, year, separator)) {
    day -= month_days(month, year, separator);
    ++month;
  }
  format_text(date_text, "%02d%c%02d%c%02d", month, separator, static_cast<int>(day), separator,
              year);
  return date_text;
}

int32_t text_to_date(const char* text) {
  int month = two_digits(text, 0);
  int day = two_digits(text, 3);
  int year = two_digits(text, 6);
  char separator = separator_of(text);
  int32_t days = year * 365 + (year + 3) / 4;
  if (separator == kDot && year > 0) --days;
  for (int m = 1; m < month && m <= 12; ++m) days += month_days(m, year, separator);
  days += day;
  if (separator == kDot) days += kDaysOfSlashSeries;
  return days;
}

bool complete_date_entry(const char* station_date) {
  if (station_date == nullptr) station_date = kNoDateText;
  // Blanks after the entry are the rest of the field, not part of the date.
  std::string entry = trim_text(std::string_view(work_text, strnlen(work_text, kWorkTextSize - 1)));
  char text[kWorkTextSize];
  size_t length = entry.size();
  std::memcpy(text, entry.c_str(), length + 1);
  if (text[0] == kDot) {
    length = strnlen(station_date, kDateTextLength);
    std::memcpy(text, station_date, length);
    text[length] = '\0';
  }

  int day_at = 0;
  int year_at = -1;
  char separator = separator_of(station_date);
  bool valid = true;
  switch (length) {
    case 4:
      day_at = 2;
      break;
    case 5:
      // No year typed: the day is one of the station date's year, so the
      // series is the station date's too; "12/25" typed in 2026 is not 1926.
      day_at = 3;
      valid = is_separator(text[2]);
      break;
    case 6:
      day_at = 2;
      year_at = 4;
      break;
    case kDateTextLength:
      day_at = 3;
      year_at = 6;
      valid = is_separator(text[2]) && is_separator(text[5]);
      separator = text[2] == kDot ? kDot : kSlash;
      break;
    default:
      valid = false;
  }
  valid = valid && is_date_part(text, 0) && is_date_part(text, day_at) &&
          (year_at < 0 || is_date_part(text, year_at));
  int month = valid ? two_digits(text, 0) : 0;
  int day = valid ? two_digits(text, day_at) : 0;
  int year = year_at >= 0 && valid ? two_digits(text, year_at) : two_digits(station_date, 6);
  valid =
      valid && month >= 1 && month <= 12 && day >= 1 && day <= month_days(month, year, separator);
  if (valid) {
    format_text(work_text, "%02d%c%02d%c%02d", month, separator, day, separator, year);
  } else {
    std::memcpy(work_text, kNoDateText, sizeof kNoDateText);
  }
  return valid;
}

bool is_no_date_entry(const char* text) {
  size_t begin = 0;
  size_t end = std::strlen(text);
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return begin == end || (end - begin == sizeof kNoDateText - 1 &&
                          std::memcmp(text + begin, kNoDateText, end - begin) == 0);
}

bool complete_date_entry() {
  std::string station_date = station_text(station_record, kStationDate, kStationDateWidth);
  return complete_date_entry(station_date.c_str());
}
