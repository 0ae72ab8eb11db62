/*
 * Keeps a table of numbered handles over Linux descriptors and does opens, transfers, seeks, locks
 * and closes through it. An open picks a table entry, opens the file and takes its sharing lock
 * before the entry is filled, so a refused open leaves no trace in the table. For files the entry
 * holds the position, and transfers name their offset to the system. dos_read tries the cheapest
 * way first: a copy under the change counters, then a region test followed by the mapping or
 * pread. dos_close takes these pieces apart in a fixed order.
 */
#include "platform/dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/change_counters.h"
#include "platform/fault_injection.h"
#include "platform/mapped_file.h"
#include "platform/region_locks.h"
#include "platform/syscall_counts.h"

namespace {

// The sharing lock sits on one byte far beyond any record.
constexpr off_t kShareLockOffset = kDosShareLockOffset;
// The station locks sit beyond it, one byte per journal slot.
constexpr off_t kStationLockOffset = kShareLockOffset + 256;

// kFile entries keep their own position and go through the region tests; the other kinds read and
// write at the descriptor's own position. kAuxiliary counts as open although it has no descriptor.
enum HandleKind { kFree, kStandard, kAuxiliary, kFile, kDevice };

struct HandleEntry {
  HandleEntry() = default;
  HandleEntry(HandleKind k, int f, int c, int n) : kind(k), fd(f), child(c), network(n) {}
  HandleKind kind = kFree;
  int fd = -1;
  int child = 0;     // process fed through a pipe, 0 for none
  int network = -1;  // -1 not yet known, 0 local, 1 network file system
  // The file position of a kFile handle, kept here so that a record
  // transfer is one pread or pwrite and a seek no system call at all.
  int64_t position = 0;
  std::string path;       // absolute, as opened
  int station_slot = -1;  // the station lock this open holds, -1 for none
  int share = kShareShared;
  DosCloseHook close_hook = nullptr;
};

HandleEntry handles[kDosHandleCount];
bool handles_ready = false;
int network_mode = -1;
bool mapped_reads = true;
// Whether every file read since dos_note_reads was copied under the change
// counters.
bool reads_quiet = true;

// Overwrites the table without closing what it held, so dos_reset_handles closes files and devices
// before it comes here a second time.
void init_handles() {
  if (handles_ready) return;
  handles_ready = true;
  for (int h = 0; h < kDosHandleCount; ++h) handles[h] = {kFree, -1, 0, -1};
  handles[0] = {kStandard, 0, 0, 0};
  handles[1] = {kStandard, 1, 0, 0};
  handles[2] = {kStandard, 2, 0, 0};
  handles[kDosAuxHandle] = {kAuxiliary, -1, 0, 0};
  handles[kDosPrinterHandle] = {kStandard, -1, 0, 0};
}

// A non-null entry may still have no descriptor (the auxiliary device, a printer not yet bound),
// which is why callers test fd as well.
HandleEntry* entry_of(int handle) {
  init_handles();
  if (handle < 0 || handle >= kDosHandleCount) return nullptr;
  if (handles[handle].kind == kFree) return nullptr;
  return &handles[handle];
}

int lowest_free() {
  init_handles();
  for (int h = 0; h < kDosHandleCount; ++h)
    if (handles[h].kind == kFree) return h;
  return -1;
}

// DOS answers "access denied" where Linux has its own reasons.
int dos_errno(int e) {
  switch (e) {
    case EISDIR:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return EACCES;
    case ENAMETOOLONG:
    case ELOOP:
      return ENOENT;
    case ENFILE:
      return EMFILE;
    default:
      return e;
  }
}

// The lock belongs to the open file description, so two opens conflict even within one process,
// and closing one does not drop the other's lock. The call does not wait: a conflict comes back at
// once as EACCES. A write lock needs a descriptor open for writing, which O_RDWR gives.
int take_share_lock(int fd, int share) {
  if (const int e = fault_errno(fault_point(FaultKind::kLock)); e != 0) return e;
  struct flock fl = {};
  fl.l_type = share == kShareShared ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareLockOffset;
  fl.l_len = 1;
  ++syscall_counts.lock_calls;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return EACCES;
  return errno;
}

// A journal names its files by a path that every station can open, whatever
// its current directory.
std::string absolute_path(const char* name) {
  if (name[0] == '/') return name;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return name;
  std::string path(cwd);
  // In the root directory getcwd gives "/", which already ends in the slash; elsewhere one must be
  // added.
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

int open_with_share(const char* name, int flags, int share, bool truncate, int* handle) {
  *handle = -1;
  // Looked up before the open, so that a full table does not leave a newly created, empty file
  // behind.
  int h = lowest_free();
  if (h < 0) return EMFILE;
  ++syscall_counts.opens;
  int fd = open(name, flags | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return dos_errno(errno);
  int e = take_share_lock(fd, share);
  if (e == 0 && truncate && ftruncate(fd, 0) != 0) e = dos_errno(errno);
  if (e != 0) {
    ++syscall_counts.closes;
    close(fd);
    return e;
  }
  // The constructor resets the fields not named here, so nothing of the number's former use
  // remains: position 0, no station slot, no close hook.
  handles[h] = {kFile, fd, 0, network_mode};
  handles[h].path = absolute_path(name);
  handles[h].share = share;
  *handle = h;
  return 0;
}

bool on_network(HandleEntry& entry) {
  if (entry.network < 0) {
    struct statfs fs;
    // The answer stays in the entry, so later transfers do not ask again. A failed fstatfs counts
    // as local.
    entry.network = fstatfs(entry.fd, &fs) == 0 && fs.f_type == NFS_SUPER_MAGIC ? 1 : 0;
  }
  return entry.network == 1;
}

}  // namespace

void dos_upper_name(char* name) {
  char* last = name;
  // `last` ends up behind the final slash: "data/cust.dat" becomes "data/CUST.DAT", and a name
  // that ends in a slash stays as it is.
  for (char* p = name; *p; ++p)
    if (*p == '/') last = p + 1;
  for (char* p = last; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

int dos_open(const char* name, int share, int* handle) {
  return open_with_share(name, 0, share, false, handle);
}

int dos_create(const char* name, int share, bool replace, int* handle) {
  // O_EXCL makes the test for an existing file and its creation one step, so of two stations
  // creating the same name just one succeeds.
  return open_with_share(name, replace ? O_CREAT : O_CREAT | O_EXCL, share, replace, handle);
}

int dos_close(int handle) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || (entry->fd < 0 && entry->kind != kAuxiliary)) return EBADF;
  // The standard streams report success but stay open, as the process goes on using them.
  if (entry->kind == kStandard && handle < kDosAuxHandle) return 0;
  int result = 0;
  // The hook runs while the descriptor and the table entry still stand, so it can write its last
  // output. Its error outranks those of the later steps, which set `result` only while it is 0.
  if (entry->close_hook && entry->fd >= 0) result = entry->close_hook(handle, entry->fd);
  if (entry->fd >= 0) {
    region_forget_handle(handle);
    mapped_release(handle);
    ++syscall_counts.closes;
    // On Linux the descriptor is gone even when close reports EINTR; a second close could hit a
    // descriptor opened since.
    if (close(entry->fd) != 0 && errno != EINTR && result == 0) result = dos_errno(errno);
    // The locks went with the close.
    change_detach(handle);
  }
  // The wait must follow the close: a child that reads its pipe to the end sees that end only once
  // the writing side is closed, and waiting earlier could hang. A child that fails or dies by a
  // signal turns the close into EIO.
  if (entry->child > 0) {
    int status = 0;
    while (waitpid(entry->child, &status, 0) < 0 && errno == EINTR) {
    }
    if (result == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) result = EIO;
  }
  // The printer's entry goes back to kStandard without a descriptor instead of kFree, so
  // lowest_free does not hand out its number for an ordinary file.
  if (handle == kDosPrinterHandle)
    *entry = {kStandard, -1, 0, 0};
  else
    *entry = {kFree, -1, 0, -1};
  return result;
}

int dos_delete(const char* name) {
  // As under DOS sharing, a file that any open holds is not removed: the
  // station using it would lose its data with the name.
  ++syscall_counts.opens;
  // O_NONBLOCK keeps the open from waiting when the name is a pipe without a writer. If the open
  // fails, unlink alone decides the result.
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct flock fl = {};
    // Asking for a write lock finds holders of both modes, since it conflicts with shared and
    // exclusive locks alike. The query itself places no lock.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareLockOffset;
    fl.l_len = 1;
    ++syscall_counts.lock_tests;
    bool in_use = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ++syscall_counts.closes;
    close(fd);
    if (in_use) return EACCES;
  }
  if (unlink(name) == 0) return 0;
  return dos_errno(errno);
}

int dos_seek(int handle, int64_t offset, int origin, int64_t* position) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0) return EBADF;
  // Start and current need just arithmetic: from position 100 a move of -30 gives 70. A result
  // below 0 is refused and leaves the position alone. The end must come from lseek, as other
  // stations may have grown the file.
  if (entry->kind == kFile && origin != kSeekEnd) {
    int64_t at = origin == kSeekCurrent ? entry->position + offset : offset;
    if (at < 0) return EINVAL;
    entry->position = at;
    if (position) *position = at;
    return 0;
  }
  int whence = origin == kSeekEnd ? SEEK_END : origin == kSeekCurrent ? SEEK_CUR : SEEK_SET;
  ++syscall_counts.seeks;
  off_t r = lseek(entry->fd, static_cast<off_t>(offset), whence);
  if (r < 0) return errno;
  if (entry->kind == kFile) entry->position = r;
  if (position) *position = r;
  return 0;
}

