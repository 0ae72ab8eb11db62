// The quick edit's save of a changed name, killed at each of its writes in
// a pseudo-terminal: the next program start, or vndata check, finds the
// company consistent, the employee under its old name or its new one; and
// failing at each of them, the message names the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "records/record_op.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/station_runs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFirstLineRow = 4;
constexpr int kPromptRow = 22;
constexpr char kMenu[] = "Specify,Edit,Turn Sure Off";
constexpr int kConsole = 23;
constexpr int32_t kEmployee = 9;
constexpr char kNewName[] = "RENAMED WHILE KILLED";
constexpr char kUnsavedName[] = "RENAMED, NOT SAVED";

int row_of(int line) { return kFirstLineRow + line - 1; }

class QuickEditCrash : public PayrollFiles {
 protected:
  // Puts the data files back to their state before specify() and the renames, and only then lets
  // the base class tear down.
  void TearDown() override {
    write_images(before_);
    PayrollFiles::TearDown();
  }

  PtyOptions options(const std::string& fault) const {
    PtyOptions o;
    o.argv = {pty_bin("VNPY0802"), "VNPY2002.OVR"};
    o.env = {{"AUSER", dir_->string() + "/user/"},
             {"APROGS", dir_->string() + "/progs/"},
             {"AFILES", dir_->string() + "/files/"},
             {"TERMNO", std::to_string(kConsole)},
             {"AFSYNC", "0"}};
    // Without a fault the variable is left out, so specify() and the restart after a kill run to
    // their end.
    if (!fault.empty()) o.env.push_back({"VN_FAULT", fault});
    o.working_dir = dir_->string();
    return o;
  }

  // The menu on the prompt row is the sign that the program is ready for keys; a process that
  // merely runs is not enough.
  static bool started(PtySession& s) {
    return s.started() && s.wait_for_row_text(kPromptRow, kMenu);
  }

  // Field lines: the employee number, then the name to edit.
  void specify() {
    PtySession s(options(""));
    ASSERT_TRUE(started(s)) << s.screen_dump();
    s.send("S\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "Specify Selected.")) << s.screen_dump();
    s.send("1\r2\rE\rQ\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, "ARE YOU SURE")) << s.screen_dump();
    s.send("Y\r");
    ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
    // The program must be gone before the test takes its images of the data files.
    s.hangup();
    s.wait_for_exit();
  }

  // Renames the employee with the fault set; true when the program was
  // killed before the save was done.
  bool rename_killed_at(long write) {
    // For write 3 the fault reads "write:3:kill".
    PtySession s(options("write:" + std::to_string(write) + ":kill"));
    EXPECT_TRUE(started(s)) << s.screen_dump();
    s.send("E\r");
    EXPECT_TRUE(s.wait_for_row_text(2, "Value")) << s.screen_dump();
    // The typed number is kEmployee with leading zeros; the two must be changed together, since
    // stored_name() reads kEmployee.
    s.send("000009\r");
    EXPECT_TRUE(s.wait_for_row_text(row_of(1), "000009")) << s.screen_dump();
    s.send(std::string(kNewName) + "\rY\r");
    // Done: the first line asks for the next employee.
    const bool saved = s.wait_until([](const PtySession& p) {
      return p.row_text(row_of(1)).find("______") != std::string::npos;
    });
    if (saved) {
      s.hangup();
      s.wait_for_exit();
      return false;
    }
    // 128 + 9 is the exit status for SIGKILL. A program that merely hangs or ends in another way
    // fails here and does not pass for a kill.
    EXPECT_EQ(s.wait_for_exit(), 128 + 9) << s.screen_dump();
    return true;
  }

  std::string stored_name() {
    EmployeeRecord e;
    FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &e.handle},
                              {0, 0, 0, nullptr}};
    EXPECT_TRUE(open(requests)) << shown();
    int32_t n = kEmployee;
    e.record_no = n;
    EXPECT_EQ(record_op(2, n, e.handle, kOpGet), 0) << shown();
    std::string name = employee_text(e, kFieldEmployeeName);
    close_files(requests);
    // Cuts the trailing blanks, so the name can be compared with kNewName. For a name of blanks
    // only, find_last_not_of gives npos, and npos + 1 is 0, which erases it all.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
  }

  // The company's files, and its change log's anchors, which go with it.
  std::vector<fs::path> data_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(*dir_ / "data")) files.push_back(entry.path());
    files.push_back(*dir_ / "user" / "VNPY0118.ANC");
    return files;
  }

  FileImages before_;
};

