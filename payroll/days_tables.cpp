/*
 * Gathers hours per code and date while lines are added, then converts the entries of one code
 * into days and removes them. Days can only be counted correctly once the lines of the header are
 * all in, since a later add would start a fresh entry.
 */
#include "payroll/days_tables.h"

#include "payroll/control_record.h"
#include "text/number_text.h"

namespace {

// A day of more hours than this is a run of days of standard hours.
constexpr double kHoursOfOneDay = 24.0;

}  // namespace

// Two lines of 5 and 4 hours for the same code and date become one entry of 9 hours, which later
// counts as one day, not two.
void DaysTable::add(const std::string& code, int32_t date, double hours) {
  for (DaysEntry& e : entries_) {
    if (e.code == code && e.date == date) {
      e.hours += hours;
      return;
    }
  }
  entries_.push_back({code, date, hours});
}

double DaysTable::take_days(const std::string& code, int hours_per_day) {
  double sum = 0;
  std::vector<DaysEntry> kept;
  for (const DaysEntry& e : entries_) {
    if (e.code != code) {
      kept.push_back(e);
      continue;
    }
    double days = 1;
    // At 8 standard hours, an entry of 30 hours gives 3.75 and rounds up to 4 days; one of exactly
    // 24 hours is still one day.
    if (e.hours > kHoursOfOneDay) {
      days = divide_by_standard_hours(e.hours, hours_per_day);
      round_decimal(days, 0, kRoundUp);
    }
    sum += days;
  }
  entries_.swap(kept);
  return sum;
}

// The number is written without padding, so union 7 is "7" here, unlike its index key "~~~007".
std::string union_days_code(int number) { return std::to_string(number); }
