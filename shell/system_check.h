#pragma once
// The system check of a group file: OS type, printer count and the directory
// variables AUSER, APROGS and AFILES.
#include "services/system_state.h"

// Runs once per process (later calls do nothing): DOS version, screen image
// and lock table, OS type (OSTYPE overrides detection, no range check),
// handle 3, printer_max, then TERMNO (a console number, 0 to 31), AUSER,
// APROGS, AFILES and AANCHOR. Ends the process
// with its plain-text message on failure. Installed as the services' system
// check, so the first file operation runs it.
void system_check();

// The OS type the system answers: 5 on Linux.
int detect_os();

// Probes the directory named by variable `name` with "%sQ2YXTF%2d.TMP";
// an unset variable is accepted. Ends the process when the file cannot be
// created there.
void check_env_directory(const char* name);
