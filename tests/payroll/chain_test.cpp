/*
 * Exercises the two-way record chains, the byte keys that order history records, the union code
 * keys and the loading of the control record. The ends of a chain are local variables that the
 * chain calls update by reference; the employee record learns of them only through store_ends(),
 * which therefore has to come before a check() of the files. walk() is the proof after a change:
 * it follows the next fields and compares the previous fields on the way. Each handle has one
 * record buffer, so reading a record replaces what the buffer held.
 */
#include "payroll/chain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "payroll/code_keys.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/history_key.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "tests/payroll/payroll_fixture.h"

namespace {

class Chains : public PayrollFiles {
 protected:
  void SetUp() override {
    PayrollFiles::SetUp();
    // open() fills in the handles through the pointers; the row with the null pointer ends the
    // list.
    FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master_},
                              {kFileDeductionHistory, 0, 0, &history_},
                              {kFileTransactionHeaders, 0, 0, &headers_},
                              {kFileTransactionDateIndex, 0, 0, &date_index_},
                              {0, 0, 0, nullptr}};
    ASSERT_TRUE(open(requests)) << shown();
  }

  // The chain from |first| along the next field; checks that the previous
  // fields lead back the same way and end at |last|.
  std::vector<int32_t> walk(int handle, int32_t first, int32_t last) {
    std::vector<int32_t> order;
    int32_t previous = 0;
    // Record number 0 ends a chain. The limit of 1000 stops the walk on links that run in a
    // circle, so that the test fails instead of hanging.
    for (int32_t n = first; n != 0 && order.size() < 1000;) {
      EXPECT_EQ(record_op(2, n, handle, kOpGet), 0) << shown();
      int32_t next = 0;
      int32_t back = 0;
      EXPECT_EQ(get_whole_field(handle, 2, kFieldNext, &next), kFopOk);
      EXPECT_EQ(get_whole_field(handle, 2, kFieldPrevious, &back), kFopOk);
      // For a chain 10, 20 the previous field must be 0 in record 10 and 10 in record 20, and
      // |last| must then be 20. In an empty chain |previous| stays 0, so |last| must be 0 as well.
      EXPECT_EQ(back, previous) << "record " << n;
      order.push_back(n);
      previous = n;
      n = next;
    }
    EXPECT_EQ(previous, last) << "the chain ends elsewhere than its last record";
    return order;
  }

  std::vector<int> codes(const std::vector<int32_t>& order) {
    std::vector<int> result;
    for (int32_t n : order) {
      // The codes come from the file, not from what the test put in, and the history buffer is
      // left holding the last record read.
      EXPECT_EQ(record_op(2, n, history_, kOpGet), 0) << "record " << n;
      result.push_back(static_cast<int>(employee_whole({history_, n}, kFieldDeductionHistoryCode)));
    }
    return result;
  }

  // Adds a deduction history record of |code| for employee |owner| after |after|.
  int32_t insert(int32_t& first, int32_t& last, int32_t after, int32_t owner, int code) {
    fill_record_buffer(history_);
    EXPECT_EQ(put_whole_field(history_, 2, kFieldOwner, owner), kFopOk);
    EXPECT_EQ(put_whole_field(history_, 2, kFieldDeductionHistoryCode, code), kFopOk);
    EXPECT_EQ(put_whole_field(history_, 2, kFieldDeductionHistoryOwnerFile, kOwnerEmployee),
              kFopOk);
    EXPECT_EQ(put_whole_field(history_, 2, kFieldHistoryUnion, 0), kFopOk);
    EXPECT_EQ(put_text_field(history_, 2, kFieldHistoryCostCenter, ""), kFopOk);
    // The six amount fields are reached by counting up from the first, so their field numbers have
    // to stay consecutive.
    for (int f = kFieldDeductionHistoryMtd; f < kFieldDeductionHistoryMtd + 6; ++f) {
      EXPECT_EQ(put_number_field(history_, 2, f, 0.0), kFopOk);
    }
    int32_t added = 0;
    // An |after| of 0 puts the record at the head, which is also the way into an empty chain.
    // |first| and |last| are references all the way through, so the caller's ends move with the
    // insert.
    EXPECT_EQ(chain_insert_after(first, last, after, added, history_, kFieldNext, kFieldPrevious),
              0)
        << shown();
    // Linking the neighbours uses the same buffer, so the insert has to bring the new record back
    // into it before it returns.
    EXPECT_EQ(employee_whole({history_, added}, kFieldDeductionHistoryCode), code)
        << "the buffer holds the new record again";
    return added;
  }

  // Reads the record before changing it, so that the other fields of the employee go back as they
  // were. The return type is void because ASSERT_EQ can only be used in such a function; the
  // helpers that return a value use EXPECT_EQ.
  void store_ends(int32_t employee, int first_field, int32_t first, int last_field, int32_t last) {
    ASSERT_EQ(record_op(2, employee, master_, kOpGet), 0) << shown();
    EXPECT_EQ(put_whole_field(master_, 2, first_field, first), kFopOk);
    EXPECT_EQ(put_whole_field(master_, 2, last_field, last), kFopOk);
    ASSERT_EQ(record_op(2, employee, master_, kOpPut), 0) << shown();
  }

  int master_ = -1;
  int history_ = -1;
  int headers_ = -1;
  int date_index_ = -1;
};

