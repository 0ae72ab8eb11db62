/*
 * Turns each calculator key into a change of CalculatorState and a CalculatorEffect that tells the
 * screen what to do, and keeps the tape ring. calculator_key translates the key and hands it to a
 * helper, which updates the state and adds action bits and tape lines to the effect. Calculated
 * results go through round4 and then show_result, which catches values out of range and resets the
 * calculation. The tape functions work apart from the key state: recorded lines reach the ring
 * only when a caller passes them to tape_add.
 */
#include "dialogs/calculator_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "screen/key_code.h"
#include "text/format.h"
#include "text/number_text.h"

namespace {

double round4(double value) {
  round_decimal(value, kCalcDecimals, kRoundNearest);
  return value;
}

// An n of 0 gives 1, which remove_digit relies on when it takes away the last decimal.
double power_of_ten(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool is_operation(int key) { return key == '+' || key == '-' || key == '*' || key == '/'; }

double apply(int operation, double left, double right) {
  switch (operation) {
    case '+':
      return left + right;
    case '-':
      return left - right;
    case '*':
      return left * right;
    case '/':
      // A zero divisor needs no error path of its own: the value lies below kCalcDisplayLow, so
      // show_result reports it like an overflow.
      return right == 0 ? kCalcDivideByZero : left / right;
    default:
      return right;
  }
}

constexpr char kOverflowLine[] = "Overflow Error";

// A value and the label of its key (none for a result); out of range, the
// overflow line.
std::string tape_entry(double value, int code) {
  if (!in_display_range(value)) return kOverflowLine;
  // The display value keeps its width, so the tape's numbers line up.
  std::string text = format_calculator_value(value);
  if (code == 0) return text;
  text += "  ";
  text += calculator_key_label(code);
  return text;
}

// One key may record twice: "=" adds its operand and then the result or the overflow line, so the
// order of calls is the order of the lines.
void record(CalculatorEffect& effect, const std::string& line) {
  effect.actions |= kCalcRecord;
  effect.tape_lines.push_back(line);
}

// What C and a result out of range both drop: the running calculation and
// the entry (the memory stays).
void clear_calculation(CalculatorState& s) {
  s.accumulator = 0;
  s.entry = 0;
  s.display = 0;
  s.pending = 0;
  // With no last operation, equals_key does not use the constant, so that may keep its old value.
  s.last_operation = 0;
  s.new_entry = true;
  s.point = 0;
}

// Shows a result; one out of range is an error on the display and the
// tape, and resets the accumulator and the entry.
void show_result(CalculatorState& s, CalculatorEffect& effect, double value) {
  effect.actions |= kCalcShowDisplay;
  if (!in_display_range(value)) {
    record(effect, kOverflowLine);
    // clear_calculation leaves this flag set; the callers test it right after to avoid storing
    // state on top of the reset.
    s.display_error = true;
    clear_calculation(s);
    return;
  }
  s.display_error = false;
  s.display = value;
}

void change_memory(CalculatorState& s, CalculatorEffect& effect, double value) {
  effect.actions |= kCalcShowMemory;
  // A memory key ends the entry as an operation does.
  s.new_entry = true;
  s.after_equals = false;
  if (!in_display_range(value)) {
    // An overflowing memory falls back to 0, but the display and the running calculation are left
    // alone.
    s.memory = 0;
    s.memory_error = true;
    return;
  }
  s.memory = value;
  s.memory_error = false;
}

// A memory key is recorded with the value it moved: the display for M+ and
// M-, the memory for MR and MC.
void record_memory_key(CalculatorEffect& effect, double value, int code) {
  record(effect, tape_entry(value, code));
}

// A finished operand stays in the entry until the next digit or point replaces it, so an operation
// or "=" can still use it.
void start_entry_if_new(CalculatorState& s) {
  if (!s.new_entry) return;
  s.entry = 0;
  s.point = 0;
  s.new_entry = false;
  s.after_equals = false;
}

void type_digit(CalculatorState& s, CalculatorEffect& effect, int digit) {
  start_entry_if_new(s);
  // signbit also sees the -0 that a change of sign makes of a typed 0, so a 5 typed next gives -5.
  bool negative = std::signbit(s.entry);
  double value;
  if (s.point == 0) {
    value = s.entry * 10 + (negative ? -digit : digit);
    // At 999,999,999 another digit would make at least 9,999,999,990: the bell rings and the entry
    // stays as it was.
    if (value > kCalcEntryLimit || value < -kCalcEntryLimit) {
      effect.actions |= kCalcBell;
      return;
    }
  } else {
    int decimals = s.point - 1;
    if (decimals >= kCalcMaxDecimals) {
      effect.actions |= kCalcBell;
      return;
    }
    // With 12.3 entered, point is 2 and decimals 1, so typing 4 adds 4 / 100 and gives 12.34. No
    // limit check is needed here: the whole part is at most 999,999,999 and the decimals add at
    // most 0.9999.
    double step = digit / power_of_ten(decimals + 1);
    value = round4(negative ? s.entry - step : s.entry + step);
    ++s.point;
  }
  s.entry = value;
  s.display = value;
  s.display_error = false;
  effect.actions |= kCalcShowDisplay;
}

void type_point(CalculatorState& s, CalculatorEffect& effect) {
  start_entry_if_new(s);
  if (s.point != 0) {
    effect.actions |= kCalcBell;
    return;
  }
  s.point = 1;
  s.display = s.entry;
  effect.actions |= kCalcShowDisplay;
}

void remove_digit(CalculatorState& s, CalculatorEffect& effect) {
  // A result or a finished operand cannot be shortened digit by digit.
  if (s.new_entry) return;
  if (s.point > 1) {
    --s.point;
    // From 12.34 point drops to 2 and scale is 10, so 123.4 is cut to 123 and becomes 12.3. The
    // inner round4 matters: a typed 0.290 times 100 comes out just below 29, and trunc alone would
    // leave 0.28.
    double scale = power_of_ten(s.point - 1);
    s.entry = std::trunc(round4(s.entry * scale)) / scale;
    s.entry = round4(s.entry);
  } else if (s.point == 1) {
    s.point = 0;
  } else {
    s.entry = std::trunc(s.entry / 10);
  }
  s.display = s.entry;
  effect.actions |= kCalcShowDisplay;
}

void operation_key(CalculatorState& s, CalculatorEffect& effect, int key) {
  // Right after "=" or another operation there is no new operand: the key
  // only chooses what comes next, and the tape shows the value it goes on
  // from with the operation now chosen.
  if (s.after_equals || (s.after_operation && s.pending != 0)) {
    record(effect, tape_entry(s.accumulator, key));
    s.pending = key;
    s.after_equals = false;
    return;
  }
  record(effect, tape_entry(s.entry, key));
  // Operations run in the order typed, without precedence: 2 + 3 * 4 gives 5 at "*" and 20 at "=".
  double result = round4(s.pending == 0 ? s.entry : apply(s.pending, s.accumulator, s.entry));
  // Stored before show_result, which clears it again when the result is out of range.
  s.accumulator = result;
  show_result(s, effect, result);
  if (s.display_error) return;
  s.pending = key;
  s.new_entry = true;
  s.after_operation = true;
}

void equals_key(CalculatorState& s, CalculatorEffect& effect) {
  double result;
  double operand = s.entry;
  // "10 - 3 =" saves 3 and "-" and gives 7; each further "=" takes the next branch and subtracts 3
  // again, giving 4, then 1.
  if (s.pending != 0 && !s.after_equals) {
    s.constant = s.entry;
    s.last_operation = s.pending;
    result = apply(s.pending, s.accumulator, s.entry);
  } else if (s.after_equals && s.last_operation != 0) {
    operand = s.constant;
    result = apply(s.last_operation, s.accumulator, s.constant);
  } else {
    result = s.entry;
  }
  result = round4(result);
  record(effect, tape_entry(operand, kCalcKeyEquals));
  show_result(s, effect, result);
  // After an overflow the reset state must stand; going on would store the out-of-range result in
  // the accumulator.
  if (s.display_error) return;
  record(effect, tape_entry(result, 0));
  s.accumulator = result;
  // The result is kept in both places: a repeated "=" works on the accumulator, while after a
  // memory key the next operation takes the entry.
  s.entry = result;
  s.pending = 0;
  s.after_equals = true;
  s.new_entry = true;
  s.point = 0;
}

void percent_key(CalculatorState& s, CalculatorEffect& effect) {
  // The percentage typed is what the tape shows; its value becomes the
  // entry, the operand of the "=" that follows.
  record(effect, tape_entry(s.entry, kCalcKeyPercent));
  // For "200 + 10 %" the 10 becomes 0.1 and, times the accumulator, 20, so that "=" then gives
  // 220. An accumulator of 0 makes the percentage 0.
  double value = round4(s.entry * 0.01);
  value = round4(value * round4(s.accumulator));
  s.entry = value;
  show_result(s, effect, value);
  if (s.display_error) return;
  s.new_entry = true;
  s.after_equals = false;
}

void clear_key(CalculatorState& s, CalculatorEffect& effect) {
  clear_calculation(s);
  // clear_calculation leaves this flag and the error flag alone, so the C key resets them itself.
  s.after_equals = false;
  s.display_error = false;
  effect.actions |= kCalcShowDisplay;
}

// The memory becomes the operand of the next operation or "=", while new_entry makes the next
// digit replace it instead of extending it.
void recall_memory(CalculatorState& s, CalculatorEffect& effect) {
  s.entry = s.memory;
  s.display = s.memory;
  s.display_error = false;
  s.new_entry = true;
  s.after_equals = false;
  s.point = 0;
  effect.actions |= kCalcShowDisplay;
}

}  // namespace

// 999,999,999.9995 is in range, but its negative is not. A NaN fails both comparisons and so
// counts as out of range.
bool in_display_range(double value) {
  return value <= kCalcDisplayHigh && value >= kCalcDisplayLow;
}

std::string format_calculator_value(double value) {
  char digits[64];
  // The magnitude is formatted without a sign, so that the comma loop counts digits only.
  format_text(digits, "%.4lf", value < 0 ? -value : value);
  std::string text = digits;
  size_t point = text.find('.');
  if (point == std::string::npos) point = text.size();
  // Working leftwards from the point keeps the positions still to come valid: 1234567 gets a comma
  // at index 4, then at index 1.
  for (size_t i = point; i > 3; i -= 3)
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(i - 3), ',');
  // A tiny negative such as -0.00001 shows as 0.0000, without a minus sign.
  if (value < 0 && round4(value) != 0) text.insert(text.begin(), '-');
  // Large values can be wider than the column: 100,000,000.0000 has 16 characters and is returned
  // without padding.
  if (text.size() >= 15) return text;
  std::string shown(15 - text.size(), ' ');
  shown += text;
  return shown;
}

