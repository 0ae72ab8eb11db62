/*
 * Checks printf-like formatting by comparing finished texts with expected ones. The fmt helper
 * hands its variadic arguments to vformat_text, verifies the returned count and gives back a
 * string; tables of such strings go to expect_cases, so formatting happens while a table is built
 * and comparison follows. Other tests call convert_real or format_to directly where the cut at the
 * buffer's end, the style constants or the output callback matter. Several expected texts differ
 * from standard printf on purpose: plain integers are 16 bits wide, precision cuts integers, and
 * real digits stop at the sixteenth.
 */
#include "text/format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "text/real_text.h"

namespace {

// The call passes no buffer size, so a new case must produce at most 1023 characters plus the
// terminator. Longer output needs format_to with a callback, as in the width test below.
std::string fmt(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int count = vformat_text(buffer, format, args);
  va_end(args);
  // The count excludes the terminator. As std::string stops at the first zero byte, a zero
  // character stored in the output would also show up here as a mismatch.
  EXPECT_EQ(count, static_cast<int>(std::string(buffer).size())) << format;
  return buffer;
}

struct Case {
  const char* input;
  std::string got;
  std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << "input: " << c.input;
}

// For %r the width is the repeat count, so '%*r' with 3 and '-' gives "---", and no width or 0
// gives nothing. A string is cut by the precision before it is padded: '%5.2s' of "abcd" becomes
// "ab", then three blanks and "ab". A zero character adds nothing itself but is still padded to
// its width. An unknown letter prints itself.
TEST(FormatText, StringsCharactersAndRuns) {
  expect_cases({
      {"'%-5s|' ab", fmt("%-5s|", "ab"), "ab   |"},
      {"'%5.2s' abcd", fmt("%5.2s", "abcd"), "   ab"},
      {"'%.0s' abc", fmt("[%.0s]", "abc"), "[]"},
      {"'%s' null", fmt("[%s]", static_cast<const char*>(nullptr)), "[]"},
      {"'%c%*r%c' + 3 - +", fmt("%c%*r%c", '+', 3, '-', '+'), "+---+"},
      {"'%10r' -", fmt("%10r", '-'), "----------"},
      {"'%-4r' = is right-justified", fmt("%-4r|", '='), "====|"},
      {"'%0r' x", fmt("[%0r]", 'x'), "[]"},
      {"'%R' is r", fmt("%3R", '*'), "***"},
      {"'%*r' count 0", fmt("[%*r]", 0, '#'), "[]"},
      {"'%c' of 0", fmt("[%c]", 0), "[]"},
      {"'%3c' of 0 pads", fmt("[%3c]", 0), "[   ]"},
      {"'%-3c' a", fmt("[%-3c]", 'a'), "[a  ]"},
      {"'%c' of a byte above 127", fmt("%c", 0xc4), "\xc4"},
      {"'%%'", fmt("100%%"), "100%"},
      {"'%S' unknown", fmt("%S"), "S"},
      {"'%3S' unknown is justified", fmt("%3S"), "  S"},
      {"'%' at the end", fmt("ab%"), "ab"},
      {"plain text", fmt("no conversions"), "no conversions"},
  });
}

TEST(FormatText, PrecisionBoundsTheReadOfAString) {
  // Under the address sanitizer a read past the four bytes fails the test.
  char* slot = new char[4]{'a', 'b', 'c', 'd'};
  // The array has no terminator, so only the precision of 4 ends the read; the width of 6 then
  // adds two blanks on the right.
  EXPECT_EQ(fmt("[%-6.4s]", slot), "[abcd  ]");
  delete[] slot;
}

// Without 'l' a value is reduced to 16 bits: 40000 - 65536 gives -25536. Precision keeps the
// leading characters of the finished text, sign included, so 12345 at '.3' is "123" and '.0'
// leaves nothing. Zero padding goes in front of the sign. A negative width or precision taken
// through '*' counts as absent; unlike standard printf, the width does not turn into left
// justification.
TEST(FormatText, Integers) {
  expect_cases({
      {"'%d' 0", fmt("%d", 0), "0"},
      {"'%d' -32768", fmt("%d", -32768), "-32768"},
      {"'%d' 32767", fmt("%d", 32767), "32767"},
      {"'%d' 16-bit wraps 40000", fmt("%d", 40000), "-25536"},
      {"'%u' of -1 (16-bit)", fmt("%u", -1), "65535"},
      {"'%x' of -1 (16-bit)", fmt("%x", -1), "ffff"},
      {"'%x' of -2 (16-bit)", fmt("%x", -2), "fffe"},
      {"'%o' of -1 (16-bit)", fmt("%o", -1), "177777"},
      {"'%x' 48879", fmt("%x", 0xbeef), "beef"},
      {"'%o' 8", fmt("%o", 8), "10"},
      {"'%ld' INT32_MIN", fmt("%ld", INT32_MIN), "-2147483648"},
      {"'%ld' 100000", fmt("%ld", int32_t{100000}), "100000"},
      {"'%lx' 0x12345678", fmt("%lx", int32_t{0x12345678}), "12345678"},
      {"'%lu' 3000000000", fmt("%lu", static_cast<int32_t>(3000000000u)), "3000000000"},
      {"'%5d' 42", fmt("%5d", 42), "   42"},
      {"'%-5d|' 42", fmt("%-5d|", 42), "42   |"},
      {"'%05d' 42", fmt("%05d", 42), "00042"},
      {"'%05d' -12 zeros before the minus", fmt("%05d", -12), "00-12"},
      {"'%-05d|' -12 left ignores zeros", fmt("%-05d|", -12), "-12  |"},
      {"'%02.2d' 123 cut", fmt("%02.2d", 123), "12"},
      {"'%*.*d' 3 3 12345 cut", fmt("%*.*d", 3, 3, 12345), "123"},
      {"'%*.*d' 3 3 -12 cut", fmt("%*.*d", 3, 3, -12), "-12"},
      {"'%*d' negative width", fmt("[%*d]", -4, 7), "[7]"},
      {"'%.*d' negative precision", fmt("[%.*d]", -1, 1234), "[1234]"},
      {"'%.0d' of 5", fmt("[%.0d]", 5), "[]"},
      {"width then precision then value", fmt("%*.*s|", 6, 2, "abc"), "    ab|"},
      {"'%02d' 7", fmt("%02d", 7), "07"},
  });
}

TEST(FormatText, RealNumbers) {
  expect_cases({
      {"'%.2f' 0.125", fmt("%.2f", 0.125), "0.13"},
      {"'%.2f' 0.004", fmt("%.2f", 0.004), "0.00"},
      {"'%.2f' 0.005", fmt("%.2f", 0.005), "0.01"},
      {"'%f' 0", fmt("%f", 0.0), "0.000000"},
      {"'%lf' 0 the same", fmt("%lf", 0.0), "0.000000"},
      {"'%f' -1.5", fmt("%f", -1.5), "-1.500000"},
      {"'%.0f' 2.5 half up", fmt("%.0f", 2.5), "3"},
      {"'%.0f' 0.4", fmt("%.0f", 0.4), "0"},
      {"'%.0f' 0.6", fmt("%.0f", 0.6), "1"},
      {"'%.2f' 9.999 carries a digit", fmt("%.2f", 9.999), "10.00"},
      {"'%.2f' 99.995", fmt("%.2f", 99.995), "100.00"},
      {"'%.3f' 0.0996 carries", fmt("%.3f", 0.0996), "0.100"},
      {"'%.2f' 1234.5", fmt("%.2f", 1234.5), "1234.50"},
      {"'%.2f' 0.00001", fmt("%.2f", 0.00001), "0.00"},
      {"'%.1f' 0.05", fmt("%.1f", 0.05), "0.1"},
      {"'%10.2f' 3.14159", fmt("%10.2f", 3.14159), "      3.14"},
      {"'%-8.1f|' 2.26", fmt("%-8.1f|", 2.26), "2.3     |"},
      {"'%.1f' 2.25 sum held below 2.3", fmt("%.1f", 2.25), "2.2"},
      {"'%08.2f' -1.5", fmt("%08.2f", -1.5), "000-1.50"},
      {"'%3.5f' precision does not cut", fmt("%3.5f", 1.0), "1.00000"},
      {"'%e' 12345.678", fmt("%e", 12345.678), "1.234568e+04"},
      {"'%.2e' 0.000123", fmt("%.2e", 0.000123), "1.23e-04"},
      {"'%.1e' 9.96 carries", fmt("%.1e", 9.96), "1.0e+01"},
      {"'%.0e' 5", fmt("%.0e", 5.0), "5e+00"},
      {"'%e' 0", fmt("%e", 0.0), "0.000000e+00"},
      {"'%.2e' 1e100", fmt("%.2e", 1e100), "1.00e+100"},
      {"'%.2e' 1e-100", fmt("%.2e", 1e-100), "1.00e-100"},
      {"'%g' 123.456", fmt("%g", 123.456), "123.456"},
      {"'%g' 1234567 becomes e", fmt("%g", 1234567.0), "1.23457e+06"},
      {"'%g' 123456 stays", fmt("%g", 123456.0), "123456"},
      {"'%.2g' 0.5", fmt("%.2g", 0.5), "0.50"},
      {"'%.0g' 5 shows one digit", fmt("%.0g", 5.0), "5"},
      {"'%.0f' 0.4 no dangling point", fmt("%.0f", 0.4), "0"},
      {"'%.0f' 0.04", fmt("%.0f", 0.04), "0"},
      {"'%g' 0.00001234 becomes e", fmt("%g", 0.00001234), "1.23400e-05"},
      {"'%g' 0.001234 stays", fmt("%g", 0.001234), "0.00123400"},
      {"'%.3g' 999.7 carries", fmt("%.3g", 999.7), "1000"},
      {"'%f' 1e17 seventeenth digit", fmt("%.0f", 123456789012345678.0), "123456789012345600"},
      {"'%.4f' 1/3", fmt("%.4f", 1.0 / 3), "0.3333"},
      {"'%.20f' 0.1 past the sixteenth", fmt("%.20f", 0.1), "0.10000000000000000000"},
  });
}

TEST(FormatText, TheSeventeenthDigitIsAlwaysZero) {
  // With enough decimals every digit from the seventeenth on is '0'.
  const double values[] = {1.0 / 3, 2.0 / 3, 3.141592653589793, 123.456, 9.87654321e-3};
  for (double v : values) {
    // The e style puts the first significant digit first, so 9.87654321e-3 brings no leading zeros
    // that would shift the count.
    std::string text = fmt("%.25e", v);
    std::string digits;
    // Stopping at 'e' keeps the exponent's digits out of the collected ones.
    for (char c : text.substr(0, text.find('e'))) {
      if (c >= '0' && c <= '9') digits += c;
    }
    // One digit before the point and 25 after make 26. The check must stop the test, since with
    // fewer than 16 digits substr would throw and the unsigned subtraction below would wrap.
    ASSERT_GE(digits.size(), 26u) << text;
    EXPECT_EQ(digits.substr(16), std::string(digits.size() - 16, '0')) << "input: " << v;
  }
}

TEST(FormatText, DigitsAreTruncatedNotCorrectlyRounded) {
  // 1.005 is held as 1.00499999999999989...; the engine's digits come from
  // that double, so the text is one unit lower than decimal rounding gives.
  EXPECT_EQ(fmt("%.2f", 1.005), "1.00");
  // 2.675 is held as 2.67499999999999982..., so it too comes out a unit low.
  EXPECT_EQ(fmt("%.2f", 2.675), "2.67");
}

TEST(FormatText, NonFiniteValuesDoNotHang) {
  expect_cases({
      {"inf", fmt("%f", 1.0 / 0.0), "inf"},
      {"-inf", fmt("%6.2f", -1.0 / 0.0), "  -inf"},
      {"nan", fmt("%e", 0.0 / 0.0), "nan"},
  });
}

// 1e308 has 309 whole digits; with the point and 200 decimals the full text would need 510
// characters. The returned length is that of the cut text, one less than the buffer for the
// terminator.
TEST(FormatText, HugeFixedTextIsCutNotOverrun) {
  char buffer[kRealTextSize];
  int length = convert_real(1e308, buffer, 200, kRealStyleF);
  EXPECT_EQ(length, kRealTextSize - 1);
  EXPECT_EQ(std::string(buffer).size(), static_cast<size_t>(length));
  std::string text(buffer);
  EXPECT_EQ(text[0], '1');
  // Indexes 16 to 308 are the seventeenth to the last whole digit, which puts the point at index
  // 309.
  EXPECT_EQ(text.substr(16, 293), std::string(293, '0'));
  EXPECT_EQ(text[309], '.');
}

TEST(FormatText, SmallestValuesNormalise) {
  EXPECT_EQ(fmt("%.2f", 5e-324), "0.00");
  // Both literals in this test denote the same double, the smallest positive subnormal.
  EXPECT_EQ(fmt("%.1e", 4.9406564584124654e-324), "4.9e-324");
}

// 1500 has exponent 3, so %g style turns to the e form at precision 3 and stays fixed at precision
// 4. Negative zero shows no minus.
TEST(ConvertReal, StylesByNumber) {
  char buffer[kRealTextSize];
  struct {
    int style;
    int precision;
    double value;
    const char* expected;
  } cases[] = {
      {kRealStyleE, 3, 1500.0, "1.500e+03"}, {kRealStyleF, 3, 1500.0, "1500.000"},
      {kRealStyleG, 3, 1500.0, "1.50e+03"},  {kRealStyleG, 4, 1500.0, "1500"},
      {kRealStyleF, 2, -0.0, "0.00"},
  };
  for (const auto& c : cases) {
    int length = convert_real(c.value, buffer, c.precision, c.style);
    EXPECT_STREQ(buffer, c.expected)
        << "style " << c.style << " precision " << c.precision << " value " << c.value;
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
  }
}

TEST(FormatText, ConversionCutByTheEndOfTheFormatStops) {
  expect_cases({
      {"'ab%-'", fmt("ab%-"), "ab"},
      {"'ab%5'", fmt("ab%5"), "ab"},
      {"'ab%.'", fmt("ab%."), "ab"},
      {"'ab%l'", fmt("ab%l"), "ab"},
      {"'ab%*' takes its width", fmt("ab%*", 4), "ab"},
  });
}

TEST(FormatTo, WidthIsHeldAt16Bits) {
  int produced = 0;
  // Without captures the lambda converts to a plain function pointer, so its state has to travel
  // through the context pointer.
  auto count = [](int, void* context) { ++*static_cast<int*>(context); };
  auto run = [&](const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = format_to(count, &produced, format, args);
    va_end(args);
    return n;
  };
  // The oversized width stops at 32767 instead of wrapping: 32766 blanks and the "1".
  EXPECT_EQ(run("%99999999d", 1), 32767);
  EXPECT_EQ(produced, 32767);
}

TEST(FormatText, NullFormatProducesNothing) {
  char buffer[4] = "xyz";
  EXPECT_EQ(format_text(buffer, nullptr), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(FormatTo, SendsEveryCharacterToTheOutput) {
  std::string collected;
  auto out = [](int ch, void* context) {
    static_cast<std::string*>(context)->push_back(static_cast<char>(ch));
  };
  auto run = [&](const char* format, ...) {
    va_list args;
    va_start(args, format);
    int count = format_to(out, &collected, format, args);
    va_end(args);
    return count;
  };
  // The count is 2 for "n=", 5 for the padded -7, none for the zero character and 3 for the run,
  // 10 in all. Comparing the std::string's full length below also proves that no zero byte reached
  // the callback.
  EXPECT_EQ(run("%s=%5d%c%3r", "n", -7, 0, '.'), 10);
  EXPECT_EQ(collected, "n=   -7...");
}

}  // namespace
