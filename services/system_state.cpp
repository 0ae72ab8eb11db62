/*
 * Holds what the system check finds out and the hooks through which lower layers reach routines of
 * the layers above. Until a hook is installed, its wrapper does nothing or answers 0. The
 * directory getters ask the environment on each call and keep no copy here.
 */
#include "services/system_state.h"

#include "platform/environment.h"

bool system_checked = false;
int os_type = kOsPlainDos;
int printer_max = kDefaultPrinterMax;

namespace {

SystemRoutines installed = {};

const char* dir_value(const char* name) {
  const char* v = env_value(name);
  return v ? v : "";
}

}  // namespace

void install_system_routines(const SystemRoutines& routines) {
  if (routines.system_check) installed.system_check = routines.system_check;
  if (routines.open_console) installed.open_console = routines.open_console;
  if (routines.flush_console) installed.flush_console = routines.flush_console;
}

void flush_console() {
  if (installed.flush_console) installed.flush_console();
}

void ensure_system_checked() {
  // Nothing here sets system_checked: the installed check runs again on each call until the flag
  // is true.
  if (!system_checked && installed.system_check) installed.system_check();
}

int console_number() { return installed.open_console ? installed.open_console() : 0; }

const char* user_dir() { return dir_value("AUSER"); }
const char* programs_dir() { return dir_value("APROGS"); }
const char* files_dir() { return dir_value("AFILES"); }
const char* anchor_dir() {
  // Only a null answer selects the user folder; an empty AANCHOR stays empty.
  return env_value("AANCHOR") != nullptr ? dir_value("AANCHOR") : user_dir();
}

std::string directory_origin(const char* variable) {
  const char* v = env_value(variable);
  if (!v)
    return std::string(variable) + " is not set, so it is looked for in the current directory";
  return std::string("Its directory is ") + variable + ", \"" + v + "\"";
}
