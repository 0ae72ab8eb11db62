// Field input on the test program VNPY99, key by key through the terminal
// harness: section 1 holds a field of every type and check, section 5 a
// mandatory field.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "tests/support/pty_session.h"
#include "tests/support/vntest_install.h"

namespace {

// The program reports below the form: the return code and position on one row and the stored
// values on two others, one above it and one below.
constexpr int kValues2Row = 18;
constexpr int kResultRow = 19;
constexpr int kValuesRow = 20;
constexpr int kPromptRow = 22;
constexpr int kMessageRow = 23;

// What one run left behind. `refused` covers the whole run, while the rows and the dump are those
// of the final screen.
struct Outcome {
  std::string result;
  std::string values;
  std::string values2;
  bool refused = false;
  std::string header;
  std::string dump;
};

// The day the programs of these tests take for today: a station date is set
// from it the first time a console runs a program.
constexpr char kToday[] = "2027-01-04 09:00";

class FieldsEndToEnd : public FieldTestProgram {
 protected:
  // Gives the program its clock through the environment. A console keeps the station date of its
  // first program, so a console number must not be used with two different days.
  PtyOptions options(int console = 0, const char* today = kToday) {
    PtyOptions o = FieldTestProgram::options(console);
    o.env.emplace_back(kTestClockVariable, today);
    return o;
  }

