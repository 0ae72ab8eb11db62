#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/syscall_counts.h"

namespace {

// Address space reserved beyond the file's size, so that a growing file is
// mapped anew only now and then. Pages past the end are never touched
// before the file has reached them.
constexpr int64_t kGrowthRoom = int64_t{1} << 24;
constexpr int64_t kPageRound = int64_t{1} << 16;

struct Mapping {
  int fd = -1;  // the descriptor mapped (or refused); -1 for none
  uint8_t* base = nullptr;
  int64_t mapped = 0;  // bytes of address space at base
  int64_t valid = 0;   // the file's size when last looked at
  bool refused = false;
};

Mapping maps[kDosHandleCount];

bool valid_handle(int handle) { return handle >= 0 && handle < kDosHandleCount; }

// A program outside the sharing rules may still cut a file short while it is
// mapped; touching a page past the new end raises SIGBUS. The copy is
// guarded: such a fault returns to the copy, which then reads the way it
// would without a mapping (and finds the file's real end).
sigjmp_buf copy_fault;
volatile sig_atomic_t copying = 0;
struct sigaction previous_bus {};

void on_bus(int sig, siginfo_t* info, void*) {
  if (copying) {
    copying = 0;
    siglongjmp(copy_fault, 1);
  }
  // Not a fault of a guarded copy: the handling it had before takes it. A
  // real fault happens again when the instruction is retried; a sent
  // signal is sent again.
  sigaction(SIGBUS, &previous_bus, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

// Puts the guard in front of whatever handles SIGBUS now (the console's
// fault handling may have been set up since the last mapping).
void guard_bus_faults() {
  struct sigaction current {};
  sigaction(SIGBUS, nullptr, &current);
  if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_bus) return;
  struct sigaction sa {};
  sa.sa_sigaction = on_bus;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  previous_bus = current;
  sigaction(SIGBUS, &sa, nullptr);
}

bool guarded_copy(uint8_t* buffer, const uint8_t* from, size_t size) {
  // The mask is not saved (a system call on every read): the handler runs
  // with SA_NODEFER, so nothing stays blocked after the jump.
  if (sigsetjmp(copy_fault, 0) != 0) return false;
  copying = 1;
  std::memcpy(buffer, from, size);
  copying = 0;
  return true;
}

void unmap(Mapping& m) {
  if (m.base != nullptr) {
    ++syscall_counts.map_calls;
    munmap(m.base, static_cast<size_t>(m.mapped));
  }
  m = Mapping{};
}

// Looks at the file's size again and maps it anew when `end` lies inside
// the file but beyond the mapping. true when `end` can be served.
bool refresh(Mapping& m, int64_t end) {
  struct stat st;
  ++syscall_counts.map_calls;
  if (fstat(m.fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    m.refused = true;
    return false;
  }
  // Only a foreign truncate could make the file shorter; then nothing past
  // the new end may be touched.
  m.valid = st.st_size;
  if (end > m.valid) return false;
  if (end <= m.mapped) return true;
  int fd = m.fd;
  unmap(m);
  m.fd = fd;
  int64_t length = (st.st_size + kGrowthRoom + kPageRound - 1) / kPageRound * kPageRound;
  ++syscall_counts.map_calls;
  void* base = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    m.refused = true;
    return false;
  }
  m.base = static_cast<uint8_t*>(base);
  m.mapped = length;
  m.valid = st.st_size;
  guard_bus_faults();
  return true;
}

}  // namespace

bool mapped_read(int handle, int fd, int64_t offset, uint8_t* buffer, int size) {
  const uint8_t* from = mapped_view(handle, fd, offset, size);
  if (from == nullptr) return false;
  if (!guarded_copy(buffer, from, static_cast<size_t>(size))) {
    // The file was cut short behind our back: forget the mapping, so the
    // next read looks at the file's size again.
    unmap(maps[handle]);
    return false;
  }
  return true;
}

const uint8_t* mapped_view(int handle, int fd, int64_t offset, int size) {
  if (!valid_handle(handle) || fd < 0 || offset < 0 || size <= 0) return nullptr;
  Mapping& m = maps[handle];
  if (m.fd != fd) {
    unmap(m);
    m.fd = fd;
  }
  if (m.refused) return nullptr;
  const int64_t end = offset + size;
  if ((end > m.valid || end > m.mapped) && !refresh(m, end)) return nullptr;
  ++syscall_counts.mapped_reads;
  return m.base + offset;
}

bool mapped_guarded(bool (*work)(void*), void* context) {
  if (sigsetjmp(copy_fault, 0) != 0) return false;
  copying = 1;
  const bool answer = work(context);
  copying = 0;
  return answer;
}

void mapped_release(int handle) {
  if (valid_handle(handle)) unmap(maps[handle]);
}

int64_t mapped_length(int handle) {
  if (!valid_handle(handle) || maps[handle].base == nullptr) return 0;
  const Mapping& m = maps[handle];
  return m.valid < m.mapped ? m.valid : m.mapped;
}
