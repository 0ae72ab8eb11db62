// The launcher stand-in: VNTRAC group-file-name program-file-name starts
// the group file (its ".EXE" name without the suffix) with the program file
// name as its argument. A group file name without a directory is looked for
// beside the launcher, then in APROGS. When the group file asked for is not
// installed (the product menu, the main menu, a utility program), or no
// group file is named, the chooser lists the payroll programs that are;
// but a program left for a menu that is not installed goes back where the
// session began: the list, or the shell that started a group file by hand.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "payroll/launcher_chooser.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "shell/dispatch.h"

namespace {

std::vector<std::string> candidates(const std::string& executable) {
  return group_file_candidates(executable, own_directory(), env_value("APROGS"));
}

bool executable_file(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  return (st.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                              fs::perms::others_exec)) != fs::perms::none;
}

bool installed(const char* group_file) {
  for (const std::string& path : candidates(group_file))
    if (executable_file(path)) return true;
  return false;
}

// Tries every place of the executable; returns only on failure, with the
// errno of the place that holds a file when one does (its fault is the one
// worth telling), else ENOENT.
int start_executable(const std::string& executable, const char* program_file) {
  std::string base = base_name(executable);
  std::vector<char> arg0(base.begin(), base.end());
  arg0.push_back('\0');
  std::vector<char> arg1;
  if (program_file) arg1.assign(program_file, program_file + std::strlen(program_file) + 1);
  char* child_argv[] = {arg0.data(), program_file ? arg1.data() : nullptr, nullptr};
  int result = ENOENT;
  for (const std::string& path : candidates(executable)) {
    int e = replace_process(path.c_str(), child_argv);
    if (e != ENOENT && e != ENOTDIR) result = e;
  }
  return result;
}

int start(const char* group_file, const char* program_file) {
  return start_executable(group_file, program_file);
}

}  // namespace

int main(int argc, char** argv) {
  const LauncherHooks hooks = {installed, start};
  if (argc < 2) return run_chooser("", hooks);
  std::string executable = group_executable(argv[1]);
  if (base_name(executable) == kLauncherExecutable) return run_chooser("", hooks);

  int e = start_executable(executable, argc > 2 ? argv[2] : nullptr);
  if (e != ENOENT || is_package_group_file(executable)) {
    std::fprintf(stderr, "VNTRAC: cannot start %s: %s\n", argv[1], std::strerror(e));
    return kLauncherStartFailed;
  }
  switch (not_installed_answer(env_value(kChainVariable), env_value(kLauncherListVariable))) {
    case NotInstalledAnswer::kBackToTheShell:
      return kLauncherQuit;
    case NotInstalledAnswer::kList:
      return run_chooser("", hooks);
    case NotInstalledAnswer::kListWithNotice:
      break;
  }
  return run_chooser(not_installed_notice(executable), hooks);
}
