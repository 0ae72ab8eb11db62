/*
 * Runs a cupsd of its own out of a temporary folder, with one queue whose backend appends jobs to
 * a file instead of printing them. The constructor writes the configuration, points CUPS_SERVER of
 * the whole process at the private socket, starts the daemon, waits until it answers and only then
 * makes the queue; if starting, answering or making the queue fails, the reason is left in
 * failure_. Reading a job back first waits for the queue to empty, as the backend writes while the
 * job is still listed. The destructor stops the daemon before it removes the folder.
 */
#include "tests/support/private_cups.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>


extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kStartSeconds = 10;
constexpr int kJobSeconds = 20;

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The printer: each job is added to the file its device names, and the
// job's title (the backend's third argument) kept beside it.
constexpr char kBackend[] = R"(#!/bin/sh
[ $# -eq 0 ] && exit 0
file=${DEVICE_URI#capture:}
printf '%s' "$3" > "$file.title"
if [ -n "$6" ]; then cat "$6" >> "$file"; else cat >> "$file"; fi
)";

}  // namespace

PrivateCups::PrivateCups() {
  static int serial = 0;
  // The process id keeps parallel test programs apart and the serial keeps objects of one program
  // apart; a folder left by an earlier process with the same id is cleared first.
  dir_ = fs::temp_directory_path() /
         ("vn_cups_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
  fs::remove_all(dir_);
  for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log", "out", "sbin/backend"})
    fs::create_directories(dir_ / sub);
  fs::permissions(dir_ / "tmp", fs::perms::all);
  // ServerBin below names this private sbin, so cupsd looks there for its helper programs as well
  // as for the backend; the link leads it to the installed ones.
  fs::create_directory_symlink("/usr/lib/cups/daemon", dir_ / "sbin" / "daemon");
  write_file(dir_ / "sbin/backend/capture", kBackend);
  // A backend that only its owner may run is run as root, like the system's.
  fs::permissions(dir_ / "sbin/backend/capture", fs::perms::owner_all);
  std::string d = dir_.string();
  write_file(dir_ / "etc/cupsd.conf", "Listen " + d +
                                          "/cups.sock\n"
                                          "LogLevel warn\n"
                                          "Browsing Off\n"
                                          "WebInterface No\n"
                                          "<Location />\n  Order allow,deny\n  Allow all\n"
                                          "</Location>\n"
                                          "<Policy default>\n  <Limit All>\n"
                                          "    Order deny,allow\n  </Limit>\n</Policy>\n");
  write_file(dir_ / "etc/cups-files.conf",
             "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d +
                 "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nServerBin " + d +
                 "/sbin\nAccessLog " + d + "/log/access_log\nErrorLog " + d +
                 "/log/error_log\nPageLog " + d + "/log/page_log\n");

  const char* server = std::getenv("CUPS_SERVER");
  // Kept apart from the value, so that the destructor can tell an unset variable from an empty
  // one.
  had_server_ = server != nullptr;
  if (server) saved_server_ = server;
  setenv("CUPS_SERVER", (d + "/cups.sock").c_str(), 1);

  std::string conf = d + "/etc/cupsd.conf", files = d + "/etc/cups-files.conf";
  std::vector<std::string> words = {"cupsd", "-f", "-c", conf, "-s", files};
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must stay unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (d + "/log/stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Follows the opening of descriptor 1, so that errors land in the same log file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int e = posix_spawnp(&pid, "cupsd", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) {
    failure_ = "cupsd cannot be started (Debian package cups-daemon): " + std::string(strerror(e));
    return;
  }
  pid_ = pid;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has already reaped the child, so its id is dropped and stop() cannot signal a
      // process that got the same number later.
      pid_ = 0;
      failure_ = "cupsd ended at its start: " + read_file(dir_ / "log/stdout") +
                 read_file(dir_ / "log/error_log");
      return;
    }
    // The socket file alone does not prove that requests are answered, so lpstat has to confirm
    // it.
    if (fs::exists(dir_ / "cups.sock") &&
        command("lpstat -r").find("scheduler is running") != std::string::npos)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      // pid_ stays set here, so the destructor still ends the slow daemon.
      failure_ = "cupsd did not answer within " + std::to_string(kStartSeconds) + " seconds";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int status = 0;
  // The backend cuts "capture:" off the device, so capture:/tmp/x/out/device writes to
  // /tmp/x/out/device. After -p, -E enables the queue and lets it accept jobs.
  std::string out =
      command(std::string("lpadmin -p ") + kQueue + " -v 'capture:" + d + "/out/device' -E", &status);
  if (status != 0) failure_ = "lpadmin could not make the queue: " + out;
}

PrivateCups::~PrivateCups() {
  stop();
  if (had_server_)
    setenv("CUPS_SERVER", saved_server_.c_str(), 1);
  else
    unsetenv("CUPS_SERVER");
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// Returns standard output and errors together; the status is -1 when the pipe cannot be opened or
// the shell did not exit normally.
std::string PrivateCups::command(const std::string& line, int* status) {
  std::string out;
  FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int result = ::pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

bool PrivateCups::wait_until_idle() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJobSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    std::string jobs = command(std::string("lpstat -o ") + kQueue, &status);
    // lpstat -o lists unfinished jobs, so success with no output means that the queue is empty.
    if (status == 0 && jobs.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string PrivateCups::printed() {
  if (!wait_until_idle()) return "(jobs still waiting in the queue)";
  // The backend appends, so this holds the output of all jobs so far, not just the last.
  return read_file(dir_ / "out/device");
}

std::string PrivateCups::last_title() {
  wait_until_idle();
  return read_file(dir_ / "out/device.title");
}

bool PrivateCups::refuse_jobs(bool refuse) {
  int status = 0;
  command(std::string(refuse ? "cupsreject " : "cupsaccept ") + kQueue, &status);
  return status == 0;
}

void PrivateCups::stop() {
  // Makes a second call harmless, and keeps kill from getting 0, which would signal the whole
  // process group.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = 0;
}