TEST_F(Chains, StayLinkedBothWaysThroughInsertsAndDeletesAtHeadMiddleAndTail) {
  int32_t employee = 3;
  ASSERT_EQ(record_op(2, employee, master_, kOpGet), 0) << shown();
  int32_t first = employee_whole({master_, employee}, kFieldDeductionHistoryFirst);
  int32_t last = employee_whole({master_, employee}, kFieldDeductionHistoryLast);
  std::vector<int32_t> existing = walk(history_, first, last);

  // Empty the employee's chain: tail, head, then whatever is in the middle.
  while (!existing.empty()) {
    // The place depends on how many records are left: a multiple of three takes the head, two take
    // the tail, other longer chains the middle. From five records the indexes are 2, 2, 0, 1 and
    // 0, so the head, middle and tail cases all occur.
    size_t pick = existing.size() >= 3 ? existing.size() / 2 : existing.size() == 2 ? 1 : 0;
    if (existing.size() % 3 == 0) pick = 0;
    ASSERT_EQ(
        chain_unlink_delete(first, last, existing[pick], history_, kFieldNext, kFieldPrevious), 0)
        << shown();
    existing.erase(existing.begin() + static_cast<long>(pick));
    // |existing| is the test's own model of the chain; after each deletion the links in the file
    // must give the same order.
    EXPECT_EQ(walk(history_, first, last), existing);
  }
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);

  // Keys ascend along the chain: into the empty chain, at the tail, at the
  // head, in the middle.
  int32_t r20 = insert(first, last, 0, employee, 20);
  EXPECT_EQ(first, r20);
  EXPECT_EQ(last, r20);
  int32_t r40 = insert(first, last, r20, employee, 40);
  // The caller picks the place, and the insert follows it. Here r10 goes before r20 because
  // |after| is 0, and r30 goes after r20, which puts it between r20 and r40.
  int32_t r10 = insert(first, last, 0, employee, 10);
  int32_t r30 = insert(first, last, r20, employee, 30);
  std::vector<int32_t> order = walk(history_, first, last);
  EXPECT_EQ(order, (std::vector<int32_t>{r10, r20, r30, r40}));
  EXPECT_EQ(codes(order), (std::vector<int>{10, 20, 30, 40}));
  // Until now only the local ends have moved. The employee record still names the ends of the
  // chain emptied above, so check() has to wait for this.
  store_ends(employee, kFieldDeductionHistoryFirst, first, kFieldDeductionHistoryLast, last);
  EXPECT_EQ(check(), "");

  // Deletes from the middle, the head and the tail in turn, until r20 is alone and both ends must
  // name it.
  ASSERT_EQ(chain_unlink_delete(first, last, r30, history_, kFieldNext, kFieldPrevious), 0);
  EXPECT_EQ(walk(history_, first, last), (std::vector<int32_t>{r10, r20, r40}));
  ASSERT_EQ(chain_unlink_delete(first, last, r10, history_, kFieldNext, kFieldPrevious), 0);
  EXPECT_EQ(walk(history_, first, last), (std::vector<int32_t>{r20, r40}));
  ASSERT_EQ(chain_unlink_delete(first, last, r40, history_, kFieldNext, kFieldPrevious), 0);
  EXPECT_EQ(walk(history_, first, last), (std::vector<int32_t>{r20}));
  EXPECT_EQ(first, r20);
  EXPECT_EQ(last, r20);
  store_ends(employee, kFieldDeductionHistoryFirst, first, kFieldDeductionHistoryLast, last);
  EXPECT_EQ(record_is_free(r30, history_), 0);
  EXPECT_EQ(check(), "");
}

