#pragma once
// The number texts as the formatter's engine makes them, over the rounding
// of the six-decimal text: the references that the tests and the fuzz
// target hold the direct forms of text/number_text.h to, byte for byte.
#include <cstdint>
#include <string>

#include "text/format.h"
#include "text/number_text.h"

namespace engine_form {

inline std::string amount(double value, int width, int format_byte, int mode) {
  char buffer[512];
  const int decimals = format_byte & kFormatDecimalsMask;
  round_decimal_through_text(value, decimals, mode);
  if ((format_byte & kFormatNoSignColumn) != 0) {
    format_text(buffer, "%*.*lf", width, decimals, value);
    return buffer;
  }
  --width;
  int sign = ' ';
  if (value < 0) {
    value = -value;
    round_decimal_through_text(value, decimals, mode);
    sign = '-';
  }
  format_text(buffer, "%*.*lf%c", width, decimals, value, sign);
  return buffer;
}

inline std::string count(int32_t value, int width, int format_byte, bool wide) {
  char buffer[128];
  int sign = 0;
  if ((format_byte & kFormatNoSignColumn) == 0) {
    --width;
    sign = ' ';
    if (value < 0) {
      if (value == (wide ? INT32_MIN : INT16_MIN)) {
        format_text(buffer, "%*.*s-", width, width, wide ? "2147483648" : "32768");
        return buffer;
      }
      value = -value;
      sign = '-';
    }
  }
  format_text(buffer, wide ? "%*.*ld%c" : "%*.*d%c", width, width, value, sign);
  return buffer;
}

}  // namespace engine_form
