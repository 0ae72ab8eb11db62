#pragma once
// The days-worked tables of the header being posted: for each work
// compensation code (or union) and work date, the hours worked that day.
// A table grows with the header's lines, so no pair is ever dropped.
#include <cstdint>
#include <string>
#include <vector>

struct DaysEntry {
  std::string code;  // work compensation code without trailing blanks, or union number
  int32_t date = 0;
  double hours = 0;
};

class DaysTable {
 public:
  void clear() { entries_.clear(); }
  // Adds |hours| to the pair (code, date), taking a new entry for a new pair.
  void add(const std::string& code, int32_t date, double hours);
  // The days worked under |code|, taken out of the table: a date with more
  // than 24 hours counts hours / |hours_per_day| rounded up to a whole day
  // (0 when there are no standard hours), any other date one day. A code
  // counts once per header: its entries are gone afterwards.
  double take_days(const std::string& code, int hours_per_day);
  const std::vector<DaysEntry>& entries() const { return entries_; }

 private:
  std::vector<DaysEntry> entries_;
};

// The code of union |number| in a union table.
std::string union_days_code(int number);
