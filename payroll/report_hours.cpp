/*
 * Turns an hours value into fixed-width report text by splitting it into whole hours and minutes,
 * then joining these again in the form the control record asks for.
 */
#include "payroll/report_hours.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "payroll/control_record.h"
#include "text/format.h"
#include "text/number_text.h"

namespace {

constexpr double kMinutesPerHour = 60;
constexpr double kHundredths = 100;
constexpr int kDecimalHoursDecimals = 4;
constexpr double kLargestWholeHours = 2147483647.0;

double rounded(double value, int decimals) {
  round_decimal(value, decimals, kRoundNearest);
  return value;
}

}  // namespace

void format_report_hours(char* text, double value, int width) {
  // The sign is kept apart because whole hours of 0 cannot carry it: -0.5 decimal hours prints as
  // 0:30 followed by '-'.
  int sign = ' ';
  if (value < 0) {
    sign = '-';
    value = -value;
  }
  double whole = std::trunc(value);
  // Written as a negated test so that a NaN, which fails every comparison, also gives stars and
  // never reaches the integer cast.
  if (!(whole <= kLargestWholeHours)) {
    std::memset(text, '*', static_cast<size_t>(width));
    text[width] = '\0';
    return;
  }
  // Stored as hours.minutes, 7.30 gives 30 minutes; rounding removes the binary error of the
  // fraction. Stored as decimal hours, 7.5 gives the same 30.
  double minutes = control_record.hours_stored_hmm != 0 ? rounded((value - whole) * kHundredths, 0)
                                                        : (value - whole) * kMinutesPerHour;
  if (control_record.hours_shown_hmm != 0) {
    minutes = rounded(minutes, 0);
    // 7.9999 decimal hours give 59.994 minutes, which round to 60 and print as 8:00.
    if (minutes >= kMinutesPerHour) {
      whole += 1;
      minutes -= kMinutesPerHour;
    }
    // The colon, two minute digits and the sign take the other four places.
    format_text(text, "%*ld:%02d%c", width - 4, static_cast<int32_t>(whole),
                static_cast<int>(minutes), sign);
    return;
  }
  minutes = rounded(minutes, kDecimalHoursDecimals);
  double decimal = rounded(minutes / kMinutesPerHour + whole, kDecimalHoursDecimals);
  format_text(text, "%*.4lf%c", width - 1, decimal, sign);
}
