// The clear of posted transactions on a small company built for each test.
#include <gtest/gtest.h>

#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "tests/payroll/posting_fixture.h"

namespace {

const int32_t kPayDay = day_number(2026, 12, 18);

// Each test adds employees and transaction headers with their lines, runs clear() over a range of
// days or without one, and reads the files back with whole() and in_use(). The clear is judged
// twice: by which records remain, and by check() answering an empty text for the files as a whole.
class Clear : public PostingCompany {
 protected:
  int32_t employee(const char* number) { return add_employee(number, 1); }
  // A posted header with one earnings and one deduction line.
  struct Posted {
    // Record numbers, kept so that a test can still ask for each record after the clear has
    // deleted it.
    int32_t header, earning, deduction;
  };
  // The header comes first because both lines are added under its record number.
  Posted posted(int32_t e, int32_t date, const std::vector<Set>& earning_fields = {}) {
    Posted p;
    p.header = add_header(e, date, {{kFieldPostingStatus, kHeaderPosted}});
    std::vector<Set> fields = {{kFieldLineCode, 1}, {kFieldPostingStatus, kStageUnion}};
    fields.insert(fields.end(), earning_fields.begin(), earning_fields.end());
    p.earning = add_line(p.header, false, fields);
    p.deduction =
        add_line(p.header, true, {{kFieldLineCode, 1}, {kFieldPostingStatus, kStageUnion}});
    return p;
  }
  // The two ends of the employee's chain of headers, as the master record holds them; 0 means
  // there are no transactions.
  int32_t first(int32_t e) { return whole(kFileEmployeeMaster, e, kFieldTransactionFirst); }
  int32_t last(int32_t e) { return whole(kFileEmployeeMaster, e, kFieldTransactionLast); }
};

TEST_F(Clear, DeletesPostedHeadersWithTheirLinesAndUnlinksThem) {
  const int32_t e = employee("000001");
  const Posted a = posted(e, kPayDay - 1);
  const Posted b = posted(e, kPayDay);
  const Posted c = posted(e, kPayDay + 1);
  // Both ends of the range count, so a range of one day takes b alone, the middle of the chain a,
  // b, c.
  RunOutcome run = clear(kPayDay, kPayDay);
  ASSERT_EQ(run.status, 0) << run.shown;
  // The count is of headers: b went with two lines and still counts as one.
  EXPECT_EQ(run.count, 1);
  for (int32_t gone : {b.earning, b.deduction}) EXPECT_FALSE(in_use(kFileTransactionLines, gone));
  EXPECT_FALSE(in_use(kFileTransactionHeaders, b.header));
  EXPECT_EQ(first(e), a.header);
  EXPECT_EQ(last(e), c.header);
  // With b gone, a and c must point at each other in both directions, while the employee's first
  // and last stay as they were.
  EXPECT_EQ(whole(kFileTransactionHeaders, a.header, kFieldNext), c.header);
  EXPECT_EQ(whole(kFileTransactionHeaders, c.header, kFieldPrevious), a.header);
  EXPECT_EQ(check(), "");

  // Without a range the clear takes whatever dates are left, here a and c.
  run = clear();
  ASSERT_EQ(run.status, 0) << run.shown;
  EXPECT_EQ(run.count, 2);
  EXPECT_EQ(first(e), 0);
  EXPECT_EQ(last(e), 0);
  EXPECT_EQ(whole(kFileTransactionHeaders, 0, kFieldRecordCount), 0);
  EXPECT_EQ(whole(kFileTransactionLines, 0, kFieldRecordCount), 0);
  EXPECT_EQ(check(), "");
}

TEST_F(Clear, AnOnlyHeaderLeavesTheEmployeeWithoutTransactions) {
  const int32_t e = employee("000001");
  const int32_t other = employee("000002");
  const Posted kept = posted(other, kPayDay);
  // This header is both first and last of its chain, so deleting it has to reset both ends in the
  // master record.
  posted(e, kPayDay);
  ASSERT_EQ(clear().status, 0);
  EXPECT_EQ(first(e), 0);
  EXPECT_EQ(last(e), 0);
  EXPECT_FALSE(in_use(kFileTransactionHeaders, kept.header))
      << "the other employee's is posted too";
  EXPECT_EQ(first(other), 0);
  EXPECT_EQ(check(), "");
}

TEST_F(Clear, KeepsWhatIsNotPostedOrStillHeld) {
  struct Case {
    const char* name;
    int status;       // of the header
    bool with_lines;  // a header without lines counts as posted
    int stage;        // of the earnings line
    int job_cost_link, job_cost_taken;
    int day;
    bool cleared;
  } const cases[] = {
      {"posted", kHeaderPosted, true, kStageUnion, 0, 0, 0, true},
      {"a line at stage 8", kHeaderPosted, true, kStageHeldOutside, 0, 0, 0, false},
      {"linked to job cost, not taken", kHeaderPosted, true, kStageUnion, 7, 0, 0, false},
      {"taken by job cost", kHeaderPosted, true, kStageUnion, 7, 1, 0, true},
      {"totals posted only", kHeaderTotalsPosted, true, 0, 0, 0, 0, false},
      {"new", kHeaderNew, true, 0, 0, 0, 0, false},
      {"new without lines", kHeaderNew, false, 0, 0, 0, 0, true},
      {"outside the range", kHeaderPosted, true, kStageUnion, 0, 0, 5, false},
  };
  std::vector<int32_t> headers;
  int n = 0;
  for (const Case& c : cases) {
    // An employee for each case keeps the chains apart. Five zeros and one digit make a
    // six-character number, which holds for up to nine cases.
    const int32_t e = employee(("00000" + std::to_string(++n)).c_str());
    const int32_t h =
        add_header(e, kPayDay + c.day, {{kFieldPostingStatus, static_cast<double>(c.status)}});
    if (c.with_lines) {
      add_line(h, false,
               {{kFieldLineCode, 1},
                {kFieldPostingStatus, static_cast<double>(c.stage)},
                {kFieldLineJobCostLink, static_cast<double>(c.job_cost_link)},
                {kFieldLineJobCostTaken, static_cast<double>(c.job_cost_taken)}});
      // The deduction line shares the stage but has no job cost fields, so in the job cost cases
      // the earnings line alone decides.
      add_line(h, true, {{kFieldLineCode, 1}, {kFieldPostingStatus, static_cast<double>(c.stage)}});
    }
    headers.push_back(h);
  }
  // The range takes in day 0 and leaves out day 5, so the last case is kept for its date only.
  RunOutcome run = clear(kPayDay - 1, kPayDay + 1);
  ASSERT_EQ(run.status, 0) << run.shown;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(in_use(kFileTransactionHeaders, headers[i]), !cases[i].cleared) << cases[i].name;
  }
  EXPECT_EQ(check(), "");
}

}  // namespace