const KeypadKey calculator_keypad[] = {
    {5, 2, "MC", kCalcKeyMemoryClear},
    {5, 8, "7", '7'},
    {5, 13, "8", '8'},
    {5, 18, "9", '9'},
    {5, 23, "*", '*'},
    {7, 2, "MR", kCalcKeyMemoryRecall},
    {7, 8, "4", '4'},
    {7, 13, "5", '5'},
    {7, 18, "6", '6'},
    {7, 23, "/", '/'},
    {9, 2, "M-", kCalcKeyMemoryMinus},
    {9, 8, "1", '1'},
    {9, 13, "2", '2'},
    {9, 18, "3", '3'},
    {9, 23, "-", '-'},
    {11, 2, "M+", kCalcKeyMemoryPlus},
    {11, 8, "0", '0'},
    {11, 13, ".", '.'},
    {11, 18, "=", kCalcKeyEquals},
    {11, 23, "+", '+'},
    {13, 3, "S", kCalcKeySelect},
    {13, 7, "Q", kCalcKeyQuit},
    {13, 11, "C", kCalcKeyClear},
    {13, 15, "N", kCalcKeyNegate},
    {13, 19, "T", kCalcKeyTapeClear},
    {13, 23, "%", kCalcKeyPercent},
    {-1, -1, nullptr, 0},
};

