#include "platform/printer_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/output_file.h"
#include "platform/pdf_printer.h"
#include "platform/syscall_counts.h"

extern char** environ;

namespace {

constexpr char kPipePrefix[] = "pipe:";
constexpr char kFilePrefix[] = "file:";
constexpr char kPdfPrefix[] = "pdf:";
constexpr char kTitlePlaceholder[] = "%t";
// How long a wait for a printer command goes between two looks at the
// keyboard.
constexpr int kWaitSliceMs = 200;
// A command that is told to stop gets this long before it is killed.
constexpr int kStopGraceMs = 1000;
constexpr size_t kReasonLength = 60;

std::string job_title;
PrinterWaitHook wait_hook = nullptr;
std::string last_reason;
std::string last_file;

// A printer command of an open handle: the process fed through the pipe and
// the file that keeps what it says on its error output.
struct PipeJob {
  pid_t child = 0;
  int said = -1;
  bool abandoned = false;
  bool reaped = false;  // the command has ended; `status` is its end
  int status = 0;
  bool gave_up = false;  // it was stopped, not waited for
};
std::map<int, PipeJob> pipe_jobs;

long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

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

int spawn_command(const std::string& command, int* fd_out, int* child_out, int* said_out) {
  std::vector<std::string> words;
  std::istringstream split(command);
  // The title goes in as it is, inside its word: no shell ever sees it.
  for (std::string w; split >> w;) {
    for (size_t at = w.find(kTitlePlaceholder); at != std::string::npos;
         at = w.find(kTitlePlaceholder, at + job_title.size()))
      w.replace(at, 2, job_title);
    words.push_back(w);
  }
  if (words.empty()) return ENODEV;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
  // What the command says (lp's "request id is ...") would be written over
  // the screen; its complaints are kept for the message that tells why it
  // failed.
  int said = memfd_create("vnprinter", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (said >= 0)
    posix_spawn_file_actions_adddup2(&actions, said, 2);
  else
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int e = posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(pipe_fds[0]);
  if (e != 0) {
    close(pipe_fds[1]);
    if (said >= 0) close(said);
    return ENODEV;
  }
  *fd_out = pipe_fds[1];
  *child_out = child;
  *said_out = said;
  return 0;
}

// The last line the command wrote to its error output, as one line of
// plain text.
std::string last_said(int said) {
  struct stat st;
  if (said < 0 || fstat(said, &st) != 0 || st.st_size <= 0) return {};
  std::string text(static_cast<size_t>(st.st_size), '\0');
  ssize_t n = pread(said, text.data(), text.size(), 0);
  if (n <= 0) return {};
  text.resize(static_cast<size_t>(n));
  for (char& c : text)
    if (c == '\r' || c == '\t') c = ' ';
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    if (piece.find_first_not_of(' ') != std::string::npos) line = piece;
    start = end + 1;
  }
  std::string clean;
  for (char c : line) clean += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
  if (clean.size() > kReasonLength) clean.resize(kReasonLength);
  return clean;
}

// Waits a slice for `fd` to become ready for `events` (no descriptor: the
// slice passes).
void wait_slice(int fd, short events, int timeout_ms) {
  struct pollfd p = {fd, events, 0};
  if (fd < 0) {
    poll(nullptr, 0, timeout_ms);
    return;
  }
  poll(&p, 1, timeout_ms);
}

// Waits for the command to end. While it runs the wait hook is asked every
// slice; when it gives up (or the job was abandoned) the command is told to
// stop, and killed when it does not. `gave_up` tells whether it was stopped.
int wait_child(PipeJob& job, bool* gave_up) {
  if (job.reaped) {
    *gave_up = job.gave_up;
    return job.status;
  }
  *gave_up = false;
  int status = 0;
  if (wait_hook == nullptr && !job.abandoned) {
    while (waitpid(job.child, &status, 0) < 0 && errno == EINTR) {
    }
    job.reaped = true;
    job.status = status;
    return status;
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, job.child, 0));
  const long start = now_ms();
  long stop_at = -1;
  bool killed = false;
  for (;;) {
    pid_t r = waitpid(job.child, &status, WNOHANG);
    if (r == job.child || (r < 0 && errno != EINTR)) break;
    const long now = now_ms();
    if (stop_at < 0 && (job.abandoned || (wait_hook != nullptr && !wait_hook(now - start)))) {
      *gave_up = true;
      stop_at = now;
      kill(job.child, SIGTERM);
    }
    if (stop_at >= 0 && !killed && now - stop_at > kStopGraceMs) {
      killed = true;
      kill(job.child, SIGKILL);
    }
    wait_slice(pidfd, POLLIN, kWaitSliceMs / 2);
  }
  if (pidfd >= 0) close(pidfd);
  job.reaped = true;
  job.status = status;
  job.gave_up = *gave_up;
  return status;
}

