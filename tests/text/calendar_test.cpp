/*
 * Checks the conversion between day numbers and eight-character date texts, and the completion of
 * typed dates. The separator carries the century: '/' stands for the 1900s and '.' for the 2000s,
 * with day 1 at 01/01/00. Completion reads the entry from the shared work_text and writes its
 * result back there, so each case fills it first. What is left is either a full date or 00/00/00.
 */
#include "text/calendar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/station_record.h"
#include "text/work_text.h"

namespace {

TEST(Calendar, EveryDayRoundTrips) {
  for (int32_t day = 1; day <= kLastDay; ++day) {
    // Copied into a string because the next call overwrites the returned text.
    std::string text = date_to_text(day);
    ASSERT_EQ(text.size(), 8u) << "day " << day;
    ASSERT_EQ(text_to_date(text.c_str()), day) << "day " << day << " text " << text;
  }
}

// The calendar counts 1900 as a leap year and 2000 as a common one, the reverse of the Gregorian
// rule. So 02/29/00 is day 60 and 1900 ends on day 366, while 02.28.00 on day 36584 is followed
// directly by 03.01.00 on day 36585.
TEST(Calendar, NamedDays) {
  struct {
    int32_t day;
    const char* text;
  } cases[] = {
      {1, "01/01/00"},     {59, "02/28/00"},    {60, "02/29/00"},    {61, "03/01/00"},
      {366, "12/31/00"},   {367, "01/01/01"},   {36525, "12/31/99"}, {36526, "01.01.00"},
      {36584, "02.28.00"}, {36585, "03.01.00"}, {38045, "02.29.04"}, {73049, "12.31.99"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(date_to_text(c.day), c.text) << "day " << c.day;
    EXPECT_EQ(text_to_date(c.text), c.day) << "text " << c.text;
  }
}

// Days below 1 give the zero date, while days past the end stay at the last date, 12.31.99, which
// is day 73049.
TEST(Calendar, OutOfRangeDays) {
  EXPECT_STREQ(date_to_text(0), "00/00/00");
  EXPECT_STREQ(date_to_text(-5), "00/00/00");
  EXPECT_STREQ(date_to_text(100000), "12.31.99");
  EXPECT_STREQ(date_to_text(73050), "12.31.99");
}

// This conversion does not reject bad dates: blanks count as zeros, and month 99 of 1900 gives
// 367, one day after the 366 days of that year.
TEST(Calendar, TextToDateToleratesOddTexts) {
  EXPECT_EQ(text_to_date(" 1/ 2/ 0"), 2);
  EXPECT_EQ(text_to_date("01-01-00"), 1);  // anything but '.' is the 1900s
  EXPECT_EQ(text_to_date(""), 0);
  // A month beyond 12 must not read past the month table.
  EXPECT_EQ(text_to_date("99/01/00"), 367);
}

// Both calls return the same buffer, so a caller that needs two dates at once must copy the first.
TEST(Calendar, StaticTextIsOverwritten) {
  const char* first = date_to_text(1);
  const char* second = date_to_text(2);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "01/02/00");
}

struct EntryCase {
  const char* typed;
  const char* station;
  const char* expected;
};

TEST(CompleteDateEntry, FormsAndInvalidEntries) {
  // An entry without a year takes year and separator from the station date, even when typed with a
  // point: "12.25" at 06/15/95 becomes 12/25/95. Six digits bring their own year but take the
  // station's century, so "122596" at 06.15.01 becomes 12.25.96. A full date with separators keeps
  // its own century, a dash counting as '/'. A leading point stands for the station date itself.
  const EntryCase cases[] = {
      {"0229", "06.15.00", "00/00/00"},  // 2000 is not a leap year of the '.' series
      {"0229", "06/15/00", "02/29/00"},  // 1900 is one of the '/' series
      {"02.29.04", "06/15/95", "02.29.04"},
      {"1225", "06/15/95", "12/25/95"},
      {"1225", "06.15.03", "12.25.03"},
      {"13/01/99", "06/15/95", "00/00/00"},
      {".", "06/15/95", "06/15/95"},
      {".xyz", "06.15.01", "06.15.01"},
      {"12/25", "06/15/95", "12/25/95"},
      {"12.25", "06/15/95", "12/25/95"},
      {"12/25", "12.25.26", "12.25.26"},
      {"122596", "06.15.01", "12.25.96"},
      {"12-25-96", "06.15.01", "12/25/96"},
      {"04/31/96", "06/15/95", "00/00/00"},
      {"00/10/96", "06/15/95", "00/00/00"},
      {"01/00/96", "06/15/95", "00/00/00"},
      {"02/29/97", "06/15/95", "00/00/00"},
      {"02.28.00", "06/15/95", "02.28.00"},
      {"1", "06/15/95", "00/00/00"},
      {"123", "06/15/95", "00/00/00"},
      {"1234567", "06/15/95", "00/00/00"},
      {"", "06/15/95", "00/00/00"},
      {"ab/cd/ef", "06/15/95", "00/00/00"},
      {" 1/ 5/96", "06/15/95", "01/05/96"},
      {"1225    ", "06/15/95", "12/25/95"},
      {"12/25/96  ", "06/15/95", "12/25/96"},
      // Entries that are no date: the numbers must be digits, and a digit
      // where a separator belongs is another form, not a date.
      {"134599", "06/15/95", "00/00/00"},
      {"023024", "06/15/95", "00/00/00"},
      {"abcdef", "06/15/95", "00/00/00"},
      {"1/2/3", "06/15/95", "00/00/00"},
      {"1a2b", "06/15/95", "00/00/00"},
      {"12/2x/96", "06/15/95", "00/00/00"},
      {"1 /05/96", "06/15/95", "00/00/00"},
      {"01021997", "06/15/95", "00/00/00"},
      {"12345", "06/15/95", "00/00/00"},
      {"12/25/9", "06/15/95", "00/00/00"},
      {"+1/05/96", "06/15/95", "00/00/00"},
      {"00/00/00", "06/15/95", "00/00/00"},
  };
  for (const EntryCase& c : cases) {
    std::strcpy(work_text, c.typed);
    bool valid = complete_date_entry(c.station);
    EXPECT_STREQ(work_text, c.expected) << "typed '" << c.typed << "' station " << c.station;
    // A typed 00/00/00 returns false just as a wrong entry does; is_no_date_entry is what tells
    // the two apart.
    EXPECT_EQ(valid, std::strcmp(c.expected, kNoDateText) != 0) << "typed '" << c.typed << "'";
  }
}

// Only the form with '/' is the zero date here, with or without blanks around it; zeros with
// points or without separators are not.
TEST(CompleteDateEntry, BlanksAndTheZeroDateMeanNoDate) {
  const struct {
    const char* text;
    bool no_date;
  } cases[] = {
      {"", true},          {"   ", true},     {"00/00/00", true}, {" 00/00/00 ", true},
      {"00.00.00", false}, {"000000", false}, {"0", false},       {"01/01/00", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_no_date_entry(c.text), c.no_date) << "'" << c.text << "'";
}

TEST(CompleteDateEntry, UnterminatedWorkTextIsCut) {
  // Fills the buffer to its last byte, leaving no terminator, so the function has to set one
  // before it can treat the entry as a string.
  std::memset(work_text, '1', kWorkTextSize);
  complete_date_entry("06/15/95");
  EXPECT_STREQ(work_text, "00/00/00");
}

TEST(CompleteDateEntry, TakesTheStationRecordsDate) {
  // The record is shared with other tests. The check below is an EXPECT, which lets the test run
  // on to the line that restores it; a failing ASSERT would return first.
  StationRecord saved = station_record;
  set_station_text(station_record, kStationDate, kStationDateWidth, "06.15.03");
  std::strcpy(work_text, "1225");
  complete_date_entry();
  EXPECT_STREQ(work_text, "12.25.03");
  station_record = saved;
}

}  // namespace
