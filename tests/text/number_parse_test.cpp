#include "text/number_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ParseNumber, Doubles) {
  struct {
    const char* text;
    double expected;
  } cases[] = {
      {"  12.50- ", -12.5},
      {"-12.5", -12.5},
      {"-12.5-", -12.5},
      {"+3", 3.0},
      {"", 0.0},
      {"   ", 0.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"-", 0.0},
      {"0012", 12.0},
      {"  7  ", 7.0},
      // Thousands separators as the calculator shows amounts.
      {"1,500.50", 1500.5},
      {"1,234,567.25-", -1234567.25},
      {"-999,999,999.9999", -999999999.9999},
      {"12,345", 12345.0},
  };
  for (const auto& c : cases) {
    double v = -999;
    EXPECT_EQ(parse_double(c.text, &v), 0) << "input: '" << c.text << "'";
    EXPECT_DOUBLE_EQ(v, c.expected) << "input: '" << c.text << "'";
  }
}

TEST(ParseNumber, NotANumberStoresNothing) {
  const char* texts[] = {
      "abc",
      "x1",
      "*",
      "-abc",
      "--5",
      "1e999",
      // Text after the number, which the reading once stopped at.
      "12abc",
      "12a",
      "1.2.3",
      "12/12/97",
      "12 50",
      "7:30",
      "5+",
      // Exponents, hexadecimal and the names of special doubles.
      "1e3",
      "1e2",
      "1E2",
      "0x10",
      "inf",
      "nan",
      // Thousands separators out of place: a decimal comma is not a number.
      "1,50",
      "1,5000",
      "1500,000",
      ",500",
      "1,,500",
      "1,500,",
      "1.500,5",
      // A point without digits.
      ".",
      "-.",
  };
  for (const char* text : texts) {
    double v = 4.25;
    EXPECT_EQ(parse_double(text, &v), kMsgNotANumber) << "input: '" << text << "'";
    EXPECT_EQ(v, 4.25) << "input: '" << text << "'";
  }
  int16_t i = 9;
  EXPECT_EQ(parse_number("12", &i, 'X'), kMsgNotANumber);
  EXPECT_EQ(i, 9);
}

TEST(ParseNumber, IntegersTruncateTowardZero) {
  struct {
    const char* text;
    int16_t expected16;
    int32_t expected32;
  } cases[] = {
      {"12.9", 12, 12},
      {"12.9-", -12, -12},
      {"-32768", -32768, -32768},
      {"32767", 32767, 32767},
      {"65537", 1, 65537},
      {"100000", -31072, 100000},
      {"2147483648", 0, INT32_MIN},
      {"0.99", 0, 0},
  };
  for (const auto& c : cases) {
    int16_t i = -1;
    int32_t l = -1;
    EXPECT_EQ(parse_int(c.text, &i), 0) << "input: " << c.text;
    EXPECT_EQ(parse_long(c.text, &l), 0) << "input: " << c.text;
    EXPECT_EQ(i, c.expected16) << "input: " << c.text;
    EXPECT_EQ(l, c.expected32) << "input: " << c.text;
  }
}

TEST(ParseNumber, FixedTypeIsADouble) {
  double v = 0;
  EXPECT_EQ(parse_number("1.2345", &v, 'F'), 0);
  EXPECT_DOUBLE_EQ(v, 1.2345);
}

TEST(ParseNumber, LongTextsAreReadWholeNotCut) {
  double v = 0;
  EXPECT_EQ(parse_double(std::string(300, '1').c_str(), &v), 0);
  EXPECT_GT(v, 1e299);
  // Digits beyond any double are not a number, nor is a long number with a
  // letter past the first 255 characters.
  v = 4.25;
  EXPECT_EQ(parse_double(std::string(1000, '1').c_str(), &v), kMsgNotANumber);
  EXPECT_EQ(parse_double((std::string(300, '1') + "x").c_str(), &v), kMsgNotANumber);
  EXPECT_EQ(v, 4.25);
}

}  // namespace
