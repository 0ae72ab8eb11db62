/*
 * Writes a report to a locked temporary in the target folder, syncs it, and only then gives it its
 * final name. Saving works relative to one folder descriptor, held from the check to the last
 * sync. A numbered name is claimed by a call that fails when the name exists, so two writers that
 * computed the same number end up with different files. The lock tells a live temporary from an
 * abandoned one; writer and cleaner both check after locking that the name still leads to the file
 * they hold.
 */
#include "platform/report_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/clock.h"
#include "platform/output_file.h"

namespace {

constexpr char kTempPrefix[] = ".vnreport-";
constexpr char kTempSuffix[] = ".tmp";
constexpr int kTempTries = 100;
constexpr int kNameTries = 10000;

struct NamePattern {
  std::string folder;  // ends with '/', or empty for the current folder
  std::string before;  // the name up to the running number
  std::string after;
  bool numbered = false;
  int width = 0;  // %03d: 3
};

std::string today_text() {
  DosDateTime now = dos_date_time();
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", now.year % 10000, now.month % 100,
                now.day % 100);
  return text;
}

// Percent marks are read only in the last component; the folder part stays as written. Text goes
// to `before` until the number is met and to `after` from then on: "out/r%03d.txt" gives folder
// "out/", before "r", width 3 and after ".txt".
NamePattern parse_pattern(const std::string& pattern) {
  NamePattern p;
  size_t slash = pattern.rfind('/');
  std::string name = pattern;
  if (slash != std::string::npos) {
    p.folder = pattern.substr(0, slash + 1);
    name = pattern.substr(slash + 1);
  }
  std::string* out = &p.before;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%' || i + 1 == name.size()) {
      *out += name[i];
      continue;
    }
    size_t j = i + 1;
    int width = 0;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && width < 100)
      width = width * 10 + (name[j++] - '0');
    // Only the first %d counts. A second one reaches the last branch, which copies its percent
    // sign; the rest follows as plain text.
    if (j < name.size() && name[j] == 'd' && !p.numbered) {
      p.numbered = true;
      p.width = width;
      out = &p.after;
      i = j;
    } else if (name[i + 1] == 'D') {
      *out += today_text();
      ++i;
    } else if (name[i + 1] == '%') {
      *out += '%';
      ++i;
    } else {
      *out += name[i];
    }
  }
  return p;
}

std::string folder_path(const NamePattern& p) { return p.folder.empty() ? "." : p.folder; }

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The highest running number the folder's names of the pattern carry.
long highest_number(const NamePattern& p, int folder) {
  long highest = 0;
  // A descriptor of its own, because closedir closes the one it was given and the caller still
  // needs `folder`. On failure numbering starts at 1, and names already taken are still refused
  // later.
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return 0;
  }
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() <= p.before.size() + p.after.size()) continue;
    if (name.compare(0, p.before.size(), p.before) != 0 || !ends_with(name, p.after)) continue;
    std::string digits =
        name.substr(p.before.size(), name.size() - p.before.size() - p.after.size());
    // Nine digits always fit a long; longer numbers are not counted. With "r" and ".txt", r007.txt
    // counts as 7 and r7a.txt is passed over.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max(highest, std::stol(digits));
  }
  closedir(dir);
  return highest;
}

// A name within the pattern's folder.
std::string numbered_name(const NamePattern& p, long n) {
  char number[32];
  std::snprintf(number, sizeof number, "%0*ld", p.width, n);
  return p.before + number + p.after;
}

