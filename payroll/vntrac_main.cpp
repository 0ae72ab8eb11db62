// The launcher stand-in: VNTRAC group-file-name program-file-name starts
// the group file (its ".EXE" name without the suffix) with the program file
// name as its argument. A group file name without a directory is looked for
// beside the launcher, then in APROGS.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/process.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kStartError = 1;

bool ends_with_exe(const std::string& s) {
  return s.size() > 4 && s.compare(s.size() - 4, 4, ".EXE") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "VNTRAC: a group file name and a program file name are needed\n");
    return kUsageError;
  }
  std::string group = argv[1];
  std::string program_name = group;
  if (ends_with_exe(program_name)) program_name.resize(program_name.size() - 4);
  std::string base = program_name.substr(program_name.rfind('/') + 1);
  char* child_argv[] = {base.data(), argv[2], nullptr};

  if (group.find('/') != std::string::npos) {
    int e = replace_process(group.c_str(), child_argv);
    std::fprintf(stderr, "VNTRAC: cannot start %s: %s\n", group.c_str(), std::strerror(e));
    return kStartError;
  }
  std::string beside = std::string(own_directory()) + group;
  int e = replace_process(beside.c_str(), child_argv);
  const char* programs = env_value("APROGS");
  if (programs && *programs) {
    std::string there = std::string(programs) + group;
    e = replace_process(there.c_str(), child_argv);
  }
  std::fprintf(stderr, "VNTRAC: cannot start %s: %s\n", group.c_str(), std::strerror(e));
  return kStartError;
}
