#pragma once
// An installation of the demo company with the test layouts of program 98
// in the company's own layout file (AUSER), for the report layer's tests
// run in this process. Output goes to a file destination, read back whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/console_fixture.h"

namespace fs = std::filesystem;

// The layouts of program 98 the tests print.
extern const char kTestLayouts[];

struct ShownCondition {
  int place;
  int number;
  std::string text;
};

class ReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Prints through `body` to a new output file and returns its bytes.
  std::string print_to_file(const std::function<void()>& body);
  // The conditions reported since the last call.
  std::vector<ShownCondition> take_conditions();
  std::string shown();

  static fs::path root() { return *root_; }
  static fs::path company_layouts() { return *root_ / "user" / "VNPY01PL.DAT"; }
  static fs::path default_layouts() { return *root_ / "files" / "VNPY00PL.DAT"; }

  std::unique_ptr<ScriptedConsole> console_;

 private:
  static fs::path* root_;
  int output_number_ = 0;
};