TEST_F(Chains, UnlinkingTheOnlyHeaderLeavesTheEmployeeWithoutHeaders) {
  int32_t employee = 5;
  ASSERT_EQ(record_op(2, employee, master_, kOpGet), 0) << shown();
  int32_t first = employee_whole({master_, employee}, kFieldTransactionFirst);
  int32_t last = employee_whole({master_, employee}, kFieldTransactionLast);
  std::vector<int32_t> existing = walk(headers_, first, last);
  ASSERT_FALSE(existing.empty()) << "the demo gives every employee a pending pay";
  for (int32_t h : existing) {
    // The lines of the doomed headers are left to the posting program; here
    // only the header chain matters, so the headers are made line-less.
    int32_t n = h;
    ASSERT_EQ(record_op(2, n, headers_, kOpGet), 0);
    EXPECT_EQ(put_whole_field(headers_, 2, kFieldHeaderFirstEarning, 0), kFopOk);
    EXPECT_EQ(put_whole_field(headers_, 2, kFieldHeaderFirstDeduction, 0), kFopOk);
    ASSERT_EQ(record_op(2, n, headers_, kOpPut), 0);
  }
  while (first != 0) {
    // A copy is needed: |first| is passed by reference and moves on to the next header during the
    // call, so it cannot also name the record to delete.
    int32_t doomed = first;
    ASSERT_EQ(chain_unlink_delete(first, last, doomed, headers_, kFieldNext, kFieldPrevious), 0)
        << shown();
    // The order returned is not needed; the expectations inside walk() check the links that
    // remain.
    walk(headers_, first, last);
  }
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
}

TEST_F(Chains, AFailedAddLeavesTheChainAlone) {
  int32_t first = 0;
  int32_t last = 0;
  fill_record_buffer(history_);
  int32_t added = -1;
  // A record number of the file that does not exist as the place to link after.
  int r = chain_insert_after(first, last, 1000000, added, history_, kFieldNext, kFieldPrevious);
  EXPECT_NE(r, 0);
  // The ends must come back untouched, or a caller that stored them would point the owner at a
  // record that was never linked.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  shown();
}

// One row is one comparison: two keys are built from the same line, first with |work_comp_a| and
// then with |work_comp_b|, and |same| says whether they must compare equal.
struct KeyCase {
  const char* name;
  int history;
  int owner_file;
  const char* work_comp_a;
  const char* work_comp_b;
  bool same;
};

const KeyCase kKeyCases[] = {
    {"earnings of an employee", kEarningsHistory, kOwnerEmployee, "WC0001", "WC0002", false},
    {"deductions of an employee", kDeductionHistory, kOwnerEmployee, "WC0001", "WC0002", true},
    {"earnings of a cost center", kEarningsHistory, kOwnerCostCenter, "WC0001", "WC0002", false},
};

