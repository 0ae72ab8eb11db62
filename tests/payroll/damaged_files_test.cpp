// A save on an employee master whose index is damaged, cut short, or whose
// own header cannot be right is refused before anything is written, with
// the message that names the file and the rebuild; vndata rebuild restores
// the file and the save then goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/failure_report.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/station_runs.h"
#include "tools/index_rebuild.h"

namespace {

namespace fs = std::filesystem;

std::string reports;

int take_report(int place, int number, const char* text) {
  reports += std::to_string(place) + "/" + std::to_string(number) + " " + (text ? text : "") + ";";
  return number;
}

class DamagedFiles : public PayrollFiles {
 protected:
  void SetUp() override {
    PayrollFiles::SetUp();
    for (const auto& entry : fs::directory_iterator(*dir_ / "data")) files_.push_back(entry.path());
    before_ = read_images(files_);
  }
  void TearDown() override {
    close_open_files();
    write_images(before_);
    PayrollFiles::TearDown();
  }
  static fs::path data_file(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "VNPY01%02d.DAT", number);
    return *dir_ / "data" / name;
  }

  // Changes employee 4's name and saves it as the quick edit does.
  int save_name(const char* name) {
    int master = -1, by_number = -1, by_name = -1, by_social = -1;
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                              {kFileEmployeeNumberIndex, 0, 0, &by_number},
                              {kFileEmployeeNameIndex, 0, 0, &by_name},
                              {kFileEmployeeSocialIndex, 0, 0, &by_social},
                              {0, 0, 0, nullptr}};
    if (!open(requests)) return 250;
    int32_t employee = 4;
    int rc = record_op(2, employee, master, kOpGet);
    if (rc == 0) rc = put_text_field(master, 2, kFieldEmployeeName, name);
    if (rc == 0) rc = record_op(2, employee, master, kOpPut);
    close_open_files();
    return rc;
  }

  std::vector<fs::path> files_;
  FileImages before_;
};

TEST_F(DamagedFiles, SaveIsRefusedBeforeAnythingIsWrittenAndGoesThroughOnceRebuilt) {
  struct Case {
    const char* name;
    int file;     // the file spoilt and rebuilt
    int message;  // what the save answers
    void (*spoil)(const fs::path& path);
  };
  const Case cases[] = {
      {"index marked damaged", kFileEmployeeNameIndex, kMsgIndexDamaged,
       [](const fs::path& p) {
         std::vector<uint8_t> bytes = read_images({p}).begin()->second;
         bytes[kIhDamaged] = kIndexDamagedMark;
         write_images({{p.string(), bytes}});
       }},
      {"index cut short", kFileEmployeeNumberIndex, kMsgIndexDamaged,
       [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"master header zeroed", kFileEmployeeMaster, kMsgDataFileDamaged,
       [](const fs::path& p) {
         std::vector<uint8_t> bytes = read_images({p}).begin()->second;
         std::fill(bytes.begin(), bytes.begin() + 16, 0);
         write_images({{p.string(), bytes}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_images(before_);
    c.spoil(data_file(c.file));
    const FileImages spoilt = read_images(files_);
    // The message's window (shown in the terminal tests) waits for a key:
    // here the report is taken down as it comes.
    reports.clear();
    install_failure_reporters({take_report, nullptr, nullptr, nullptr, nullptr});
    const int answer = save_name("RENAMED, REFUSED");
    install_failure_reporters({show_message, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(answer, c.message);
    EXPECT_EQ(reports, "58/" + std::to_string(c.message) + " " +
                           data_file(c.file).filename().string() + ";");
    EXPECT_EQ(differing_files(read_images(files_), spoilt), "") << "written before refusing";

    std::ostringstream out, err;
    ASSERT_EQ(rebuild_file(dir_->string(), c.file, "01", out, err), 0) << err.str();
    EXPECT_EQ(differing_files(read_images(files_), before_), "") << out.str();
    EXPECT_EQ(save_name("RENAMED, SAVED"), 0) << shown();
    EXPECT_EQ(check(), "");
  }
}

// A fault that a walk of the index meets takes the save back and marks the
// index; from then on every save is refused before anything is written.
TEST_F(DamagedFiles, AFaultMetOnTheWayDownMarksTheIndexAndStopsTheNextSaves) {
  const fs::path index = data_file(kFileEmployeeNameIndex);
  std::vector<uint8_t> bytes = read_images({index}).begin()->second;
  const IndexHeader h = get_index_header(bytes.data());
  const size_t node_length = bytes.size() / static_cast<size_t>(h.capacity + 1);
  // The root's key count beyond what a node holds.
  bytes[static_cast<size_t>(h.root) * node_length] = 0x7f;
  write_images({{index.string(), bytes}});
  const FileImages spoilt = read_images(files_);

  reports.clear();
  install_failure_reporters({take_report, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(save_name("RENAMED, MEETS THE FAULT"), kErrIndexDamaged);
  EXPECT_EQ(differing_files(read_images(files_), spoilt), "VNPY0103.DAT") << "only the mark";
  EXPECT_EQ(get_index_header(read_images({index}).begin()->second.data()).damaged,
            kIndexDamagedMark);
  const FileImages marked = read_images(files_);
  reports.clear();
  EXPECT_EQ(save_name("RENAMED, REFUSED"), kMsgIndexDamaged);
  EXPECT_EQ(reports, "58/40 VNPY0103.DAT;");
  EXPECT_EQ(differing_files(read_images(files_), marked), "");
  install_failure_reporters({show_message, nullptr, nullptr, nullptr, nullptr});

  std::ostringstream out, err;
  ASSERT_EQ(rebuild_file(dir_->string(), kFileEmployeeNameIndex, "01", out, err), 0) << err.str();
  EXPECT_EQ(save_name("RENAMED, SAVED"), 0) << shown();
  EXPECT_EQ(check(), "");
}

}  // namespace
