/*
 * Keeps a fixed table of Linux descriptors and hands out slot numbers, which the file routines
 * turn back into table entries before they act. Opening fills a slot, raw_map may add a shared
 * mapping to it, and raw_close releases both. Transfers that lie wholly inside the mapping are
 * memory copies, while the others go through pread and pwrite at explicit offsets, so no file
 * position is shared. Writes, truncation, syncs and lock requests ask the fault injection first
 * and can fail before they reach the system. After a fork the child drops the whole table and
 * moves the generation on.
 */
#include "platform/raw_files.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/fault_injection.h"
#include "platform/folder_entries.h"
#include "platform/syscall_counts.h"

namespace {

constexpr int kRawFiles = 128;
// A momentary range lock that meets another station's is tried again this
// many times, a millisecond apart.
constexpr int kRangeRetries = 200;
constexpr long kRangePauseNs = 1000000;

// A slot is free exactly while fd is negative, so resetting an entry to RawFile{} is what releases
// it. map_size stays the length given to munmap, whatever smaller sizes are asked for later.
struct RawFile {
  int fd = -1;
  void* map = nullptr;
  size_t map_size = 0;
};

RawFile files[kRawFiles];
unsigned generation = 0;
bool fork_handler_set = false;

// Runs in the child only. Open-file-description locks belong to the open that parent and child
// share, so an explicit unlock here would take them from the parent; closing the child's copies
// leaves them held.
void forget_after_fork() {
  for (RawFile& f : files) {
    if (f.map != nullptr) munmap(f.map, f.map_size);
    if (f.fd >= 0) close(f.fd);
    f = RawFile{};
  }
  ++generation;
}

// Slot numbers are reused after raw_close, so a number kept past its close may name a different
// file later.
RawFile* file_of(int file) {
  if (file < 0 || file >= kRawFiles || files[file].fd < 0) return nullptr;
  return &files[file];
}

// Unlocking skips the fault injection, so an injected lock failure cannot leave a lock behind. A
// length of 0 would mean up to the end of the file, however far it grows.
int set_lock(int fd, short type, int64_t offset, int64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (type != F_UNLCK) {
    const FaultAction action = fault_point(FaultKind::kLock);
    if (const int e = fault_errno(action); e != 0) return e;
  }
  ++syscall_counts.lock_calls;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  // POSIX allows either value for a conflict; callers, such as the retry in raw_lock_range, test
  // for EAGAIN alone.
  return errno == EACCES ? EAGAIN : errno;
}

int open_as(const char* path, int flags, int* file) {
  *file = -1;
  if (!fork_handler_set) {
    fork_handler_set = true;
    pthread_atfork(nullptr, nullptr, forget_after_fork);
  }
  // The slot is found before the file is opened, so a full table gives EMFILE without creating a
  // file or leaving a descriptor to close.
  int slot = -1;
  for (int i = 0; i < kRawFiles && slot < 0; ++i)
    if (files[i].fd < 0) slot = i;
  if (slot < 0) return EMFILE;
  ++syscall_counts.opens;
  const int fd = open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  files[slot] = RawFile{fd, nullptr, 0};
  *file = slot;
  return 0;
}

}  // namespace

int raw_open(const char* path, bool create, int* file) {
  return open_as(path, O_RDWR | (create ? O_CREAT : 0), file);
}

int raw_open_reading(const char* path, int* file) { return open_as(path, O_RDONLY, file); }

void raw_close(int file) {
  RawFile* f = file_of(file);
  if (f == nullptr) return;
  if (f->map != nullptr) munmap(f->map, f->map_size);
  ++syscall_counts.closes;
  close(f->fd);
  *f = RawFile{};
}

// The whole transfer must fit: with 4096 bytes mapped, 100 bytes at 3996 are copied from memory,
// but at 4000 they take the system call path.
bool in_map(const RawFile& f, int64_t offset, int size) {
  return f.map != nullptr && offset >= 0 && size >= 0 &&
         offset + size <= static_cast<int64_t>(f.map_size);
}

int raw_read(int file, int64_t offset, uint8_t* buffer, int size, int* count) {
  *count = 0;
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  if (in_map(*f, offset, size)) {
    std::memcpy(buffer, static_cast<const uint8_t*>(f->map) + offset, static_cast<size_t>(size));
    ++syscall_counts.mapped_reads;
    *count = size;
    return 0;
  }
  int done = 0;
  while (done < size) {
    ++syscall_counts.reads;
    const ssize_t n = pread(f->fd, buffer + done, static_cast<size_t>(size - done),
                            static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = done;
      return errno;
    }
    // The end of the file is not an error: the result is 0 and the caller learns of the missing
    // bytes from count alone.
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  *count = done;
  return 0;
}

int raw_write(int file, int64_t offset, const uint8_t* buffer, int size, int* count) {
  *count = 0;
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  const FaultAction action = fault_point(FaultKind::kWrite);
  if (const int e = fault_errno(action); e != 0) return e;
  // An injected short write still returns 0 and moves half, rounded down: of 9 bytes, 4 are
  // written and counted. Callers must therefore compare count with the size they asked for.
  const int want = action == FaultAction::kShort ? size / 2 : size;
  if (in_map(*f, offset, size)) {
    std::memcpy(static_cast<uint8_t*>(f->map) + offset, buffer, static_cast<size_t>(want));
    ++syscall_counts.mapped_writes;
    *count = want;
    return 0;
  }
  int done = 0;
  while (done < want) {
    ++syscall_counts.writes;
    const ssize_t n = pwrite(f->fd, buffer + done, static_cast<size_t>(want - done),
                             static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = done;
      return errno;
    }
    done += static_cast<int>(n);
  }
  *count = done;
  return 0;
}

int raw_sync(int file) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  if (const int e = fault_errno(fault_point(FaultKind::kSync)); e != 0) return e;
  ++syscall_counts.syncs;
  return fdatasync(f->fd) == 0 ? 0 : errno;
}

