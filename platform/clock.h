#pragma once
// Today's date and the time of day, local time.

struct DosDateTime {
  int year;        // e.g. 2026
  int month;       // 1..12
  int day;         // 1..31
  int hour;        // 0..23
  int minute;      // 0..59
  int second = 0;  // 0..59
};

DosDateTime dos_date_time();

// For tests: a fixed answer until clear_fixed_clock.
void set_fixed_clock(const DosDateTime& when);
void clear_fixed_clock();
