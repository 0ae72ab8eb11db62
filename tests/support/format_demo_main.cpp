// A small program over the screen formats, help and the calculator, driven
// by the terminal harness.
//
// Environment:
//   DEMO_STATION  "terminal" for an xterm-like terminal station, otherwise
//                 an emulated colour PC display
//   AFILES        directory of VNPYSCFM.DAT and the help files (ends with '/')
// Arguments, acted on in order:
//   load:PROGRAM              load_screen_formats for that program number;
//                             "LOAD n" on row 0
//   draw:SECTION              draw_section_text
//   bind:SECTION:NUMBER:TEXT  binds a text variable holding TEXT
//   values:SECTION:OCCURRENCE show_section_values
//   help:P:S:KIND:NUMBER      show_help; "HELP n" on row 0
//   calc:WIDTH                calculator; "CALC n [field]" on row 0
//   edit:WIDTH                edit_line on row 20, column 10; "EDIT n [text]"
// Then "DONE" on row 0, one key, and the end of the program.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/calculator.h"
#include "dialogs/help.h"
#include "dialogs/line_editor.h"
#include "screen/console.h"
#include "screen/screen_format.h"
#include "services/run_context.h"
#include "tests/support/demo_arguments.h"

namespace {

int number(const std::string& arg, int index) { return std::atoi(demo_field(arg, index).c_str()); }

void report(const char* format, int value, const char* text) {
  clear_line(0);
  put_text(0, 0, 0, format, value, text);
}

// Bound texts live as long as the program.
char bound_texts[8][81];
int bound_count = 0;

}  // namespace

int main(int argc, char** argv) {
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.version, "02.00");
  station_record = demo_station();
  open_console();
  setup_video(station_record);
  reset_screen();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string verb = demo_field(arg, 0);
    if (verb == "load") {
      run_context.program_number = static_cast<uint8_t>(number(arg, 1));
      report("LOAD %d%s", load_screen_formats(), "");
    } else if (verb == "draw") {
      draw_section_text(number(arg, 1));
    } else if (verb == "bind" && bound_count < 8) {
      char* text = bound_texts[bound_count++];
      std::strncpy(text, demo_field(arg, 3).c_str(), 80);
      (void)bind_field('S', number(arg, 1), number(arg, 2), text);
    } else if (verb == "values") {
      (void)show_section_values(number(arg, 1), number(arg, 2));
    } else if (verb == "help") {
      std::string k = demo_field(arg, 3);
      report("HELP %d%s",
             show_help(number(arg, 1), number(arg, 2), k.empty() ? ' ' : k[0], number(arg, 4)), "");
    } else if (verb == "calc") {
      char text[81] = "";
      int r = calculator(text, number(arg, 1));
      report("CALC %d [%s]", r, text);
    } else if (verb == "edit") {
      char text[81] = "";
      int r = edit_line(20, 10, 0, number(arg, 1), text);
      report("EDIT %d [%s]", r, text);
    }
  }
  put_text(0, 40, 0, "DONE");
  translate_key(0);
  end_program(0);
}
