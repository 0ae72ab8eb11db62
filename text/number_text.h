#pragma once
// Stored numbers turned into the text of a field, and the one rounding rule
// of all money, hours and quantities.
#include <cstdint>

// Bit 7 of a field's format byte removes the sign column; the low seven bits
// are the decimals of an amount.
constexpr int kFormatNoSignColumn = 0x80;
constexpr int kFormatDecimalsMask = 0x7f;

// Rounding modes of round_decimal; any other mode truncates toward zero.
constexpr int kRoundNearest = 'N';
constexpr int kRoundUp = 'U';
constexpr int kRoundTruncate = 'T';

// Rounds `value` in place to `decimals` (only its low four bits are used;
// 6 and more keep the six decimals of the text form) by the mode: 'N' half
// away from zero, 'U' the magnitude up when the first dropped decimal is not
// 0, any other mode toward zero. Done on the "%30.6lf" text of the value; a
// value too large for that text is left unchanged.
// The result is that of the text's digits, reached without writing them
// (round_decimal_through_text writes them: the same answer, for values too
// large for the arithmetic and for tests).
void round_decimal(double& value, int decimals, int mode);
void round_decimal_through_text(double& value, int decimals, int mode);

// The text of an amount, right-aligned in `width` (the last position is the
// sign column, blank or '-', unless bit 7 of `format_byte`), rounded by
// `mode` to the byte's decimals.
// REQUIRES: buffer has room for width + 1 bytes, or the whole number.
// Returns the count of characters written.
int format_amount(double value, char* buffer, int width, int format_byte, int mode);

// The text of a 16-bit count in `width` (cut to width if too wide), with the
// sign column unless bit 7 of `format_byte`.
int format_int(int value, char* buffer, int width, int format_byte);

// The same for a 32-bit value.
int format_long(int32_t value, char* buffer, int width, int format_byte);