int raw_truncate(int file, int64_t size) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  const FaultAction action = fault_point(FaultKind::kWrite);
  if (const int e = fault_errno(action); e != 0) return e;
  ++syscall_counts.writes;
  return ftruncate(f->fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int raw_size(int file, int64_t* size) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  struct stat st;
  ++syscall_counts.map_calls;
  if (fstat(f->fd, &st) != 0) return errno;
  *size = st.st_size;
  return 0;
}

int raw_identity(int file, FileIdentity* identity) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return errno;
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  return 0;
}

int raw_take_access(int file, const char* model, bool owner) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  struct stat st;
  if (stat(model, &st) != 0) return errno;
  // What the process may not give (the owner, a group it is not in) the
  // file keeps as it was made.
  const bool given = owner && fchown(f->fd, st.st_uid, st.st_gid) == 0;
  // An owner of -1 leaves the owner as it is, so the group can still be given when changing both
  // was refused or not asked for.
  if (!given && fchown(f->fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // It keeps the group it was made with.
  }
  // Only read and write bits are carried over: a model with mode 0755 gives 0644.
  if (fchmod(f->fd, st.st_mode & 0666) != 0) {
    // It keeps the permissions it was made with.
  }
  return 0;
}

int raw_links(int file, int64_t* links) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return errno;
  *links = static_cast<int64_t>(st.st_nlink);
  return 0;
}

int raw_lock(int file, int64_t offset) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  return set_lock(f->fd, F_WRLCK, offset, 1);
}

int raw_unlock(int file, int64_t offset) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  return set_lock(f->fd, F_UNLCK, offset, 1);
}

int raw_lock_held(int file, int64_t offset, bool* held) {
  *held = false;
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  // The request describes a write lock, so another open's read lock counts as held too. The kernel
  // overwrites fl with a conflicting lock, or sets its type to F_UNLCK when there is none; locks
  // of this same open never conflict.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  ++syscall_counts.lock_tests;
  if (fcntl(f->fd, F_OFD_GETLK, &fl) != 0) return errno;
  *held = fl.l_type != F_UNLCK;
  return 0;
}

int raw_lock_range(int file, int64_t offset, int64_t length, bool write) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  // At most 201 requests with 200 pauses between them, so a lasting conflict returns EAGAIN after
  // at least 0.2 seconds. Other errors return at once.
  for (int attempt = 0;; ++attempt) {
    const int e = set_lock(f->fd, write ? F_WRLCK : F_RDLCK, offset, length);
    if (e != EAGAIN || attempt >= kRangeRetries) return e;
    struct timespec ts = {0, kRangePauseNs};
    nanosleep(&ts, nullptr);
  }
}

int raw_unlock_range(int file, int64_t offset, int64_t length) {
  RawFile* f = file_of(file);
  if (f == nullptr) return EBADF;
  return set_lock(f->fd, F_UNLCK, offset, length);
}

bool raw_on_network(int file) {
  RawFile* f = file_of(file);
  if (f == nullptr) return false;
  struct statfs fs;
  // Only NFS is recognised; a failed query also answers false.
  return fstatfs(f->fd, &fs) == 0 && fs.f_type == NFS_SUPER_MAGIC;
}

uint8_t* raw_map(int file, int64_t size) {
  RawFile* f = file_of(file);
  if (f == nullptr || size <= 0) return nullptr;
  // The first successful call fixes the mapped size. After 4096 bytes, a request for 1024 gets the
  // same address, while one for 8192 gets null and the existing mapping stays in use.
  if (f->map == nullptr) {
    ++syscall_counts.map_calls;
    void* base =
        mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, f->fd, 0);
    if (base == MAP_FAILED) return nullptr;
    f->map = base;
    f->map_size = static_cast<size_t>(size);
  }
  return f->map_size >= static_cast<size_t>(size) ? static_cast<uint8_t*>(f->map) : nullptr;
}

bool raw_boot_id(uint8_t* id) {
  const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  int got = 0;
  // Characters that are not lowercase hex digits, such as the hyphens, are skipped. A failed read
  // gives n = -1, so the loop does not run and the answer is false.
  for (ssize_t i = 0; i < n && got < 32; ++i) {
    const char c = text[i];
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    // The first digit of a pair clears the byte and fills its high half: "3f" gives 0x30, then
    // 0x3f. When false is returned, id may already be partly overwritten.
    if (got % 2 == 0) id[got / 2] = 0;
    id[got / 2] = static_cast<uint8_t>(id[got / 2] | (got % 2 == 0 ? v << 4 : v));
    ++got;
  }
  return got == 32;
}

unsigned raw_process_generation() { return generation; }