// Start and length of 0 cover the whole file however it grows. The lock belongs to this open of
// the file, so it conflicts even with another open in the same process.
bool lock_whole(int fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Compares device and inode, because a lock alone does not show that the name still leads here: a
// file can be unlinked while a descriptor stays open.
bool same_file(int fd, int folder, const std::string& name) {
  struct stat by_fd, by_name;
  return fstat(fd, &by_fd) == 0 &&
         fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// Creates and locks a temporary of the folder. A cleaner may take a new
// temporary for a stale one in the moment before its lock is held; the
// writer then finds it gone (or locked) and takes another name.
int create_temporary(int folder, std::string* name, int* fd) {
  static unsigned serial = 0;
  for (int tries = 0; tries < kTempTries; ++tries) {
    *name = kTempPrefix + std::to_string(getpid()) + "-" + std::to_string(++serial) + kTempSuffix;
    *fd = openat(folder, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (*fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (lock_whole(*fd) && same_file(*fd, folder, *name)) return 0;
    close(*fd);
  }
  *fd = -1;
  return EEXIST;
}

int write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the file gets its name, or a crash could leave the name on an
  // incomplete file.
  return fsync(fd) == 0 ? 0 : errno;
}

// Gives the temporary the name, never taking one that exists.
int link_new_name(int folder, const std::string& temp, const std::string& name) {
  if (linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0) {
    // A temporary that stays behind is removed as stale by the next writer.
    unlinkat(folder, temp.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // File systems without hard links.
  int e = errno;
  if (e != EPERM && e != ENOTSUP && e != EMLINK && e != ENOSYS) return e;
  // RENAME_NOREPLACE fails with EEXIST as linkat does, so the caller's search for a free number
  // works the same either way.
  if (renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

int place(const NamePattern& p, int folder, const std::string& temp, std::string* saved) {
  if (!p.numbered) {
    // The name's entry is replaced, never written through: a link there is
    // replaced, not followed.
    if (renameat(folder, temp.c_str(), folder, p.before.c_str()) != 0) return errno;
    *saved = p.folder + p.before;
    return 0;
  }
  // The highest number is only a starting point, since another writer may take the next one first.
  // After r007.txt, r008.txt is tried, then r009.txt.
  long n = highest_number(p, folder) + 1;
  for (int tries = 0; tries < kNameTries; ++tries, ++n) {
    std::string name = numbered_name(p, n);
    int e = link_new_name(folder, temp, name);
    if (e == EEXIST) continue;
    if (e == 0) *saved = p.folder + name;
    return e;
  }
  return EEXIST;
}

bool is_temporary(const std::string& name) {
  return name.rfind(kTempPrefix, 0) == 0 && ends_with(name, kTempSuffix);
}

}  // namespace

int report_file_check_folder(const std::string& pattern) {
  NamePattern p = parse_pattern(pattern);
  if (p.before.empty() && p.after.empty() && !p.numbered) return EISDIR;
  struct stat st;
  if (stat(folder_path(p).c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return output_folder_check(p.folder);
}

int report_file_save(const std::string& pattern, const std::string& data, std::string* saved) {
  NamePattern p = parse_pattern(pattern);
  // The folder is checked and then used by its descriptor, so that the
  // folder written into is the folder that was checked.
  int folder = -1;
  int e = output_folder_open(p.folder, &folder);
  if (e != 0) return e;
  std::string temp;
  int fd = -1;
  e = create_temporary(folder, &temp, &fd);
  if (e != 0) {
    close(folder);
    return e;
  }
  std::string name;
  e = write_all(fd, data);
  if (e == 0) e = place(p, folder, temp, &name);
  if (e != 0) unlinkat(folder, temp.c_str(), 0);
  // Closing drops the lock, so it comes after the file has its name; until then a cleaner leaves
  // the temporary alone.
  close(fd);
  // The new directory entry needs a sync of its own, since syncing a file does not cover its name.
  if (e == 0) fsync(folder);
  close(folder);
  if (e != 0) return e;
  if (saved) *saved = name;
  return 0;
}

void report_file_remove_stale(const std::string& pattern) {
  NamePattern p = parse_pattern(pattern);
  DIR* dir = opendir(folder_path(p).c_str());
  if (!dir) return;
  const int folder = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (!is_temporary(e->d_name)) continue;
    // O_RDWR because a write lock needs a descriptor open for writing; O_NOFOLLOW refuses a
    // symbolic link under such a name.
    int fd = openat(folder, e->d_name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    if (lock_whole(fd) && same_file(fd, folder, e->d_name)) unlinkat(folder, e->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

int report_file_temporaries(const std::string& pattern) {
  NamePattern p = parse_pattern(pattern);
  int count = 0;
  DIR* dir = opendir(folder_path(p).c_str());
  if (!dir) return 0;
  while (dirent* e = readdir(dir))
    if (is_temporary(e->d_name)) ++count;
  closedir(dir);
  return count;
}
