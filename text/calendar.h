#pragma once
// The day-number calendar. Day 1 is 01/01/00 (1 January 1900); the '/'
// series holds 1900-1999 with every year divisible by 4 a leap year (00
// included), the '.' series 2000-2099 (01.01.00 is day 36526) with 00 not a
// leap year. 73049 (12.31.99 of the '.' series) is the largest day; 0 means
// no date.
#include <cstdint>

constexpr int32_t kLastDay = 73049;
constexpr int32_t kDaysOfSlashSeries = 36525;
constexpr char kNoDateText[] = "00/00/00";

// The eight-character text of day `day` ("00/00/00" below 1; days above
// kLastDay are taken as kLastDay).
// Returns a static nine-byte text, overwritten by the next call.
const char* date_to_text(int32_t day);

// The day number of an eight-character date text: month at 0-1, day at 3-4,
// year at 6-7, position 2 '.' for the 2000s. Not validated (see
// complete_date_entry); a short text reads as if blank-filled.
int32_t text_to_date(const char* text);

// Validates and normalises the date typed into the work text against the
// station date `station_date` (eight characters): a leading '.' stands for
// today; the forms MMDD, MM/DD, MMDDYY and MM/DD/YY are accepted (any
// character but a digit may separate the numbers; a missing year, and the
// series of the unseparated forms, are the station date's). Each number is
// its two characters, digits after optional blanks.
// Returns true and leaves the full "MM/DD/YY" (or "MM.DD.YY") form in the
// work text, or false with "00/00/00" there for an impossible date or a
// text that is not a date ("134599", "023024", "abcdef", "1/2/3").
bool complete_date_entry(const char* station_date);

// The same against the date of this console's station record.
bool complete_date_entry();

// True for the entry that means "no date": blanks or "00/00/00" (what a
// field without a date shows).
bool is_no_date_entry(const char* text);
