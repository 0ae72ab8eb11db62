// The payroll audit's selection and work files on the demo company, opened
// through the record layer from this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "payroll/audit_run.h"
#include "payroll/audit_select.h"
#include "payroll/audit_work_files.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "platform/terminal.h"
#include "records/record_op.h"
#include "services/file_op.h"
#include "tests/payroll/payroll_fixture.h"
#include "tests/support/answer_every_prompt.h"
#include "text/calendar.h"

namespace {

namespace fs = std::filesystem;

// Compares the audit's scan with lists worked out by reading the header file by record number,
// without the indexes. The scan and that reading share the handles in run_, and the tests change
// only run_.choices between scans.
class AuditSelection : public PayrollFiles {
 protected:
  void SetUp() override {
    PayrollFiles::SetUp();
    AuditFiles& f = run_.files;
    FileRequest requests[] = {
        {kFileEmployeeMaster, kReadOnlyAccess, 0, &f.employees},
        {kFileEmployeeNumberIndex, kReadOnlyAccess, 0, &f.indexes[0]},
        {kFileEmployeeNameIndex, kReadOnlyAccess, 0, &f.indexes[1]},
        {kFileEmployeeSocialIndex, kReadOnlyAccess, 0, &f.indexes[2]},
        {kFileTransactionHeaders, kReadOnlyAccess, 0, &f.headers},
        {kFileTransactionDateIndex, kReadOnlyAccess, 0, &f.header_index},
        {0, 0, 0, nullptr},
    };
    ASSERT_TRUE(open(requests)) << shown();
    set_audit_defaults(run_.choices);
  }

  // Every pending header of the company, read by record number: its date,
  // employee number and name.
  struct Header {
    int32_t record, date;
    std::string number, name;
  };
  // Tries record numbers from 1 upward. A number without a header is skipped up to 1000, and the
  // first such number above 1000 ends the walk: a free record 40 is passed over, a free record
  // 1001 stops it.
  std::vector<Header> every_header() {
    std::vector<Header> out;
    for (int32_t n = 1;; ++n) {
      bool found = false;
      int32_t probe = n;
      if (record_is_free(probe, run_.files.headers) == kRecordInUse) {
        EXPECT_EQ(read_if_in_use(run_.files.headers, kEmployeeGroup, n, &found), 0);
      }
      if (!found) {
        if (n > 1000) break;
        continue;
      }
      RecordFields h(run_.files.headers, kEmployeeGroup);
      Header header{n, h.whole(kFieldHeaderTransactionDate), "", ""};
      // The header holds the employee's record number, not the employee number as text, so the
      // master has to be read for number and name.
      const int32_t employee = h.whole(kFieldHeaderEmployee);
      EXPECT_EQ(read_if_in_use(run_.files.employees, kEmployeeGroup, employee, &found), 0);
      RecordFields e(run_.files.employees, kEmployeeGroup);
      header.number = e.text(kFieldEmployeeNumber);
      header.name = e.text(kFieldEmployeeName);
      out.push_back(header);
    }
    return out;
  }

  // Keeps the headers in the order the scan hands them over, so comparing the result checks the
  // order as well as the choice. The callback returns 0 each time, and the scan itself must return
  // 0 too.
  std::vector<int32_t> scanned() {
    std::vector<int32_t> out;
    EXPECT_EQ(scan_audit_transactions(run_,
                                      [&](int32_t h) {
                                        out.push_back(h);
                                        return 0;
                                      }),
              0)
        << shown();
    return out;
  }

  static std::vector<int32_t> records(const std::vector<Header>& headers) {
    std::vector<int32_t> out;
    for (const Header& h : headers) out.push_back(h.record);
    return out;
  }