// Records that differ only in the work compensation code are distinct in
// the earnings chain and the same record in the deduction chain.
TEST_F(Chains, HistoryKeysTellWorkCompensationCodesApartOnlyInEarnings) {
  int lines = -1;
  FileRequest more[] = {{kFileTransactionLines, 0, 0, &lines}, {0, 0, 0, nullptr}};
  ASSERT_TRUE(open(more)) << shown();
  for (const KeyCase& c : kKeyCases) {
    uint8_t a[kHistoryKeyLength];
    uint8_t b[kHistoryKeyLength];
    fill_record_buffer(lines);
    EXPECT_EQ(put_whole_field(lines, 2, kFieldLineCode, 7), kFopOk);
    EXPECT_EQ(put_text_field(lines, 2, kFieldLineCostCenter, "CC01"), kFopOk);
    EXPECT_EQ(put_whole_field(lines, 2, kFieldLineUnion, 3), kFopOk);
    EXPECT_EQ(put_text_field(lines, 2, kFieldLineWorkComp, c.work_comp_a), kFopOk);
    ASSERT_EQ(line_history_key(lines, c.history, c.owner_file, a), 0) << c.name;
    // Nothing but the work compensation code changes between the two keys, so a difference can
    // only come from it.
    EXPECT_EQ(put_text_field(lines, 2, kFieldLineWorkComp, c.work_comp_b), kFopOk);
    ASSERT_EQ(line_history_key(lines, c.history, c.owner_file, b), 0) << c.name;
    EXPECT_EQ(compare_history_keys(a, b) == 0, c.same) << c.name;
    // The code takes two bytes, the high one first: 7 is stored as 0, 7.
    EXPECT_EQ(a[0], 0) << c.name;
    EXPECT_EQ(a[1], 7) << c.name;
    EXPECT_EQ(a[kHistoryKeyUnion], 3) << c.name;
    // In the history of a cost center the cost center part of the key stays all zero bytes; for an
    // employee it holds the code.
    if (c.owner_file == kOwnerCostCenter) {
      for (int i = 0; i < kHistoryKeyCostCenterSize; ++i) {
        EXPECT_EQ(a[kHistoryKeyCostCenter + i], 0) << c.name;
      }
    } else {
      // The code is filled up with blanks to eight characters, and a zero byte follows, which is
      // what lets the part be read as a string.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(a + kHistoryKeyCostCenter)), "CC01    ")
          << c.name;
    }
  }
}

