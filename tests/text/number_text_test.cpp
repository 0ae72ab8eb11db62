/*
 * Checks rounding to a number of decimals and the fixed-width number fields built for display. The
 * rounding tests pass a double by reference and look at the value left in it; the field tests go
 * through small helpers that format into a local buffer, confirm the returned count and return the
 * text for a table. Amounts combine both halves, since they are rounded by the same mode letters
 * before being laid out in their width.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(RoundDecimal, ModesOnTheTextForm) {
  struct {
    double value;
    int decimals;
    int mode;
    double expected;
  } cases[] = {
      {1.005, 2, 'N', 1.01},
      {1.005, 2, 'U', 1.01},
      {1.005, 2, 'T', 1.00},
      {9.995, 2, 'N', 10.00},
      {-9.995, 2, 'N', -10.00},
      {-9.995, 2, 'U', -10.00},
      {-9.995, 2, 'T', -9.99},
      {1.0001, 2, 'U', 1.00},
      {2.345, 2, 'N', 2.35},
      {2.345, 2, 'T', 2.34},
      {2.345, 2, 'U', 2.35},
      {2.3401, 2, 'U', 2.34},
      {2.341, 2, 'U', 2.35},
      {-2.345, 2, 'N', -2.35},
      {-2.341, 2, 'U', -2.35},
      {-2.349, 2, 'T', -2.34},
      {2.344, 2, 'N', 2.34},
      {99.5, 0, 'N', 100.0},
      {-0.5, 0, 'N', -1.0},
      {0.4, 0, 'N', 0.0},
      {999999.999, 2, 'N', 1000000.00},
      {0.0000004, 6, 'N', 0.0},
      {0.0000005, 6, 'T', 0.000001},
      {1.23456789, 6, 'T', 1.234568},
      {1.23456789, 4, 'N', 1.2346},
      {1.23456789, 4, 'X', 1.2345},
      {7.5, 0x10, 'N', 8.0},  // only the low four bits
      {5.55, 9, 'N', 5.55},
  };
  for (const auto& c : cases) {
    // round_decimal changes its argument in place, so the constant table entry is copied first.
    double v = c.value;
    round_decimal(v, c.decimals, c.mode);
    EXPECT_DOUBLE_EQ(v, c.expected) << "input: " << c.value << " decimals " << c.decimals
                                    << " mode " << static_cast<char>(c.mode);
  }
}

TEST(RoundDecimal, ValueBeyondTheTextIsUnchanged) {
  double v = 1.5e25;
  round_decimal(v, 0, 'N');
  EXPECT_EQ(v, 1.5e25);
}

TEST(RoundDecimal, WholeNumbersStayAsTheyAreInEveryMode) {
  // The last value is 2^52 + 1, where doubles are one apart: adding a half in binary would land on
  // the next even number, so such a shortcut fails here.
  const double values[] = {0, 7, -7, 80, 2147483648.0, 123456789012345.0, 999999999999999.0,
                           1e15, 4503599627370497.0};
  for (double value : values) {
    for (int decimals : {0, 2, 4, 6}) {
      for (int mode : {'N', 'U', 'T'}) {
        double v = value;
        round_decimal(v, decimals, mode);
        EXPECT_EQ(v, value) << value << " decimals " << decimals << " mode " << char(mode);
      }
    }
  }
  double negative_zero = -0.0;
  round_decimal(negative_zero, 2, 'N');
  // -0.0 compares equal to 0.0, so only the value is checked here; the sign is covered by the text
  // in the next test.
  EXPECT_EQ(negative_zero, 0.0);
}

TEST(RoundDecimal, NegativeZeroShowsNoSign) {
  char buffer[32];
  format_amount(-0.001, buffer, 8, 2, 'N');
  EXPECT_STREQ(buffer, "   0.00 ");
}

struct TextCase {
  const char* input;
  std::string got;
  const char* expected;
};

// The low four bits of format_byte carry the decimals and 0x80 drops the sign column, so 0x82
// means two decimals with a leading minus.
std::string amount(double value, int width, int format_byte, int mode) {
  char buffer[128];
  int count = format_amount(value, buffer, width, format_byte, mode);
  EXPECT_EQ(count, static_cast<int>(std::string(buffer).size()));
  return buffer;
}
std::string count16(int value, int width, int format_byte) {
  char buffer[128];
  int count = format_int(value, buffer, width, format_byte);
  EXPECT_EQ(count, static_cast<int>(std::string(buffer).size()));
  return buffer;
}
std::string count32(int32_t value, int width, int format_byte) {
  char buffer[128];
  int count = format_long(value, buffer, width, format_byte);
  EXPECT_EQ(count, static_cast<int>(std::string(buffer).size()));
  return buffer;
}

// By default the last place of the width is a sign column, '-' or blank: -5 in width 6 is
// right-aligned in five places and followed by '-'. With 0x80 the minus stands before the digits
// and they use the whole width. Digits that do not fit lose their tail, so 12345 in width 3
// becomes "12 ".
TEST(NumberText, FieldTexts) {
  const TextCase cases[] = {
      {"int -5 width 6", count16(-5, 6, 0), "    5-"},
      {"int -5 width 6 no sign column", count16(-5, 6, 0x80), "    -5"},
      {"int 5 width 6", count16(5, 6, 0), "    5 "},
      {"int -32768 width 7", count16(-32768, 7, 0), " 32768-"},
      {"int -32768 width 7 no sign column", count16(-32768, 7, 0x80), " -32768"},
      {"int 12345 width 3 cut to leading digits", count16(12345, 3, 0), "12 "},
      {"int 0 width 4", count16(0, 4, 0), "  0 "},
      {"long -5 width 6", count32(-5, 6, 0), "    5-"},
      {"long 1234567 width 10", count32(1234567, 10, 0), "  1234567 "},
      {"long INT32_MIN width 12", count32(INT32_MIN, 12, 0), " 2147483648-"},
      {"long -70000 no sign column", count32(-70000, 8, 0x80), "  -70000"},
      {"amount -1234.567 w10 2 N", amount(-1234.567, 10, 2, 'N'), "  1234.57-"},
      {"amount 1234.567 w10 2 T", amount(1234.567, 10, 2, 'T'), "  1234.56 "},
      {"amount -1234.561 w10 2 U", amount(-1234.561, 10, 2, 'U'), "  1234.57-"},
      {"amount -9.995 w8 2 N new digit", amount(-9.995, 8, 2, 'N'), "  10.00-"},
      {"amount -1.5 no sign column", amount(-1.5, 8, 0x82, 'N'), "   -1.50"},
      {"amount 7 w5 0 decimals", amount(7.0, 5, 0, 'N'), "   7 "},
      {"amount 1.005 w6 2 N", amount(1.005, 6, 2, 'N'), " 1.01 "},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.expected) << "input: " << c.input;
}

}  // namespace
