#include "platform/change_counters.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/mapped_file.h"
#include "platform/syscall_counts.h"

namespace {

// The counter file, host-order 64-bit words:
// Offset            Size        Meaning
//    0                 8        "VNCHNG02"
//    8                16        layout: publishers, entries, lock words,
//                               stretch bytes (32 bits each)
//   24                40        the boot these counters belong to
//  128                 8        1 once a station whose journals had been put
//                               back has used them
//  256              3840        the folder's path as its last user named it,
//                               NUL-terminated
// 4096           64 x 4096      publisher slots, one a station:
//                                  0  8  journal slot + 1 (0: none yet)
//                                  8  8  which cell table is in use (0, 1)
//                                 16  8  process id
//                                 24  8  a hash of its user directory
//                                 64     two tables of 252 cells: the entry,
//                                        the word and what this station
//                                        added to it (key << 32 | count);
//                                        key 0 is an empty cell
// 266240        128 x 8256      entries, one per file (by a hash of device
//                               and inode):
//                                  0  8  units writing it outside record locks
//                                  8  8  version: + 1 when one begins or ends
//                                 16  8  lock word of long regions
//                                 64 8K  lock words of 128-byte stretches
// A lock word: the locks held (low 24 bits) and above them a version bumped
// at every lock and unlock.
//
// Locks of the file, never over its bytes: byte 2^40 while the file is made
// or checked; 2^40 + 1 shared by every station that uses it (the last one
// out takes it exclusively and removes the file); 2^40 + 2 + p held by the
// station of publisher slot p.
constexpr char kMagic[8] = {'V', 'N', 'C', 'H', 'N', 'G', '0', '2'};
constexpr int64_t kHeaderBytes = 4096;
constexpr int kPublishers = 64;
constexpr int64_t kPublisherBytes = 4096;
constexpr int64_t kCellsOffset = 64;
constexpr int kCellsPerTable = static_cast<int>((kPublisherBytes - kCellsOffset) / 8 / 2);
// Cells kept free for the words every file needs (long regions, writers).
constexpr int kCellsSpare = 48;
constexpr int kEntries = 128;
constexpr int kLockWords = 1024;
constexpr int64_t kEntryHead = 64;
constexpr int64_t kEntryBytes = kEntryHead + kLockWords * 8;
constexpr int64_t kStretch = 128;
// A region longer than this is counted in the entry's long-region word.
constexpr int64_t kLongRegion = 32 * kStretch;
constexpr int64_t kPublishersOffset = kHeaderBytes;
constexpr int64_t kEntriesOffset = kPublishersOffset + kPublishers * kPublisherBytes;
constexpr int64_t kFileBytes = kEntriesOffset + kEntries * kEntryBytes;
constexpr int64_t kBootOffset = 24;
constexpr int kBootBytes = 40;
constexpr int64_t kCheckedOffset = 128;
constexpr int64_t kFolderOffset = 256;
constexpr int kFolderBytes = static_cast<int>(kHeaderBytes - kFolderOffset);
constexpr int64_t kInitLock = int64_t{1} << 40;
constexpr int64_t kUserLock = kInitLock + 1;
constexpr int64_t kLiveLockBase = kInitLock + 2;
// Slot words.
constexpr int64_t kSlotTag = 0;
constexpr int64_t kSlotTable = 8;
constexpr int64_t kSlotPid = 16;
constexpr int64_t kSlotTagDir = 24;

constexpr uint64_t kLockUnit = uint64_t{1} << 24;
constexpr uint64_t kLockCountMask = kLockUnit - 1;
// Cell codes beyond the stretch words.
constexpr int kCodeLongRegions = kLockWords;
constexpr int kCodeWriters = kLockWords + 1;
constexpr int kCodeBits = 11;
// A read longer than this many stretches takes the lock path.
constexpr int kMostStretches = 520;
constexpr int kReadTries = 3;
constexpr int kOpenTries = 8;

std::atomic_ref<uint64_t> word(uint8_t* base, int64_t offset) {
  return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(base + offset));
}

struct CounterFile {
  std::string path;
  std::string folder;  // the folder whose files it counts
  int fd = -1;
  uint8_t* base = nullptr;
  int publisher = -1;
  int users = 0;  // handles of this station that use it

