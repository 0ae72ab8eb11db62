#include "platform/output_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/syscall_counts.h"

namespace {

// A chain of links longer than this is taken for a loop.
constexpr int kMaxLinks = 8;
// The byte of the sharing locks of files (dos_files).
constexpr off_t kShareLockOffset = off_t{1} << 62;

std::vector<std::string> guarded;
OutputRefusal last_refusal = OutputRefusal::kNone;

int refuse(OutputRefusal why) {
  last_refusal = why;
  return EPERM;
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string folder_name(const std::string& folder) { return folder.empty() ? "." : folder; }

bool is_guarded_folder(const struct stat& folder) {
  for (const std::string& g : guarded) {
    struct stat st;
    if (stat(folder_name(g).c_str(), &st) == 0 && same_inode(st, folder)) return true;
  }
  return false;
}

// Whether a plain file is one of the guarded folders' files under another
// name: a hard link of one, or the file a link there leads to (the
// programs' folder holds links to the executables).
bool is_guarded_file(const struct stat& file) {
  for (const std::string& g : guarded) {
    DIR* dir = opendir(folder_name(g).c_str());
    if (dir == nullptr) continue;
    bool found = false;
    while (dirent* e = readdir(dir)) {
      struct stat st;
      if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode) && fstatat(dirfd(dir), e->d_name, &st, 0) != 0) continue;
      if (same_inode(st, file)) {
        found = true;
        break;
      }
    }
    closedir(dir);
    if (found) return true;
  }
  return false;
}

// The folder part of `name` (ending with '/', or empty) and its last part.
void split_name(const std::string& name, std::string* folder, std::string* leaf) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    folder->clear();
    *leaf = name;
    return;
  }
  *folder = name.substr(0, slash + 1);
  *leaf = name.substr(slash + 1);
}

// Opens a folder for the *at calls, refusing a guarded one.
int open_folder(const std::string& folder, int* fd) {
  *fd = open(folder_name(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (*fd < 0) return errno;
  struct stat st;
  if (fstat(*fd, &st) != 0) {
    int e = errno;
    close(*fd);
    *fd = -1;
    return e;
  }
  if (is_guarded_folder(st)) {
    close(*fd);
    *fd = -1;
    return refuse(OutputRefusal::kInstallationFolder);
  }
  return 0;
}

std::string folder_path(int folder_fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder_fd);
  char path[4096];
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  std::string p(path);
  if (p.back() != '/') p += '/';
  return p;
}

struct Opened {
  int folder = -1;  // the folder the file lies in
  int fd = -1;
  std::string leaf;
};

void close_opened(Opened& o) {
  if (o.fd >= 0) close(o.fd);
  if (o.folder >= 0) close(o.folder);
  o = Opened{};
}

// Opens `name` with `flags`, following a link as the last part by hand:
// each folder met is checked before anything in it is opened, and the file
// itself is opened without following a link (O_NOFOLLOW), so that what was
// checked is what is opened. `flags` with O_PATH opens without writing
// (a link then opens as itself and is followed here).
int open_checked(const std::string& name, int flags, Opened* out) {
  std::string current = name;
  for (int links = 0;; ++links) {
    std::string folder, leaf;
    split_name(current, &folder, &leaf);
    if (leaf.empty()) return refuse(OutputRefusal::kNotAFile);
    Opened o;
    int e = open_folder(folder, &o.folder);
    if (e != 0) return e;
    o.leaf = leaf;
    ++syscall_counts.opens;
    o.fd = openat(o.folder, leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    bool link = o.fd < 0 && errno == ELOOP;
    struct stat st;
    if (o.fd >= 0) {
      if (fstat(o.fd, &st) != 0) {
        e = errno;
        close_opened(o);
        return e;
      }
      link = S_ISLNK(st.st_mode);
    } else if (!link) {
      e = errno;
      close_opened(o);
      return e == EISDIR || e == ENXIO ? refuse(OutputRefusal::kNotAFile) : e;
    }
    if (link) {
      char target[4096];
      ssize_t n = readlinkat(o.folder, leaf.c_str(), target, sizeof target - 1);
      close_opened(o);
      if (n <= 0) return ELOOP;
      if (links == kMaxLinks) return ELOOP;
      target[n] = '\0';
      current = target[0] == '/' ? std::string(target) : folder + target;
      continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
      close_opened(o);
      return refuse(OutputRefusal::kNotAFile);
    }
    if (S_ISREG(st.st_mode) && is_guarded_file(st)) {
      close_opened(o);
      return refuse(OutputRefusal::kInstallationFile);
    }
    *out = o;
    return 0;
  }
}

// A report file is written by one station at a time: a second one printing
// into it would mix its lines into the first one's.
bool hold_exclusively(int fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareLockOffset;
  fl.l_len = 1;
  ++syscall_counts.lock_calls;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

void output_guard_set_folders(const std::vector<std::string>& folders) { guarded = folders; }

const std::vector<std::string>& output_guard_folders() { return guarded; }

OutputRefusal output_refusal() { return last_refusal; }

int output_file_open(const std::string& name, OutputOpen how, int* fd, std::string* path) {
  *fd = -1;
  last_refusal = OutputRefusal::kNone;
  int flags = O_PATH;
  if (how == OutputOpen::kEmpty) flags = O_WRONLY | O_CREAT | O_NONBLOCK;
  if (how == OutputOpen::kAppend) flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK;
  Opened o;
  int e = open_checked(name, flags, &o);
  if (e != 0) return e;
  if (path != nullptr) *path = folder_path(o.folder) + o.leaf;
  struct stat st;
  fstat(o.fd, &st);
  if (how != OutputOpen::kExisting) {
    // Opened without waiting (a device or a pipe put in the name's place
    // must not hold the station); writes wait as they should.
    fcntl(o.fd, F_SETFL, fcntl(o.fd, F_GETFL) & ~O_NONBLOCK);
    if (S_ISREG(st.st_mode) && !hold_exclusively(o.fd)) {
      close_opened(o);
      return EACCES;
    }
    if (how == OutputOpen::kEmpty && S_ISREG(st.st_mode) && ftruncate(o.fd, 0) != 0) {
      e = errno;
      close_opened(o);
      return e;
    }
  }
  *fd = o.fd;
  o.fd = -1;
  close_opened(o);
  return 0;
}

int output_file_write(int fd, const void* bytes, size_t length) {
  const FaultAction action = fault_point(FaultKind::kWrite);
  if (const int e = fault_errno(action); e != 0) return e;
  if (action == FaultAction::kShort) length /= 2;
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < length) {
    ++syscall_counts.writes;
    ssize_t n = write(fd, p + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return action == FaultAction::kShort ? EIO : 0;
}

int output_file_close(int fd) {
  if (fd < 0) return EBADF;
  ++syscall_counts.closes;
  return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

bool output_file_is_plain(int fd) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int output_file_remove(const std::string& name) {
  last_refusal = OutputRefusal::kNone;
  Opened o;
  int e = open_checked(name, O_PATH, &o);
  if (e != 0) return e;
  struct stat st;
  e = fstat(o.fd, &st) == 0 && S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (e == 0 && unlinkat(o.folder, o.leaf.c_str(), 0) != 0) e = errno;
  close_opened(o);
  return e;
}

int output_folder_open(const std::string& folder, int* fd) {
  last_refusal = OutputRefusal::kNone;
  return open_folder(folder, fd);
}

int output_folder_check(const std::string& folder) {
  last_refusal = OutputRefusal::kNone;
  int fd = -1;
  int e = open_folder(folder, &fd);
  if (e != 0) return e;
  close(fd);
  return access(folder_name(folder).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}