  // Runs section 1 with `keys` (sent after the first field is up) and
  // returns what the program reports; `keys` must finish the section.
  Outcome fields(const std::string& keys, const PtyOptions& o) {
    PtySession s(o);
    Outcome out;
    // EXPECT and not ASSERT, because an ASSERT cannot return from a function with a result. After
    // a failed wait the steps go on, and the caller still gets a screen dump.
    EXPECT_TRUE(s.started()) << s.start_error();
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
    s.send("F\r");
    EXPECT_TRUE(s.wait_for_row_text(3, "Text")) << s.screen_dump();
    // The keys go out in one piece without waiting between fields, so the program must take them
    // in order from its input. Keys that do not finish the section make the next wait fail.
    s.send(keys);
    EXPECT_TRUE(s.wait_for_row_text(kResultRow, "FIELDS")) << keys << "\n" << s.screen_dump();
    out.result = s.row_text(kResultRow);
    out.values = s.row_text(kValuesRow);
    out.values2 = s.row_text(kValues2Row);
    // Searches all output since the start, because a refusal followed by an accepted value need
    // not be on the final screen any more.
    out.refused = s.output().find("Invalid Entry") != std::string::npos;
    out.header = s.row_text(0);
    out.dump = s.screen_dump();
    return out;
  }
  Outcome fields(const std::string& keys) { return fields(keys, options()); }
};

// Key sequences as strings, so that a case can join them with typed text.
std::string down() { return pty_key_sequence(PtyKey::kDown); }
std::string up() { return pty_key_sequence(PtyKey::kUp); }
std::string left() { return pty_key_sequence(PtyKey::kLeft); }
std::string f9() { return pty_key_sequence(PtyKey::kF9); }

// Each case is a program run of its own. A ';n' at the start steps n input fields on from the
// first, so ';4' reaches the count and ';13' the upper-case field. That one is the last, which is
// why its case ends with Return and no semicolon. Where a refused value is followed directly by
// ';', the field keeps its old value, as in I=0.
TEST_F(FieldsEndToEnd, AnswersAreStoredByType) {
  const struct {
    const char* name;
    std::string keys;
    const char* in_values;  // expected part of row 20 or row 18
    bool refused;
  } cases[] = {
      {"change mode: 9 over 12345", "12345" + down() + up() + "9\r;\r", "T=9         |", false},
      {"insert mode: 9 before 12345", "12345" + down() + up() + f9() + "9\r;\r", "T=912345    |",
       false},
      {"';' alone ends the section", "abc\r;\r", "T=abc       |R=|D=0.00|", false},
      {"right-aligned text", "\rab\r;\r", "|R=      ab|", false},
      {"';4' goes to the count", ";4\r7\r;\r", "|D=0.00|F=0.00|I=7|", false},
      {"';3' skips three fields without storing", "abc" + down() + up() + ";3\r5\r;\r",
       "T=abc       |R=|D=0.00|F=5.00|I=0|", false},
      {"amount 99999.99 fits width 9", ";2\r99999.99\r;\r", "|D=99999.99|", false},
      {"amount 100000.00 does not", ";2\r100000.00\r99999.99\r;\r", "|D=99999.99|", true},
      {"count refuses 12.5", ";4\r12.5\r;\r", "|I=0|", true},
      {"count refuses 40000", ";4\r40000\r;\r", "|I=0|", true},
      {"count takes -32768", ";4\r-32768\r;\r", "|I=-32768|", false},
      {"byte refuses -1", ";5\r-1\r;\r", "|Y=0|", true},
      {"date completed from the station date", ";6\r1225\r;\r", "|J=12.25.27|", false},
      {"fixed point limit", ";3\r214748.37\r214748.36\r;\r", "|F=214748.36|", true},
      {"list check refuses D, takes b as B", ";8\rD\rb\r;\r", "C=B|", true},
      {"list check of type 3", ";9\r04\r02\r;\r", "|K=02|", true},
      {"range check", ";10\r25\r12\r;\r", "|G=12|", true},
      {"key check finds the employee", ";11\r999999\r000007\r;\r", "|E=000007|", true},
      {"record check", ";12\r0\r5\r;\r", "|N=5|", true},
      {"upper-case style", ";13\rxy\r", "|U=XY", false},
      {"Tab after moving does nothing", "ab" + left() + "\t\r;\r", "T=a         |", false},
      {"Tab at the start goes back", "ab\r\tcd\r;\r", "T=cd        |", false},
  };
  for (const auto& c : cases) {
    Outcome out = fields(c.keys);
    // The newline between the rows keeps an expected part from matching across the end of one and
    // the start of the other.
    std::string both = out.values + "\n" + out.values2;
    EXPECT_NE(both.find(c.in_values), std::string::npos) << c.name << "\n" << out.dump;
    EXPECT_EQ(out.refused, c.refused) << c.name << "\n" << out.dump;
    EXPECT_EQ(out.result, "FIELDS 0 POS 0") << c.name << "\n" << out.dump;
  }
}

// A console's station date comes from the clock of its first program; a
// date typed without a year, or '.' alone, is then of that date. Each case
// is a console of its own, so each gets its station date from its clock.
TEST_F(FieldsEndToEnd, DatesWithoutAYearAreOfTheStationDate) {
  const struct {
    const char* today;
    int console;
    std::string keys;
    const char* header_date;  // the end of the header's first row
    const char* in_values;
    bool refused;
  } cases[] = {
      {"2027-01-04 09:00", 1, ";6\r1225\r;\r", "01.04.27", "|J=12.25.27|", false},
      {"2027-01-04 09:00", 1, ";6\r.\r;\r", "01.04.27", "|J=01.04.27|", false},
      {"2099-12-31 23:59", 2, ";6\r.\r;\r", "12.31.99", "|J=12.31.99|", false},
      {"2099-12-31 23:59", 2, ";6\r0101\r;\r", "12.31.99", "|J=01.01.99|", false},
      {"2031-06-30 12:00", 3, ";6\r123031\r;\r", "06.30.31", "|J=12.30.31|", false},
      {"2028-02-29 12:00", 4, ";6\r0229\r;\r", "02.29.28", "|J=02.29.28|", false},
      {"2027-01-04 09:00", 5, ";6\r0229\r1225\r;\r", "01.04.27", "|J=12.25.27|", true},
      // The calendar has no 02.29.00: that day's station date is the 28th.
      {"2000-02-29 08:00", 7, ";6\r.\r;\r", "02.28.00", "|J=02.28.00|", false},
      {"2000-02-29 08:00", 7, ";6\r1225\r;\r", "02.28.00", "|J=12.25.00|", false},
  };
  // Consoles 1 and 7 come up twice, but with the same clock each time, so the date kept from the
  // first run fits the second. The year is always the station's, even for a day already past: 0101
  // on 12.31.99 gives 01.01.99. In 2027 0229 is refused, in 2028 it is taken.
  for (const auto& c : cases) {
    Outcome out = fields(c.keys, options(c.console, c.today));
    const std::string both = out.values + "\n" + out.values2;
    // Shows that the console really took its date from this case's clock, on which the expected
    // completion rests.
    EXPECT_TRUE(out.header.ends_with(c.header_date)) << c.today << "\n" << out.dump;
    EXPECT_NE(both.find(c.in_values), std::string::npos) << c.today << " " << c.keys << "\n"
                                                         << out.dump;
    EXPECT_EQ(out.refused, c.refused) << c.today << " " << c.keys << "\n" << out.dump;
  }
}

// 2027 is not a leap year, so its 29 February must stop the program with status 2 before any menu.
// No other test here uses console 6.
TEST_F(FieldsEndToEnd, AClockOfADayThatDoesNotExistEndsTheProgram) {
  PtySession s(options(6, "2027-02-29"));
  ASSERT_TRUE(s.started()) << s.start_error();
  EXPECT_EQ(s.wait_for_exit(), 2) << s.screen_dump();
  EXPECT_NE(s.output().find("VN_TEST_CLOCK=2027-02-29 is not a moment"), std::string::npos)
      << s.output();
}

TEST_F(FieldsEndToEnd, StoredValuesAreShownInTheirFields) {
  PtySession s(options());
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
  s.send("F\r");
  // Row 5 is read right after this wait without one of its own, so the test counts on row 16 being
  // drawn later than the amount.
  ASSERT_TRUE(s.wait_for_row_text(16, "display")) << s.screen_dump();
  EXPECT_EQ(s.row_text(5), "  Amount                0.00") << s.screen_dump();
  EXPECT_EQ(s.row_text(16), "  Shown             display") << "display-only field\n"
                                                           << s.screen_dump();
  s.send("\r\r12.5\r");
  // Waits for the amount to be redrawn with its two decimals before the semicolon is sent, since
  // the end of the section could change the screen.
  ASSERT_TRUE(s.wait_for_row_text(5, "   12.50")) << s.screen_dump();
  s.send(";\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "FIELDS 0")) << s.screen_dump();
}

// Both entries happen in one session, because the position -2 returned by the first has to be
// still there for the second. When the section then finishes normally, the position is 0 again.
TEST_F(FieldsEndToEnd, BackingOutOfTheFirstFieldReentersAtTheLast) {
  PtySession s(options());
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
  s.send("F\r");
  ASSERT_TRUE(s.wait_for_row_text(3, "Text")) << s.screen_dump();
  s.send_key(PtyKey::kUp);
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "FIELDS 45 POS -2")) << s.screen_dump();
  s.send("F\r");
  ASSERT_TRUE(s.wait_for_row_text(3, "Text")) << s.screen_dump();
  // The text on row 3 can arrive before the cursor is placed, so the remaining output is taken in
  // before the cursor is read. Row 17 is the upper-case field, the last of the section.
  s.drain();
  EXPECT_EQ(s.cursor_row(), 17) << s.screen_dump();
  EXPECT_EQ(s.cursor_column(), 20) << s.screen_dump();
  s.send("xy\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "FIELDS 0 POS 0")) << s.screen_dump();
  EXPECT_NE(s.row_text(kValues2Row).find("|U=XY"), std::string::npos) << s.screen_dump();
}

TEST_F(FieldsEndToEnd, HelpOfAField) {
  PtySession s(options());
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
  s.send("F\r");
  ASSERT_TRUE(s.wait_for_row_text(3, "Text")) << s.screen_dump();
  s.send_key(PtyKey::kF1);
  ASSERT_TRUE(s.wait_for_text("Any text of up to ten characters.")) << s.screen_dump();
  s.send_key(PtyKey::kEscape);
  // Takes in the output after Escape before typing on. An Escape followed at once by other
  // characters can be read as the start of a key sequence, and the answer would be lost.
  s.drain();
  s.send("ok\r;\r");
  ASSERT_TRUE(s.wait_for_row_text(kResultRow, "FIELDS 0")) << s.screen_dump();
  EXPECT_NE(s.row_text(kValuesRow).find("T=ok "), std::string::npos) << s.screen_dump();
}

class MandatoryEndToEnd : public FieldTestProgram {
 protected:
  // Goes through the second menu to the mandatory section, plays `keys`, which must finish it, and
  // returns the result row: the return code, then the three stored texts in quotes. `refused` is
  // always written, so it must not be null; `output` may be.
  std::string must(const std::string& keys, bool* refused, std::string* output = nullptr) {
    PtySession s(options());
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestMenu)) << s.screen_dump();
    s.send("O\r");
    EXPECT_TRUE(s.wait_for_row_text(kPromptRow, kFieldTestOtherMenu)) << s.screen_dump();
    s.send("M\r");
    EXPECT_TRUE(s.wait_for_row_text(5, "Required")) << s.screen_dump();
    s.send(keys);
    EXPECT_TRUE(s.wait_for_row_text(kResultRow, "MUST")) << keys << "\n" << s.screen_dump();
    *refused = s.output().find("Invalid Entry") != std::string::npos;
    if (output) *output = s.output();
    return s.row_text(kResultRow);
  }
};

