#pragma once
// Hours in the company's hours form: with hours_stored_hmm set the fraction
// of a stored value holds minutes as hundredths (7.30 is seven hours thirty
// minutes), otherwise it is decimal (7.5). These are the only routines that
// convert, add, show or read hours.

// Longest hours text format_hours writes for the widths the programs use.
constexpr int kHoursTextSize = 12;

// 7.30 -> 7.5: whole + fraction x 100 / 60, not rounded.
double hours_to_decimal(double value);

// 7.5 -> 7.30: whole + fraction x 60 / 100, rounded to 2 decimals.
double decimal_to_hours(double value);

// a + b; in hours.minutes form when |hmm| is nonzero, else rounded to 4
// decimals.
double add_hours(double a, double b, int hmm);

// Writes |value| into |buffer| as |width| characters (|width| < 0: shown in
// the stored form; > 0: as hours_shown_hmm says) followed by a NUL; the last
// character is the sign, blank or '-'. Minutes that round up to 60 carry
// into the hours. A value too large for the width shows as |width| stars.
// REQUIRES: buffer holds |width| + 1 bytes; 2 <= |width| <= 40.
void format_hours(double value, int width, char* buffer);

// The stored-form value of an hours entry: "7:30", "7.3", "-0:30", "1:30-";
// decimal text when hours_stored_hmm is clear. A text that is not hours
// reads as what its numeric parts give (check it first with
// check_hours_text).
double parse_hours(const char* text);

// 0 when |text| (blanks aside) is an hours entry parse_hours reads as
// written, else kMsgNotANumber.
int check_hours_text(const char* text);