const char* calculator_key_label(int code) {
  for (const KeypadKey* k = calculator_keypad; k->row >= 0; ++k) {
    if (k->code == code) return k->label;
  }
  return "";
}

CalculatorEffect calculator_key(CalculatorState& s, int key) {
  CalculatorEffect effect;
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  if (key == KEY_RTN) key = kCalcKeyEquals;
  // An "M" holds for one key only. Followed by "+" or "-" it becomes a memory key; before another
  // key it is dropped and that key acts as usual.
  if (s.memory_key) {
    s.memory_key = false;
    if (key == '+') key = kCalcKeyMemoryPlus;
    if (key == '-') key = kCalcKeyMemoryMinus;
  }
  // Any key that gives or changes the operand (a digit, a recalled memory,
  // a percentage, a change of sign) ends the run of operation keys, so that
  // the next operation takes it.
  const bool keeps_operation = is_operation(key) || key == kCalcKeyMemory || key == KEY_UP ||
                               key == KEY_DOWN || key == KEY_F1 || key == kCalcKeyTapeClear ||
                               key == kCalcKeyTapePrint;
  if (!keeps_operation) s.after_operation = false;
  if (key >= '0' && key <= '9') {
    type_digit(s, effect, key - '0');
  } else if (key == '.') {
    type_point(s, effect);
  } else if (key == KEY_BACKSPACE || key == KEY_DELETE || key == KEY_LEFT) {
    remove_digit(s, effect);
  } else if (is_operation(key)) {
    operation_key(s, effect, key);
  } else {
    switch (key) {
      case kCalcKeyEquals:
        equals_key(s, effect);
        break;
      case kCalcKeyPercent:
        percent_key(s, effect);
        break;
      case kCalcKeyNegate:
        s.entry = -s.entry;
        s.display = s.entry;
        // A result is both the entry and the accumulator: negate it as a whole.
        if (s.after_equals) s.accumulator = s.entry;
        effect.actions |= kCalcShowDisplay;
        break;
      case kCalcKeyMemory:
        s.memory_key = true;
        break;
      case kCalcKeyMemoryPlus:
        record_memory_key(effect, s.display, key);
        change_memory(s, effect, round4(s.memory + s.display));
        break;
      case kCalcKeyMemoryMinus:
        record_memory_key(effect, s.display, key);
        change_memory(s, effect, round4(s.memory - s.display));
        break;
      case kCalcKeyMemoryRecall:
        record_memory_key(effect, s.memory, key);
        recall_memory(s, effect);
        break;
      case kCalcKeyMemoryClear:
        record_memory_key(effect, s.memory, key);
        // Recall comes first so that MC still shows the value it clears: with 12.5 in memory,
        // display and entry become 12.5 and the memory 0.
        recall_memory(s, effect);
        change_memory(s, effect, 0);
        break;
      case kCalcKeyClear:
        clear_key(s, effect);
        break;
      case kCalcKeyTapeClear:
        effect.actions |= kCalcTapeClear;
        break;
      case kCalcKeyTapePrint:
        effect.actions |= kCalcTapePrint;
        break;
      case kCalcKeyQuit:
      case KEY_ESCAPE:
        effect.actions |= kCalcLeave;
        break;
      case kCalcKeySelect:
        effect.actions |= kCalcLeave | kCalcSelectValue;
        break;
      case KEY_F1:
        effect.actions |= kCalcHelp;
        break;
      case KEY_UP:
        effect.actions |= kCalcTapeUp;
        break;
      case KEY_DOWN:
        effect.actions |= kCalcTapeDown;
        break;
      default:
        break;
    }
  }
  return effect;
}

