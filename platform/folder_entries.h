#pragma once
// Names in folders, for the tools that put whole files in place: renaming
// one file over another, removing a name, making a folder, getting a
// folder's entries to the disk, and telling whether two names are one file.
//
// Every routine returns 0 or a Linux errno value. Renames and removals count
// as writes, folder syncs as syncs, for the fault injection
// (platform/fault_injection.h), so that a test can kill a tool at each step.
#include <cstdint>
#include <string>
#include <vector>

// Puts the file `from` in the place of `to` (replacing what `to` named) in
// one step: another process opening `to` opens one or the other, never none.
int folder_rename(const char* from, const char* to);

// Removes the name `path` (a file, or an empty folder); ENOENT when there is
// none.
int folder_remove(const char* path);

// The names in folder `path` (files and folders, without "." and "..").
int folder_list(const char* path, std::vector<std::string>* names);

// Makes folder `path` (0 when it exists already as a folder).
int folder_make(const char* path);

// The entries of folder `path` (names made, renamed, removed) to the disk.
int folder_sync(const char* path);

// Which file a name or an open file is: two names of one file, or a name and
// the file it named when it was opened, have the same identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
int name_identity(const char* path, FileIdentity* identity);
