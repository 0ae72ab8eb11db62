// A small program that reports through the message file, driven by the
// terminal harness.
//
// Environment:
//   DEMO_STATION  "terminal" for an xterm-like terminal station, otherwise
//                 an emulated colour PC display
//   AFILES        directory of UTMESSAG.DAT (ends with '/')
// Arguments, acted on in order:
//   early                  leave the station unset (first argument only)
//   cache                  load_message_cache
//   show:PLACE:NUMBER:TEXT show_message
//   wait                   wait_for_return
//   oom:PLACE:SIZE         out_of_memory
// Then "DONE" on row 0, one key, and the end of the program.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "tests/support/demo_arguments.h"

int main(int argc, char** argv) {
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.version, "02.00");
  run_context.program_number = 16;
  StationRecord station = demo_station();
  open_console();
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "early") == 0) {
    first = 2;
  } else {
    station_record = station;
    setup_video(station_record);
    reset_screen();
  }
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    std::string verb = demo_field(arg, 0);
    if (verb == "cache") {
      load_message_cache();
    } else if (verb == "show") {
      // The last field is the text and may hold ':'.
      show_message(std::atoi(demo_field(arg, 1).c_str()), std::atoi(demo_field(arg, 2).c_str()),
                   demo_field(arg, 3, true).c_str());
    } else if (verb == "wait") {
      wait_for_return();
    } else if (verb == "oom") {
      out_of_memory(std::atoi(demo_field(arg, 1).c_str()), std::atoi(demo_field(arg, 2).c_str()));
    }
  }
  if (video_state.video_ready) {
    put_text(0, 0, 0, "DONE");
  } else {
    print_text("\nDONE");
  }
  translate_key(0);
  end_program(0);
}
