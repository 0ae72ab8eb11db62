/*
 * Raises real signals in the test process and checks what the installed handlers leave behind: a
 * pending signal for the program to look at, a wait cut short, or the process ended by the fault.
 * Handlers and flags are shared by the whole process, so each test begins without a pending signal
 * and ends with the default handlers.
 */
#include "platform/signals.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

class Signals : public ::testing::Test {
 protected:
  void SetUp() override { clear_pending_signal(); }
  void TearDown() override {
    // The handlers go first, so that none of them can set the flag again after it is cleared.
    restore_default_signals();
    clear_pending_signal();
  }
};

TEST_F(Signals, EndingSignalsOnlySetTheFlag) {
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT, SIGXCPU, SIGXFSZ}) {
    install_console_signals();
    clear_pending_signal();
    raise(sig);
    EXPECT_EQ(pending_signal(), sig) << "signal " << sig;
    restore_default_signals();
  }
}

TEST_F(Signals, TheFirstEndingSignalIsKept) {
  install_console_signals();
  raise(SIGTERM);
  raise(SIGHUP);
  EXPECT_EQ(pending_signal(), SIGTERM);
}

// A resize or an ending signal that comes after the key reader looked at
// the flags, just before it waits, ends the wait at once, and only that
// one wait: the read after it waits for input again.
TEST_F(Signals, ASignalJustBeforeAWaitEndsItOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  for (int sig : {SIGWINCH, SIGTERM}) {
    install_console_signals();
    raise(sig);
    // Takes the resize flag away, as the key reader would. The wait below must still end, so it
    // cannot depend on that flag.
    take_window_change();
    errno = 0;
    EXPECT_EQ(wait_readable_or_signal(fds[0], 5000), -1) << "signal " << sig;
    EXPECT_EQ(errno, EINTR) << "signal " << sig;
    // Nothing has been typed, so 0 shows that the wake-up was used up by the first wait, even with
    // SIGTERM still pending.
    EXPECT_EQ(wait_readable_or_signal(fds[0], 0), 0) << "signal " << sig;
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    EXPECT_EQ(wait_readable_or_signal(fds[0], 5000), 1) << "signal " << sig;
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    restore_default_signals();
    clear_pending_signal();
  }
  close(fds[0]);
  close(fds[1]);
}

TEST_F(Signals, InterruptAndBrokenPipeAreIgnored) {
  install_console_signals();
  raise(SIGINT);
  raise(SIGPIPE);
  EXPECT_EQ(pending_signal(), 0);
}

TEST_F(Signals, IgnoredSignalsAreResetBeforeAnotherProgram) {
  install_console_signals();
  // An ignored signal stays ignored across exec, unlike a handled one, so the next program would
  // inherit it.
  reset_ignored_signals();
  struct sigaction sa {};
  sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
  sigaction(SIGPIPE, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
  sigaction(SIGCHLD, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL) << "SIGCHLD is never touched";
}

TEST_F(Signals, AFaultIsRaisedAgainAfterTheTerminalIsRestored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGSEGV, SIGFPE, SIGABRT}) {
    EXPECT_EXIT(
        {
          install_console_signals();
          raise(sig);
        },
        ::testing::KilledBySignal(sig), "")
        << "signal " << sig;
  }
}

TEST_F(Signals, ExitHookReplacesTheEnding) {
  struct Ended {
    int status;
  };
  // Throwing leaves exit_process() without ending the test program.
  set_exit_hook([](int status) { throw Ended{status}; });
  try {
    exit_process(255);
    FAIL();
  } catch (const Ended& e) {
    EXPECT_EQ(e.status, 255);
  }
  set_exit_hook(nullptr);
}

}  // namespace