// A catalogue may give the cost center and work compensation fields more
// room than the key holds: the key takes their first eight and six
// characters, and reading them must not run past the key's parts.
TEST_F(Chains, HistoryKeyTakesTheHeadOfLongerCodeFields) {
  int lines = -1;
  FileRequest more[] = {{kFileTransactionLines, 0, 0, &lines}, {0, 0, 0, nullptr}};
  ASSERT_TRUE(open(more)) << shown();
  constexpr int kLonger = 40;
  FieldDesc* view = find_field(2, 0, lines);
  ASSERT_NE(view, nullptr);
  const FileSlot* slot = slot_of(lines);
  ASSERT_NE(slot, nullptr);
  struct Widened {
    int field;
    const char* text;
  } const widened[] = {{kFieldLineCostCenter, "CC01ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                       {kFieldLineWorkComp, "WC0001ABCDEFGHIJKLMNOPQRSTUVWXYZ"}};
  fill_record_buffer(lines);
  EXPECT_EQ(put_whole_field(lines, 2, kFieldLineCode, 7), kFopOk);
  EXPECT_EQ(put_whole_field(lines, 2, kFieldLineUnion, 3), kFopOk);
  std::vector<std::pair<FieldDesc*, uint8_t>> saved;
  for (const Widened& w : widened) {
    FieldDesc* desc = find_field(2, w.field, lines);
    ASSERT_NE(desc, nullptr) << w.field;
    // The offset is measured from the data of field 0, taken as the start of the record. A field
    // that would reach past the record length at 40 bytes skips the test, because writing it would
    // leave the buffer.
    const long offset = field_data(*desc) - field_data(*view);
    if (offset + kLonger > slot->record_length)
      GTEST_SKIP() << "field " << w.field << " at the end";
    saved.emplace_back(desc, desc->length);
  }
  // The lengths change only after both fields have passed the check above: a skip leaves the test
  // at once, and a descriptor widened by then would stay widened. |saved| is in the order of
  // |widened|, so one index serves both.
  for (size_t i = 0; i < saved.size(); ++i) {
    saved[i].first->length = kLonger;
    ASSERT_EQ(put_text_field(lines, 2, widened[i].field, widened[i].text), 0);
  }
  uint8_t key[kHistoryKeyLength];
  const int r = line_history_key(lines, kEarningsHistory, kOwnerEmployee, key);
  // Put back before the next assertion, which may leave the test; the descriptors are those of the
  // open file, not copies.
  for (const auto& [desc, length] : saved) desc->length = length;
  ASSERT_EQ(r, 0) << shown();
  // Equality shows two things: the text is cut at eight characters, and the zero byte after it is
  // still there. Without that byte the string would run on into the next part.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key + kHistoryKeyCostCenter)), "CC01ABCD");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key + kHistoryKeyWorkComp)), "WC0001");
  EXPECT_EQ(key[kHistoryKeyUnion], 3);
}

TEST(HistoryKey, CodesSortFirstHighByteFirst) {
  uint8_t low[kHistoryKeyLength];
  uint8_t high[kHistoryKeyLength];
  // As bytes 255 is 0, 255 and 256 is 1, 0, so a comparison from the left puts 255 first; with the
  // low byte first the order would turn round. The other parts are chosen to sort the opposite
  // way, so only the code can give this result.
  build_history_key(low, 255, "ZZZZZZZZ", "ZZZZZZ", 255);
  build_history_key(high, 256, "AAAAAAAA", "AAAAAA", 0);
  EXPECT_LT(compare_history_keys(low, high), 0);
  EXPECT_EQ(low[kHistoryKeyEnd], 0);
}

TEST(CodeKeys, UnionKeysFollowTheThreeTildes) {
  char key[kUnionKeySize];
  union_key(7, key);
  EXPECT_STREQ(key, "~~~007");
  union_key(255, key);
  EXPECT_STREQ(key, "~~~255");
  // Only the three leading tildes count: letters may follow them, while two tildes or an empty key
  // are refused.
  EXPECT_TRUE(is_union_key("~~~ABC"));
  EXPECT_FALSE(is_union_key("~~A   "));
  EXPECT_FALSE(is_union_key(""));
}

TEST_F(Chains, ControlRecordOfTheDemoCompanyLoads) {
  // The control record is a global that read_control_record() overwrites, so it is kept here and
  // put back at the end for the tests that follow.
  ControlRecord saved = control_record;
  ASSERT_EQ(read_control_record(master_), 0) << shown();
  // The decimals are held twice, in named members and in an array picked by kind, and the two must
  // agree after loading.
  EXPECT_EQ(control_record.decimals[kDecimalsAmount], control_record.amount_decimals);
  EXPECT_EQ(control_record.decimals[kDecimalsTotal], control_record.total_decimals);
  EXPECT_EQ(control_record.decimals[kDecimalsUnits], control_record.units_decimals);
  EXPECT_EQ(control_record.decimals[kDecimalsDays], control_record.days_decimals);
  EXPECT_LE(control_record.amount_decimals, 6);
  control_record = saved;
}

// A control field the catalogue gives another type than a byte is refused
// with 35, never read over the byte that holds it.
TEST_F(Chains, ControlRecordRefusesAFieldOfAnotherType) {
  ControlRecord saved = control_record;
  FieldDesc* desc = find_field(kControlGroup, kFieldHoursPerDay, master_);
  ASSERT_NE(desc, nullptr);
  const uint8_t type = desc->data_type;
  const uint8_t length = desc->length;
  desc->data_type = 'D';
  desc->length = 8;
  // 77 is a marker: if it is still there after the refused read, the failure left this member
  // alone.
  control_record.hours_per_day = 77;
  const int r = read_control_record(master_);
  // The descriptor gets its own type and length back right after the call, before the results are
  // looked at, so that later reads through this handle find the field as the catalogue gives it.
  desc->data_type = type;
  desc->length = length;
  EXPECT_EQ(r, kErrFieldMissing);
  EXPECT_NE(shown(), "");
  EXPECT_EQ(control_record.hours_per_day, 77) << "unchanged on failure";
  control_record = saved;
}

}  // namespace
