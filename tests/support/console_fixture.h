#pragma once
// A console for tests without a terminal: keys come from a script, output is
// recorded, and the end of the process (end_program) becomes a
// ProgramEnded exception carrying the exit status.
//
//   ScriptedConsole con(make_terminal_station());
//   con.terminal.push("\x1b[A");
//   EXPECT_EQ(translate_key(0), KEY_UP);
//   put_text(5, 0, 0, "x");
//   EXPECT_EQ(con.take_output(), "\x1b[06;01Hx");
#include <string>

#include "platform/terminal.h"
#include "services/station_record.h"

struct ProgramEnded {
  int status;
};

class ScriptedConsole {
 public:
  // A console before the station set-up (everything goes the terminal way).
  ScriptedConsole();
  // A console set up with `station` (setup_video has run).
  explicit ScriptedConsole(const StationRecord& station);
  ~ScriptedConsole();
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  // The output recorded since the last call, with what the console still
  // holds for the next key read.
  std::string take_output();

  ScriptedTerminal terminal;

 private:
  void reset();
};
