/*
 * Drives the calculator engine with strings of keys and checks the state, the actions and the tape
 * lines it returns, with no screen involved. A key string is turned into key codes, each code goes
 * through calculator_key on one shared CalculatorState, and the effects are gathered in a KeyRun
 * for the test to compare. The number format and the tape ring are tested directly, on storage
 * that the tests supply.
 */
#include "dialogs/calculator_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/key_code.h"

namespace {

// Keys as a string: every character is its own key; 'b' is backspace, 'e'
// escape (lower-case letters are otherwise upper-cased by the engine, so
// these two are spelt out here and turned into their codes).
std::vector<int> keys_of(const std::string& text) {
  std::vector<int> keys;
  for (char c : text) {
    if (c == 'b') {
      keys.push_back(KEY_BACKSPACE);
    } else if (c == 'e') {
      keys.push_back(KEY_ESCAPE);
    } else if (c == '\r') {
      keys.push_back(KEY_RTN);
    } else {
      // Through unsigned char, so that a character above 0x7f cannot become a negative key code.
      keys.push_back(static_cast<unsigned char>(c));
    }
  }
  return keys;
}

// What is left after a whole key string: the tape gathers the lines of all keys and bells counts
// over all of them, but last_actions holds the last key's actions only.
struct KeyRun {
  CalculatorState state;
  std::vector<std::string> tape;
  int bells = 0;
  int last_actions = 0;
};

KeyRun run_keys(const std::string& text) {
  KeyRun run;
  for (int key : keys_of(text)) {
    CalculatorEffect effect = calculator_key(run.state, key);
    // Checked after every key: the record action is set exactly when the effect carries tape
    // lines, so a caller may rely on either one.
    EXPECT_EQ((effect.actions & kCalcRecord) != 0, !effect.tape_lines.empty()) << text;
    run.tape.insert(run.tape.end(), effect.tape_lines.begin(), effect.tape_lines.end());
    if (effect.actions & kCalcBell) ++run.bells;
    run.last_actions = effect.actions;
  }
  return run;
}

struct ArithmeticCase {
  const char* keys;
  double display;
  double entry;
};

TEST(CalculatorEngine, KeySequencesGiveTheirDisplayAndEntry) {
  // The engine works from left to right and shows four decimals. In "200+10%=" the percentage is
  // taken of the pending operand, 10% of 200 = 20, and "=" then adds it to give 220. A repeated
  // "=" adds the last operand again: 5, 8, 11. A result is rounded (2/3 gives 0.6667), while a
  // fifth typed decimal is refused, so "1.23456" stays 1.2345.
  const ArithmeticCase cases[] = {
      {"200+10%", 20, 20},
      {"200+10%=", 220, 220},
      {"2+3=", 5, 5},
      {"2+3==", 8, 8},
      {"2+3===", 11, 11},
      {"7*6\r", 42, 42},
      {"10/4=", 2.5, 2.5},
      {"1/3=", 0.3333, 0.3333},
      {"2/3=", 0.6667, 0.6667},
      {"5-8=", -3, -3},
      {"12.5n", -12.5, -12.5},
      {"1.23456", 1.2345, 1.2345},
      {"123b", 12, 12},
      {"1.25b", 1.2, 1.2},
      {"1.2bb", 1, 1},
      {"4+5=*2=", 18, 18},
      {"4+5=+", 9, 9},
      {"9+c", 0, 0},
      {"3+4c5=", 5, 5},
      {"3++4=", 7, 7},
      {"2+3=7", 7, 7},
      {"5+3=n+2=", -6, -6},
      {"5+3=n", -8, -8},
      // A recalled memory or a percentage is the operand of the operation
      // after it, as a typed number is.
      {"5wc40+y+2=", 47, 47},
      {"200+10%+5=", 225, 225},
      {"3+-1=", 2, 2},
  };
  for (const auto& c : cases) {
    KeyRun run = run_keys(c.keys);
    EXPECT_DOUBLE_EQ(run.state.display, c.display) << "keys " << c.keys;
    EXPECT_DOUBLE_EQ(run.state.entry, c.entry) << "keys " << c.keys;
    EXPECT_FALSE(run.state.display_error) << "keys " << c.keys;
  }
}

TEST(CalculatorEngine, DivisionByZeroShowsTheErrorAndClears) {
  KeyRun run = run_keys("25+5/0=");
  EXPECT_TRUE(run.state.display_error);
  EXPECT_EQ(run.state.accumulator, 0);
  EXPECT_EQ(run.state.entry, 0);
  // back() on an empty vector is undefined, so an empty tape has to stop the test here.
  ASSERT_FALSE(run.tape.empty());
  EXPECT_EQ(run.tape.back(), "Overflow Error");
  // The next number starts afresh.
  KeyRun after = run_keys("25+5/0=4+1=");
  // After the error the pending division is gone too: 4+1 gives 5 with nothing left over from
  // 25+5.
  EXPECT_FALSE(after.state.display_error);
  EXPECT_DOUBLE_EQ(after.state.display, 5);
}

TEST(CalculatorEngine, DigitsBeyondTheLimitsAreRefusedWithTheBell) {
  // A refused key rings once and leaves the entry as it was. The sign does not count as a digit:
  // in "999999999n9" the 9 after the sign change is still the tenth digit. In "1..5" only the
  // second point is refused, and the 5 still goes in as a decimal.
  struct Case {
    const char* keys;
    double entry;
    int bells;
  } cases[] = {
      {"999999999", 999999999, 0}, {"9999999999", 999999999, 1}, {"999999999n9", -999999999, 1},
      {"1.2345", 1.2345, 0},       {"1.23456", 1.2345, 1},       {"1..5", 1.5, 1},
  };
  for (const auto& c : cases) {
    KeyRun run = run_keys(c.keys);
    EXPECT_DOUBLE_EQ(run.state.entry, c.entry) << "keys " << c.keys;
    EXPECT_EQ(run.bells, c.bells) << "keys " << c.keys;
  }
}

// 9999999990 needs ten integer digits, one more than the calculator holds, so the entry falls to 0
// instead of keeping a cut number.
TEST(CalculatorEngine, ResultOutOfRangeIsAnError) {
  KeyRun run = run_keys("999999999*10=");
  EXPECT_TRUE(run.state.display_error);
  EXPECT_EQ(run.state.entry, 0);
  EXPECT_EQ(run.tape.back(), "Overflow Error");
}

TEST(CalculatorEngine, MemoryKeys) {
  // "m+" and "w" add to the memory, "m-" and "x" subtract, "y" recalls and "z" clears. "5w2x"
  // leaves 5-2 = 3. After "5m+cz" the entry is 5 although "c" had cleared it, because clearing the
  // memory hands its old value to the entry. In "5m+c2+y=" the recalled 5 is the second operand:
  // 2+5 = 7.
  struct Case {
    const char* keys;
    double memory;
    double entry;
  } cases[] = {
      {"5m+", 5, 5},  {"5m+3m+", 8, 3}, {"5m+2m-", 3, 2}, {"5w", 5, 5},
      {"5w2x", 3, 2}, {"5m+cy", 5, 5},  {"5m+cz", 0, 5},  {"5m+c2+y=", 5, 7},
  };
  for (const auto& c : cases) {
    KeyRun run = run_keys(c.keys);
    EXPECT_DOUBLE_EQ(run.state.memory, c.memory) << "keys " << c.keys;
    EXPECT_DOUBLE_EQ(run.state.entry, c.entry) << "keys " << c.keys;
  }
}

// The second "m+" would make 1999999998, past nine integer digits. The memory goes back to 0 and
// reports through its own flag, memory_error.
TEST(CalculatorEngine, MemoryOutOfRangeIsResetWithAnError) {
  KeyRun run = run_keys("999999999m+m+");
  EXPECT_TRUE(run.state.memory_error);
  EXPECT_EQ(run.state.memory, 0);
}

TEST(CalculatorEngine, LeavingKeys) {
  struct Case {
    const char* keys;
    int actions;
  } cases[] = {
      {"12q", kCalcLeave},
      {"12Q", kCalcLeave},
      {"12e", kCalcLeave},
      {"12s", kCalcLeave | kCalcSelectValue},
      {"12S", kCalcLeave | kCalcSelectValue},
  };
  for (const auto& c : cases) {
    KeyRun run = run_keys(c.keys);
    // Compared as a whole and not bit by bit, so an extra action on a leaving key fails as well.
    EXPECT_EQ(run.last_actions, c.actions) << "keys " << c.keys;
  }
}

// Both operands of every step, each with the key that took it, and the
// result of "=" on a line of its own, so the tape can be checked by hand.
TEST(CalculatorEngine, TapeShowsBothOperandsOfEveryStepAndTheResult) {
  // Operations have no precedence: "2+3*4=" lists 2, 3 and 4 and ends at 20, not 14. Digits alone
  // write nothing, so "1,234.5" has an empty tape. An error takes the place of the result line.
  struct Case {
    const char* keys;
    std::vector<std::string> tape;
  } cases[] = {
      // The value keeps its 15-character display width.
      {"40*21.25=", {"        40.0000  *", "        21.2500  =", "       850.0000"}},
      {"40*21.25\r", {"        40.0000  *", "        21.2500  =", "       850.0000"}},
      {"2+3*4=",
       {"         2.0000  +", "         3.0000  *", "         4.0000  =", "        20.0000"}},
      // A repeated "=" takes the constant operand again.
      {"2+3==",
       {"         2.0000  +", "         3.0000  =", "         5.0000",
        "         3.0000  =", "         8.0000"}},
      // Going on from a result names it with the next operation.
      {"4+5=*2=",
       {"         4.0000  +", "         5.0000  =", "         9.0000", "         9.0000  *",
        "         2.0000  =", "        18.0000"}},
      // A second operation key in a row replaces the first: the tape says so.
      {"3+-1=",
       {"         3.0000  +", "         3.0000  -", "         1.0000  =", "         2.0000"}},
      {"200+10%=",
       {"       200.0000  +", "        10.0000  %", "        20.0000  =", "       220.0000"}},
      {"5m+2x", {"         5.0000  M+", "         2.0000  M-"}},
      {"1,234.5", {}},
      {"7wyz", {"         7.0000  M+", "         7.0000  MR", "         7.0000  MC"}},
      {"1/0=", {"         1.0000  /", "         0.0000  =", "Overflow Error"}},
      {"999999999*10+", {"999,999,999.0000  *", "        10.0000  +", "Overflow Error"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_keys(c.keys).tape, c.tape) << "keys " << c.keys;
  }
}

TEST(CalculatorEngine, DisplayTextHasCommasAndTheSignBeforeTheFirstDigit) {
  // Values are padded on the left to 15 characters. Nine integer digits with their commas and four
  // decimals take 16, and the text then grows by one instead of losing a digit.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "         0.0000"},
      {220, "       220.0000"},
      {1234.5, "     1,234.5000"},
      {-1234567.25, "-1,234,567.2500"},
      {999999999.9999, "999,999,999.9999"},
      {-0.5, "        -0.5000"},
      {100, "       100.0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_calculator_value(c.value), c.text) << "value " << c.value;
  }
}

TEST(CalculatorEngine, TapeRingKeepsTheNewestEntries) {
  // The tape only points at this buffer, so the buffer must outlive it; three entries of
  // kTapeEntrySize bytes match the capacity set below.
  char storage[3 * kTapeEntrySize];
  CalculatorTape tape;
  tape.entries = storage;
  tape.capacity = 3;
  for (int i = 1; i <= 5; ++i) tape_add(tape, "entry " + std::to_string(i));
  EXPECT_EQ(tape.count, 3);
  std::string text;
  int number = 0;
  const char* expected[] = {"entry 3", "entry 4", "entry 5"};
  for (int row = 0; row < 3; ++row) {
    ASSERT_TRUE(tape_line(tape, row, &text, &number)) << "row " << row;
    EXPECT_EQ(text, expected[row]) << "row " << row;
    // Entries keep the number they were added with: after five additions to three places, 1 and 2
    // are gone and row 0 holds number 3.
    EXPECT_EQ(number, row + 3) << "row " << row;
  }
  EXPECT_FALSE(tape_line(tape, 3, &text, &number));
  // Printed oldest first, whatever the scroll.
  tape_scroll(tape, 1);
  EXPECT_EQ(tape_print_lines(tape),
            (std::vector<std::string>{"   3  entry 3", "   4  entry 4", "   5  entry 5"}));
  CalculatorState state;
  // The engine only asks for the print through its action; it has no access to the tape.
  EXPECT_EQ(calculator_key(state, 'p').actions, kCalcTapePrint);
  tape_clear(tape);
  EXPECT_FALSE(tape_line(tape, 0, &text, &number));
  EXPECT_TRUE(tape_print_lines(tape).empty());
}

TEST(CalculatorEngine, TapeScrollsBackOverOlderEntries) {
  char storage[kTapeMaxEntries * kTapeEntrySize];
  CalculatorTape tape;
  tape.entries = storage;
  tape.capacity = kTapeMaxEntries;
  for (int i = 1; i <= 20; ++i) tape_add(tape, std::to_string(i));
  std::string text;
  int number = 0;
  // Unscrolled, the newest entry stands on the last visible row.
  ASSERT_TRUE(tape_line(tape, kTapeVisible - 1, &text, &number));
  EXPECT_EQ(number, 20);
  // Far more than there is to scroll: the tape stops with the oldest entry on row 0. The step of
  // -1 below then moves one entry towards the newer ones, which puts number 2 there.
  tape_scroll(tape, 100);
  ASSERT_TRUE(tape_line(tape, 0, &text, &number));
  EXPECT_EQ(number, 1);
  EXPECT_EQ(text, "1");
  tape_scroll(tape, -1);
  ASSERT_TRUE(tape_line(tape, 0, &text, &number));
  EXPECT_EQ(number, 2);
}

}  // namespace
