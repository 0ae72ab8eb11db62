#pragma once
// The arithmetic of the calculator, without a screen: one call per key, and
// the tape ring. Values are doubles rounded to four decimals.
#include <string>
#include <vector>

// Digits may build a value within these bounds; a result outside the
// display range is an error. The bounds are the calculator's own and are
// not symmetric.
constexpr double kCalcEntryLimit = 999999999.9999;
constexpr double kCalcDisplayHigh = 999999999.9999;
constexpr double kCalcDisplayLow = -999999999.999;
// What a division by zero gives: out of range, so it shows as an error.
constexpr double kCalcDivideByZero = -9999999999.0;
constexpr int kCalcDecimals = 4;
constexpr int kCalcMaxDecimals = 4;

// Key codes of the keypad letters (the memory keys have letters of their
// own so that one key press is one keypad entry).
constexpr int kCalcKeyMemoryClear = 'Z';
constexpr int kCalcKeyMemoryRecall = 'Y';
constexpr int kCalcKeyMemoryMinus = 'X';
constexpr int kCalcKeyMemoryPlus = 'W';
constexpr int kCalcKeyMemory = 'M';
constexpr int kCalcKeySelect = 'S';
constexpr int kCalcKeyQuit = 'Q';
constexpr int kCalcKeyClear = 'C';
constexpr int kCalcKeyNegate = 'N';
constexpr int kCalcKeyTapeClear = 'T';
constexpr int kCalcKeyTapePrint = 'P';
constexpr int kCalcKeyPercent = '%';
constexpr int kCalcKeyEquals = '=';

struct CalculatorState {
  double accumulator = 0;
  double entry = 0;
  double memory = 0;
  double display = 0;       // the value on the display line
  double constant = 0;      // operand of a repeated "="
  int pending = 0;          // '+', '-', '*', '/' or 0
  int last_operation = 0;   // operation a repeated "=" applies again
  int point = 0;            // 0 = no point typed, else 1 + decimals typed
  bool memory_key = false;  // an "M" was typed
  bool new_entry = true;    // the next digit starts a new entry at 0
  bool after_equals = false;
  bool after_operation = false;  // the last key was + - * / (no operand since)
  bool display_error = false;
  bool memory_error = false;
};

// What a key asks the screen to do.
constexpr int kCalcShowDisplay = 1;
constexpr int kCalcShowMemory = 2;
constexpr int kCalcRecord = 4;  // add tape_lines to the tape
constexpr int kCalcBell = 8;
constexpr int kCalcLeave = 16;
constexpr int kCalcSelectValue = 32;
constexpr int kCalcHelp = 64;
constexpr int kCalcTapeClear = 128;
constexpr int kCalcTapeUp = 256;
constexpr int kCalcTapeDown = 512;
constexpr int kCalcTapePrint = 1024;  // print the tape (calculator.h)

// The tape shows both operands of every step: each operation and "=" add
// the operand they took with their label ("        40.0000  *",
// "        21.2500  ="), and "=" adds its result on a line of its own
// ("       850.0000"); a result out of range adds "Overflow Error".
struct CalculatorEffect {
  int actions = 0;
  std::vector<std::string> tape_lines;  // oldest first
};

// Applies one translated key (lower-case letters count as upper case, RTN as
// "=").
CalculatorEffect calculator_key(CalculatorState& state, int key);

// The value as the display shows it: four decimals, commas between the
// thousands of the integer part, the minus sign before the first digit,
// right-aligned in 15 characters.
std::string format_calculator_value(double value);
bool in_display_range(double value);
// The keypad: where each key is drawn in the window, its label and its key
// code. Ends with a row whose row and column are -1.
struct KeypadKey {
  int row;
  int column;
  const char* label;
  int code;
};
extern const KeypadKey calculator_keypad[];

// The keypad label of a key code ("M+" for 'W', ...), "" for none.
const char* calculator_key_label(int code);

// The tape: a ring of 26-byte entries in storage the caller provides.
constexpr int kTapeEntrySize = 26;
constexpr int kTapeMaxEntries = 131;
constexpr int kTapeVisible = 13;
// Tape entry numbers start again at 1 after this one.
constexpr int kTapeMaxNumber = 9999;

struct CalculatorTape {
  char* entries = nullptr;  // capacity * kTapeEntrySize bytes
  int capacity = 0;
  int count = 0;        // entries held, at most capacity
  int next = 0;         // ring index of the next entry
  int last_number = 0;  // number of the newest entry
  int scroll = 0;       // visible lines moved back from the newest
};

void tape_add(CalculatorTape& tape, const std::string& text);
void tape_clear(CalculatorTape& tape);
// Line `row` (0 = top) of the visible part: the entry's text and number, or
// false when that line is empty.
bool tape_line(const CalculatorTape& tape, int row, std::string* text, int* number);
void tape_scroll(CalculatorTape& tape, int delta);
// The tape's entries, oldest first, each as its number and text ("%4d  %s").
std::vector<std::string> tape_print_lines(const CalculatorTape& tape);
