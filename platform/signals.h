#pragma once
// Signals by name. SIGHUP, SIGTERM, SIGQUIT, SIGXCPU and SIGXFSZ only set a
// flag (no SA_RESTART, so a waiting read returns) and the key reader ends
// the program in order; SIGINT and SIGPIPE are ignored; a fault restores the
// terminal and is raised again.

// The number of the hangup signal (a terminal that has gone ends the
// program as on a hangup).
extern const int kSignalHangup;

// A change of the terminal's size (SIGWINCH) is noted for the key reader,
// which draws the screen again; the signal also ends a waiting read.

// Installs the handlers. Idempotent.
void install_console_signals();
// The ending signal that has arrived, 0 if none. Stays set.
int pending_signal();
// True once after the terminal's size has changed.
bool take_window_change();
// Waits, with the console's signals (the ending ones and SIGWINCH) let in
// only while it waits, until `fd` is readable (1), `timeout_ms` has passed
// (0; below 0 waits for ever), or such a signal came (-1, errno EINTR).
// A signal that came since the last wait it ended ends this one at once:
// one that arrives just after the caller looked at the flags above never
// leaves the read waiting for a key. -1 with another errno on failure.
int wait_readable_or_signal(int fd, int timeout_ms);
// Back to the default handling of every signal installed here.
void restore_default_signals();
// Before another program is started: ignored signals back to default.
void reset_ignored_signals();

// Ends the process with `status`. Tests replace the ending by a hook (which
// must not return: it throws the test's own exception).
[[noreturn]] void exit_process(int status);
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);

// For tests: as if the signal had arrived.
void raise_pending_signal_for_test(int signal);
void raise_window_change_for_test();
void clear_pending_signal();
