#pragma once
// A demo installation whose progs/ links the group files and the launcher
// of this build, as vninstall makes it, built once for a test suite; and
// the options that start one of its programs as a console does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_session.h"
#include "tools/install_builder.h"

class InstalledPrograms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("vn_programs_" + std::to_string(::getpid())));
    std::filesystem::remove_all(*dir_);
    InstallOptions options;
    options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
    options.target = (*dir_ / "inst").string();
    for (const char* p : kInstalledPrograms) options.programs.push_back(pty_bin(p));
    std::string error;
    build_error_ = new std::string;
    if (build_installation(options, error) != 0) *build_error_ = error;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
    delete build_error_;
  }
  void SetUp() override { ASSERT_EQ(*build_error_, ""); }

  static std::filesystem::path scratch() { return *dir_; }
  static std::string root() { return (*dir_ / "inst").string(); }
  static std::string progs() { return root() + "/progs/"; }

  // `program` of progs/ with `args`, as console 1 of the installation, with
  // `env` added.
  static PtyOptions program_options(const std::string& program, std::vector<std::string> args,
                                    std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyOptions o;
    o.argv = {progs() + program};
    for (auto& a : args) o.argv.push_back(std::move(a));
    o.env = {{"AUSER", root() + "/user/"},
             {"APROGS", progs()},
             {"AFILES", root() + "/files/"},
             {"TERMNO", "1"}};
    for (auto& e : env) o.env.push_back(std::move(e));
    o.working_dir = root();
    return o;
  }

 private:
  inline static std::filesystem::path* dir_ = nullptr;
  inline static std::string* build_error_ = nullptr;
};
