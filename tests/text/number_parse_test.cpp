#include "text/number_parse.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ParseNumber, Doubles) {
  struct {
    const char* text;
    double expected;
  } cases[] = {
      {"  12.50- ", -12.5}, {"-12.5", -12.5}, {"-12.5-", -12.5}, {"+3", 3.0},     {"", 0.0},
      {"   ", 0.0},         {".5", 0.5},      {"-", 0.0},        {"1e3", 1000.0}, {"12abc", 12.0},
      {"0012", 12.0},       {"  7  ", 7.0},
  };
  for (const auto& c : cases) {
    double v = -999;
    EXPECT_EQ(parse_double(c.text, &v), 0) << "input: '" << c.text << "'";
    EXPECT_DOUBLE_EQ(v, c.expected) << "input: '" << c.text << "'";
  }
}

TEST(ParseNumber, NotANumberStoresNothing) {
  const char* texts[] = {"abc", "x1", "*", "-abc", "--5", "1e999"};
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

TEST(ParseNumber, LongTextIsCutNotOverrun) {
  std::string text(1000, '1');
  double v = 0;
  EXPECT_EQ(parse_double(text.c_str(), &v), 0);
  EXPECT_GT(v, 1e250);
}

}  // namespace
