/*
 * Turns console signals into flags that the program looks at when it is ready. The handlers record
 * what came and set a shared wakeup mark; the wait blocks those signals, checks the mark, and lets
 * them in only inside ppoll, so none slips by between check and wait.
 */
#include "platform/signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/terminal.h"

const int kSignalHangup = SIGHUP;

namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGQUIT, SIGXCPU, SIGXFSZ};
constexpr int kIgnoredSignals[] = {SIGINT, SIGPIPE};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t window_changed = 0;
// Set by each console signal, taken by the wait it ends (or would have
// ended, had it come during the wait).
volatile sig_atomic_t wakeup = 0;
bool installed = false;
ExitHook exit_hook = nullptr;

void on_ending_signal(int sig) {
  // The first ending signal is kept; later ones still wake a wait but do not change the number
  // reported.
  if (pending == 0) pending = sig;
  wakeup = 1;
}

void on_window_change(int) {
  window_changed = 1;
  wakeup = 1;
}

void on_fault(int sig) {
  terminal_restore();
  // SA_RESETHAND made the handling the default again.
  raise(sig);
}

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_console_signals() {
  if (installed) return;
  installed = true;
  for (int sig : kEndingSignals) set_handler(sig, on_ending_signal, 0);
  for (int sig : kIgnoredSignals) set_handler(sig, SIG_IGN, 0);
  // SA_NODEFER leaves the signal unblocked inside its handler, so raising it there takes the
  // default action at once.
  for (int sig : kFaultSignals) set_handler(sig, on_fault, SA_RESETHAND | SA_NODEFER);
  set_handler(SIGWINCH, on_window_change, 0);
}

int pending_signal() { return pending; }

bool take_window_change() {
  if (window_changed == 0) return false;
  window_changed = 0;
  return true;
}

int wait_readable_or_signal(int fd, int timeout_ms) {
  sigset_t console_signals, before;
  sigemptyset(&console_signals);
  for (int sig : kEndingSignals) sigaddset(&console_signals, sig);
  sigaddset(&console_signals, SIGWINCH);
  // Blocked before `wakeup` is looked at; otherwise a signal landing between that check and the
  // wait would not end the wait.
  sigprocmask(SIG_BLOCK, &console_signals, &before);
  int result;
  if (wakeup != 0) {
    errno = EINTR;
    result = -1;
  } else {
    pollfd p{fd, POLLIN, 0};
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    // ppoll lets the signals in only for the wait itself.
    result = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &before);
    if (result > 0) result = 1;
  }
  // Cleared while the signals are still blocked, so that one arriving now stays pending and sets
  // it anew once the mask is restored.
  if (result < 0 && errno == EINTR) wakeup = 0;
  const int e = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = e;
  return result;
}

void restore_default_signals() {
  for (int sig : kEndingSignals) set_handler(sig, SIG_DFL, 0);
  for (int sig : kIgnoredSignals) set_handler(sig, SIG_DFL, 0);
  for (int sig : kFaultSignals) set_handler(sig, SIG_DFL, 0);
  set_handler(SIGWINCH, SIG_DFL, 0);
  installed = false;
}

void reset_ignored_signals() {
  // An ignored signal stays ignored across exec, while a caught one is reset to its default there.
  for (int sig : kIgnoredSignals) set_handler(sig, SIG_DFL, 0);
}

void exit_process(int status) {
  if (exit_hook) exit_hook(status);
  std::exit(status);
}

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

void raise_pending_signal_for_test(int signal) { pending = signal; }
void raise_window_change_for_test() { window_changed = 1; }
void clear_pending_signal() { pending = 0; }
