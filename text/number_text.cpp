#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "text/format.h"
#include "text/real_text.h"

namespace {

// "%30.6lf": thirty characters with the point at 23 and six decimals.
constexpr int kRoundTextWidth = 30;
constexpr int kRoundPointPosition = 23;
constexpr int kRoundTextDecimals = 6;
constexpr int kDecimalsBits = 0x0f;
// Below this every whole double is exact in "%30.6lf" and read back as itself.
constexpr double kWholeWithoutText = 1e15;

// Whole numbers below it are exact doubles.
constexpr int64_t kExactWhole = int64_t{1} << 53;
constexpr int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

int carry_of(int mode) { return mode == kRoundNearest ? 5 : mode == kRoundUp ? 9 : 0; }

constexpr char kLowestMagnitude[] = "32768";
constexpr char kLowestLongMagnitude[] = "2147483648";

}  // namespace

void round_decimal_through_text(double& value, int decimals, int mode) {
  // A whole number has no decimals to round: its text would give it back.
  if (std::trunc(value) == value && std::fabs(value) < kWholeWithoutText) return;
  decimals &= kDecimalsBits;
  if (decimals > kRoundTextDecimals) decimals = kRoundTextDecimals;
  int carry = carry_of(mode);

  char text[kRealTextSize + kRoundTextWidth];
  int length = format_text(text, "%30.6lf", value);
  if (length != kRoundTextWidth || text[kRoundPointPosition] != '.') return;

  int cut = kRoundPointPosition + 1 + decimals;
  if (decimals < kRoundTextDecimals) {
    for (int i = cut; carry != 0 && i >= 0; --i) {
      char& c = text[i];
      if (c == '.') continue;
      if (c == ' ') c = '0';
      if (c == '-') {
        // Leave room for a carry that creates a new leading digit.
        if (i == 0) break;
        text[i - 1] = '-';
        c = '0';
      }
      int digit = c - '0' + carry;
      if (digit > 9) {
        c = static_cast<char>('0' + digit - 10);
        carry = 1;
      } else {
        c = static_cast<char>('0' + digit);
        carry = 0;
      }
    }
  }
  text[cut] = '\0';

  const char* p = text;
  while (*p == ' ') ++p;
  double result = 0;
  auto [end, error] = std::from_chars(p, text + cut, result);
  if (error == std::errc()) value = result;
  (void)end;
}

namespace {

// The digits of a rounded value: |value| = kept / 10^decimals exactly as
// decimals, and the nearest double to it.
struct Rounded {
  bool known = false;
  int64_t kept = 0;
  int decimals = 0;
};

// Below this many digits the fixed text of the nearest double to a decimal
// (convert_real's, whatever its precision up to these digits) is that
// decimal's digits: the errors of its tenfold steps stay far below half of
// the last digit (fourteen digits would still be safe).
constexpr int64_t kPrintedExactly = 10'000'000'000'000;

// The magnitude last rounded (its bits) and its six-decimal digits: the
// next rounding of the same value (format_amount after a rounding to four
// decimals) needs no new look at them.
uint64_t last_magnitude = 0;
int64_t last_digits = -1;

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

bool six_decimal_digits(double magnitude, int64_t* digits) {
  if (last_digits >= 0 && bits_of(magnitude) == last_magnitude) {
    *digits = last_digits;
    return true;
  }
  return fixed_digits(magnitude, kRoundTextDecimals, digits);
}

void remember(double magnitude, const Rounded& r) {
  last_digits = -1;
  if (!r.known || r.kept >= kPrintedExactly / kPowersOfTen[kRoundTextDecimals - r.decimals]) return;
  last_magnitude = bits_of(magnitude);
  last_digits = r.kept * kPowersOfTen[kRoundTextDecimals - r.decimals];
}

// round_decimal, with the digits of what it gives when they are known.
Rounded round_with_digits(double& value, int decimals, int mode) {
  Rounded r;
  decimals &= kDecimalsBits;
  if (decimals > kRoundTextDecimals) decimals = kRoundTextDecimals;
  r.decimals = decimals;
  const bool negative = value < 0;
  const double magnitude = negative ? -value : value;
  if (std::trunc(value) == value && std::fabs(value) < kWholeWithoutText) {
    // A whole number has no decimals to round: its text would give it back.
    if (magnitude < static_cast<double>(kPrintedExactly / kPowersOfTen[decimals])) {
      r.known = true;
      r.kept = static_cast<int64_t>(magnitude) * kPowersOfTen[decimals];
    }
    return r;
  }
  // The six-decimal text's digits as a whole number: the carry at the first
  // dropped decimal is an addition, the cut a division, and the text read
  // back is that number over a power of ten, an exact quotient of two exact
  // doubles while it stays below 2^53.
  int64_t digits = 0;
  if (!std::isfinite(value) || !six_decimal_digits(magnitude, &digits)) {
    round_decimal_through_text(value, decimals, mode);
    return r;
  }
  int64_t kept = digits;
  if (decimals < kRoundTextDecimals) {
    kept = (digits / kPowersOfTen[kRoundTextDecimals - 1 - decimals] + carry_of(mode)) / 10;
  }
  if (kept >= kExactWhole) {
    round_decimal_through_text(value, decimals, mode);
    return r;
  }
  const double rounded = static_cast<double>(kept) / static_cast<double>(kPowersOfTen[decimals]);
  value = negative ? -rounded : rounded;
  r.known = true;
  r.kept = kept;
  remember(rounded, r);
  return r;
}

}  // namespace