int dos_read(int handle, uint8_t* buffer, int size, int* count) {
  *count = 0;
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0) return EBADF;
  bool file = entry->kind == kFile;
  int64_t at = file ? entry->position : 0;
  bool momentary = false;
  bool network = file && size > 0 && on_network(*entry);
  // Locally the change counters say whether another station holds a lock
  // over these bytes or is writing them: mostly neither, and then the copy
  // needs no test of the region (platform/change_counters.h).
  if (file && size > 0 && !network &&
      change_read(handle, entry->fd, at, buffer, size, mapped_reads)) {
    entry->position = at + size;
    *count = size;
    return 0;
  }
  // Cleared before the region test, so a read that is then refused, or one of 0 bytes, also ends
  // the quiet watch.
  if (file) reads_quiet = false;
  if (file && size > 0) {
    int e = region_begin_transfer(handle, at, size, network, &momentary);
    if (e != 0) return e;
  }
  // On a local file system the page cache is shared, so a mapping of the
  // file sees every station's writes at once.
  if (file && !network && mapped_reads && mapped_read(handle, entry->fd, at, buffer, size)) {
    entry->position = at + size;
    *count = size;
    return 0;
  }
  ++syscall_counts.reads;
  ssize_t n;
  int done = 0;
  int error = 0;
  // A short transfer is continued; 0 bytes means the end of the file and is no error. With 1000
  // bytes in the file, a pread of 200 at 900 gives 100, then 0: count is 100, the position 1000
  // and the result 0.
  while (done < size) {
    n = file ? pread(entry->fd, buffer + done, size - done, static_cast<off_t>(at + done))
             : read(entry->fd, buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = dos_errno(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  if (momentary) region_end_transfer(handle, at, size);
  if (file) entry->position = at + done;
  *count = done;
  return error;
}

int dos_write(int handle, const uint8_t* buffer, int size, int* count) {
  *count = 0;
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0) return EBADF;
  bool file = entry->kind == kFile;
  int64_t at = file ? entry->position : 0;
  if (file && size > 0) {
    bool momentary = false;
    int e = region_begin_transfer(handle, at, size, false, &momentary);
    if (e != 0) return e;
  }
  int want = size;
  if (file) {
    const FaultAction action = fault_point(FaultKind::kWrite);
    if (const int e = fault_errno(action); e != 0) return e;
    // An injected short write stores half and still returns 0 (200 bytes asked, 100 written), so
    // callers must compare `count` with `size`.
    if (action == FaultAction::kShort) want = size / 2;
  }
  ++syscall_counts.writes;
  int done = 0;
  while (done < want) {
    ssize_t n = file ? pwrite(entry->fd, buffer + done, want - done, static_cast<off_t>(at + done))
                     : write(entry->fd, buffer + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes written before the error stay in the file, so position and count tell how far it
      // got.
      if (file) entry->position = at + done;
      *count = done;
      return dos_errno(errno);
    }
    done += static_cast<int>(n);
  }
  if (file) entry->position = at + done;
  *count = done;
  return 0;
}

bool dos_handle_exclusive(int handle) {
  HandleEntry* entry = entry_of(handle);
  return entry != nullptr && entry->kind == kFile && entry->share == kShareExclusive;
}

bool dos_handle_open(int handle) {
  HandleEntry* entry = entry_of(handle);
  return entry && (entry->fd >= 0 || entry->kind == kAuxiliary);
}

int dos_descriptor(int handle) {
  HandleEntry* entry = entry_of(handle);
  return entry ? entry->fd : -1;
}

// The table owns `fd` from here on, also on failure, where it is closed at once. Network 0 means
// the file system is not asked about it.
int dos_bind(int fd, int child, bool device, int* handle) {
  *handle = -1;
  int h = lowest_free();
  if (h < 0) {
    close(fd);
    return EMFILE;
  }
  handles[h] = {device ? kDevice : kFile, fd, child, 0};
  *handle = h;
  return 0;
}

void dos_bind_at(int handle, int fd, int child, bool device) {
  init_handles();
  if (handle < 0 || handle >= kDosHandleCount) return;
  if (handles[handle].fd >= 0) dos_close(handle);
  handles[handle] = {device ? kDevice : kFile, fd, child, 0};
}

void dos_set_close_hook(int handle, DosCloseHook hook) {
  HandleEntry* entry = entry_of(handle);
  if (entry) entry->close_hook = hook;
}

void dos_reset_handles() {
  init_handles();
  for (int h = kDosAuxHandle; h < kDosHandleCount; ++h)
    if (handles[h].fd >= 0 && (handles[h].kind == kFile || handles[h].kind == kDevice))
      dos_close(h);
  // Clearing the flag makes init_handles build the table anew, which turns handle 3 back into the
  // auxiliary device.
  handles_ready = false;
  init_handles();
}

void dos_set_mapped_reads(bool on) { mapped_reads = on; }

void dos_note_reads() { reads_quiet = true; }

bool dos_reads_quiet() { return reads_quiet; }

void dos_set_network_mode(int mode) {
  network_mode = mode;
  init_handles();
  // Files already open take the new mode too; with -1 their file system is asked again at the next
  // need.
  for (auto& entry : handles)
    if (entry.kind == kFile) entry.network = mode;
}

const char* dos_file_path(int handle) {
  HandleEntry* entry = entry_of(handle);
  return entry != nullptr && entry->kind == kFile ? entry->path.c_str() : "";
}

// Leaves reads_quiet alone, so dos_reads_quiet says nothing about bytes read this way. The end of
// the file gives a smaller count and result 0, as in dos_read.
int dos_read_at(int handle, int64_t offset, uint8_t* buffer, int size, int* count) {
  *count = 0;
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  if (size <= 0) return 0;
  if (!on_network(*entry) && mapped_read(handle, entry->fd, offset, buffer, size)) {
    *count = size;
    return 0;
  }
  int done = 0;
  while (done < size) {
    ++syscall_counts.reads;
    ssize_t n = pread(entry->fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = done;
      return dos_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  *count = done;
  return 0;
}

const uint8_t* dos_view_at(int handle, int64_t offset, int size) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile || on_network(*entry)) return nullptr;
  // The pointer lies in the handle's mapping, which dos_close releases, so it must not be used
  // after the close.
  return mapped_view(handle, entry->fd, offset, size);
}

int dos_write_at(int handle, int64_t offset, const uint8_t* buffer, int size, int* count) {
  *count = 0;
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  const FaultAction action = fault_point(FaultKind::kWrite);
  if (const int e = fault_errno(action); e != 0) return e;
  const int want = action == FaultAction::kShort ? size / 2 : size;
  int done = 0;
  while (done < want) {
    ++syscall_counts.writes;
    ssize_t n = pwrite(entry->fd, buffer + done, want - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *count = done;
      return dos_errno(errno);
    }
    done += static_cast<int>(n);
  }
  *count = done;
  return 0;
}

bool dos_on_network(int handle) {
  HandleEntry* entry = entry_of(handle);
  return entry != nullptr && entry->fd >= 0 && entry->kind == kFile && on_network(*entry);
}

int dos_sync(int handle) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  if (const int e = fault_errno(fault_point(FaultKind::kSync)); e != 0) return e;
  ++syscall_counts.syncs;
  return fdatasync(entry->fd) == 0 ? 0 : dos_errno(errno);
}

