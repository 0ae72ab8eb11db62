#pragma once
// Reports of failures met in any layer. The routines that show them (the
// message dialogs, dialogs/message.h) sit above most of the layers that meet
// the failures, so they install themselves here when the program starts;
// a report that comes before, or with nothing installed, is one plain line
// on standard error naming its place and number.
#include "services/status.h"

// A condition at `place` with message `number`, `text` filling the message's
// "%s" (null or empty for none), as show_message shows it. Returns `number`.
int report_condition(int place, int number, const char* text);
// The same for a routine's failure: the Status reported comes back, to be
// returned as the routine's answer (or dropped with a (void) that says why,
// where the dialogue goes on after the report).
inline Status report_condition(int place, Status status, const char* text) {
  return Status{report_condition(place, static_cast<int>(status), text)};
}

// The report of an exhausted arena (message 26); ends the program.
[[noreturn]] void out_of_memory(int place, int size);

// "\nAllocation Error. %04x\n" of a block the arena does not know (offset
// `offset` in it); ends the program.
[[noreturn]] void report_allocation_error(int offset);

// "\nUnknown Error:Function Code:%d: errno:%d:", " doserrno:%d:" and
// "\nTouch RTN:", then waits for one key.
void report_unexplained_error(int op, int error_number);

// A file the installation must hold cannot be used, so nothing can work:
// names the file as it was opened (`path`), what is wrong with it (`fault`,
// "cannot be found") and where its directory comes from (`origin`, as
// directory_origin gives it), as plain text, and ends the program.
[[noreturn]] void report_installation_fault(const char* path, const char* fault,
                                            const char* origin);

// The routines that show the reports. The fatal ones must not return.
struct FailureReporters {
  int (*condition)(int place, int number, const char* text);
  void (*out_of_memory)(int place, int size);
  void (*allocation_error)(int offset);
  void (*unexplained_error)(int op, int error_number);
  void (*installation_fault)(const char* path, const char* fault, const char* origin);
};

// A null member leaves that routine as it is.
void install_failure_reporters(const FailureReporters& reporters);
