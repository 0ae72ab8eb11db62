#pragma once
// What the demo programs driven by the terminal harness read alike: the
// station DEMO_STATION names and arguments of the form VERB:FIELD:...
// Inline, as the demo programs link the system's libraries only.
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/station_record.h"

// An xterm-like terminal station when DEMO_STATION is "terminal", otherwise
// an emulated colour PC display.
inline StationRecord demo_station() {
  const char* kind = std::getenv("DEMO_STATION");
  return kind && std::strcmp(kind, "terminal") == 0 ? make_terminal_station() : make_pc_station();
}

// Field `index` of `arg` (0 is the verb), fields split at ':'; "" past the
// last. With `to_end` the field runs to the end of the argument, so that a
// text may hold ':'.
inline std::string demo_field(const std::string& arg, int index, bool to_end = false) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = arg.find(':', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = to_end ? std::string::npos : arg.find(':', start);
  return arg.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
