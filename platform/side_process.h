#pragma once
// A piece of work run beside the process, in a child process of its own,
// for a tool that does two long jobs at once (a backup checks its copy while
// it writes its archive). The child starts as a copy of the process (the
// platform's raw files let go of, as after every fork) and ends with the
// work's answer as its exit status.
#include <functional>

class SideProcess {
 public:
  SideProcess() = default;
  SideProcess(const SideProcess&) = delete;
  SideProcess& operator=(const SideProcess&) = delete;
  // Waits for a child still running.
  ~SideProcess();

  // Starts `work` (its answer 0 to 254) in the child. 0 or an errno value.
  int start(const std::function<int()>& work);
  // Waits for the child: its answer, or -1 when it was killed or could not
  // be waited for.
  int wait();

 private:
  int pid_ = -1;
};
