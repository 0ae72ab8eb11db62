#include "tests/support/console_fixture.h"

#include "platform/pc_video.h"
#include "platform/signals.h"
#include "screen/console.h"
#include "services/arena.h"
#include "shell/system_check.h"

namespace {

[[noreturn]] void throw_program_ended(int status) { throw ProgramEnded{status}; }

}  // namespace

void ScriptedConsole::reset() {
  arena_reset();
  video_state = VideoState{};
  clear_window_table();
  station_record = StationRecord{};
  load_key_table();
  pc_video_reset();
  clear_pending_signal();
  // The directory probes of the system check have no place in these tests.
  system_checked = true;
  os_type = kOsPlainDos;
}

ScriptedConsole::ScriptedConsole() {
  reset();
  set_terminal_device(&terminal);
  set_exit_hook(throw_program_ended);
  open_console();
}

ScriptedConsole::ScriptedConsole(const StationRecord& station) : ScriptedConsole() {
  StationRecord rec = station;
  setup_video(rec);
}

ScriptedConsole::~ScriptedConsole() {
  // Leave the emulated display the way a program does, so the next console
  // of the same test program does not inherit a drawn screen.
  restore_terminal();
  set_terminal_device(nullptr);
  set_exit_hook(nullptr);
  restore_default_signals();
  reset();
}

std::string ScriptedConsole::take_output() {
  // What the drawing calls left for the next key read is what the user
  // sees by then.
  if (video_state.console_open && video_state.unsent) flush_output();
  std::string out;
  out.swap(terminal.output);
  return out;
}
