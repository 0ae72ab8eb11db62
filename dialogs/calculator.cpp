/*
 * Runs a calculator in a window over the current screen and can hand its value back to the
 * caller's field. Each key goes to calculator_key, which updates the state and answers with action
 * bits and tape lines; the loop in calculator carries these out and redraws only the parts they
 * touch. The tape's storage comes from the arena and lives as long as the window. Printing the
 * tape needs a printer set beforehand through install_tape_printer.
 */
#include "dialogs/calculator.h"

#include <string>

#include "dialogs/calculator_engine.h"
#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "screen/console.h"
#include "screen/key_code.h"
#include "screen/video_state.h"
#include "screen/window_table.h"
#include "services/arena.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "text/format.h"

namespace {

// Top and left place the window on the screen; the last row and column count from the window's own
// corner, as the put_text positions do. Inner rows 1 to 13 thus lie between the title on row 0 and
// the help label on row 14.
constexpr int kWindowTop = 4;
constexpr int kWindowLeft = 12;
constexpr int kWindowLastRow = 14;
constexpr int kWindowLastColumn = 54;
constexpr int kFirstInnerRow = 1;
constexpr int kLastInnerRow = 13;

constexpr int kDisplayRow = 3;
constexpr int kDisplayColumn = 7;
constexpr int kDisplayWidth = 15;
constexpr int kMemoryRow = 1;
constexpr int kMemoryLabelColumn = 1;
constexpr int kMemoryColumn = 7;
constexpr int kTitleColumn = 2;
constexpr int kHelpLabelColumn = 2;
// A tape line fills the inner width exactly: text in columns 28 to 48, the vertical line in 49 and
// the entry number in 50 to 53. draw_frame puts its line in column 49 too, so the widths in both
// must change together.
constexpr int kTapeColumn = 28;

constexpr int kPlaceCalculator = 67;
// Framework prompts have help keys of the menu form (0, n, 'X', 0).
constexpr int kCalculatorHelpNumber = 67;
constexpr int kFieldTextSize = 81;

// Null until install_tape_printer is called; print_tape then only rings the bell.
TapePrinter tape_printer = nullptr;

// The printer's dialogue stands on the prompt line of the screen below the
// window, as the exit choices do; the window is drawn again after it.
void print_tape(const CalculatorTape& tape) {
  if (tape_printer == nullptr) {
    put_char(kBell);
    return;
  }
  // With window 0 current, kPromptRow means the row of the screen, not of the calculator. The
  // saved window must be restored before the caller draws again.
  const int saved_window = video_state.current_window;
  video_state.current_window = 0;
  tape_printer(tape_print_lines(tape));
  clear_line(kPromptRow);
  video_state.current_window = saved_window;
}

int vertical_line() { return station_byte(station_record, kStationVertical); }

void draw_frame() {
  for (int row = kFirstInnerRow; row <= kLastInnerRow; ++row)
    put_text(row, 1, ATTR_CALC, "%48r%c%4r", ' ', vertical_line(), ' ');
  put_text(0, kTitleColumn, ATTR_CALC, "Calculator-%s", run_context.version);
  // The keypad table ends with an entry whose row is negative.
  for (const KeypadKey* k = calculator_keypad; k->row >= 0; ++k)
    put_text(k->row, k->column, ATTR_CALC, "%s", k->label);
  put_text(kMemoryRow, kMemoryLabelColumn, ATTR_CALC, "Memory");
  put_text(kWindowLastRow, kHelpLabelColumn, ATTR_CALC, "F1=Help");
}

// Returns the column after the shown text, where the cursor waits.
int show_display(const CalculatorState& state) {
  put_text(kDisplayRow, kDisplayColumn, ATTR_CALC, "%16r", ' ');
  if (state.display_error) {
    put_text(kDisplayRow, kDisplayColumn, ATTR_CALC, "\aError");
    // After an error the cursor waits at column 22, the end of the display area, whatever the
    // length of the word shown.
    return kDisplayColumn + kDisplayWidth;
  }
  std::string text = format_calculator_value(state.display);
  put_text(kDisplayRow, kDisplayColumn, ATTR_CALC, "%s", text.c_str());
  return kDisplayColumn + static_cast<int>(text.size());
}

void show_memory(const CalculatorState& state) {
  put_text(kMemoryRow, kMemoryColumn, ATTR_CALC, "%16r", ' ');
  if (state.memory_error) {
    put_text(kMemoryRow, kMemoryColumn, ATTR_CALC, " \aError");
    return;
  }
  put_text(kMemoryRow, kMemoryColumn, ATTR_CALC, "%s",
           format_calculator_value(state.memory).c_str());
}

void show_tape(const CalculatorTape& tape) {
  for (int row = 0; row < kTapeVisible; ++row) {
    std::string text;
    int number = 0;
    int screen_row = kFirstInnerRow + row;
    if (tape_line(tape, row, &text, &number)) {
      put_text(screen_row, kTapeColumn, ATTR_CALC, "%-21.21s%c%4d", text.c_str(), vertical_line(),
               number);
    } else {
      // Rows without an entry are blanked over the same columns, so that cleared or scrolled lines
      // do not stay on the screen.
      put_text(screen_row, kTapeColumn, ATTR_CALC, "%21r%c%4r", ' ', vertical_line(), ' ');
    }
  }
}

// As many tape entries as the arena holds, at least one.
CalculatorTape allocate_tape() {
  // Tries the largest tape first and gives up one entry at a time, so a nearly full arena shortens
  // the tape instead of stopping the calculator. out_of_memory must not return, as there is no
  // tape to hand back after it.
  CalculatorTape tape;
  for (int n = kTapeMaxEntries; n >= 1; --n) {
    uint8_t* storage = arena_alloc(n * kTapeEntrySize);
    if (storage != nullptr) {
      tape.entries = reinterpret_cast<char*>(storage);
      tape.capacity = n;
      return tape;
    }
  }
  out_of_memory(kPlaceCalculator, kTapeEntrySize);
}

// Writes the value with four decimals, cut to field_width characters and at most 80: 12.5 in a
// field of 6 becomes "12.500". A display in error gives 0.0000. field_text needs room for one more
// byte, the closing zero.
void select_value(const CalculatorState& state, char* field_text, int field_width) {
  char text[kFieldTextSize * 2];
  format_text(text, "%.4lf", state.display_error ? 0.0 : state.display);
  int n = 0;
  while (n < field_width && n < kFieldTextSize - 1 && text[n] != 0) {
    field_text[n] = text[n];
    ++n;
  }
  field_text[n] = 0;
}

}  // namespace