// The handle's position stays where it was, even when the file now ends before it.
int dos_truncate(int handle, int64_t size) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  if (const int e = fault_errno(fault_point(FaultKind::kWrite)); e != 0) return e;
  ++syscall_counts.writes;
  return ftruncate(entry->fd, static_cast<off_t>(size)) == 0 ? 0 : dos_errno(errno);
}

int dos_size_at_least(int handle, int64_t size, bool* ok) {
  *ok = false;
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  // A mapping long enough settles the question without a system call; a shorter one proves
  // nothing, as the file may have grown since, so fstat decides.
  if (mapped_length(handle) >= size) {
    *ok = true;
    return 0;
  }
  struct stat st;
  ++syscall_counts.map_calls;
  if (fstat(entry->fd, &st) != 0) return dos_errno(errno);
  *ok = st.st_size >= size;
  return 0;
}

int dos_disk_space(int handle, DosDiskSpace* space) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  struct stat st;
  struct statvfs disk;
  if (fstat(entry->fd, &st) != 0 || fstatvfs(entry->fd, &disk) != 0) return dos_errno(errno);
  space->file_size = static_cast<int64_t>(st.st_size);
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 make 4096000 bytes.
  space->free_bytes = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
  space->disk = static_cast<uint64_t>(st.st_dev);
  return 0;
}

