#pragma once
// An installation of the demo company with the test programs VNPY99 and
// VNPY98 added (their screens, layouts and help from tests/support/install/),
// for the terminal tests that drive the VNTEST and VNREPORT group files.
#include <string>

#include "tests/support/pty_session.h"

struct FieldTestInstallation {
  std::string base;   // everything the fixture made, sources included
  std::string root;   // the installation folder (AUSER is root/user/ ...)
  std::string error;  // why it could not be built; empty on success
  int employee_record_length = 0;
};

// Builds the installation in a new folder below the system's temporary
// folder from the sources under `source_dir` (the repository root).
FieldTestInstallation build_field_test_installation(const std::string& source_dir);
void remove_field_test_installation(const FieldTestInstallation& installation);

// The options that start `vntest` (its path) on program VNPY99 of the
// installation, as console `console`.
PtyOptions field_test_options(const FieldTestInstallation& installation, const std::string& vntest,
                              int console = 0);

// The same for another test group file and its own program file name
// ("VNPY9802.OVR" for vnreport).
PtyOptions test_program_options(const FieldTestInstallation& installation,
                                const std::string& program, const std::string& own_file,
                                int console = 0);

// The employee master of company 01 (data/VNPY0101.DAT).
std::string employee_master_path(const FieldTestInstallation& installation);

// Holds record locks on every employee record of the installation from this
// process, as another console would, until destroyed.
class EmployeeLocks {
 public:
  explicit EmployeeLocks(const FieldTestInstallation& installation);
  ~EmployeeLocks();
  EmployeeLocks(const EmployeeLocks&) = delete;
  EmployeeLocks& operator=(const EmployeeLocks&) = delete;
  bool held() const { return held_; }
  int count() const { return count_; }

 private:
  int handle_ = -1;
  bool held_ = false;
  int count_ = 0;
};

#ifdef VN_SOURCE_DIR
#include <gtest/gtest.h>

// One installation per test suite; each test starts its own VNTEST.
class FieldTestProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installation_ = build_field_test_installation(VN_SOURCE_DIR); }
  static void TearDownTestSuite() { remove_field_test_installation(installation_); }
  void SetUp() override { ASSERT_EQ(installation_.error, ""); }

  PtyOptions options(int console = 0) {
    return field_test_options(installation_, pty_bin("vntest"), console);
  }

  inline static FieldTestInstallation installation_;
};

constexpr char kFieldTestMenu[] = "Select- Quit,Fields,Keys,Numbers,Change,Print,Post,Other,#:";
constexpr char kFieldTestOtherMenu[] = "Select- Quit,Add,Change,Delete,Must:";
#endif