void install_tape_printer(TapePrinter printer) { tape_printer = printer; }

// Returns 1 when a value was put into field_text, and 0 when it was left untouched, which includes
// a window that could not be opened.
int calculator(char* field_text, int field_width) {
  if (open_window(kWindowTop, kWindowLeft, kWindowLastRow, kWindowLastColumn, ATTR_CALC) != 0)
    return 0;
  CalculatorTape tape = allocate_tape();
  CalculatorState state;
  draw_frame();
  show_memory(state);
  show_tape(tape);
  int cursor = show_display(state);
  int written = 0;
  for (;;) {
    char key_text[kEditBufferSize] = {};
    // Only the returned key counts; key_text is a scratch buffer cleared for each round and not
    // read afterwards.
    int key = edit_line(kDisplayRow, cursor, ATTR_CALC, 0, key_text);
    CalculatorEffect effect = calculator_key(state, key);
    if (effect.actions & kCalcBell) put_char(7);
    // Lines are added before a clear is carried out, and the tape is drawn once after both and any
    // scrolling, so the screen shows the final state.
    for (const std::string& line : effect.tape_lines) tape_add(tape, line);
    if (effect.actions & kCalcTapeClear) tape_clear(tape);
    if (effect.actions & kCalcTapeUp) tape_scroll(tape, 1);
    if (effect.actions & kCalcTapeDown) tape_scroll(tape, -1);
    if (effect.actions & (kCalcRecord | kCalcTapeClear | kCalcTapeUp | kCalcTapeDown))
      show_tape(tape);
    if (effect.actions & kCalcShowMemory) show_memory(state);
    if (effect.actions & kCalcShowDisplay) cursor = show_display(state);
    // A help the file lacks is shown, or there is none.
    if (effect.actions & kCalcHelp) (void)show_help(0, kCalculatorHelpNumber, kHelpMenu, 0);
    if (effect.actions & kCalcTapePrint) {
      print_tape(tape);
      draw_frame();
      show_memory(state);
      show_tape(tape);
      cursor = show_display(state);
    }
    if (effect.actions & kCalcSelectValue) {
      // Selecting does not end the loop by itself; that takes kCalcLeave. A later selection
      // overwrites the earlier one.
      select_value(state, field_text, field_width);
      written = 1;
    }
    if (effect.actions & kCalcLeave) break;
  }
  close_window();
  // The entries are the arena's, so they go back here, after the last use of the tape. The early
  // return above comes before the allocation and has nothing to free.
  arena_free(tape.entries);
  return written;
}
