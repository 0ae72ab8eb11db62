/*
 * Table-driven checks of printing, reading and adding hours, where a value is either decimal hours
 * (7.5) or hours with the minutes after the point (7.30). Two switches in the global
 * control_record choose the stored and the shown form, so the tests that depend on them run in a
 * fixture that saves the record, sets the switches for each row and restores the record
 * afterwards. Conversions, addition and division are tested without the fixture, because they are
 * handed what they need as arguments.
 */
#include "payroll/hours.h"

#include <gtest/gtest.h>

#include <string>

#include "payroll/control_record.h"
#include "text/number_parse.h"

namespace {

class HoursForm : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = control_record; }
  void TearDown() override { control_record = saved_; }
  void use(int stored_hmm, int shown_hmm) {
    control_record.hours_stored_hmm = stored_hmm;
    control_record.hours_shown_hmm = shown_hmm;
  }
  ControlRecord saved_;
};

struct FormatCase {
  int stored_hmm;
  int shown_hmm;
  double value;
  int width;
  const char* expected;
};

// The last column holds the sign, a minus or a blank, so a width of 10 leaves nine for the number.
// 1234.5 becomes 1234.5000 and just fits, while 12345.0 would need ten and gives stars. Stored as
// minutes, -1.45 is 1 hour 45, shown in decimals as 1.7500-.
const FormatCase kFormatCases[] = {
    {0, 1, -7.5, 10, "     7:30-"},
    {0, 0, 7.5, 10, "   7.5000 "},
    {0, 0, -7.5, 10, "   7.5000-"},
    {1, 1, 7.30, 10, "     7:30 "},
    {1, 0, 7.30, 10, "   7.5000 "},
    {1, 0, -1.45, 10, "   1.7500-"},
    {1, 0, 0.20, 10, "   0.3333 "},
    // A negative width shows the stored form, whatever the display switch.
    {1, 0, 7.30, -10, "     7:30 "},
    {0, 1, 7.5, -10, "   7.5000 "},
    // Minutes that round to 60 carry into the hours.
    {0, 1, 7.999, 10, "     8:00 "},
    {1, 1, 7.599, 10, "     8:00 "},
    {0, 1, 0.0, 10, "     0:00 "},
    {1, 1, 123.05, 10, "   123:05 "},
    // Too wide for the field: stars, never a cut number.
    {0, 0, 123456.0, 10, "**********"},
    {0, 1, 1234567.0, 10, "**********"},
    {0, 0, 1e300, 10, "**********"},
    {0, 0, 12345.0, 10, "**********"},
    {0, 0, 1234.5, 10, "1234.5000 "},
};

TEST_F(HoursForm, FormatHoursInEveryForm) {
  for (const FormatCase& c : kFormatCases) {
    use(c.stored_hmm, c.shown_hmm);
    char buffer[40];
    format_hours(c.value, c.width, buffer);
    EXPECT_EQ(std::string(buffer), c.expected)
        << "value " << c.value << " width " << c.width << " stored " << c.stored_hmm << " shown "
        << c.shown_hmm;
  }
}

struct ParseCase {
  int stored_hmm;
  const char* text;
  double expected;
};

// With minutes stored, a single digit after the colon counts as tens (7:3 is 7.30) and minutes
// past 59 carry: -1:90 is 1 hour plus 90 minutes, 2 hours 30, with the sign put back, so -2.30.
const ParseCase kParseCases[] = {
    {1, "7:3", 7.30},      {1, "7:90", 8.30},   {1, "-0:30", -0.30},    {1, "1:30-", -1.30},
    {1, "  7:30  ", 7.30}, {1, "7", 7.00},      {1, "7;15", 7.15},      {1, "7.45", 7.45},
    {1, "-2:30", -2.30},   {1, "0:75", 1.15},   {1, "-1:90", -2.30},    {1, "", 0.0},
    {1, "12:", 12.00},     {0, "7.5", 7.5},     {0, "1.23456", 1.2346}, {0, "7.5-", -7.5},
    {0, " 8 ", 8.0},       {0, "-0.25", -0.25},
};

TEST_F(HoursForm, ParseHoursInEveryForm) {
  for (const ParseCase& c : kParseCases) {
    use(c.stored_hmm, 0);
    EXPECT_NEAR(parse_hours(c.text), c.expected, 1e-9)
        << "'" << c.text << "' stored " << c.stored_hmm;
  }
}

// What is typed is read back as it was shown.
TEST_F(HoursForm, ShownHoursParseBackToTheStoredValue) {
  const double values[] = {7.30, -0.30, 12.59, 0.05, 100.00};
  for (double v : values) {
    use(1, 1);
    char buffer[40];
    format_hours(v, 10, buffer);
    EXPECT_NEAR(parse_hours(buffer), v, 1e-9) << "'" << buffer << "'";
  }
}

struct CheckCase {
  int stored_hmm;
  const char* text;
  int expected;
};

const CheckCase kCheckCases[] = {
    {1, "7:30", 0},
    {1, " 7:30- ", 0},
    {1, "-0:30", 0},
    {1, "", 0},
    {1, "7:3x", kMsgNotANumber},
    {1, "abc", kMsgNotANumber},
    {1, "7:30:10", kMsgNotANumber},
    {1, "1-:30", kMsgNotANumber},
    {0, "7.25", 0},
    {0, "7.2.5", kMsgNotANumber},
    {0, "x", kMsgNotANumber},
};

TEST_F(HoursForm, CheckHoursTextRefusesWhatIsNotHours) {
  for (const CheckCase& c : kCheckCases) {
    use(c.stored_hmm, 0);
    EXPECT_EQ(check_hours_text(c.text), c.expected) << "'" << c.text << "' stored " << c.stored_hmm;
  }
}

TEST(Hours, ConversionsBetweenForms) {
  EXPECT_NEAR(hours_to_decimal(7.30), 7.5, 1e-9);
  EXPECT_NEAR(hours_to_decimal(-1.45), -1.75, 1e-9);
  EXPECT_NEAR(decimal_to_hours(7.5), 7.30, 1e-9);
  EXPECT_NEAR(decimal_to_hours(-1.75), -1.45, 1e-9);
  EXPECT_NEAR(decimal_to_hours(0.3333), 0.20, 1e-9);
}

TEST(Hours, AddHoursInBothForms) {
  // 45 and 30 minutes make 75, so an hour is carried and 15 minutes stay: 8.15. With 0 as the last
  // argument the same numbers add as plain decimals.
  EXPECT_NEAR(add_hours(7.45, 0.30, 1), 8.15, 1e-9);
  EXPECT_NEAR(add_hours(7.45, 0.30, 0), 7.75, 1e-9);
  EXPECT_NEAR(add_hours(0.59, 0.01, 1), 1.00, 1e-9);
  EXPECT_NEAR(add_hours(1.23456, 0.0, 0), 1.2346, 1e-9);
}

TEST(ControlRecord, NoStandardHoursGivesZeroInsteadOfFailing) {
  EXPECT_EQ(divide_by_standard_hours(40.0, 0), 0.0);
  EXPECT_EQ(divide_by_standard_hours(40.0, 8), 5.0);
}

}  // namespace
