#include "platform/region_locks.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/change_counters.h"
#include "platform/dos_files.h"
#include "platform/fault_injection.h"
#include "platform/signals.h"
#include "platform/syscall_counts.h"

namespace {

// A lock request that meets only another station's momentary read lock
// tries again for a moment before it answers "locked".
constexpr int kMomentaryRetries = 20;
constexpr long kMomentaryPauseNs = 1000000;
// The tries before a kernel wait pause 0.5, 1, 2 and 4 microseconds: a
// holder that is not done by then is waited for asleep, so that waiting
// stations do not take the processors it needs.
constexpr long kFirstTryPauseNs = 500;
constexpr long kLastTryPauseNs = 4000;
constexpr long kTriesNs = 8000;

struct Region {
  int64_t start;
  int64_t end;  // one past the last byte
};

std::vector<Region> held[kDosHandleCount];
bool trusted[kDosHandleCount];

bool valid(int handle) { return handle >= 0 && handle < kDosHandleCount; }

// The lock request of `length` bytes from `start`, counted as a lock call.
struct flock lock_request(short type, int64_t start, int64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  ++syscall_counts.lock_calls;
  return fl;
}

int set_lock(int fd, short type, int64_t start, int64_t length) {
  struct flock fl = lock_request(type, start, length);
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

// The type of a lock of another open that conflicts with `type` over the
// region, F_UNLCK when none does.
int conflicting_lock(int fd, short type, int64_t start, int64_t length, int* error) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  ++syscall_counts.lock_tests;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    *error = errno;
    return F_UNLCK;
  }
  *error = 0;
  return fl.l_type;
}

void add_region(int handle, int64_t start, int64_t end) {
  auto& list = held[handle];
  std::vector<Region> merged;
  for (const Region& r : list) {
    if (r.end < start || r.start > end) {
      merged.push_back(r);
    } else {
      start = std::min(start, r.start);
      end = std::max(end, r.end);
    }
  }
  merged.push_back({start, end});
  list.swap(merged);
}

void remove_region(int handle, int64_t start, int64_t end) {
  auto& list = held[handle];
  std::vector<Region> rest;
  for (const Region& r : list) {
    if (r.end <= start || r.start >= end) {
      rest.push_back(r);
      continue;
    }
    if (r.start < start) rest.push_back({r.start, start});
    if (r.end > end) rest.push_back({end, r.end});
  }
  list.swap(rest);
}

bool overlaps_held(int handle, int64_t start, int64_t end) {
  for (const Region& r : held[handle])
    if (r.start < end && r.end > start) return true;
  return false;
}

// Held regions are merged, so a region inside what this handle holds lies
// inside one of them.
bool inside_held(int handle, int64_t start, int64_t end) {
  for (const Region& r : held[handle])
    if (r.start <= start && r.end >= end) return true;
  return false;
}

// A bounded wait is ended by a timer whose signal interrupts the lock
// request; its handler does nothing, and it is installed without
// SA_RESTART so that the request returns.
int wait_timer_signal() { return SIGRTMIN + 2; }

void on_wait_timer(int) {}

bool wait_timer_ready(timer_t* timer) {
  static bool installed = false;
  static timer_t made;
  if (!installed) {
    struct sigaction sa = {};
    sa.sa_handler = on_wait_timer;
    sigemptyset(&sa.sa_mask);
    if (sigaction(wait_timer_signal(), &sa, nullptr) != 0) return false;
    struct sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = wait_timer_signal();
    if (timer_create(CLOCK_MONOTONIC, &ev, &made) != 0) return false;
    installed = true;
  }
  *timer = made;
  return true;
}

void arm(timer_t timer, long ms) {
  struct itimerspec it = {};
  it.it_value.tv_sec = ms / 1000;
  it.it_value.tv_nsec = (ms % 1000) * 1000000;
  if (ms <= 0) it.it_value.tv_nsec = 1;
  timer_settime(timer, 0, &it, nullptr);
}

void disarm(timer_t timer) {
  struct itimerspec it = {};
  timer_settime(timer, 0, &it, nullptr);
}

long ms_since(const struct timespec& start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// One kernel wait for the lock; 0, EINTR (a signal came) or an errno value.
int wait_lock(int fd, short type, int64_t start, int64_t length) {
  struct flock fl = lock_request(type, start, length);
  return fcntl(fd, F_OFD_SETLKW, &fl) == 0 ? 0 : errno;
}

// Gives the processor away until `ns` nanoseconds have passed.
void spin_for(long ns) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns);
  while (std::chrono::steady_clock::now() < until) sched_yield();
}

void pause_moment() {
  struct timespec ts = {0, kMomentaryPauseNs};
  nanosleep(&ts, nullptr);
}

// A write lock the kernel has granted is published to the stations that
// read without locks (platform/change_counters.h); one that cannot be is
// refused, or they would read under it.
int granted(int handle, int fd, int64_t start, int64_t length) {
  const bool held_before = overlaps_held(handle, start, start + length);
  if (const int e = change_lock_taken(handle, start, start + length); e != 0) {
    if (!held_before) set_lock(fd, F_UNLCK, start, length);
    return e;
  }
  add_region(handle, start, start + length);
  return 0;
}

}  // namespace

