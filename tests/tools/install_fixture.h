/*
 * Gives the tool tests a scratch folder, the options for building an installation in it, and reads
 * and writes of whole files. A test hands the path from scratch_dir to install_options and the
 * result to build_installation, directly or through build_or_fail. Removing the folder at the end
 * is left to the test.
 */
#pragma once
// Installations built from the project's own sources into scratch folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/install_builder.h"

namespace fs = std::filesystem;

inline std::string install_sources() { return std::string(VN_SOURCE_DIR) + "/install"; }

// The process id keeps test programs that run side by side apart; within one process, using a name
// again wipes the earlier folder. The folder is not created here.
inline fs::path scratch_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("vn_tools_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(d);
  return d;
}

inline InstallOptions install_options(const fs::path& target, int employees = kDemoEmployees,
                                      uint32_t seed = 1) {
  InstallOptions o;
  o.source_dir = install_sources();
  o.target = target.string();
  o.demo.employees = employees;
  o.demo.seed = seed;
  return o;
}

// Builds an installation; fails the test when the builder refuses.
inline void build_or_fail(const InstallOptions& options) {
  // ASSERT_EQ leaves this helper only, so the caller goes on with the failure recorded.
  std::string error;
  ASSERT_EQ(build_installation(options, error), 0) << error;
}

inline std::vector<uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void put_file_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
