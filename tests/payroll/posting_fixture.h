#pragma once
// A company built afresh for each test in a scratch folder, for the tests of
// the update transactions: the demo company, or (by default) only its code
// files, to which a test adds the employees and transactions it needs
// through the record layer. Posting and clearing run in this process on the
// program's own routines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "payroll/posting_run.h"
#include "payroll/posting_units.h"
#include "platform/terminal.h"
#include "tests/support/answer_every_prompt.h"
#include "tests/support/console_fixture.h"
#include "text/calendar.h"
#include "tools/demo_company.h"

// One field to set: a number (any whole or number type) or a text.
struct Set {
  Set(int f, double v) : field(f), number(v) {}
  Set(int f, std::string t) : field(f), text(std::move(t)), is_text(true) {}
  Set(int f, const char* t) : Set(f, std::string(t)) {}
  int field;
  double number = 0;
  std::string text;
  bool is_text = false;
};

// What a posting or a clear run in this process came to.
struct RunOutcome {
  int status = 0;  // 0, or the number that ended the run
  int count = 0;   // headers posted or cleared
  int no_employee = 0;
  std::string shown;  // what the console showed
};

class PostingCompany : public ::testing::Test {
 protected:
  // The company a test starts from.
  virtual DemoOptions company() const {
    DemoOptions options;
    options.employees = 0;
    options.capacity = 64;
    return options;
  }

  // Whether progs/ links this build's group files and launcher.
  virtual bool with_programs() const { return false; }

  void SetUp() override;
  void TearDown() override;

  // A record added to data file |file| (its indexes kept in step): texts
  // blank, everything else zero, then |fields|.
  int32_t add(int file, const std::vector<Set>& fields);
  // Sets |fields| of record |record| (0: the control record).
  void change(int file, int32_t record, const std::vector<Set>& fields);
  double number(int file, int32_t record, int field);
  int32_t whole(int file, int32_t record, int field) {
    return static_cast<int32_t>(number(file, record, field));
  }
  std::string text(int file, int32_t record, int field);
  bool in_use(int file, int32_t record);
  // The record places of data file |file|, as its header says, and the
  // records of them in use.
  int32_t places(int file) const;
  std::vector<int32_t> records_of(int file);
  // The whole bytes of every data and index file of the company.
  std::vector<std::vector<uint8_t>> file_bytes() const;

  // An employee: number |number|, name, type and the given fields.
  int32_t add_employee(const char* number, int type, const std::vector<Set>& fields = {});
  // A postable header of |employee| dated |date|, linked at the end of the
  // employee's chain.
  int32_t add_header(int32_t employee, int32_t date, const std::vector<Set>& fields = {});
  // A line at the end of the header's earnings or deduction chain.
  int32_t add_line(int32_t header, bool deduction, const std::vector<Set>& fields);
  std::vector<int32_t> add_lines(int32_t header, bool deduction,
                                 const std::vector<std::vector<Set>>& lines);
  // A record of |owner|'s earnings or deduction history chain, linked in key order.
  int32_t add_history(int owner_file, int32_t owner, bool deduction,
                      const std::vector<Set>& fields);
  // The record numbers of an owner's history chain, first to last.
  std::vector<int32_t> history_chain(int owner_file, int32_t owner, bool deduction);
  // History records added to an unrelated employee until the history file
  // has exactly |room| free records; free_history_room deletes |count| of
  // them again.
  void leave_history_room(bool deduction, int32_t room);
  void free_history_room(bool deduction, int32_t count);
  int32_t filler_ = 0;

  // Runs the walk of an update (or a clear) over the range in this process.
  RunOutcome post(double from = 0, double to = kLastDay, int headers_per_unit = kHeadersPerUnit);
  RunOutcome clear(double from = 0, double to = kLastDay, int headers_per_unit = kHeadersPerUnit);
  // The company's data and index files, and its change log's anchors.
  std::vector<std::filesystem::path> data_files() const;

  // The data tool's check of the company (with the totals when asked):
  // empty when it passes.
  std::string check(bool totals = false) const;
  std::string shown();

  std::filesystem::path dir_;
  std::unique_ptr<ScriptedConsole> console_;
  AnswerEveryPrompt user_;
};

// The demo company itself.
class DemoPosting : public PostingCompany {
 protected:
  DemoOptions company() const override { return DemoOptions{}; }
};
