/*
 * Gives a demo program's test its own scratch folder and builds the pseudo-terminal options that
 * start the program there with its station and data directory in the environment.
 */
#include "tests/support/demo_folder.h"

#include <random>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::random_device rd;
  path_ = fs::temp_directory_path() / (prefix + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

PtyOptions demo_options(const std::string& program, const std::string& station,
                        const fs::path& folder, const std::vector<std::string>& args) {
  PtyOptions o;
  o.argv = {program};
  for (const std::string& a : args) o.argv.push_back(a);
  o.working_dir = folder.string();
  o.env = {{"DEMO_STATION", station},
           {"AFILES", folder.string() + "/"},
           {"ASAN_OPTIONS", "detect_leaks=0"}};
  return o;
}
