#pragma once
// The real-number digit generator behind %e, %f and %g. Digits are taken by
// truncation from the double after one rounding addition, and from the
// seventeenth digit on '0' is written, so every screen and report shows a
// value the same way.
#include <cstdint>

constexpr int kRealStyleE = 0;
constexpr int kRealStyleF = 1;
constexpr int kRealStyleG = 2;

// Longest text convert_real writes, NUL included. A text that would be
// longer (a fixed-point text of a value near the limits of a double) is cut.
constexpr int kRealTextSize = 400;

// Writes the text of `value` with `precision` decimals in `style`
// (kRealStyleE, kRealStyleF, kRealStyleG), NUL-terminated. Infinities and
// NaNs give "inf", "-inf" and "nan".
// REQUIRES: buffer holds kRealTextSize bytes.
// Returns the length of the text.
int convert_real(double value, char* buffer, int precision, int style);

// The digits convert_real writes for `magnitude` (not negative, finite) in
// the fixed style with `precision` decimals, read as one whole number (the
// point left out): what the text would say, without the text. False when
// they are more than 18.
bool fixed_digits(double magnitude, int precision, int64_t* digits);