// In the first case Down is refused on the blank field. After "ab" the two further Downs leave the
// optional fields, which stay empty, and end the section. Up is allowed on the blank field and
// returns 45.
TEST_F(MandatoryEndToEnd, MandatoryFieldMustBeFilled) {
  const struct {
    const char* name;
    std::string keys;
    const char* result;
    bool refused;
  } cases[] = {
      {"down on the blank field stays", down() + "ab\r" + down() + down(), "MUST 0 'ab   ' '' ''",
       true},
      {"';' on it stays", ";\rab\r;\r", "MUST 0 'ab   ' '' ''", true},
      {"filled at once", "abc\rde\rx y\r", "MUST 0 'abc  ' 'de   ' 'x y'", false},
      {"up backs out", up(), "MUST 45 '' '' ''", false},
  };
  for (const auto& c : cases) {
    bool refused = false;
    EXPECT_EQ(must(c.keys, &refused), c.result) << c.name;
    EXPECT_EQ(refused, c.refused) << c.name;
  }
}

TEST_F(MandatoryEndToEnd, InsertInAFullFieldRingsTheBell) {
  bool refused = false;
  std::string output;
  // Five characters fill the field. Up returns to it, F9 turns on inserting, and the 9 finds no
  // room, so 12345 must come back unchanged.
  std::string result = must("12345\r" + up() + f9() + "9\r\r\r", &refused, &output);
  EXPECT_EQ(result, "MUST 0 '12345' '     ' ''");
  // A bell leaves nothing on the screen, so it is looked for in the raw output.
  EXPECT_NE(output.find('\a'), std::string::npos);
}

}  // namespace