// The close of a printer command's handle: the command sees the end of its
// input (its end of the pipe goes; the descriptor stays, on /dev/null, for
// the close to close) and is waited for. Its failure is EIO, with what it
// said kept as the reason; a command that had to be stopped is ETIMEDOUT.
int close_pipe_job(int handle, int fd) {
  auto found = pipe_jobs.find(handle);
  if (found == pipe_jobs.end()) return 0;
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup3(null, fd, O_CLOEXEC);
    close(null);
  }
  bool gave_up = false;
  const int status = wait_child(found->second, &gave_up);
  found = pipe_jobs.find(handle);
  if (found == pipe_jobs.end()) return 0;
  const std::string said = last_said(found->second.said);
  if (found->second.said >= 0) close(found->second.said);
  pipe_jobs.erase(found);
  if (gave_up) return ETIMEDOUT;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  last_reason = said;
  return EIO;
}

int open_target(const char* user_dir, const char* device, int* fd, PipeJob* job,
                std::string* pdf_pattern) {
  *fd = -1;
  *job = PipeJob{};
  pdf_pattern->clear();
  last_reason.clear();
  last_file.clear();
  std::string target = find_target(user_dir, device);
  if (target.rfind(kPdfPrefix, 0) == 0) {
    *pdf_pattern = target.substr(4);
    int e = pdf_printer_open(*pdf_pattern, fd);
    return e == 0 || e == EPERM ? e : ENODEV;
  }
  if (target.rfind(kPipePrefix, 0) == 0)
    return spawn_command(target.substr(5), fd, &job->child, &job->said);
  if (target.rfind(kFilePrefix, 0) == 0) {
    int e = output_file_open(target.substr(5), OutputOpen::kAppend, fd, &last_file);
    if (e == 0 || e == EPERM || e == EACCES) return e;
    return ENODEV;
  }
  return ENODEV;
}

// What was opened on `handle`: a command's job, a PDF's job.
void bind_jobs(int handle, const PipeJob& job, const std::string& pdf_pattern) {
  if (job.child > 0) {
    pipe_jobs[handle] = job;
    dos_set_close_hook(handle, close_pipe_job);
  }
  if (!pdf_pattern.empty()) pdf_printer_bound(handle, pdf_pattern, job_title);
}

// The word after `option` among `words`, "" when there is none.
std::string option_value(const std::vector<std::string>& words, const char* option) {
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == option) return words[i + 1];
  for (const std::string& w : words)
    if (w.size() > 2 && w.rfind(option, 0) == 0) return w.substr(2);
  return {};
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int printer_port_open(const char* user_dir, const char* device, int* handle) {
  *handle = -1;
  int fd = -1;
  PipeJob job;
  std::string pdf_pattern;
  int e = open_target(user_dir, device, &fd, &job, &pdf_pattern);
  if (e != 0) return e;
  e = dos_bind(fd, 0, true, handle);
  if (e != 0) {
    if (job.child > 0) {
      kill(job.child, SIGTERM);
      waitpid(job.child, nullptr, 0);
    }
    if (job.said >= 0) close(job.said);
    return e;
  }
  bind_jobs(*handle, job, pdf_pattern);
  return 0;
}

