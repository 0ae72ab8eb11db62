#pragma once
// What the system check finds out about the process, read by every layer:
// the OS type, the printer count and the directory variables AUSER, APROGS
// and AFILES. The check itself (shell/system_check.h) and the console it
// opens (screen/console.h) sit above the services, so the system check's
// module installs both routines here when the program starts; file_op runs
// the check through ensure_system_checked before its first operation.

#include <string>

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

// The longest directory value the system takes: the system check refuses a
// longer one at start, so a name built of a directory and one of the
// system's file names (8.3, kFileNameLength characters) fits kPathNameSize.
constexpr int kMaxDirectoryLength = 79;
constexpr int kFileNameLength = 12;
constexpr int kPathNameSize = 128;
static_assert(kMaxDirectoryLength + kFileNameLength < kPathNameSize);

// The directory values, "" when unset; used as plain prefixes ("%s%s").
const char* user_dir();
const char* programs_dir();
const char* files_dir();
// The folder of the change logs' anchors (records/log_anchor.h): AANCHOR,
// or the user folder when it is unset.
const char* anchor_dir();

// Where a file of the directory variable `variable` ("AUSER") is looked for,
// as a sentence without its full stop: `Its directory is AUSER,
// "/pay/user/"`, or that the variable is not set and the current directory
// is used.
std::string directory_origin(const char* variable);

// The routines of the layers above.
struct SystemRoutines {
  void (*system_check)();
  int (*open_console)();
  void (*flush_console)();
};

// A null member leaves that routine as it is.
void install_system_routines(const SystemRoutines& routines);

// Runs the installed system check unless it has run.
void ensure_system_checked();

// Sends what the console has drawn (the console leaves its output until a
// key is read): before a wait that reads no key. Nothing while no console
// is installed.
void flush_console();

// The console number (the console's answer; opens the console when needed).
// 0 while no console is installed.
int console_number();
