/*
 * Runs a function in a forked child and hands back its exit status through a wait that reaps it.
 */
#include "platform/side_process.h"

#include <errno.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

SideProcess::~SideProcess() {
  if (pid_ > 0) wait();
}

int SideProcess::start(const std::function<int()>& work) {
  // What the parent has buffered is not written twice.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return errno;
  // _exit skips exit handlers inherited from the parent, such as the one restoring the terminal.
  if (pid == 0) _exit(work() & 0xff);
  pid_ = pid;
  return 0;
}

int SideProcess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t done;
  while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (done < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