  bool open() const { return base != nullptr; }
  uint8_t* slot_of(int p) const { return base + kPublishersOffset + p * kPublisherBytes; }
  uint8_t* slot() const { return slot_of(publisher); }
  int64_t entry_offset(int entry) const { return kEntriesOffset + entry * kEntryBytes; }
  std::atomic_ref<uint64_t> writers(int entry) const { return word(base, entry_offset(entry)); }
  std::atomic_ref<uint64_t> version(int entry) const { return word(base, entry_offset(entry) + 8); }
  std::atomic_ref<uint64_t> long_word(int entry) const {
    return word(base, entry_offset(entry) + 16);
  }
  std::atomic_ref<uint64_t> lock_word(int entry, int64_t stretch) const {
    return word(base, entry_offset(entry) + kEntryHead + (stretch % kLockWords) * 8);
  }
  bool trusted() const { return word(base, kCheckedOffset).load(std::memory_order_acquire) == 1; }
};

enum class State { kUnknown, kAttached, kNotUsed, kFailed };

struct Piece {
  int64_t end;
  bool long_region;
};

struct Attachment {
  State state = State::kUnknown;
  int fd = -1;  // the descriptor it was made for
  int file = -1;
  int entry = -1;
  bool begun = false;
  bool held = false;                // begun for good: left to the release of a dead station
  std::map<int64_t, Piece> pieces;  // published, disjoint
};

struct StationTag {
  uint64_t slot = 0;  // journal slot + 1, 0 for none
  uint64_t dir = 0;
};

std::vector<std::unique_ptr<CounterFile>> files;
Attachment attachments[kDosHandleCount];
StationTag station_tag;
uint64_t check_dir = 0;
ChangeReleaseCheck release_check = nullptr;
bool journals_checked = false;
bool process_hooks_set = false;

void leave(CounterFile& f);

// A child of fork shares its parent's opens and their locks: it takes part
// anew, with a slot of its own, and leaves what its parent published alone.
void forget_after_fork() {
  for (auto& f : files) {
    if (f->base != nullptr) munmap(f->base, static_cast<size_t>(kFileBytes));
    if (f->fd >= 0) close(f->fd);
  }
  files.clear();
  for (Attachment& a : attachments) a = Attachment{};
}

void leave_at_exit() {
  for (auto& f : files)
    if (f->open()) leave(*f);
}

// A lock of the one byte at `offset` of the counter file.
struct flock byte_lock(short type, int64_t offset) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  return fl;
}

int set_lock(int fd, short type, int64_t offset, bool wait) {
  struct flock fl = byte_lock(type, offset);
  ++syscall_counts.lock_calls;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR || !wait) return errno == EACCES ? EAGAIN : errno;
  }
  return 0;
}

bool lock_held_elsewhere(int fd, int64_t offset) {
  struct flock fl = byte_lock(F_WRLCK, offset);
  ++syscall_counts.lock_tests;
  return fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string p(cwd);
  if (p.back() != '/') p += '/';
  return p + path;
}

uint64_t directory_hash(const char* dir) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : absolute(dir)) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h == 0 ? 1 : h;
}

