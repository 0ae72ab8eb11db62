#pragma once
// An installation of the demo company built in a scratch folder, opened
// through the record layer from this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "dialogs/message.h"
#include "payroll/employee_record.h"
#include "records/catalogue.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/support/test_installation.h"
#include "tools/data_tool.h"
#include "tools/install_builder.h"

class PayrollFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("vn_payroll_" + std::to_string(::getpid())));
    std::filesystem::remove_all(*dir_);
    InstallOptions options;
    options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
    options.target = dir_->string();
    std::string error;
    ASSERT_EQ(build_installation(options, error), 0) << error;
    use_installation(*dir_);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    message_pending = false;
    std::strcpy(run_context.prefix, "VNPY");
    std::strcpy(run_context.company, "01");
  }
  void TearDown() override {
    close_open_files();
    console_.reset();
    message_pending = false;
  }
  // Opens the files of |requests|; false when open_files left the program.
  bool open(FileRequest* requests) {
    try {
      return open_files("VNPY", "01", requests) == 0;
    } catch (const ReturnToDispatcher&) {
      return false;
    }
  }
  std::string shown() { return take_shown(*console_); }
  // Sets a number field of record |record| of company file |file| through
  // the record layer; the control record's figures are whole numbers.
  void set_number(int file, int32_t record, int group, int field, double value) {
    int handle = -1;
    FileRequest requests[] = {{file, 0, 0, &handle}, {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
    ASSERT_EQ(record_op(group, record, handle, kOpGet), 0) << shown();
    if (group == kControlGroup) {
      ASSERT_EQ(put_whole_field(handle, group, field, static_cast<int32_t>(value)), 0) << shown();
    } else {
      ASSERT_EQ(put_number_field(handle, group, field, value), 0) << shown();
    }
    ASSERT_EQ(record_op(group, record, handle, kOpPut), 0) << shown();
    close_files(requests);
  }
  // The data tool's check of the company: empty when it passes.
  static std::string check() {
    std::ostringstream out;
    CheckOptions options;
    int problems = check_company(dir_->string(), options, out);
    return problems == 0 ? "" : out.str();
  }

  static std::filesystem::path* dir_;
  std::unique_ptr<ScriptedConsole> console_;
};

// Being inline, the pointer is one object however many test sources include this header.
inline std::filesystem::path* PayrollFiles::dir_ = nullptr;
