/*
 * Converts, adds, shows and reads hours held either as hours.minutes or as decimals. Showing,
 * reading and checking take the form from the flags of the shared control_record at each call, so
 * that record has to be filled first, while add_hours() gets the form from its argument.
 * parse_hours() and check_hours_text() both start from normalized(), so they judge and read the
 * same characters.
 */
#include "payroll/hours.h"

#include <cmath>
#include <cstring>
#include <string>

#include "payroll/control_record.h"
#include "services/fixed_text.h"
#include "text/format.h"
#include "text/number_parse.h"
#include "text/number_text.h"

namespace {

constexpr int kMinutesPerHour = 60;
constexpr int kHundredths = 100;
constexpr int kHoursDecimals = 2;
constexpr int kDecimalHoursDecimals = 4;
constexpr int kLongestHoursText = 64;
// Larger values would not fit the text buffer; no width the programs use
// shows them anyway.
constexpr double kLargestShownHours = 1e40;

double rounded(double value, int decimals) {
  round_decimal(value, decimals, kRoundNearest);
  return value;
}

double read_number(const std::string& text) {
  double value = 0;
  if (parse_double(text.c_str(), &value) != 0) value = 0;
  return value;
}

bool is_separator(char c) { return c == ':' || c == ';' || c == '.'; }

// The entry with leading and trailing blanks removed and a trailing '-'
// moved to the front.
std::string normalized(const char* text) {
  std::string s(text);
  size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  s = trim_text(s.substr(begin));
  if (s.size() > 1 && s.back() == '-') {
    s.pop_back();
    s.insert(s.begin(), '-');
  }
  return s;
}

// True for an empty string too, so a blank entry, "7:" and ":30" pass check_hours_text().
bool all_digits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

double hours_to_decimal(double value) {
  // trunc() cuts toward zero, so the fraction keeps the sign: -7.30 splits into -7 and -0.30 and
  // gives -7.5.
  double whole = std::trunc(value);
  return whole + (value - whole) * kHundredths / kMinutesPerHour;
}

double decimal_to_hours(double value) {
  double whole = std::trunc(value);
  return rounded(whole + (value - whole) * kMinutesPerHour / kHundredths, kHoursDecimals);
}

double add_hours(double a, double b, int hmm) {
  // Minutes held as hundredths do not carry at 60, so the sum is made in decimal: 7.30 + 1.45
  // becomes 7.5 + 1.75 = 9.25, returned as 9.15.
  if (hmm != 0) return decimal_to_hours(hours_to_decimal(a) + hours_to_decimal(b));
  return rounded(a + b, kDecimalHoursDecimals);
}

void format_hours(double value, int width, char* buffer) {
  bool stored_hmm = control_record.hours_stored_hmm != 0;
  bool shown_hmm = width < 0 ? stored_hmm : control_record.hours_shown_hmm != 0;
  int w = width < 0 ? -width : width;
  int sign = value < 0 ? '-' : ' ';
  double magnitude = std::fabs(value);
  double whole = std::trunc(magnitude);
  double fraction = magnitude - whole;
  // The widest double has 309 digits before the point.
  char text[kLongestHoursText];
  if (!std::isfinite(magnitude) || magnitude > kLargestShownHours) {
    text[0] = '\0';
  } else if (shown_hmm) {
    // In hours.minutes form the fraction times 100 is the minutes; a decimal fraction needs times
    // 60. A decimal 7.9999 gives 59.994, which rounds to 60 and is carried to 8:00.
    double minutes = rounded(fraction * (stored_hmm ? kHundredths : kMinutesPerHour), 0);
    if (minutes >= kMinutesPerHour) {
      whole += 1;
      minutes -= kMinutesPerHour;
    }
    format_text(text, "%*.0lf:%02.0lf%c", w - 4, whole, minutes, sign);
  } else {
    if (stored_hmm) {
      fraction =
          rounded(rounded(fraction * kHundredths, 0) / kMinutesPerHour, kDecimalHoursDecimals);
    }
    format_text(text, "%*.4lf%c", w - 1, whole + fraction, sign);
  }
  // The empty text left for NaN, infinity and huge values fails this test too and ends as stars.
  if (static_cast<int>(std::strlen(text)) != w) {
    // Hours too large for the width are shown as a row of stars, never cut
    // to a wrong number.
    format_text(buffer, "%*r", w, '*');
    return;
  }
  std::memcpy(buffer, text, static_cast<size_t>(w) + 1);
}

double parse_hours(const char* text) {
  std::string s = normalized(text);
  if (control_record.hours_stored_hmm == 0) return rounded(read_number(s), kDecimalHoursDecimals);
  bool negative = !s.empty() && s[0] == '-';
  size_t separator = 0;
  while (separator < s.size() && !is_separator(s[separator])) ++separator;
  std::string hours_part = s.substr(0, separator);
  std::string minutes_part = separator < s.size() ? s.substr(separator + 1) : "";
  // A single digit counts as tens of minutes, so "7.3" is 7:30; with no digits the minutes are 0.
  if (minutes_part.size() <= 1) minutes_part += '0';
  double hours = read_number(hours_part);
  double minutes = read_number(minutes_part);
  // Zero hours have no sign to compare, so "-0:30" takes it from the text. Otherwise the minutes
  // follow the hours: "-1:30" gives -1 and -30.
  if (hours == 0) {
    if (negative) minutes = -minutes;
  } else if ((hours < 0) != (minutes < 0) && minutes != 0) {
    minutes = -minutes;
  }
  // Sixty or more minutes carry: "1:90" is stored as 2.30 and, as both parts share a sign, "-1:90"
  // as -2.30.
  double carried = std::trunc(minutes / kMinutesPerHour);
  hours += carried;
  minutes -= carried * kMinutesPerHour;
  return rounded(hours + minutes / kHundredths, kHoursDecimals);
}

int check_hours_text(const char* text) {
  std::string s = normalized(text);
  if (!s.empty() && s[0] == '-') s.erase(0, 1);
  if (control_record.hours_stored_hmm == 0) {
    size_t point = s.find('.');
    if (point == std::string::npos) return all_digits(s) ? 0 : kMsgNotANumber;
    // A second point stays in the part after the first and fails the digit test.
    return all_digits(s.substr(0, point)) && all_digits(s.substr(point + 1)) ? 0 : kMsgNotANumber;
  }
  size_t separator = 0;
  while (separator < s.size() && !is_separator(s[separator])) ++separator;
  std::string hours_part = s.substr(0, separator);
  std::string minutes_part = separator < s.size() ? s.substr(separator + 1) : "";
  return all_digits(hours_part) && all_digits(minutes_part) ? 0 : kMsgNotANumber;
}