// What tells this boot of the machine from the others.
std::string boot_id() {
  for (const char* source : {"/proc/sys/kernel/random/boot_id", "/proc/stat"}) {
    const int fd = ::open(source, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[8192];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    std::string s(text);
    if (s.find("btime") != std::string::npos) s = s.substr(s.find("btime"));
    s = s.substr(0, s.find('\n'));
    if (!s.empty()) return s.substr(0, kBootBytes);
  }
  return "";
}

// --- Cells of a publisher slot ---------------------------------------------

// The cells of a slot: the table in use, and the other one, which a
// compaction fills before it becomes the one in use (a station that dies
// half-way through leaves one whole table). Only the slot's station
// changes them, or the station releasing them once it is dead.
struct Cells {
  uint8_t* slot;
  int table() const {
    return static_cast<int>(word(slot, kSlotTable).load(std::memory_order_relaxed) & 1);
  }
  std::atomic_ref<uint64_t> cell(int t, int i) const {
    return word(slot, kCellsOffset + (int64_t{t} * kCellsPerTable + i) * 8);
  }
  static uint32_t key_of(uint64_t w) { return static_cast<uint32_t>(w >> 32); }
  static uint32_t count_of(uint64_t w) { return static_cast<uint32_t>(w); }
  static int home(uint32_t key) { return static_cast<int>((key * 2654435761u) % kCellsPerTable); }

  // The cell of `key` in the table in use; -1 when it has none.
  int find(uint32_t key) const {
    const int t = table();
    for (int i = home(key), n = 0; n < kCellsPerTable; ++n, i = (i + 1) % kCellsPerTable) {
      const uint64_t w = cell(t, i).load(std::memory_order_relaxed);
      if (w == 0) return -1;
      if (key_of(w) == key) return i;
    }
    return -1;
  }
  // Cells that count something, and cells taken (emptied ones included).
  int counted(bool taken) const {
    int n = 0;
    const int t = table();
    for (int i = 0; i < kCellsPerTable; ++i) {
      const uint64_t w = cell(t, i).load(std::memory_order_relaxed);
      if (taken ? w != 0 : count_of(w) != 0) ++n;
    }
    return n;
  }
  // Moves the cells that count something into the other table and makes it
  // the one in use: emptied cells stay in place until then.
  void compact() {
    const int from = table();
    const int to = 1 - from;
    for (int i = 0; i < kCellsPerTable; ++i) cell(to, i).store(0, std::memory_order_relaxed);
    for (int i = 0; i < kCellsPerTable; ++i) {
      const uint64_t w = cell(from, i).load(std::memory_order_relaxed);
      if (count_of(w) == 0) continue;
      int j = home(key_of(w));
      while (cell(to, j).load(std::memory_order_relaxed) != 0) j = (j + 1) % kCellsPerTable;
      cell(to, j).store(w, std::memory_order_relaxed);
    }
    word(slot, kSlotTable).store(static_cast<uint64_t>(to), std::memory_order_release);
  }
  // Room for `n` more keys, leaving `spare` free; compacts when that helps.
  bool room_for(int n, int spare) {
    if (counted(true) + n + spare <= kCellsPerTable) return true;
    if (counted(false) + n + spare > kCellsPerTable) return false;
    compact();
    return counted(true) + n + spare <= kCellsPerTable;
  }
  // Counts `delta` more for `key`; false when the table has no room.
  bool add(uint32_t key, uint32_t delta) {
    int i = find(key);
    if (i < 0) {
      if (!room_for(1, 0)) return false;
      i = home(key);
      while (cell(table(), i).load(std::memory_order_relaxed) != 0) i = (i + 1) % kCellsPerTable;
    }
    const std::atomic_ref<uint64_t> c = cell(table(), i);
    const uint64_t w = c.load(std::memory_order_relaxed);
    c.store((uint64_t{key} << 32) + count_of(w) + delta, std::memory_order_relaxed);
    return true;
  }
  void sub(uint32_t key, uint32_t delta) {
    const int i = find(key);
    if (i < 0) return;
    const std::atomic_ref<uint64_t> c = cell(table(), i);
    const uint64_t w = c.load(std::memory_order_relaxed);
    const uint32_t n = count_of(w);
    c.store(w - (delta < n ? delta : n), std::memory_order_relaxed);
  }
};

uint32_t cell_key(int entry, int code) {
  return static_cast<uint32_t>((entry + 1) << kCodeBits | code);
}

bool slot_in_use(CounterFile& f, int p) {
  uint8_t* s = f.slot_of(p);
  return word(s, kSlotTag).load(std::memory_order_relaxed) != 0 || Cells{s}.counted(false) != 0;
}

// Takes out of the entries what the station of slot p had put in, and
// empties its slot. The caller holds the slot's lock.
void release_slot(CounterFile& f, int p) {
  uint8_t* s = f.slot_of(p);
  Cells c{s};
  const int t = c.table();
  for (int i = 0; i < kCellsPerTable; ++i) {
    const uint64_t w = c.cell(t, i).load(std::memory_order_relaxed);
    const uint32_t count = Cells::count_of(w);
    if (count == 0) continue;
    const uint32_t key = Cells::key_of(w);
    const int entry = static_cast<int>(key >> kCodeBits) - 1;
    const int code = static_cast<int>(key & ((1u << kCodeBits) - 1));
    if (entry < 0 || entry >= kEntries) continue;
    if (code == kCodeWriters) {
      f.version(entry).fetch_add(1);
      f.writers(entry).fetch_sub(count);
    } else if (code == kCodeLongRegions) {
      f.long_word(entry).fetch_add(kLockUnit - count);
    } else if (code < kLockWords) {
      f.lock_word(entry, code).fetch_add(kLockUnit - count);
    }
  }
  for (int64_t o = 0; o < kPublisherBytes; o += 8) word(s, o).store(0, std::memory_order_relaxed);
}

// A station that never had a journal slot wrote nothing; one that had may
// have left a unit half in the files, and keeps its marks until its journal
// has nothing left to put back (which only a station of its user directory
// can say).
bool may_release(CounterFile& f, int p) {
  uint8_t* s = f.slot_of(p);
  const uint64_t slot = word(s, kSlotTag).load(std::memory_order_relaxed);
  if (slot == 0) return true;
  const uint64_t dir = word(s, kSlotTagDir).load(std::memory_order_relaxed);
  return release_check != nullptr && dir == check_dir && release_check(static_cast<int>(slot - 1));
}

// Releases what dead stations published, as far as their journals allow.
void release_dead_slots(CounterFile& f) {
  for (int p = 0; p < kPublishers; ++p) {
    if (p == f.publisher || !slot_in_use(f, p)) continue;
    if (lock_held_elsewhere(f.fd, kLiveLockBase + p)) continue;
    if (set_lock(f.fd, F_WRLCK, kLiveLockBase + p, false) != 0) continue;
    if (may_release(f, p)) release_slot(f, p);
    set_lock(f.fd, F_UNLCK, kLiveLockBase + p, false);
  }
}

// The slot's tag goes in before the station's first unit marks its journal.
void apply_tag(CounterFile& f) {
  if (f.publisher < 0 || station_tag.slot == 0) return;
  word(f.slot(), kSlotTagDir).store(station_tag.dir, std::memory_order_relaxed);
  word(f.slot(), kSlotTag).store(station_tag.slot, std::memory_order_relaxed);
}

void trust(CounterFile& f) {
  if (journals_checked) word(f.base, kCheckedOffset).store(1, std::memory_order_release);
}

void close_file(CounterFile& f) {
  if (f.base != nullptr) {
    ++syscall_counts.map_calls;
    munmap(f.base, static_cast<size_t>(kFileBytes));
  }
  if (f.fd >= 0) {
    ++syscall_counts.closes;
    close(f.fd);
  }
  f.base = nullptr;
  f.fd = -1;
  f.publisher = -1;
  f.users = 0;
}

// This station stops using the counters: what it published goes (unless a
// unit of it may still have to be put back), and the last station out
// removes the file when no dead station's marks are left in it.
void leave(CounterFile& f) {
  if (f.publisher >= 0) {
    if (may_release(f, f.publisher)) release_slot(f, f.publisher);
    set_lock(f.fd, F_UNLCK, kLiveLockBase + f.publisher, false);
    f.publisher = -1;
  }
  if (set_lock(f.fd, F_WRLCK, kUserLock, false) == 0) {
    release_dead_slots(f);
    bool in_use = false;
    for (int p = 0; p < kPublishers && !in_use; ++p) in_use = slot_in_use(f, p);
    if (!in_use) unlink(f.path.c_str());
  }
  close_file(f);
}

// Removes the counters of folders that are gone, which no station uses:
// a station killed in a folder that was removed afterwards can leave them.
void sweep_counters_of_gone_folders() {
  const std::string prefix = kChangeCounterPrefix;
  const size_t slash = prefix.rfind('/');
  DIR* d = opendir(prefix.substr(0, slash).c_str());
  if (d == nullptr) return;
  const std::string stem = prefix.substr(slash + 1);
  while (const dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, stem.c_str(), stem.size()) != 0) continue;
    const std::string path = prefix.substr(0, slash + 1) + e->d_name;
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(e->d_name + stem.size(), "%llx-%llx", &dev, &ino) != 2) continue;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    char folder[kFolderBytes] = {};
    struct stat st;
    const bool gone = pread(fd, folder, sizeof folder - 1, kFolderOffset) > 0 && folder[0] == '/' &&
                      (stat(folder, &st) != 0 || st.st_dev != dev || st.st_ino != ino);
    if (gone && set_lock(fd, F_WRLCK, kUserLock, false) == 0) unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

