/*
 * Shows a block of fixed-size text lines in a pop-up window and keeps control until a key ends it.
 * message_window works out a Layout from the line count and the last line, opens a window to fit,
 * and has show_page redraw the rows whenever the first line shown changes. The lines are read from
 * the caller's block at each redraw, so it must stay valid until the call returns.
 */
#include "dialogs/message_window.h"

#include <cstring>

#include "dialogs/help.h"
#include "dialogs/message_key.h"
#include "screen/console.h"

namespace {

constexpr int kSinglePageLines = 18;
// With the two closing lines a message page also fills 18 rows, so both paged forms are equally
// high.
constexpr int kMessagePageLines = 16;
constexpr int kPlainPageLines = 18;
constexpr int kClosingLines = 2;
constexpr int kCentreRow = 10;
constexpr int kWindowLeft = 9;
constexpr int kWindowLastColumn = 61;
constexpr int kLabelColumn = 5;
// The 26-character prompt starting here ends just before kKeyColumn, where the key is read.
constexpr int kPromptColumn = 34;
constexpr int kKeyColumn = 60;
constexpr char kClosingMark[] = "Message";

const char* line_at(const char* lines, int index) { return lines + index * kMessageLineSize; }

// A line slot holds at most 60 characters; a slot its writer did not end
// is cut there.
void put_line(int row, int flags, const char* line) { put_text(row, 1, flags, "%-60.60s", line); }

struct Layout {
  int lines;       // all lines, closing lines included
  int text_lines;  // lines that page
  int closing;     // 2 in message form, else 0
  int page;        // rows of text on one page
  bool paging;
};

void show_page(const Layout& layout, int flags, const char* lines, int first) {
  for (int i = 0; i < layout.page; ++i) {
    int index = first + i;
    // Blank lines past the end wipe out what the previous page left in those rows.
    put_line(1 + i, flags, index < layout.text_lines ? line_at(lines, index) : "");
  }
  for (int i = 0; i < layout.closing; ++i) {
    put_line(layout.page + 1 + i, flags, line_at(lines, layout.text_lines + i));
  }
  int prompt_row = layout.page + layout.closing + 1;
  if (layout.paging) put_text(prompt_row, 1, flags, "Up/Dn Arrows to see more.");
  put_text(prompt_row, kPromptColumn, flags, "Touch any key to continue:");
}

}  // namespace

void message_window(int line_count, int flags, const char* lines) {
  bool help_allowed = line_count >= 0;
  Layout layout;
  layout.lines = line_count < 0 ? -line_count : line_count;
  if (layout.lines == 0 || lines == nullptr) return;

  const char* last = line_at(lines, layout.lines - 1);
  // Without the length test, a single line beginning with "Message" would leave text_lines at -1.
  bool message_form = layout.lines >= kClosingLines &&
                      std::strncmp(last, kClosingMark, sizeof kClosingMark - 1) == 0;
  layout.closing = message_form ? kClosingLines : 0;
  layout.text_lines = layout.lines - layout.closing;
  if (layout.lines <= kSinglePageLines) {
    layout.page = layout.text_lines;
    layout.paging = false;
  } else {
    layout.page = message_form ? kMessagePageLines : kPlainPageLines;
    layout.paging = true;
  }

  // 5 text and 2 closing lines give top 6, the prompt on row 8 and last_row 9.
  int top = kCentreRow - (layout.page + layout.closing + 1) / 2;
  int last_row = layout.page + layout.closing + 2;
  if (open_window(top, kWindowLeft, last_row, kWindowLastColumn, flags) != 0) return;
  if (help_allowed) put_text(last_row, kLabelColumn, flags, "F1=Standard Keys");

  int first = 0;
  show_page(layout, flags, lines, first);
  int key_row = layout.page + layout.closing + 1;
  for (;;) {
    int key = read_message_key(key_row, kKeyColumn, flags);
    if (key == KEY_DOWN) {
      if (!layout.paging) break;
      // A page that would hold no text line is not shown.
      if (first + layout.page < layout.text_lines) {
        // With 40 text lines and a page of 16, first goes 0, 16, 32 and stays there, as 48 is past
        // the end.
        first += layout.page;
        show_page(layout, flags, lines, first);
      }
    } else if (key == KEY_UP) {
      if (!layout.paging) break;
      if (first - layout.page >= 0) {
        first -= layout.page;
        show_page(layout, flags, lines, first);
      }
    } else if (key == KEY_F1 && help_allowed) {
      // A help the file lacks is shown, or there is none.
      (void)show_help(0, 0, kHelpMenu, 0);
    } else {
      // F1 also ends the window when the count was negative.
      break;
    }
  }
  close_window();
}