int printer_port_attach_standard(const char* user_dir, const char* device) {
  int fd = -1;
  PipeJob job;
  std::string pdf_pattern;
  int e = open_target(user_dir, device, &fd, &job, &pdf_pattern);
  if (e != 0) return e;
  dos_bind_at(kDosPrinterHandle, fd, 0, true);
  bind_jobs(kDosPrinterHandle, job, pdf_pattern);
  return 0;
}

int printer_port_write(int handle, const uint8_t* bytes, int length, int* count) {
  *count = 0;
  if (pipe_jobs.find(handle) == pipe_jobs.end()) return dos_write(handle, bytes, length, count);
  const int fd = dos_descriptor(handle);
  if (fd < 0) return EBADF;
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int e = 0;
  long since = now_ms();
  while (*count < length) {
    ++syscall_counts.writes;
    ssize_t n = write(fd, bytes + *count, static_cast<size_t>(length - *count));
    if (n > 0) {
      *count += static_cast<int>(n);
      since = now_ms();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) {
      // The command no longer reads: its end tells whether it took the job
      // (a command that exits 0 wanted no more) or failed.
      PipeJob& job = pipe_jobs[handle];
      bool gave_up = false;
      const int status = wait_child(job, &gave_up);
      if (!gave_up && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        *count = length;
        break;
      }
      if (!gave_up) last_reason = last_said(job.said);
      e = gave_up ? ETIMEDOUT : EPIPE;
      break;
    }
    if (n < 0 && errno != EAGAIN) {
      e = errno;
      break;
    }
    // The command is not reading: the station keeps answering its keys
    // meanwhile, and gives up when the hook says so.
    if (wait_hook != nullptr && !wait_hook(now_ms() - since)) {
      e = ETIMEDOUT;
      break;
    }
    wait_slice(fd, POLLOUT, wait_hook != nullptr ? kWaitSliceMs : -1);
  }
  fcntl(fd, F_SETFL, flags);
  return e;
}

void printer_port_set_wait_hook(PrinterWaitHook hook) { wait_hook = hook; }

const std::string& printer_port_last_reason() { return last_reason; }

std::string printer_port_last_file() {
  std::string pdf = pdf_printer_last_saved();
  return pdf.empty() ? last_file : pdf;
}

std::string printer_port_describe(const char* user_dir, const char* device) {
  std::string target = find_target(user_dir, device);
  if (target.rfind(kPdfPrefix, 0) == 0) return "PDF file";
  if (target.rfind(kFilePrefix, 0) == 0) return base_name(target.substr(5));
  if (target.rfind(kPipePrefix, 0) == 0) {
    std::vector<std::string> words;
    std::istringstream split(target.substr(5));
    for (std::string w; split >> w;) words.push_back(w);
    if (words.empty()) return "not set up";
    const std::string program = base_name(words[0]);
    std::string queue;
    if (program == "lp") queue = option_value(words, "-d");
    if (program == "lpr") queue = option_value(words, "-P");
    if (!queue.empty()) return "queue " + queue;
    return "command " + program;
  }
  return "not set up";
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

void printer_port_abandon_jobs() {
  pdf_printer_abandon_jobs();
  for (auto& [handle, job] : pipe_jobs) job.abandoned = true;
}

int printer_port_detach_standard() {
  // Nothing attached counts as detached, so a repeated call succeeds.
  if (dos_descriptor(kDosPrinterHandle) < 0) return 0;
  return dos_close(kDosPrinterHandle);
}

void netware_capture(int) {}
void netware_end_capture() {}
void printer_bios_call(int, int) {}