TEST_F(QuickEditCrash, NextStartOrCheckFindsTheCompanyConsistentAfterAKillAtAnyWrite) {
  before_ = read_images(data_files());
  specify();
  const FileImages specified = read_images(data_files());
  const std::string old_name = stored_name();
  bool survived = false;
  // Goes one write further each round until a save gets through. If that happens at n = 5, writes
  // 1 to 4 have each been tried as the place of the kill; 40 only bounds the search.
  for (long n = 1; n <= 40 && !survived; ++n) {
    // Each way of recovery gets a kill of its own, because the first one may already have repaired
    // the files.
    for (bool by_check : {false, true}) {
      SCOPED_TRACE("killed at write " + std::to_string(n) +
                   (by_check ? ", then vndata check" : ", then the next start"));
      // Every run starts from the same files, with the fields specified and the old name stored,
      // so write n falls at the same point of the save.
      write_images(specified);
      if (!rename_killed_at(n)) {
        survived = true;
        EXPECT_GE(n, 5) << "a save of a name writes the record, its index and the journal";
        EXPECT_EQ(stored_name(), kNewName);
        break;
      }
      if (by_check) {
        // The quotes keep a path with blanks in one piece for the shell that popen starts.
        const std::string command = "'" + pty_bin("vndata") + "' check '" + dir_->string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[1024];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        // The output is read to its end first; pclose then waits for the command and returns its
        // status, 0 for success.
        EXPECT_EQ(::pclose(pipe), 0) << out;
        EXPECT_NE(out.find("company 01: no problems"), std::string::npos) << out;
      } else {
        PtySession next(options(""));
        EXPECT_TRUE(started(next)) << next.screen_dump();
        next.hangup();
        next.wait_for_exit();
        EXPECT_EQ(check(), "");
      }
      // Either name will do, as the kill may fall before or after the point where the save counts;
      // a mixture of both or an empty name will not.
      const std::string name = stored_name();
      EXPECT_TRUE(name == old_name || name == kNewName) << name;
    }
  }
  // Fails when all 40 rounds ended in a kill, since the finished save was then never tested.
  EXPECT_TRUE(survived) << "the save never got through";
}

std::string screen_text(const PtySession& s) {
  std::string text;
  for (int row = 0; row < 25; ++row) text += s.row_text(row) + "\n";
  return text;
}

// A save whose write fails (an I/O error, or a write cut short): the
// message names the file and what was being done, in the message's window,
// never the raw system report over the frame nor "End of file"; and the
// employee keeps its old name.
TEST_F(QuickEditCrash, AFailedWriteIsNamedWithItsFileAndNothingIsSaved) {
  before_ = read_images(data_files());
  specify();
  const FileImages specified = read_images(data_files());
  const std::string old_name = stored_name();
  // What the first line of the message says up to the file's name, and
  // after it. A write cut short in the journal itself is taken for an I/O
  // error of the journal.
  struct Said {
    const char* before;
    const char* after;
  };
  const Said io_error = {"System error: ", ", writing: Input/output error"};
  const Said cut_short = {"A write was cut short: ", ".DAT"};
  struct Case {
    const char* action;
    std::vector<Said> said;
  };
  const Case cases[] = {{"eio", {io_error}}, {"short", {cut_short, io_error}}};
  for (const Case& c : cases) {
    bool saved = false;
    bool first_form_seen = false;  // a write of the company's own files failed
    // Until the save goes through: its journal record is written a piece at a
    // time, then the files.
    for (long n = 1; n <= 48 && !saved; ++n) {
      SCOPED_TRACE(std::string(c.action) + " at write " + std::to_string(n));
      write_images(specified);
      PtySession s(options("write:" + std::to_string(n) + ":" + c.action));
      ASSERT_TRUE(started(s)) << s.screen_dump();
      s.send("E\r");
      ASSERT_TRUE(s.wait_for_row_text(2, "Value")) << s.screen_dump();
      s.send("000009\r");
      ASSERT_TRUE(s.wait_for_row_text(kFirstLineRow, "000009")) << s.screen_dump();
      s.send(std::string(kUnsavedName) + "\rY\r");
      // Either the save went through (the first line asks for the next
      // employee) or its failure is shown.
      ASSERT_TRUE(s.wait_until([&](const PtySession& p) {
        const std::string shown = screen_text(p);
        return shown.find("Message Number:") != std::string::npos ||
               p.row_text(kFirstLineRow).find("______") != std::string::npos;
      })) << s.screen_dump();
      const std::string shown = screen_text(s) + s.output();
      EXPECT_EQ(shown.find("Unknown Error"), std::string::npos) << s.screen_dump();
      EXPECT_EQ(shown.find("End of file"), std::string::npos) << s.screen_dump();
      if (screen_text(s).find("Message Number:") == std::string::npos) {
        saved = true;
        EXPECT_GE(n, 2) << "a save writes the journal and the record";
      } else {
        const std::string text = screen_text(s);
        bool named = false;
        for (const Said& form : c.said) {
          const size_t at = text.find(form.before);
          if (at == std::string::npos) continue;
          const std::string line = text.substr(at, text.find('\n', at) - at);
          named = line.find(form.after) != std::string::npos &&
                  (line.find("VNPY01") != std::string::npos ||
                   line.find("UTJRNL") != std::string::npos);
          if (named && &form == &c.said.front() && line.find("VNPY01") != std::string::npos)
            first_form_seen = true;
        }
        EXPECT_TRUE(named) << "no message naming the file and the write:\n" << s.screen_dump();
      }
      s.hangup();
      s.wait_for_exit();
      EXPECT_EQ(stored_name(), saved ? kUnsavedName : old_name);
    }
    EXPECT_TRUE(saved) << "the save never got through";
    EXPECT_TRUE(first_form_seen) << c.action << ": no failed write of a company file was met";
  }
}

}  // namespace