  AuditRun run_;
};

TEST_F(AuditSelection, EveryOrderVisitsEveryPendingHeaderOnce) {
  std::vector<Header> all = every_header();
  ASSERT_GT(all.size(), 30u);
  // Employee number order: each employee's headers in their chain, which the
  // demo builds in date order.
  std::vector<Header> by_number = all;
  // The sort is stable and its input rises by record number, so two headers of one employee on one
  // date stay in record order.
  std::stable_sort(by_number.begin(), by_number.end(), [](const Header& a, const Header& b) {
    return std::tie(a.number, a.date) < std::tie(b.number, b.date);
  });
  run_.choices.sequence = 1;
  EXPECT_EQ(scanned(), records(by_number));
  std::vector<Header> by_name = all;
  std::stable_sort(by_name.begin(), by_name.end(), [](const Header& a, const Header& b) {
    return std::tie(a.name, a.number, a.date) < std::tie(b.name, b.number, b.date);
  });
  run_.choices.sequence = 2;
  // Name order is checked in two parts. The sorted record numbers must equal the full list, which
  // catches a header left out or visited twice; the loop below then checks that the names do not
  // fall. Headers under equal names may come in any order.
  std::vector<int32_t> names = scanned();
  std::vector<int32_t> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int32_t> every = records(all);
  std::sort(every.begin(), every.end());
  EXPECT_EQ(sorted, every);
  for (size_t k = 1; k < names.size(); ++k) {
    auto name_of = [&](int32_t r) {
      return std::find_if(all.begin(), all.end(), [&](const Header& h) { return h.record == r; })
          ->name;
    };
    EXPECT_LE(name_of(names[k - 1]), name_of(names[k]));
  }
  // Transaction order is index 15's: the date, then the employee number.
  std::vector<Header> by_date = all;
  std::stable_sort(by_date.begin(), by_date.end(), [](const Header& a, const Header& b) {
    return std::tie(a.date, a.number, a.record) < std::tie(b.date, b.number, b.record);
  });
  run_.choices.sequence = kSequenceTransactions;
  EXPECT_EQ(scanned(), records(by_date));
}

TEST_F(AuditSelection, RangesChooseEmployeesAndDates) {
  std::vector<Header> all = every_header();
  const int32_t first_day = std::min_element(all.begin(), all.end(), [](auto& a, auto& b) {
                              return a.date < b.date;
                            })->date;
  struct Case {
    const char* what;
    const char* first_number;
    const char* last_number;
    const char* first_name;
    const char* last_name;
    int32_t first_date, last_date;
  };
  const Case cases[] = {
      {"numbers", "000005", "000012", "", "zzzz", 0, kLastDay},
      {"names by their first letters", "", "zzzzzz", "J", "M", 0, kLastDay},
      {"one name's letters", "", "zzzzzz", "SM", "SM", 0, kLastDay},
      {"a day", "", "zzzzzz", "", "zzzz", first_day, first_day},
      {"later days", "", "zzzzzz", "", "zzzz", first_day + 1, kLastDay},
      {"first above last", "", "zzzzzz", "", "zzzz", first_day + 1, first_day},
      {"numbers reversed", "000012", "000005", "", "zzzz", 0, kLastDay},
  };
  for (const Case& c : cases) {
    std::vector<Header> expected;
    for (const Header& h : all) {
      const std::string low(c.first_name), high(c.last_name);
      if (h.number < c.first_number || h.number > c.last_number) continue;
      if (h.name.compare(0, low.size(), low) < 0) continue;
      // Only as many letters as the bound has are compared. With the bound M a name MILLER still
      // counts, since its first letter equals M; comparing the whole strings would put it above M
      // and drop it.
      if (h.name.compare(0, high.size(), high) > 0) continue;
      if (h.date < c.first_date || h.date > c.last_date) continue;
      expected.push_back(h);
    }
    // A case with its bounds in order must choose something, or two empty lists would agree
    // without testing the scan; the cases with reversed dates or numbers must choose nothing.
    const bool reversed =
        c.first_date > c.last_date || std::strcmp(c.first_number, c.last_number) > 0;
    EXPECT_EQ(expected.empty(), reversed) << c.what;
    std::sort(expected.begin(), expected.end(), [](const Header& a, const Header& b) {
      return std::tie(a.date, a.number, a.record) < std::tie(b.date, b.number, b.record);
    });
    for (int sequence : {1, kSequenceTransactions}) {
      // The choices go back to their defaults first, so nothing from the previous case or sequence
      // carries over.
      set_audit_defaults(run_.choices);
      run_.choices.sequence = sequence;
      // Numbers are padded with blanks on the right to six places, so "" becomes six blanks; the
      // names below are copied without padding.
      std::snprintf(run_.choices.first_number, sizeof run_.choices.first_number, "%-6s",
                    c.first_number);
      std::snprintf(run_.choices.last_number, sizeof run_.choices.last_number, "%-6s",
                    c.last_number);
      std::snprintf(run_.choices.first_name, sizeof run_.choices.first_name, "%s", c.first_name);
      std::snprintf(run_.choices.last_name, sizeof run_.choices.last_name, "%s", c.last_name);
      run_.choices.first_date = c.first_date;
      run_.choices.last_date = c.last_date;
      std::vector<int32_t> got = scanned();
      if (sequence == kSequenceTransactions) {
        EXPECT_EQ(got, records(expected)) << c.what;
      } else {
        // The expected list is in date order, which employee number order need not follow, so here
        // both sides are sorted and only the choice is compared.
        std::sort(got.begin(), got.end());
        std::vector<int32_t> want = records(expected);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
      }
    }
  }
}

TEST_F(AuditSelection, TheDefaultLastDateHoldsTodaysTransactions) {
  EXPECT_EQ(run_.choices.last_date, kLastDay);
  EXPECT_EQ(scanned().size(), every_header().size());
}

class AuditWorkFiles : public PayrollFiles {
 protected:
  // Removes the file before the base class takes down its own part. It also runs after tests that
  // never created file_ or already removed it, so remove_work_file has to accept both.
  void TearDown() override {
    remove_work_file(file_);
    PayrollFiles::TearDown();
  }
  static fs::path data(const char* name) { return *dir_ / "data" / name; }
  // create_work_file with its message window answered: the status, and the
  // console's output in |shown|.
  int create_answered(AuditWorkFile& file, const char* suffix, std::string* out) {
    AnswerEveryPrompt user;
    set_terminal_device(&user);
    const int r = create_work_file(file, suffix);
    // The device set above is a local object that ends with this function, so the console's own
    // must be back before the return. Clearing message_pending keeps the answered message from
    // counting as pending in what follows.
    set_terminal_device(&console_->terminal);
    message_pending = false;
    *out = user.output;
    return r;
  }
  AuditWorkFile file_;
};

TEST_F(AuditWorkFiles, NamesAreTheConsolesInTheWorkDirectory) {
  char name[kAuditWorkNameSize];
  ASSERT_EQ(audit_scratch_name(kPayTypeWorkSuffix, name), 0);
  EXPECT_EQ(fs::path(name), data("VNPY00PY.DAT"));
  ASSERT_EQ(audit_scratch_name(kScratchSuffix, name), 0);
  EXPECT_EQ(fs::path(name), data("VNPY00WK.DAT"));
}

// Codes 1, 3 and 4 are covered by extend_work_file but never written, so they are the gaps; a read
// of them must return false.
TEST_F(AuditWorkFiles, GapsAreWrittenEmptyAndCodesBeyondTheHighestAreNotRead) {
  ASSERT_EQ(create_work_file(file_, kDeductionWorkSuffix), 0) << shown();
  ASSERT_EQ(extend_work_file(file_, 5), 0);
  WorkRecord two{{1.5, 2.25, 0}};
  ASSERT_EQ(write_work_record(file_, 2, two), 0);
  ASSERT_EQ(write_work_record(file_, 5, WorkRecord{{7, 0, 0}}), 0);
  // A marked record past the highest code: never read back.
  uint8_t stray[kWorkRecordSize] = {};
  stray[kWorkMarkOffset] = kWorkMarked;
  // Position 9 counted from 0 is the tenth record, which gives the size of ten records checked
  // below and puts the stray well beyond the highest code, 5.
  ASSERT_EQ(file_write(stray, 9, kWorkRecordSize, file_.handle), 0);
  ASSERT_EQ(reopen_work_file(file_), 0);
  EXPECT_EQ(file_.highest, 5);
  EXPECT_EQ(file_.written, 2);
  std::map<int, double> marked;
  // Runs from below the first code to past the stray at 9, so a record read outside the limits at
  // either end would show up in the map.
  for (int code = 0; code <= 10; ++code) {
    WorkRecord w;
    if (read_work_record(file_, code, w)) marked[code] = w.values[0];
  }
  EXPECT_EQ(marked, (std::map<int, double>{{2, 1.5}, {5, 7}}));
  EXPECT_EQ(fs::file_size(file_.name), static_cast<uintmax_t>(10 * kWorkRecordSize));
  remove_work_file(file_);
  EXPECT_FALSE(fs::exists(data("VNPY00DD.DAT")));
}

TEST_F(AuditWorkFiles, AFileLeftBehindIsReplacedNotRead) {
  std::vector<char> left(4 * kWorkRecordSize, '\xFF');
  // The temporary stream is closed at the end of this statement, so the old bytes are in the file
  // before create_work_file meets it.
  std::ofstream(data("VNPY00PY.DAT"), std::ios::binary).write(left.data(), left.size());
  ASSERT_EQ(create_work_file(file_, kPayTypeWorkSuffix), 0) << shown();
  EXPECT_EQ(fs::file_size(data("VNPY00PY.DAT")), static_cast<uintmax_t>(kWorkHeaderSize));
  ASSERT_EQ(extend_work_file(file_, 3), 0);
  WorkRecord w;
  for (int code = 1; code <= 3; ++code) EXPECT_FALSE(read_work_record(file_, code, w)) << code;
}

TEST_F(AuditWorkFiles, AFileThatCannotBeCreatedIsReportedAndLeavesNothing) {
  fs::create_directory(data("VNPY00DD.DAT"));
  std::ofstream(data("VNPY00WK.DAT")) << "scratch";
  std::string out;
  const int r = create_answered(file_, kDeductionWorkSuffix, &out);
  fs::remove(data("VNPY00DD.DAT"));
  EXPECT_EQ(r, kMsgWorkFile) << out;
  EXPECT_NE(out.find("VNPY00DD.DAT"), std::string::npos) << out;
  EXPECT_EQ(file_.handle, -1);
  // The scratch file, which existed before the call, must be gone after the failure too.
  EXPECT_FALSE(fs::exists(data("VNPY00WK.DAT")));
}

TEST_F(AuditWorkFiles, TwoConsolesNeverShareOne) {
  ASSERT_EQ(create_work_file(file_, kPayTypeWorkSuffix), 0) << shown();
  // The same console number twice: the second is refused while the first
  // holds the file, which it keeps as it was.
  ASSERT_EQ(write_work_record(file_, 1, WorkRecord{{3, 0, 0}}), 0);
  // Record 1 was written without extend_work_file, so highest is raised by hand; codes above it
  // are not read.
  file_.highest = 1;
  AuditWorkFile second;
  std::string out;
  EXPECT_EQ(create_answered(second, kPayTypeWorkSuffix, &out), kMsgWorkFile) << out;
  WorkRecord w;
  EXPECT_TRUE(read_work_record(file_, 1, w));
  EXPECT_EQ(w.values[0], 3);
}

}  // namespace
