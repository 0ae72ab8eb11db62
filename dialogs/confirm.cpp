/*
 * Asks for a yes or no in a loop that redraws the prompt on each pass, shows help on F1 and
 * returns once edit_line delivers Y or N.
 */
#include "dialogs/confirm.h"

#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "screen/console.h"

namespace {
constexpr int kPromptColumn = 60;
// Falls in the middle of the three blanks before "(Y/N)".
constexpr int kAnswerColumn = 73;
constexpr int kPromptWidth = 20;
constexpr int kPlaceConfirm = 44;
constexpr int kAnswerFlags = kEditFlagUpper | ATTR_TITLE;
}  // namespace

int confirm() {
  for (;;) {
    put_text(kPromptRow, kPromptColumn, ATTR_TITLE, "ARE YOU SURE   (Y/N)");
    char answer[2] = "";
    // The length -1 makes a one-character field that opens empty.
    int r = edit_line(kPromptRow, kAnswerColumn, kAnswerFlags, -1, answer);
    if (r == KEY_F1) {
      // A help the file lacks is shown, or there is none.
      (void)show_help(0, 0, kHelpConfirm, 0);
      continue;
    }
    put_text(kPromptRow, kPromptColumn, ATTR_NORMAL, "%*r", kPromptWidth, ' ');
    if (answer[0] == 'N') return 0;
    if (answer[0] == 'Y') return 1;
    show_message(kPlaceConfirm, kMsgInvalidEntry, "");
  }
}