int platform_lock_region(int handle, uint32_t offset, uint32_t length) {
  int fd = dos_descriptor(handle);
  if (!valid(handle) || fd < 0) return EBADF;
  if (length == 0) return EINVAL;
  int64_t start = offset;
  if (const int e = fault_errno(fault_point(FaultKind::kLock)); e != 0) return e;
  for (int attempt = 0;; ++attempt) {
    int e = set_lock(fd, F_WRLCK, start, length);
    if (e == 0) return granted(handle, fd, start, length);
    if (e != EAGAIN) return e;
    int test_error = 0;
    int other = conflicting_lock(fd, F_WRLCK, start, length, &test_error);
    if (other != F_RDLCK || attempt >= kMomentaryRetries) return EAGAIN;
    pause_moment();
  }
}

int platform_unlock_region(int handle, uint32_t offset, uint32_t length) {
  int fd = dos_descriptor(handle);
  if (!valid(handle) || fd < 0) return EBADF;
  if (length == 0) return EINVAL;
  int64_t start = offset;
  int e = set_lock(fd, F_UNLCK, start, length);
  if (e == 0) {
    remove_region(handle, start, start + length);
    change_lock_released(handle, start, start + length);
  }
  return e;
}

int platform_lock_region_wait(int handle, uint32_t offset, uint32_t length, bool shared,
                              int limit_ms) {
  int fd = dos_descriptor(handle);
  if (!valid(handle) || fd < 0) return EBADF;
  if (length == 0) return EINVAL;
  const int64_t start = offset;
  if (const int e = fault_errno(fault_point(FaultKind::kLock)); e != 0) return e;
  const short type = shared ? F_RDLCK : F_WRLCK;
  // Granted at once in the common case: one request, as a single attempt.
  int e = set_lock(fd, type, start, length);
  if (e == EAGAIN && limit_ms == 0) return EAGAIN;
  // The system's locks are held for a few microseconds: a few more tries
  // after short pauses (while the holder is running, a sleep and a wake-up
  // would cost more than its whole hold) before the wait in the kernel.
  long pause = kFirstTryPauseNs;
  for (long spent = 0; e == EAGAIN && limit_ms != 0 && spent < kTriesNs; spent += pause) {
    spin_for(pause);
    e = set_lock(fd, type, start, length);
    if (pause < kLastTryPauseNs) pause *= 2;
  }
  // A program that is ending does not begin a wait.
  if (e == EAGAIN && pending_signal() != 0) return EINTR;
  if (e == EAGAIN) {
    timer_t timer{};
    const bool bounded = limit_ms > 0;
    if (bounded && !wait_timer_ready(&timer)) return ENOLCK;
    struct timespec began;
    clock_gettime(CLOCK_MONOTONIC, &began);
    for (;;) {
      long left = 0;
      if (bounded) {
        left = limit_ms - ms_since(began);
        if (left <= 0) {
          e = EAGAIN;
          break;
        }
        arm(timer, left);
      }
      e = wait_lock(fd, type, start, length);
      if (bounded) disarm(timer);
      if (e != EINTR) break;
      if (pending_signal() != 0) break;
    }
  }
  if (e != 0) return e;
  if (!shared) return granted(handle, fd, start, length);
  add_region(handle, start, start + length);
  return 0;
}

int region_begin_transfer(int handle, int64_t offset, int64_t length, bool momentary,
                          bool* held_momentary) {
  *held_momentary = false;
  int fd = dos_descriptor(handle);
  if (!valid(handle) || fd < 0) return EBADF;
  if (length <= 0) return 0;
  // Another station's lock cannot lie inside a region this handle holds
  // locked itself, nor on a file it has declared unlocked while trusted.
  if (trusted[handle] || inside_held(handle, offset, offset + length)) return 0;
  if (momentary && !overlaps_held(handle, offset, offset + length)) {
    int e = set_lock(fd, F_RDLCK, offset, length);
    if (e == EAGAIN) return EACCES;
    if (e != 0) return e;
    *held_momentary = true;
    return 0;
  }
  // A read lock conflicts only with write locks: those are the record
  // locks of other stations (their momentary read locks do not count).
  int error = 0;
  int other = conflicting_lock(fd, F_RDLCK, offset, length, &error);
  if (error != 0) return error;
  return other == F_UNLCK ? 0 : EACCES;
}

void region_end_transfer(int handle, int64_t offset, int64_t length) {
  int fd = dos_descriptor(handle);
  if (fd < 0 || length <= 0) return;
  set_lock(fd, F_UNLCK, offset, length);
}

void region_forget_handle(int handle) {
  if (!valid(handle)) return;
  held[handle].clear();
  trusted[handle] = false;
}

void region_trust_transfers(int handle, bool trust) {
  if (valid(handle)) trusted[handle] = trust;
}

bool region_held(int handle, uint32_t offset, uint32_t length) {
  return valid(handle) && length > 0 && inside_held(handle, offset, int64_t{offset} + length);
}

int region_count(int handle) { return valid(handle) ? static_cast<int>(held[handle].size()) : 0; }

int dos_lock_5c(int handle, uint32_t offset, uint32_t length, int unlock) {
  return unlock ? platform_unlock_region(handle, offset, length)
                : platform_lock_region(handle, offset, length);
}

int netware_physical_lock(int handle, uint32_t offset, uint32_t length, int unlock) {
  return dos_lock_5c(handle, offset, length, unlock);
}

int named_lock_67h(int handle, uint32_t offset, uint32_t length, const char*, int unlock) {
  return dos_lock_5c(handle, offset, length, unlock);
}
