/*
 * Reads one key at a time for the leave prompt, either on the message row or as console text, and
 * clears the prompt before acting on the key.
 */
#include "dialogs/exit_choices.h"

#include <cstring>

#include "dialogs/screen_header.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "shell/leave_program.h"

namespace {

// translate_key reads the raw keys itself.
int read_translated_key() { return translate_key(0); }

}  // namespace

void exit_choices(bool on_screen) {
  int saved_window = video_state.current_window;
  // Window 0 is current while the prompt stands; only Abort exit returns, so only that case puts
  // the saved window back.
  video_state.current_window = 0;
  int fill = station_record.bytes[kStationFillChar];
  for (;;) {
    if (on_screen) {
      put_text(kMessageRow, 0, ATTR_NORMAL, "Abort exit, Quit, Product menu, Module menu:%c\b",
               fill);
    } else {
      print_text("\nAbort exit, Quit, Product menu, Module menu:%c\b", fill);
    }
    int key = read_translated_key();
    if (on_screen) {
      clear_line(kMessageRow);
    } else {
      print_text("\r%70r\r", ' ');
    }
    switch (key) {
      case 'A':
      case 'a':
        video_state.current_window = saved_window;
        return;
      case 'Q':
      case 'q':
        show_header(kHeaderClearOnly);
        // No break follows, here or in the menu cases, so end_program and go_to_program must not
        // return; otherwise control would run into the next case.
        end_program(0);
      case 'P':
      case 'p':
        go_to_program("MAINMENU");
      case 'M':
      case 'm':
        go_to_program(std::strcmp(run_context.prefix, "NTRA") == 0 ? "MAINMENU" : "P00");
      default:
        if (on_screen) {
          put_char(kBell);
          flush_output();
        } else {
          print_text("\a");
        }
        break;
    }
  }
}
