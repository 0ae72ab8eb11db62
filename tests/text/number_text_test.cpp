/*
 * Checks how amounts and whole numbers are rounded and laid out as fixed-width text. Tables pin
 * known answers first: the rounding changes its double in place, while a formatter fills a buffer
 * and returns a length, which the helpers compare with the text before handing it back. Two sweeps
 * then run the same routines beside reference versions from the support header, doubles bit by bit
 * and texts byte by byte. Their input is a list of boundary values plus generated ones from fixed
 * seeds, so a failure comes back on the next run.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/number_text_reference.h"

namespace {

// The digits judged are those of the decimal text, not of the binary value: the double nearest
// 1.005 lies slightly below it, yet mode N must give 1.01. Mode U moves away from zero when the
// first dropped digit is not 0 and looks no further, so 2.341 becomes 2.35 but 2.3401 stays 2.34.
// Mode T cuts, but only after the text was rounded at six decimals, which is why 1.23456789 at six
// gives 1.234568.
TEST(RoundDecimal, ModesOnTheTextForm) {
  struct {
    double value;
    int decimals;
    // X is none of the three known letters and is expected to cut as T does: 1.23456789 at four
    // decimals gives 1.2345.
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
    double v = c.value;
    round_decimal(v, c.decimals, c.mode);
    EXPECT_DOUBLE_EQ(v, c.expected) << "input: " << c.value << " decimals " << c.decimals
                                    << " mode " << static_cast<char>(c.mode);
  }
}

// The comparison is exact on purpose, since a tolerance would hide a change in the last bits of so
// large a number.
TEST(RoundDecimal, ValueBeyondTheTextIsUnchanged) {
  double v = 1.5e25;
  round_decimal(v, 0, 'N');
  EXPECT_EQ(v, 1.5e25);
}

// A whole number has no decimals to drop, so not even its last bit may move. 4503599627370497 is
// 2^52 + 1, where neighbouring doubles are 1 apart, and a detour through value * 100 could already
// lose its last digit.
TEST(RoundDecimal, WholeNumbersStayAsTheyAreInEveryMode) {
  const double values[] = {
      0, 7, -7, 80, 2147483648.0, 123456789012345.0, 999999999999999.0, 1e15, 4503599627370497.0};
  for (double value : values) {
    for (int decimals : {0, 2, 4, 6}) {
      for (int mode : {'N', 'U', 'T'}) {
        double v = value;
        round_decimal(v, decimals, mode);
        EXPECT_EQ(v, value) << value << " decimals " << decimals << " mode " << char(mode);
      }
    }
  }
  // Equality treats both zeros alike, so this fixes the value only. The sign bit is compared in
  // the sweep that uses bits().
  double negative_zero = -0.0;
  round_decimal(negative_zero, 2, 'N');
  EXPECT_EQ(negative_zero, 0.0);
}

// The value is negative on entry but no digit of it survives two decimals. The sign must therefore
// follow the rounded digits; taken from the input it would print as 0.00 with a minus behind it.
TEST(RoundDecimal, NegativeZeroShowsNoSign) {
  char buffer[32];
  format_amount(-0.001, buffer, 8, 2, 'N');
  EXPECT_STREQ(buffer, "   0.00 ");
}

// The got texts are made while a table is initialised, so a wrong length is reported by the helper
// before any text is compared.
struct TextCase {
  const char* input;
  std::string got;
  const char* expected;
};

// The format byte carries two things: the low four bits give the decimals, and 0x80 drops the
// trailing sign column and puts the minus before the digits. So 0x82 prints -1.5 at width 8 as "
// -1.50".
std::string amount(double value, int width, int format_byte, int mode) {
  // Room for the whole text of the largest double.
  char buffer[512];
  int count = format_amount(value, buffer, width, format_byte, mode);
  // This has to be an EXPECT: gtest's ASSERT macros return without a value, which a function
  // returning a string does not allow.
  EXPECT_EQ(count, static_cast<int>(std::string(buffer).size()));
  return buffer;
}
std::string count16(int value, int width, int format_byte) {
  char buffer[128];
  int count = format_int(value, buffer, width, format_byte);
  EXPECT_EQ(count, static_cast<int>(std::string(buffer).size()));
  return buffer;
}
// INT32_MIN is the hard input here, because its magnitude 2147483648 does not fit an int32_t and
// cannot be had by negating in that type.
std::string count32(int32_t value, int width, int format_byte) {
  char buffer[128];
  int count = format_long(value, buffer, width, format_byte);
  EXPECT_EQ(count, static_cast<int>(std::string(buffer).size()));
  return buffer;
}

// Without 0x80 the last column belongs to the sign, blank or minus. A whole number too long for
// the rest keeps its leading digits: 12345 at width 3 has two digit columns and gives "12 ".
// Rounding comes before the layout, as -9.995 gains a digit and needs five columns for 10.00.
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

// Lets doubles be compared where == misleads: it calls 0.0 and -0.0 equal, and a NaN unequal to
// itself. Copying the bytes avoids the undefined behaviour of reading a double through an integer
// pointer.
uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Values where the text's digits are nearest to a boundary: halves at the
// kept decimal, the sixth decimal's rounding, the 2^53 edge of the whole
// numbers the rounding reaches, the sixteenth digit, the largest values the
// arithmetic takes and the first it leaves to the text, and what is no
// number; each with its neighbours and its negative.
std::vector<double> edge_values() {
  const double seeds[] = {0.005,
                          0.015,
                          0.025,
                          1.005,
                          1.015,
                          2.675,
                          1.045,
                          9.995,
                          99.995,
                          0.5,
                          1.5,
                          2.5,
                          0.125,
                          0.0049999999999999,
                          1e-7,
                          4.9e-7,
                          5e-7,
                          5.1e-7,
                          9.9999995e-7,
                          0.9999995,
                          0.99999949,
                          999999.9999995,
                          123456.785,
                          1234567.125,
                          9007199254.740991,
                          9007199254.740993,
                          1e11 - 0.5,
                          99999999999.9999995,
                          999999999999.5,
                          999999999999.9999,
                          1e12 + 0.5,
                          1e15 - 0.5,
                          1e16 + 1,
                          1e22,
                          1.5e25,
                          4503599627370496.5,
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          0.0};
  std::vector<double> values;
  for (double seed : seeds) {
    // Each seed yields six values. nextafter moves by one representable double, and aiming at
    // 1e300 means upward for the seeds below it; from the largest double and from infinity it
    // steps down, so there both neighbours are the same.
    for (double v : {seed, std::nextafter(seed, 0.0), std::nextafter(seed, 1e300)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  return values;
}

// Amounts with a few decimals over every magnitude a payroll meets and
// beyond, and doubles of any bits.
std::vector<double> random_values(int count) {
  std::mt19937_64 random(20260511);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    // One value in four is made of raw bits, so NaNs, infinities and subnormals can turn up among
    // the amounts.
    if (i % 4 == 3) {
      double v;
      const uint64_t b = random();
      std::memcpy(&v, &b, sizeof v);
      values.push_back(v);
      continue;
    }
    // A draw from 0 to 999.999 is scaled by up to 10^13, then rounded to between 0 and 8 decimals.
    // With a draw of 123456 and a scale of 100, whole is 12345.6, which stays so at one decimal
    // and becomes 12346 at none.
    const int decimals = static_cast<int>(random() % 9);
    const double scale = std::pow(10.0, static_cast<double>(random() % 14));
    const double whole = static_cast<double>(random() % 1000000) / 1000.0 * scale;
    const double v = std::round(whole * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    values.push_back(random() % 2 != 0 ? -v : v);
  }
  return values;
}

TEST(RoundDecimal, AnswersAsTheSixDecimalTextToTheLastBit) {
  std::vector<double> values = edge_values();
  const std::vector<double> more = random_values(20000);
  values.insert(values.end(), more.begin(), more.end());
  for (double value : values) {
    for (int decimals : {0, 1, 2, 3, 4, 5, 6, 7, 9, 0x12}) {
      for (int mode : {'N', 'U', 'T', 'X'}) {
        double fast = value;
        double text = value;
        round_decimal(fast, decimals, mode);
        round_decimal_through_text(text, decimals, mode);
        // ASSERT ends the test at the first difference, where EXPECT could print hundreds of
        // thousands of them.
        ASSERT_EQ(bits(fast), bits(text))
            << std::hexfloat << value << " decimals " << decimals << " mode " << char(mode) << ": "
            << fast << " against " << text;
      }
    }
  }
}

TEST(NumberText, FieldTextsAreTheFormattersToTheByte) {
  std::vector<double> values = edge_values();
  // The generator starts from the same seed on each call, so these are the first 1000 values of
  // the rounding sweep above. A failure in both tests can be traced to the same double.
  const std::vector<double> more = random_values(1000);
  values.insert(values.end(), more.begin(), more.end());
  for (double value : values) {
    for (int width : {0, 1, 5, 9, 14, 24}) {
      for (int format_byte : {0, 2, 4, 6, 7, 20, 0x80, 0x82, 0x86}) {
        for (int mode : {'N', 'U', 'T'}) {
          ASSERT_EQ(amount(value, width, format_byte, mode),
                    engine_form::amount(value, width, format_byte, mode))
              << std::hexfloat << value << " width " << width << " byte " << format_byte << " mode "
              << char(mode);
        }
      }
    }
  }
  std::mt19937 random(7);
  // The first three rounds force the lowest value of each type and the two above it, since a
  // random draw is unlikely to hit INT32_MIN.
  for (int i = 0; i < 20000; ++i) {
    const int width = static_cast<int>(random() % 16);
    const int format_byte = random() % 2 != 0 ? 0x80 : 0;
    const int16_t small =
        i < 3 ? static_cast<int16_t>(INT16_MIN + i) : static_cast<int16_t>(random());
    const int32_t large = i < 3 ? INT32_MIN + i : static_cast<int32_t>(random());
    ASSERT_EQ(count16(small, width, format_byte),
              engine_form::count(small, width, format_byte, false))
        << small << " width " << width;
    ASSERT_EQ(count32(large, width, format_byte),
              engine_form::count(large, width, format_byte, true))
        << large << " width " << width;
  }
}

}  // namespace
