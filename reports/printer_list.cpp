/*
 * Shows the printers 0 to printer_max in two forms, one line of text and a pop-up list. Both take
 * their wording from printer_description, so a number reads alike in each. The list redraws its
 * visible rows before each key is read, and the caller's number changes only on RTN.
 */
#include "reports/printer_list.h"

#include <algorithm>

#include "dialogs/line_editor.h"
#include "screen/console.h"
#include "screen/window_table.h"
#include "services/printer_ops.h"
#include "services/system_state.h"
#include "text/format.h"

namespace {

constexpr int kListTop = 4;
constexpr int kListLeft = 20;
constexpr int kListWidth = 40;
constexpr int kMostRows = 10;

std::string list_row(int printer) {
  char text[kListWidth + 1];
  format_text(text, " %2d  %-32.32s", printer, printer_description(printer).c_str());
  return text;
}

}  // namespace

std::string printer_line(int width) {
  std::string line;
  for (int n = 0; n <= printer_max; ++n) {
    if (!line.empty()) line += "  ";
    line += std::to_string(n) + " " + printer_description(n);
  }
  if (static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(width));
  return line;
}

int choose_from_printer_list(int* printer) {
  const int count = printer_max + 1;
  const int rows = std::min(count, kMostRows);
  if (open_window(kListTop, kListLeft, rows + 1, kListWidth - 1, ATTR_POPUP) != 0) {
    return kBackedOut;
  }
  int current = 0;
  int first = 0;
  int result = kBackedOut;
  for (;;) {
    // Scrolls just far enough to keep the current printer visible: with 10 rows and first at 0,
    // moving down to printer 10 makes first 1.
    if (current < first) first = current;
    if (current >= first + rows) first = current - rows + 1;
    for (int i = 0; i < rows; ++i) {
      const int n = first + i;
      put_text(1 + i, 1, n == current ? ATTR_EDIT : ATTR_POPUP, "%-38.38s", list_row(n).c_str());
    }
    // A field of width 0: edit_line serves here only to wait for a key.
    char none[1] = "";
    const int key = edit_line(1 + current - first, 1, ATTR_POPUP, 0, none);
    if (key == KEY_RTN) {
      *printer = current;
      result = 0;
      break;
    }
    if (key == KEY_ESCAPE || (key == KEY_UP && current == 0)) break;
    if (key == KEY_UP) --current;
    if (key == KEY_DOWN && current + 1 < count) ++current;
  }
  close_window();
  return result;
}
