/*
 * Builds a throwaway installation from the repository's sources plus the test programs' own
 * screens, layouts and help, and serves the tests that run on it. The builder works on a copy in a
 * temporary folder, so the additions do not touch the repository. The start options and the record
 * locks take their paths and record length from the result, so the build has to come first.
 * Removal deletes the whole folder, copied sources included.
 */
#include "tests/support/vntest_install.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "services/file_op.h"
#include "shell/system_check.h"
#include "tools/catalogue_compiler.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

// Goes into the folder name beside the random number, so two builds in one process get different
// folders even if the random numbers are equal.
std::atomic<int> installations{0};

// The newline goes in first so that the added text starts on its own line even when the target's
// last line is not ended. An empty `from` counts as a failure, because streaming an empty buffer
// sets the fail bit.
bool append_file(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::app);
  if (!in || !out) return false;
  out << "\n" << in.rdbuf();
  return static_cast<bool>(out);
}

}  // namespace

FieldTestInstallation build_field_test_installation(const std::string& source_dir) {
  FieldTestInstallation result;
  std::error_code ec;
  fs::path base =
      fs::temp_directory_path(ec) /
      ("vntest_" + std::to_string(std::random_device{}()) + "_" + std::to_string(installations++));
  fs::remove_all(base, ec);
  result.base = base.string();
  fs::path sources = base / "sources";
  fs::create_directories(sources, ec);
  fs::copy(fs::path(source_dir) / "install", sources,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    result.error = "cannot copy the installation sources: " + ec.message();
    return result;
  }
  fs::path own = fs::path(source_dir) / "tests/support/install";
  fs::copy(own / "screens", sources / "screens",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  fs::copy(own / "layouts", sources / "layouts",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec || !append_file(own / "help/vntest.txt", sources / "help/payroll.txt")) {
    result.error = "cannot add the test program's screens and help";
    return result;
  }
  // The report test program starts itself again after an aborted print,
  // which the company's data set must allow. Program 97 (resident in VNTEST
  // without a routine) has a path index that names no path, so it is looked
  // for in APROGS, which a test can make as long as a directory may be.
  std::ofstream(sources / "company.txt", std::ios::app) << "program 98 path=2\n"
                                                           "program 97 path=9\n";
  InstallOptions options;
  options.source_dir = sources.string();
  options.target = (base / "inst").string();
  if (build_installation(options, result.error) != 0) return result;
  // Set only after the build has succeeded: after a failed one root is empty, while base still
  // names the folder to remove.
  result.root = options.target;
  try {
    // The length comes from the catalogue's file number 1; without such an entry it stays 0, and
    // EmployeeLocks then takes no locks.
    CatalogueSource catalogue =
        compile_catalogue(read_source((sources / "catalogue/payroll.txt").string()));
    for (const CatFile& f : catalogue.files) {
      if (f.number == 1) result.employee_record_length = f.record_length;
    }
  } catch (const SourceError& e) {
    result.error = "cannot read the catalogue source: " + e.text();
  }
  return result;
}

void remove_field_test_installation(const FieldTestInstallation& installation) {
  if (installation.base.empty()) return;
  std::error_code ec;
  fs::remove_all(installation.base, ec);
}

PtyOptions field_test_options(const FieldTestInstallation& installation, const std::string& vntest,
                              int console) {
  return test_program_options(installation, vntest, "VNPY9902.OVR", console);
}

PtyOptions test_program_options(const FieldTestInstallation& installation,
                                const std::string& program, const std::string& own_file,
                                int console) {
  PtyOptions options;
  options.argv = {program, own_file};
  options.env = {{"AUSER", installation.root + "/user/"},
                 {"APROGS", installation.root + "/progs/"},
                 {"AFILES", installation.root + "/files/"},
                 {"TERMNO", std::to_string(console)}};
  options.working_dir = installation.root;
  options.rows = 25;
  options.columns = 80;
  return options;
}

std::string employee_master_path(const FieldTestInstallation& installation) {
  return installation.root + "/data/VNPY0101.DAT";
}

EmployeeLocks::EmployeeLocks(const FieldTestInstallation& installation) {
  int length = installation.employee_record_length;
  if (length <= 0) return;
  // The directory probes of the system check have no place in a test.
  system_checked = true;
  std::string path = employee_master_path(installation);
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return;
  char name[512];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  if (file_open(name, kModeShared, &handle_) != kFopOk) return;
  // Whole records only, with record 0 counted but not locked: 1050 bytes in records of 100 give
  // 10, so records 1 to 9 are locked and count_ ends at 9.
  int records = static_cast<int>(size / static_cast<uintmax_t>(length));
  held_ = true;
  for (int r = 1; r < records; ++r) {
    // One refused lock ends the loop with held_ false; count_ then tells how many were taken
    // before it, and those stay until the destructor closes the file.
    if (file_lock(r, length, handle_) != kFopOk) {
      held_ = false;
      break;
    }
    ++count_;
  }
}

// Closing the file releases every lock taken through it.
EmployeeLocks::~EmployeeLocks() {
  if (handle_ >= 0) (void)file_close(handle_);
}
