#pragma once
// One timed piece of a benchmark, with the file system calls it made.
#include <chrono>

#include "platform/syscall_counts.h"

struct Counts {
  double seconds = 0;
  SyscallCounts calls{};
};

template <typename Work>
Counts measure(Work work) {
  reset_syscall_counts();
  const auto start = std::chrono::steady_clock::now();
  work();
  Counts c;
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.calls = syscall_counts;
  return c;
}
