#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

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
  return true;
}

}  // namespace

bool mapped_read(int handle, int fd, int64_t offset, uint8_t* buffer, int size) {
  if (!valid_handle(handle) || fd < 0 || offset < 0 || size <= 0) return false;
  Mapping& m = maps[handle];
  if (m.fd != fd) {
    unmap(m);
    m.fd = fd;
  }
  if (m.refused) return false;
  const int64_t end = offset + size;
  if ((end > m.valid || end > m.mapped) && !refresh(m, end)) return false;
  std::memcpy(buffer, m.base + offset, static_cast<size_t>(size));
  ++syscall_counts.mapped_reads;
  return true;
}

void mapped_release(int handle) {
  if (valid_handle(handle)) unmap(maps[handle]);
}

int64_t mapped_length(int handle) {
  if (!valid_handle(handle) || maps[handle].base == nullptr) return 0;
  const Mapping& m = maps[handle];
  return m.valid < m.mapped ? m.valid : m.mapped;
}
