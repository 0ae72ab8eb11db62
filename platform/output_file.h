#pragma once
// Files a report is written to by the name a user typed or a printer line
// gives (the F destination, the file: and pdf: printers): they never reach
// the installation's own files.
//
// A name is refused when the folder it resolves to (after "..", links and
// whatever case the file system ignores) is one of the guarded folders, or
// when its file is a file of those folders under another name (a hard link
// of one, or the file a link there leads to: the programs' folder links to
// the executables). The check is made on what is opened, not on the name: the
// folder is opened and checked, then the file is opened in that folder
// without following a link. A link as the last part of the name is read and
// its target checked the same way, so nothing put in the name's way between
// the check and the write is written over. Only plain files and character
// devices (a printer port, /dev/null) take a report.
//
// The name is used as typed: its case is kept, and a relative name is taken
// from the current folder (the folder the program was started in).
//
// Routines return 0 or a Linux errno value; EPERM means the name is the
// installation's (output_refusal says how).
#include <cstdint>
#include <string>
#include <vector>

// The installation's folders (as the path table and the environment name
// them); each ends with '/' or is empty for the current folder. Replaces the
// folders guarded before.
void output_guard_set_folders(const std::vector<std::string>& folders);
const std::vector<std::string>& output_guard_folders();

enum class OutputRefusal {
  kNone,
  kInstallationFolder,  // the name lies in one of the guarded folders
  kInstallationFile,    // the file is one of theirs under another name
  kNotAFile,            // a folder, a pipe, a socket, a block device
};
// Why the last refused call refused (kNone after a call that did not).
OutputRefusal output_refusal();

enum class OutputOpen {
  kExisting,  // an existing file, not changed (ENOENT when there is none)
  kEmpty,     // created, or emptied when it exists
  kAppend,    // created when missing, written at its end
};

// Opens `name` for writing as `how` says. For kEmpty and kAppend a plain
// file is held by this open alone (EACCES while another station writes
// it); emptying waits for that hold. `fd` receives the descriptor
// (close-on-exec); `path` (may be null) the absolute name of the file
// written to, after its links.
int output_file_open(const std::string& name, OutputOpen how, int* fd, std::string* path);

// Writes all of `bytes` (a counted file write for the fault injection of
// tests); EIO for a write that moved nothing.
int output_file_write(int fd, const void* bytes, size_t length);

// Closes the descriptor; the close's own error (a file system that reports
// a failed write only then) is returned.
int output_file_close(int fd);

// Whether the descriptor's file is a plain file (not a device).
bool output_file_is_plain(int fd);

// Removes the file `name` names (resolved and checked as for an open), when
// it is a plain file.
int output_file_remove(const std::string& name);

// Checks that `folder` ("" for the current one) is not a guarded folder and
// takes files: for printers that make their files there themselves.
int output_folder_check(const std::string& folder);
// Opens `folder` (O_RDONLY | O_DIRECTORY, close-on-exec) when it is not a
// guarded folder, checked on what was opened: for the *at calls of a
// printer that makes its files there.
int output_folder_open(const std::string& folder, int* fd);
