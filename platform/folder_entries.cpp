/*
 * Wraps system calls on folder entries, turning failures into returned errno values. Renames,
 * removals and syncs pass a fault point first, so an injected error returns before the disk is
 * touched.
 */
#include "platform/folder_entries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"

int folder_rename(const char* from, const char* to) {
  if (const int e = fault_errno(fault_point(FaultKind::kWrite)); e != 0) return e;
  return rename(from, to) == 0 ? 0 : errno;
}

int folder_remove(const char* path) {
  if (const int e = fault_errno(fault_point(FaultKind::kWrite)); e != 0) return e;
  if (unlink(path) == 0) return 0;
  // Linux unlink answers EISDIR for a folder; rmdir then takes it, but only when it is empty.
  if (errno == EISDIR) return rmdir(path) == 0 ? 0 : errno;
  return errno;
}

int folder_list(const char* path, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(path);
  if (d == nullptr) return errno;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(d);
  return 0;
}

int folder_make(const char* path) {
  if (mkdir(path, 0777) == 0) return 0;
  struct stat st;
  // EEXIST also comes for a plain file of that name, so stat must find a folder, or a link to one.
  if (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return errno;
}

int folder_sync(const char* path) {
  if (const int e = fault_errno(fault_point(FaultKind::kSync)); e != 0) return e;
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The error is saved before close, which may overwrite errno.
  const int e = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return e;
}

int name_identity(const char* path, FileIdentity* identity) {
  struct stat st;
  if (stat(path, &st) != 0) return errno;
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  return 0;
}