void tape_add(CalculatorTape& tape, const std::string& text) {
  // A tape without storage drops its entries, and the modulo below never meets a capacity of 0.
  if (tape.capacity <= 0 || tape.entries == nullptr) return;
  char* slot = tape.entries + tape.next * kTapeEntrySize;
  // Clearing the whole slot supplies the closing NUL; text beyond 25 bytes is cut.
  std::memset(slot, 0, kTapeEntrySize);
  std::memcpy(slot, text.data(), std::min(text.size(), static_cast<size_t>(kTapeEntrySize - 1)));
  // Once the ring is full, next points at the oldest entry, so each new one overwrites it and
  // count stays at capacity.
  tape.next = (tape.next + 1) % tape.capacity;
  if (tape.count < tape.capacity) ++tape.count;
  tape.last_number = tape.last_number >= kTapeMaxNumber ? 1 : tape.last_number + 1;
  // A new entry brings the view back to the newest lines.
  tape.scroll = 0;
}

// The stored bytes stay, but a count of 0 hides them; numbering starts again at 1.
void tape_clear(CalculatorTape& tape) {
  tape.count = 0;
  tape.next = 0;
  tape.last_number = 0;
  tape.scroll = 0;
}

bool tape_line(const CalculatorTape& tape, int row, std::string* text, int* number) {
  int shown = std::min(tape.count, kTapeVisible);
  if (row < 0 || row >= shown) return false;
  // Distance back from the newest entry.
  int back = tape.scroll + (shown - 1 - row);
  if (back >= tape.count) return false;
  // A remainder can be negative in C++: with capacity 131, next 3 and back 12 it is -10, and
  // adding the capacity gives slot 121.
  int index = ((tape.next - 1 - back) % tape.capacity + tape.capacity) % tape.capacity;
  *text = std::string(tape.entries + index * kTapeEntrySize);
  // Numbers wrap too: newest number 5 and back 12 give -7, which becomes 9992.
  int n = tape.last_number - back;
  while (n < 1) n += kTapeMaxNumber;
  *number = n;
  return true;
}

void tape_scroll(CalculatorTape& tape, int delta) {
  // With 20 entries the limit is 7, which puts the oldest in the top row; 13 or fewer do not
  // scroll. A positive delta moves towards older entries.
  int limit = std::max(0, tape.count - kTapeVisible);
  tape.scroll = std::clamp(tape.scroll + delta, 0, limit);
}

std::vector<std::string> tape_print_lines(const CalculatorTape& tape) {
  std::vector<std::string> lines;
  // Finds slots and numbers as tape_line does, but covers the whole ring whatever the scroll
  // position.
  for (int back = tape.count - 1; back >= 0; --back) {
    int index = ((tape.next - 1 - back) % tape.capacity + tape.capacity) % tape.capacity;
    int n = tape.last_number - back;
    while (n < 1) n += kTapeMaxNumber;
    // A four-digit number, two spaces, 25 characters and the NUL need 32 of these 34 bytes.
    char line[kTapeEntrySize + 8];
    format_text(line, "%4d  %s", n, tape.entries + index * kTapeEntrySize);
    lines.push_back(line);
  }
  return lines;
}
