#pragma once
// What the fuzz targets share: a scripted console (no terminal), a scratch
// folder of the process's own for the files a loader reads, and a guard for
// the ways a program may end while a target runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/leave_program.h"
#include "tests/support/console_fixture.h"

// The scratch folder, made on first use and removed when the process ends.
const std::string& fuzz_folder();

// Writes `size` bytes to `name` in the scratch folder; returns its path.
std::string put_fuzz_file(const std::string& name, const uint8_t* data, size_t size);

// A console on the PC station (or the terminal one) with `keys` typed
// ahead, and the program identity the loaders name in their reports.
struct FuzzConsole {
  explicit FuzzConsole(bool terminal = false, std::string_view keys = "\r\r\r\r");
  ScriptedConsole console;
};

// Runs `step`; the end of the program (a fatal message, the end of the
// typed keys) and a return to the dispatcher are ways out that the system
// takes on purpose, not faults.
template <typename Step>
void run_guarded(Step step) {
  try {
    step();
  } catch (const ProgramEnded&) {
  } catch (const ReturnToDispatcher&) {
  }
}

// The input cut into a selector byte and the rest.
struct Selected {
  int choice;
  const uint8_t* data;
  size_t size;
};
inline Selected select(const uint8_t* data, size_t size, int choices) {
  if (size == 0) return {0, data, 0};
  return {data[0] % choices, data + 1, size - 1};
}