// Opens the counter file as one of its users (making it when it is
// missing), makes its contents anew when they were made in
// another boot (no station of that boot is alive, and what they published
// means nothing now), and maps it. 0, ENOENT when there is none and none
// can be made, or another errno value.
int open_counter_file(CounterFile& f, const struct stat& data) {
  for (int attempt = 0;; ++attempt) {
    ++syscall_counts.opens;
    f.fd = ::open(f.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (f.fd < 0 && errno == ENOENT) {
      f.fd = ::open(f.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      // Where this station may not make them, it takes no station for
      // having made them (shared memory closed to it, or missing).
      if (f.fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT)) {
        return ENOENT;
      }
      // Whoever may change the folder's files must be able to publish: the
      // counters take the group and the permissions of the file that made
      // them (a station of another user is in that group).
      if (f.fd >= 0) {
        if (fchown(f.fd, static_cast<uid_t>(-1), data.st_gid) != 0) {
          // Not a member of that group: the owner's own permissions stand.
        }
        fchmod(f.fd, data.st_mode & 0666);
      }
    }
    if (f.fd < 0) return errno == ENOTDIR ? ENOENT : errno;
    // The last user out removes the file under the exclusive user lock: one
    // that opened it meanwhile finds it gone once its own lock is granted,
    // and opens the one made after it.
    int e = set_lock(f.fd, F_RDLCK, kUserLock, true);
    struct stat st;
    if (e == 0 && fstat(f.fd, &st) != 0) e = errno;
    if (e != 0) return e;
    if (st.st_nlink > 0) break;
    close(f.fd);
    f.fd = -1;
    if (attempt == kOpenTries) return EAGAIN;
  }
  struct statfs fs;
  if (fstatfs(f.fd, &fs) != 0) return errno;
  // A network file system does not share its pages between machines.
  if (fs.f_type == NFS_SUPER_MAGIC) return ENOENT;
  int e = set_lock(f.fd, F_WRLCK, kInitLock, true);
  if (e != 0) return e;
  uint8_t header[kBootOffset + kBootBytes] = {};
  uint8_t wanted[kBootOffset + kBootBytes] = {};
  std::memcpy(wanted, kMagic, sizeof kMagic);
  const uint32_t layout[4] = {kPublishers, kEntries, kLockWords, static_cast<uint32_t>(kStretch)};
  std::memcpy(wanted + 8, layout, sizeof layout);
  const std::string boot = boot_id();
  std::memcpy(wanted + kBootOffset, boot.data(), boot.size());
  struct stat st;
  const bool whole = fstat(f.fd, &st) == 0 && st.st_size == kFileBytes &&
                     pread(f.fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                     std::memcmp(header, wanted, sizeof header) == 0;
  if (!whole) {
    // Every page is taken now, so that a full file system can never meet
    // a write into the mapping later.
    if (ftruncate(f.fd, 0) != 0) e = errno;
    if (e == 0) {
      e = posix_fallocate(f.fd, 0, kFileBytes);
      if (e == EOPNOTSUPP || e == EINVAL) e = ftruncate(f.fd, kFileBytes) == 0 ? 0 : errno;
    }
    if (e == 0 && pwrite(f.fd, wanted, sizeof wanted, 0) != static_cast<ssize_t>(sizeof wanted)) {
      e = EIO;
    }
  }
  // The folder as named now, so that counters of a folder that is gone
  // (and of no use to anyone) can be told and removed.
  char folder[kFolderBytes] = {};
  if (f.folder.size() < sizeof folder) std::memcpy(folder, f.folder.data(), f.folder.size());
  char named[kFolderBytes] = {};
  if (e == 0 &&
      (pread(f.fd, named, sizeof named, kFolderOffset) != sizeof named ||
       std::memcmp(named, folder, sizeof folder) != 0) &&
      pwrite(f.fd, folder, sizeof folder, kFolderOffset) != sizeof folder) {
    e = EIO;
  }
  set_lock(f.fd, F_UNLCK, kInitLock, false);
  if (e != 0) return e;
  ++syscall_counts.map_calls;
  void* base =
      mmap(nullptr, static_cast<size_t>(kFileBytes), PROT_READ | PROT_WRITE, MAP_SHARED, f.fd, 0);
  if (base == MAP_FAILED) return errno;
  f.base = static_cast<uint8_t*>(base);
  // A clean slot first; then a dead station's whose marks may go.
  for (int pass = 0; pass < 2 && f.publisher < 0; ++pass) {
    for (int p = 0; p < kPublishers && f.publisher < 0; ++p) {
      if (set_lock(f.fd, F_WRLCK, kLiveLockBase + p, false) != 0) continue;
      if (slot_in_use(f, p)) {
        if (pass == 0 || !may_release(f, p)) {
          set_lock(f.fd, F_UNLCK, kLiveLockBase + p, false);
          continue;
        }
        release_slot(f, p);
      }
      f.publisher = p;
    }
  }
  if (f.publisher < 0) return EMFILE;
  word(f.slot(), kSlotPid).store(static_cast<uint64_t>(getpid()), std::memory_order_relaxed);
  apply_tag(f);
  trust(f);
  if (release_check != nullptr) release_dead_slots(f);
  return 0;
}

// The counters at `path`; -1 when there are none: `state` says whether
// none can exist (kNotUsed) or they could not be reached (kFailed).
int counter_file(const std::string& path, const std::string& folder, const struct stat& data,
                 State* state) {
  if (!process_hooks_set) {
    process_hooks_set = true;
    pthread_atfork(nullptr, nullptr, forget_after_fork);
    atexit(leave_at_exit);
    sweep_counters_of_gone_folders();
  }
  int index = -1;
  for (size_t i = 0; i < files.size() && index < 0; ++i) {
    if (files[i]->path == path) index = static_cast<int>(i);
  }
  if (index >= 0 && files[static_cast<size_t>(index)]->open()) {
    *state = State::kAttached;
    return index;
  }
  if (index < 0) {
    files.push_back(std::make_unique<CounterFile>());
    files.back()->path = path;
    index = static_cast<int>(files.size() - 1);
  }
  CounterFile& f = *files[static_cast<size_t>(index)];
  f.folder = folder;
  const int e = open_counter_file(f, data);
  if (e != 0) {
    if (f.publisher >= 0) set_lock(f.fd, F_UNLCK, kLiveLockBase + f.publisher, false);
    close_file(f);
    *state = e == ENOENT ? State::kNotUsed : State::kFailed;
    return -1;
  }
  *state = State::kAttached;
  return index;
}

// The counters of the folder that holds the file open as `handle` (its
// links followed): one shared memory file of this machine per folder, named
// by the folder's device and inode, so that every station that reaches the
// file finds the same one. "" when the file has no path or its folder
// cannot be looked at.
std::string counter_path(const char* opened, std::string* folder = nullptr) {
  if (opened[0] == '\0') return "";
  char real[PATH_MAX];
  std::string dir = realpath(opened, real) != nullptr ? real : opened;
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return "";
  if (folder != nullptr) *folder = dir;
  char name[96];
  std::snprintf(name, sizeof name, "%s%llx-%llx", kChangeCounterPrefix,
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

int entry_of(const struct stat& st) {
  uint64_t h = static_cast<uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(st.st_ino) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<int>((h >> 32) % kEntries);
}

// Reserves the cells every file of a station may need, so that a lock
// too many for the stretch cells still has the long-region word.
bool reserve_cells(CounterFile& f, int entry) {
  Cells c{f.slot()};
  return c.add(cell_key(entry, kCodeLongRegions), 0) && c.add(cell_key(entry, kCodeWriters), 0);
}

// The counters of `handle`'s file, taken up at its first read or lock.
Attachment* attachment(int handle) {
  if (handle < 0 || handle >= kDosHandleCount) return nullptr;
  const int fd = dos_descriptor(handle);
  if (fd < 0) return nullptr;
  Attachment& a = attachments[handle];
  if (a.fd != fd) a = Attachment{};
  if (a.state != State::kUnknown) return &a;
  a.fd = fd;
  struct stat st;
  struct statfs fs;
  std::string folder;
  const std::string path = counter_path(dos_file_path(handle), &folder);
  if (path.empty() || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fstatfs(fd, &fs) != 0 ||
      fs.f_type == NFS_SUPER_MAGIC) {
    a.state = State::kNotUsed;
    return &a;
  }
  a.file = counter_file(path, folder, st, &a.state);
  if (a.file < 0) return &a;
  CounterFile& f = *files[static_cast<size_t>(a.file)];
  ++f.users;
  a.entry = entry_of(st);
  if (!reserve_cells(f, a.entry)) a.state = State::kFailed;
  return &a;
}

CounterFile* attached_file(Attachment* a) {
  return a != nullptr && a->state == State::kAttached ? files[static_cast<size_t>(a->file)].get()
                                                      : nullptr;
}

int64_t first_stretch(int64_t start) { return start / kStretch; }
int64_t last_stretch(int64_t end) { return (end - 1) / kStretch; }

// Puts piece start..end into the entry's words and this station's cells:
// the entry first, so that a station dying in between leaves a word that
// counts too much, never too little. True when it went into the long-region
// word.
bool publish(CounterFile& f, int entry, int64_t start, int64_t end) {
  Cells c{f.slot()};
  const int64_t n = last_stretch(end) - first_stretch(start) + 1;
  if (end - start <= kLongRegion && c.room_for(static_cast<int>(n), kCellsSpare)) {
    for (int64_t s = first_stretch(start); s <= last_stretch(end); ++s) {
      f.lock_word(entry, s).fetch_add(kLockUnit + 1);
      c.add(cell_key(entry, static_cast<int>(s % kLockWords)), 1);
    }
    return false;
  }
  f.long_word(entry).fetch_add(kLockUnit + 1);
  c.add(cell_key(entry, kCodeLongRegions), 1);
  return true;
}

// The reverse: this station's cells first.
void unpublish(CounterFile& f, int entry, int64_t start, const Piece& piece) {
  Cells c{f.slot()};
  if (piece.long_region) {
    c.sub(cell_key(entry, kCodeLongRegions), 1);
    f.long_word(entry).fetch_add(kLockUnit - 1);
    return;
  }
  for (int64_t s = first_stretch(start); s <= last_stretch(piece.end); ++s) {
    c.sub(cell_key(entry, static_cast<int>(s % kLockWords)), 1);
    f.lock_word(entry, s).fetch_add(kLockUnit - 1);
  }
}

void add_piece(CounterFile& f, Attachment& a, int64_t start, int64_t end) {
  if (start >= end) return;
  a.pieces[start] = Piece{end, publish(f, a.entry, start, end)};
}

}  // namespace

bool change_read(int handle, int fd, int64_t offset, uint8_t* buffer, int size, bool mapped) {
  if (size <= 0 || offset < 0) return false;
  Attachment* a = attachment(handle);
  CounterFile* f = attached_file(a);
  if (f == nullptr || !f->trusted()) return false;
  const int64_t first = first_stretch(offset);
  const int64_t last = last_stretch(offset + size);
  if (last - first + 1 > kMostStretches) return false;
  uint64_t seen[kMostStretches];
  const int e = a->entry;
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    const uint64_t version = f->version(e).load(std::memory_order_acquire);
    if (f->writers(e).load(std::memory_order_acquire) != 0) return false;
    const uint64_t long_word = f->long_word(e).load(std::memory_order_acquire);
    if ((long_word & kLockCountMask) != 0) return false;
    for (int64_t s = first; s <= last; ++s) {
      seen[s - first] = f->lock_word(e, s).load(std::memory_order_acquire);
      if ((seen[s - first] & kLockCountMask) != 0) return false;
    }
    if (mapped) {
      if (!mapped_read(handle, fd, offset, buffer, size)) return false;
    } else {
      int done = 0;
      while (done < size) {
        ++syscall_counts.reads;
        const ssize_t n = pread(fd, buffer + done, static_cast<size_t>(size - done),
                                static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<int>(n);
      }
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    bool same = f->version(e).load(std::memory_order_relaxed) == version &&
                f->long_word(e).load(std::memory_order_relaxed) == long_word;
    for (int64_t s = first; same && s <= last; ++s) {
      same = f->lock_word(e, s).load(std::memory_order_relaxed) == seen[s - first];
    }
    if (same) return true;
  }
  return false;
}

bool change_watch(int handle, ChangeWatch* watch) {
  Attachment* a = attachment(handle);
  CounterFile* f = attached_file(a);
  if (f == nullptr || !f->trusted()) return false;
  watch->file = a->file;
  watch->entry = a->entry;
  watch->version = f->version(a->entry).load(std::memory_order_acquire);
  return f->writers(a->entry).load(std::memory_order_acquire) == 0;
}

bool change_watch_holds(const ChangeWatch& watch) {
  if (watch.file < 0 || watch.file >= static_cast<int>(files.size())) return false;
  const CounterFile& f = *files[static_cast<size_t>(watch.file)];
  if (!f.open()) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return f.version(watch.entry).load(std::memory_order_relaxed) == watch.version;
}

bool change_wait_quiet(const ChangeWatch& watch, long limit_ns) {
  if (watch.file < 0 || watch.file >= static_cast<int>(files.size())) return false;
  const CounterFile& f = *files[static_cast<size_t>(watch.file)];
  if (!f.open()) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(limit_ns);
  for (int spin = 0;; ++spin) {
    if (f.writers(watch.entry).load(std::memory_order_acquire) == 0) return true;
    if (spin % 64 == 63 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

int change_lock_taken(int handle, int64_t start, int64_t end) {
  if (start >= end) return 0;
  Attachment* a = attachment(handle);
  if (a == nullptr || a->state == State::kNotUsed) return 0;
  CounterFile* f = attached_file(a);
  if (f == nullptr) return ENOLCK;
  // Only the parts not published already: the pieces stay disjoint.
  int64_t at = start;
  auto it = a->pieces.upper_bound(start);
  if (it != a->pieces.begin()) {
    auto before = std::prev(it);
    if (before->second.end > at) at = before->second.end;
  }
  for (; at < end && it != a->pieces.end() && it->first < end; ++it) {
    add_piece(*f, *a, at, it->first);
    at = std::max(at, it->second.end);
  }
  add_piece(*f, *a, at, end);
  return 0;
}

void change_lock_released(int handle, int64_t start, int64_t end) {
  if (start >= end || handle < 0 || handle >= kDosHandleCount) return;
  Attachment& a = attachments[handle];
  if (a.pieces.empty()) return;
  CounterFile* f = attached_file(&a);
  if (f == nullptr) return;
  auto it = a.pieces.upper_bound(start);
  if (it != a.pieces.begin()) --it;
  while (it != a.pieces.end() && it->first < end) {
    const int64_t s = it->first;
    const Piece p = it->second;
    if (p.end <= start) {
      ++it;
      continue;
    }
    it = a.pieces.erase(it);
    // What stays held is published again before the piece goes.
    add_piece(*f, a, s, std::min(start, p.end));
    add_piece(*f, a, std::max(end, s), p.end);
    unpublish(*f, a.entry, s, p);
    it = a.pieces.lower_bound(p.end);
  }
}

void change_detach(int handle) {
  if (handle < 0 || handle >= kDosHandleCount) return;
  Attachment& a = attachments[handle];
  if (CounterFile* f = attached_file(&a)) {
    for (const auto& [start, piece] : a.pieces) unpublish(*f, a.entry, start, piece);
    if (a.begun) change_end(handle);
    if (--f->users <= 0) leave(*f);
  }
  a = Attachment{};
}

namespace {

// The writer count first, then the version: a reader that sees the new
// version sees the count too.
void begin_writing(CounterFile& f, int entry) {
  f.writers(entry).fetch_add(1);
  f.version(entry).fetch_add(1);
  Cells{f.slot()}.add(cell_key(entry, kCodeWriters), 1);
}

void end_writing(CounterFile& f, int entry) {
  Cells{f.slot()}.sub(cell_key(entry, kCodeWriters), 1);
  f.version(entry).fetch_add(1);
  f.writers(entry).fetch_sub(1);
}

}  // namespace

int change_begin(int handle) {
  Attachment* a = attachment(handle);
  if (a == nullptr || a->state == State::kNotUsed) return 0;
  CounterFile* f = attached_file(a);
  if (f == nullptr) return ENOLCK;
  if (a->begun) return 0;
  begin_writing(*f, a->entry);
  a->begun = true;
  return 0;
}

void change_end(int handle) {
  if (handle < 0 || handle >= kDosHandleCount) return;
  Attachment& a = attachments[handle];
  CounterFile* f = attached_file(&a);
  if (f == nullptr || !a.begun || a.held) return;
  end_writing(*f, a.entry);
  a.begun = false;
}

int change_begin_path(const char* path, ChangeMark* mark) {
  *mark = ChangeMark{};
  struct stat st;
  struct statfs fs;
  std::string folder;
  const std::string counters = counter_path(path, &folder);
  if (counters.empty() || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || statfs(path, &fs) != 0 ||
      fs.f_type == NFS_SUPER_MAGIC) {
    return 0;
  }
  State state = State::kUnknown;
  const int i = counter_file(counters, folder, st, &state);
  if (state == State::kNotUsed) return 0;
  if (i < 0) return ENOLCK;
  CounterFile& f = *files[static_cast<size_t>(i)];
  mark->file = i;
  mark->entry = entry_of(st);
  ++f.users;
  begin_writing(f, mark->entry);
  return 0;
}

void change_end_path(ChangeMark* mark) {
  if (mark->file < 0 || mark->file >= static_cast<int>(files.size())) return;
  CounterFile& f = *files[static_cast<size_t>(mark->file)];
  if (f.open()) {
    end_writing(f, mark->entry);
    if (--f.users <= 0) leave(f);
  }
  *mark = ChangeMark{};
}

void change_hold(int handle) {
  if (change_begin(handle) != 0) return;
  if (handle >= 0 && handle < kDosHandleCount) attachments[handle].held = true;
}

void change_tag_station(const char* dir, int slot) {
  station_tag = StationTag{static_cast<uint64_t>(slot) + 1, directory_hash(dir)};
  for (auto& f : files)
    if (f->open()) apply_tag(*f);
}

void change_set_release_check(const char* dir, ChangeReleaseCheck check) {
  check_dir = directory_hash(dir);
  release_check = check;
}

void change_release_dead() {
  for (auto& f : files)
    if (f->open()) release_dead_slots(*f);
}

void change_journals_checked() {
  journals_checked = true;
  for (auto& f : files)
    if (f->open()) trust(*f);
}

int change_locks_published(int handle) {
  Attachment* a = attachment(handle);
  CounterFile* f = attached_file(a);
  if (f == nullptr) return 0;
  int n = (f->long_word(a->entry).load() & kLockCountMask) != 0 ? 1 : 0;
  for (int s = 0; s < kLockWords; ++s)
    if ((f->lock_word(a->entry, s).load() & kLockCountMask) != 0) ++n;
  return n;
}

int change_writers(int handle) {
  Attachment* a = attachment(handle);
  CounterFile* f = attached_file(a);
  return f == nullptr ? 0 : static_cast<int>(f->writers(a->entry).load());
}

std::string change_counter_file(int handle) { return counter_path(dos_file_path(handle)); }

void change_forget_journals_checked() { journals_checked = false; }
