/*
 * Replaces the running program by another and finds the directory of its own executable. Terminal
 * and signal settings are undone just before the exec, because both would carry over into the new
 * program.
 */
#include "platform/process.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/signals.h"
#include "platform/terminal.h"

namespace {
constexpr char kExeSuffix[] = ".EXE";
constexpr size_t kExeSuffixLength = 4;
int scripted_failure = 0;
}  // namespace

void set_replace_process_failure(int error) { scripted_failure = error; }

int replace_process(const char* path, char* const argv[]) {
  std::string file = path;
  if (file.size() > kExeSuffixLength &&
      file.compare(file.size() - kExeSuffixLength, kExeSuffixLength, kExeSuffix) == 0)
    file.resize(file.size() - kExeSuffixLength);
  // Tested before the terminal is touched, so a scripted failure leaves the process as it was.
  if (scripted_failure != 0) return scripted_failure;
  terminal_restore();
  reset_ignored_signals();
  execv(file.c_str(), argv);
  return errno;
}

const char* own_directory() {
  static char dir[PATH_MAX + 1];
  static bool known = false;
  if (!known) {
    known = true;
    ssize_t n = readlink("/proc/self/exe", dir, PATH_MAX);
    if (n < 0) n = 0;
    // readlink writes no terminator; the array has one byte more than the limit to hold it.
    dir[n] = '\0';
    char* slash = std::strrchr(dir, '/');
    if (slash)
      slash[1] = '\0';
    else
      dir[0] = '\0';
  }
  return dir;
}
