#pragma once
// The system check of a group file: OS type, printer count and the directory
// variables AUSER, APROGS and AFILES.

// OS types.
constexpr int kOsPlainDos = 5;
constexpr int kOsNetWare = 6;
constexpr int kOsVector7F = 7;
constexpr int kOsTableOnly = 8;
constexpr int kOsDosNetwork = 9;
constexpr int kOsLibraryLocks = 19;
constexpr int kOsConcurrentDos = 23;

constexpr int kDefaultPrinterMax = 5;
constexpr int kNetWarePrinterMax = 3;
constexpr int kVector7FPrinterMax = 7;

extern bool system_checked;
extern int os_type;
extern int printer_max;

// Runs once per process (later calls do nothing): DOS version, screen image
// and lock table, OS type (OSTYPE overrides detection, no range check),
// handle 3, printer_max, then AUSER, APROGS and AFILES. Ends the process
// with its plain-text message on failure.
void system_check();

// The OS type the system answers: 5 on Linux.
int detect_os();

// Probes the directory named by variable `name` with "%sQ2YXTF%2d.TMP";
// an unset variable is accepted. Ends the process when the file cannot be
// created there.
void check_env_directory(const char* name);

// The directory values, "" when unset; used as plain prefixes ("%s%s").
const char* user_dir();
const char* programs_dir();
const char* files_dir();

// The console number (open_console's answer; opens the console when needed).
int console_number();
