/*
 * Rounds decimals on their printed digits and prints numbers into fixed-width fields.
 * round_decimal writes the value with six decimals, carries through the characters and reads the
 * shortened text back; format_amount rounds this way before it prints. With a sign column, the
 * printers give up one position of the width, print the magnitude and put a blank or a minus after
 * it.
 */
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

constexpr char kLowestMagnitude[] = "32768";
constexpr char kLowestLongMagnitude[] = "2147483648";

}  // namespace

void round_decimal(double& value, int decimals, int mode) {
  // A whole number has no decimals to round: its text would give it back.
  if (std::trunc(value) == value && std::fabs(value) < kWholeWithoutText) return;
  decimals &= kDecimalsBits;
  if (decimals > kRoundTextDecimals) decimals = kRoundTextDecimals;
  // The carry is added to the first dropped digit: 2.345 to two decimals in 'N' gives 5 + 5 = 10,
  // so the 4 becomes 5. In 'U', adding 9 makes every digit except 0 carry.
  int carry = mode == kRoundNearest ? 5 : mode == kRoundUp ? 9 : 0;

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
        // The sign moves left and its old place takes the carry: -9.99 to one decimal in 'N'
        // becomes -10.0.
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

int format_amount(double value, char* buffer, int width, int format_byte, int mode) {
  int decimals = format_byte & kFormatDecimalsMask;
  // Rounding comes before the sign test, so -0.004 to two decimals in 'N' is a zero by then and
  // gets a blank sign.
  round_decimal(value, decimals, mode);
  if ((format_byte & kFormatNoSignColumn) != 0) {
    return format_text(buffer, "%*.*lf", width, decimals, value);
  }
  --width;
  int sign = ' ';
  if (value < 0) {
    value = -value;
    round_decimal(value, decimals, mode);
    sign = '-';
  }
  return format_text(buffer, "%*.*lf%c", width, decimals, value, sign);
}

int format_int(int value, char* buffer, int width, int format_byte) {
  value = static_cast<int16_t>(value);
  // "%c" gives no text for 0, so without a sign column %d writes the minus itself.
  int sign = 0;
  if ((format_byte & kFormatNoSignColumn) == 0) {
    --width;
    sign = ' ';
    if (value < 0) {
      // 32768 does not fit the 16-bit %d, so its digits come from a constant.
      if (value == INT16_MIN) return format_text(buffer, "%*.*s-", width, width, kLowestMagnitude);
      value = -value;
      sign = '-';
    }
  }
  return format_text(buffer, "%*.*d%c", width, width, value, sign);
}

int format_long(int32_t value, char* buffer, int width, int format_byte) {
  int sign = 0;
  if ((format_byte & kFormatNoSignColumn) == 0) {
    --width;
    sign = ' ';
    if (value < 0) {
      // Negating INT32_MIN would overflow.
      if (value == INT32_MIN) {
        return format_text(buffer, "%*.*s-", width, width, kLowestLongMagnitude);
      }
      value = -value;
      sign = '-';
    }
  }
  return format_text(buffer, "%*.*ld%c", width, width, value, sign);
}
