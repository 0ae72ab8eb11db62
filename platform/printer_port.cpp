/*
 * Looks up a printer device in the configuration file and opens its target: a command fed through
 * a pipe, a file that is appended to, or a PDF job. Opening yields a descriptor and, for a
 * command, its process id; both are then bound to a DOS handle, and a PDF job is recorded under
 * that handle afterwards. The job title is shared state read while a target is being opened, so it
 * must be set before.
 */
#include "platform/printer_port.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/pdf_printer.h"
#include "platform/syscall_counts.h"

extern char** environ;

namespace {

constexpr char kPipePrefix[] = "pipe:";
constexpr char kFilePrefix[] = "file:";
constexpr char kPdfPrefix[] = "pdf:";
constexpr char kTitlePlaceholder[] = "%t";
// The byte of the sharing locks of files (dos_files).
constexpr off_t kShareLockOffset = off_t{1} << 62;

std::string job_title;

bool same_device(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The target of `device`, empty when PRINTERS.CFG has no line for it.
std::string find_target(const char* user_dir, const char* device) {
  std::ifstream in(std::string(user_dir) + kPrintersConfigName);
  std::string line;
  while (std::getline(in, line)) {
    // A file with DOS line ends would otherwise leave a carriage return at the end of the target.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) continue;
    if (!same_device(line.substr(start, end - start), device)) continue;
    size_t target = line.find_first_not_of(" \t", end);
    // The first line naming the device decides, even if only blanks follow the name. For "LPT1
    // pipe:lp -d office" the name ends at 4 and the target starts at 5.
    return target == std::string::npos ? std::string() : line.substr(target);
  }
  return {};
}

// Starts the command with the read end of a new pipe as its standard input and gives the caller
// the write end and the process id. A command that cannot be started is ENODEV.
int spawn_command(const std::string& command, int* fd_out, int* child_out) {
  std::vector<std::string> words;
  std::istringstream split(command);
  // The title goes in as it is, inside its word: no shell ever sees it.
  for (std::string w; split >> w;) {
    // The search goes on behind the inserted title, so a title that itself contains %t is not
    // expanded again without end.
    for (size_t at = w.find(kTitlePlaceholder); at != std::string::npos;
         at = w.find(kTitlePlaceholder, at + job_title.size()))
      w.replace(at, 2, job_title);
    words.push_back(w);
  }
  if (words.empty()) return ENODEV;
  std::vector<char*> argv;
  // argv points into the strings of words, which must not change until the spawn is done.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec keeps the write end out of the command. If it held a copy, it would not see end
  // of input when this process closes its own. The copy made on descriptor 0 does not carry the
  // flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  // What the command says (lp's "request id is ...", its complaints) would
  // be written over the screen; its exit status is the answer that counts.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Signals ignored here would stay ignored in the command, so these two go back to their
  // defaults.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int e = posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // With no read end left here, writing after the command has gone fails instead of filling a pipe
  // nobody reads.
  close(pipe_fds[0]);
  if (e != 0) {
    close(pipe_fds[1]);
    return ENODEV;
  }
  *fd_out = pipe_fds[1];
  *child_out = child;
  return 0;
}

// A printer is opened exclusively: a second station printing into the same
// file would mix its lines into this one's. Devices are left to their driver.
bool hold_exclusively(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareLockOffset;
  fl.l_len = 1;
  ++syscall_counts.lock_calls;
  // The lock belongs to this open of the file, so a second open conflicts even within the same
  // process, and it goes when the last descriptor of this open is closed. The call does not wait:
  // a held lock fails at once.
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// On success child is 0 unless a command was started, and pdf_pattern is filled only for a pdf:
// target; the callers use it to tell whether a job must be recorded.
int open_target(const char* user_dir, const char* device, int* fd, int* child,
                std::string* pdf_pattern) {
  *fd = -1;
  *child = 0;
  pdf_pattern->clear();
  std::string target = find_target(user_dir, device);
  if (target.rfind(kPdfPrefix, 0) == 0) {
    *pdf_pattern = target.substr(4);
    return pdf_printer_open(*pdf_pattern, fd) == 0 ? 0 : ENODEV;
  }
  if (target.rfind(kPipePrefix, 0) == 0) return spawn_command(target.substr(5), fd, child);
  if (target.rfind(kFilePrefix, 0) == 0) {
    std::string path = target.substr(5);
    ++syscall_counts.opens;
    *fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    // Any failure to open counts as a device that is not available; EACCES is kept for a file
    // another station holds.
    if (*fd < 0) return ENODEV;
    if (!hold_exclusively(*fd)) {
      close(*fd);
      *fd = -1;
      return EACCES;
    }
    return 0;
  }
  return ENODEV;
}

}  // namespace

int printer_port_open(const char* user_dir, const char* device, int* handle) {
  *handle = -1;
  int fd, child;
  std::string pdf_pattern;
  int e = open_target(user_dir, device, &fd, &child, &pdf_pattern);
  if (e != 0) return e;
  e = dos_bind(fd, child, true, handle);
  // The job is keyed by the handle, so it can be recorded only once binding has given one.
  if (e == 0 && !pdf_pattern.empty()) pdf_printer_bound(*handle, pdf_pattern, job_title);
  return e;
}

int printer_port_attach_standard(const char* user_dir, const char* device) {
  int fd, child;
  std::string pdf_pattern;
  int e = open_target(user_dir, device, &fd, &child, &pdf_pattern);
  if (e != 0) return e;
  dos_bind_at(kDosPrinterHandle, fd, child, true);
  if (!pdf_pattern.empty()) pdf_printer_bound(kDosPrinterHandle, pdf_pattern, job_title);
  return 0;
}

void printer_port_set_job_title(const char* title) {
  job_title.clear();
  // Compared as unsigned, so letters from 128 up are kept and not taken for control characters.
  for (const char* c = title; *c; ++c)
    job_title += static_cast<unsigned char>(*c) < 0x20 ? ' ' : *c;
}

void printer_port_set_page(int handle, int page_length, bool compressed) {
  pdf_printer_set_page(handle, page_length, compressed);
}

void printer_port_abandon_jobs() { pdf_printer_abandon_jobs(); }

int printer_port_detach_standard() {
  // Nothing attached counts as detached, so a repeated call succeeds.
  if (dos_descriptor(kDosPrinterHandle) < 0) return 0;
  return dos_close(kDosPrinterHandle);
}

void netware_capture(int) {}
void netware_end_capture() {}
void printer_bios_call(int, int) {}
