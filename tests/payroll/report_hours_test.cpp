/*
 * Checks the text that format_report_hours makes of a number of hours, with decimal hours or hours
 * and minutes both as the stored and as the shown form. The two forms are chosen in the global
 * control_record, so the fixture saves it before a test and puts it back afterwards.
 */
#include "payroll/report_hours.h"

#include <gtest/gtest.h>

#include <string>

#include "payroll/control_record.h"

namespace {

class ReportHours : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = control_record; }
  void TearDown() override { control_record = saved_; }
  ControlRecord saved_;
};

struct HoursCase {
  int stored_hmm;
  int shown_hmm;
  double value;
  int width;
  const char* expected;
};

// Stored as hours and minutes, 40.20 is 40 hours 20 minutes; 20 / 60 gives 40.3333 in decimal. The
// last column is for the sign, blank unless the value is negative.
const HoursCase kHoursCases[] = {
    {0, 0, 7.5, 10, "   7.5000 "},
    {0, 0, -7.5, 10, "   7.5000-"},
    {0, 1, 7.5, 10, "     7:30 "},
    {0, 1, -0.25, 10, "     0:15-"},
    {1, 1, 7.30, 10, "     7:30 "},
    {1, 0, 7.30, 10, "   7.5000 "},
    {1, 0, 40.20, 10, "  40.3333 "},
    {1, 0, -1.45, 12, "     1.7500-"},
    {0, 0, 0, 10, "   0.0000 "},
    {0, 1, 0, 10, "     0:00 "},
    // 7.9999 decimal hours are 7 hours and 59.994 minutes: shown as 8:00,
    // not as 7:60.
    {0, 1, 7.9999, 10, "     8:00 "},
    // Totals wider than the width keep all their digits.
    {0, 0, 123456789.5, 10, "123456789.5000 "},
    {0, 1, 2000000.5, 10, "2000000:30 "},
    {0, 0, 1e12, 10, "**********"},
    {0, 0, 80, 13, "     80.0000 "},
};

TEST_F(ReportHours, WritesBothStoredAndShownForms) {
  for (const HoursCase& c : kHoursCases) {
    control_record.hours_stored_hmm = c.stored_hmm;
    control_record.hours_shown_hmm = c.shown_hmm;
    char text[kReportHoursTextSize];
    format_report_hours(text, c.value, c.width);
    EXPECT_EQ(std::string(text), c.expected)
        << c.value << " stored " << c.stored_hmm << " shown " << c.shown_hmm;
  }
}

}  // namespace