int dos_station_lock(int handle, int slot) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  // The same open asking again for its slot succeeds without a system call.
  if (entry->station_slot == slot) return 0;
  if (const int e = fault_errno(fault_point(FaultKind::kLock)); e != 0) return e;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Slot 3 locks byte 2^62 + 259, clear of the sharing lock at 2^62, so the two do not disturb
  // each other.
  fl.l_start = kStationLockOffset + slot;
  fl.l_len = 1;
  ++syscall_counts.lock_calls;
  // Linux may report a conflict as either value; EAGAIN for both lets the caller tell a slot in
  // use from a real failure.
  if (fcntl(entry->fd, F_OFD_SETLK, &fl) != 0) return errno == EACCES ? EAGAIN : errno;
  entry->station_slot = slot;
  return 0;
}

void dos_station_unlock(int handle) {
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile || entry->station_slot < 0) return;
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  // Unlocks one byte, so the sharing lock and the record locks of the same open stay in force.
  fl.l_start = kStationLockOffset + entry->station_slot;
  fl.l_len = 1;
  ++syscall_counts.lock_calls;
  fcntl(entry->fd, F_OFD_SETLK, &fl);
  entry->station_slot = -1;
}

int dos_station_lock_held(int handle, int slot, bool* held) {
  *held = false;
  HandleEntry* entry = entry_of(handle);
  if (!entry || entry->fd < 0 || entry->kind != kFile) return EBADF;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kStationLockOffset + slot;
  fl.l_len = 1;
  ++syscall_counts.lock_tests;
  // The query does not report locks of this same open, so a slot held through `handle` itself
  // comes back as not held. When nothing conflicts the system sets l_type to F_UNLCK.
  if (fcntl(entry->fd, F_OFD_GETLK, &fl) != 0) return errno;
  *held = fl.l_type != F_UNLCK;
  return 0;
}