void round_decimal(double& value, int decimals, int mode) {
  round_with_digits(value, decimals, mode);
}

namespace {

// What the formatter makes of `text` in a right-justified conversion of
// `width` and `precision` (16-bit values; a negative precision is none):
// blanks while the width is greater than the length the precision leaves,
// then that much of the text. Returns where it ends.
char* right_justified(char* out, int width, int precision, const char* text, int length) {
  width = static_cast<int16_t>(width);
  precision = static_cast<int16_t>(precision);
  if (precision >= 0 && precision < length) length = precision;
  for (; width > length; --width) *out++ = ' ';
  std::memcpy(out, text, static_cast<size_t>(length));
  return out + length;
}

// A %c of `sign`: nothing for 0. Ends the text; returns its length.
int ended(char* buffer, char* out, int sign) {
  if ((sign & 0xff) != 0) *out++ = static_cast<char>(sign);
  *out = '\0';
  return static_cast<int>(out - buffer);
}

// "%*.*lf%c" of an amount.
int amount_text(char* buffer, int width, int decimals, double value, int sign) {
  char text[kRealTextSize];
  const int length = convert_real(value, text, static_cast<int16_t>(decimals), kRealStyleF);
  return ended(buffer, right_justified(buffer, width, -1, text, length), sign);
}

// The same of a value whose fixed digits are known: `kept` over 10^decimals,
// as convert_real writes it ("0." before the decimals of a value below 1).
int digits_text(char* buffer, int width, int64_t kept, int decimals, bool negative, int sign) {
  char text[32];
  char* p = text;
  if (negative) *p++ = '-';
  const int64_t scale = kPowersOfTen[decimals];
  p = std::to_chars(p, text + sizeof text, kept / scale).ptr;
  if (decimals > 0) {
    *p++ = '.';
    int64_t rest = kept % scale;
    for (int i = decimals - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    p += decimals;
  }
  return ended(buffer, right_justified(buffer, width, -1, text, static_cast<int>(p - text)), sign);
}

// "%*.*d%c" (and "%*.*ld%c") of a count whose width is also its precision.
int count_text(char* buffer, int width, int32_t value, int sign) {
  char text[16];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;
  const int length = static_cast<int>(end - text);
  return ended(buffer, right_justified(buffer, width, width, text, length), sign);
}

// "%*.*s-" of the magnitude of the lowest value.
int lowest_text(char* buffer, int width, const char* magnitude) {
  const int length = static_cast<int>(std::strlen(magnitude));
  return ended(buffer, right_justified(buffer, width, width, magnitude, length), '-');
}

}  // namespace

// The texts below are the formatter's conversions named beside each, built
// without running its engine.

int format_amount(double value, char* buffer, int width, int format_byte, int mode) {
  const int decimals = format_byte & kFormatDecimalsMask;
  Rounded r = round_with_digits(value, decimals, mode);
  int sign = 0;
  if ((format_byte & kFormatNoSignColumn) == 0) {
    --width;
    sign = ' ';
    if (value < 0) {
      value = -value;
      r = round_with_digits(value, decimals, mode);
      sign = '-';
    }
  }
  // The digits are those convert_real would write for the rounded value,
  // when it rounded at the decimals it is shown with.
  if (r.known && r.decimals == decimals && r.kept < kPrintedExactly) {
    return digits_text(buffer, width, r.kept, decimals, value < 0, sign);
  }
  return amount_text(buffer, width, decimals, value, sign);
}

int format_int(int value, char* buffer, int width, int format_byte) {
  value = static_cast<int16_t>(value);
  int sign = 0;
  if ((format_byte & kFormatNoSignColumn) == 0) {
    --width;
    sign = ' ';
    if (value < 0) {
      if (value == INT16_MIN) return lowest_text(buffer, width, kLowestMagnitude);
      value = -value;
      sign = '-';
    }
  }
  return count_text(buffer, width, static_cast<int16_t>(value), sign);
}

int format_long(int32_t value, char* buffer, int width, int format_byte) {
  int sign = 0;
  if ((format_byte & kFormatNoSignColumn) == 0) {
    --width;
    sign = ' ';
    if (value < 0) {
      if (value == INT32_MIN) return lowest_text(buffer, width, kLowestLongMagnitude);
      value = -value;
      sign = '-';
    }
  }
  return count_text(buffer, width, value, sign);
}
