/*
 * Adds a transaction line's amounts to history records that are chained in key order under the
 * employee, job or cost center owning them. A posting call walks the owner's chain from its end,
 * takes the matching record or inserts a new one, adds the amounts, writes the record and then
 * moves the line's stage on. With a negative owner kind the same walk only counts missing records,
 * and the space check compares those counts with the room in both files. The steps work on record
 * buffers and PostingRun, so the line, its amounts and its owner must be in hand first.
 */
#include "payroll/post_history.h"

#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "payroll/chain.h"
#include "payroll/code_keys.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/history_key.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "payroll/posting_steps.h"
#include "payroll/record_fields.h"
#include "records/data_file_header.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "text/format.h"
#include "text/number_text.h"

namespace {

constexpr int kPeriods = 3;
// Each entry is the base field of one period; add_line reaches that period's other totals by
// adding the same offsets to it, so the three periods must keep the same field spacing.
constexpr int kEarningsTotals[kPeriods] = {
    kFieldEarningsHistoryMtdHours, kFieldEarningsHistoryQtdHours, kFieldEarningsHistoryYtdHours};
constexpr int kDeductionTotals[kPeriods] = {kFieldDeductionHistoryMtd, kFieldDeductionHistoryQtd,
                                            kFieldDeductionHistoryYtd};
constexpr int kCommissioned = 4;

// The owner of a history chain: the employee in hand, or the job or cost
// center in hand (file 11, read in group 1).
struct Owner {
  int handle;
  int group;
  int32_t record_no;
  int owner_file;  // what the history record's field 304 or 308 holds
};

// A job and a cost center share the file 11 buffer and run.owner_recno, so the one in hand must be
// used before the other is looked up.
Owner owner_of(const PostingRun& run, int kind) {
  if (kind == kOwnerKindEmployee) {
    return {run.files.employees, kEmployeeGroup, run.employee_recno, kOwnerEmployee};
  }
  return {run.files.cost_centers, kCostCenterGroup, run.owner_recno, kOwnerCostCenter};
}

double rounded(double value, int decimals) {
  round_decimal(value, decimals, kRoundNearest);
  return value;
}

// Adds the line in hand into the history record in |handle|'s buffer.
void add_line(PostingRun& run, bool deduction, RecordFields& history, RecordFields& line) {
  const ControlRecord& c = control_record;
  if (deduction) {
    const double second = line.number(kFieldLineDeductionSecond);
    for (int base : kDeductionTotals) {
      history.add(base, run.line_amount, c.total_decimals);
      history.add(base + kOffsetSecondAmount, second, c.total_decimals);
    }
    return;
  }
  const double stored_hours = line.number(kFieldLineHours);
  const double units = line.number(kFieldLineUnits);
  const bool units_are_hours = run.paytype_flag == 'T';
  // Units that are hours replace the line's own hours in the hours total, converted first when
  // hours are kept in the stored form.
  const double hours_added =
      units_are_hours ? (c.hours_stored_hmm != 0 ? decimal_to_hours(units) : units) : stored_hours;
  const double h = decimal_hours(stored_hours);
  const double days = rounded(divide_by_standard_hours(h, c.hours_per_day), c.days_decimals);
  double weeks = 0;
  if (run.employee_type == kCommissioned) {
    // A commissioned line takes its share of the weeks by pay: 500 of an income of 2000 over 4
    // weeks gives 1 week. Zero income leaves 0 instead of dividing by it.
    if (run.header_income != 0) weeks = run.line_amount / run.header_income * run.header_weeks;
  } else {
    // The header's hours are in the stored form; the line's share of them
    // is taken in decimal hours on both sides.
    const double header_hours = decimal_hours(run.header_hours);
    // For example, 10 of 40 header hours over 2 weeks give 0.5 week; without header hours the line
    // adds no weeks.
    if (header_hours != 0) weeks = h / header_hours * run.header_weeks;
  }
  weeks = rounded(weeks, c.days_decimals);
  for (int base : kEarningsTotals) {
    history.add_hours(base + kTotalsOffsetHours, hours_added, c.hours_stored_hmm);
    history.add(base + kTotalsOffsetDays, days, c.days_decimals);
    history.add(base + kTotalsOffsetWeeks, weeks, c.days_decimals);
    history.add(base + kTotalsOffsetAmount, run.line_amount, c.total_decimals);
    // Units already added as hours above must not be counted again as units.
    if (!units_are_hours) history.add(base + kTotalsOffsetUnits, units, c.units_decimals);
  }
}

// Fills the cleared buffer of |handle| as the new history record of the
// line in hand under |owner|.
void fill_new_record(bool deduction, const Owner& owner, RecordFields& history,
                     RecordFields& line) {
  history.set_whole(deduction ? kFieldDeductionHistoryOwnerFile : kFieldEarningsHistoryOwnerFile,
                    owner.owner_file);
  history.set_whole(deduction ? kFieldDeductionHistoryCode : kFieldEarningsHistoryPayType,
                    line.whole(kFieldLineCode));
  history.set_text(kFieldHistoryCostCenter, line.text(kFieldLineCostCenter));
  if (!deduction) history.set_text(kFieldHistoryWorkComp, line.text(kFieldLineWorkComp));
  history.set_whole(kFieldHistoryUnion, line.whole(kFieldLineUnion));
  // Together with the owner file this tells whose chain the record is in. The links are left to
  // chain_insert_after and the totals to add_line.
  history.set_whole(kFieldOwner, owner.record_no);
}

// The file-11 record whose key begins with the eight characters of line
// field |field|.
int find_owner(PostingRun& run, int field) {
  // Zeroed first, so that after a failed or empty search no earlier owner is still in hand.
  run.owner_recno = 0;
  RecordFields line(run.files.lines, kEmployeeGroup);
  std::string code = line.text(field);
  if (line.error != 0) return line.error;
  // The search compares a fixed number of characters, so a shorter code is filled with blanks and
  // a longer one is cut.
  code.resize(kCostCenterKeyLength, ' ');
  uint8_t key[kMaxKeyLength] = {};
  std::memcpy(key, code.data(), kCostCenterKeyLength);
  int32_t n = find_key(key, kCostCenterKeyLength, kFindEqual, run.files.cost_index);
  // A missing record is a normal outcome: the result is 0 and run.owner_recno stays 0, which
  // count_chain takes as no owner to count for.
  if (n == -kErrKeyNotFound) return 0;
  if (n < 0) return show_message(kPlaceFindKey, -n, slot_file_name(run.files.cost_index).c_str());
  int r = record_op(kCostCenterGroup, n, run.files.cost_centers, kOpGet);
  if (r != 0) return r;
  run.owner_recno = n;
  return 0;
}

// Room left in the file on |handle|: its capacity less its records in use.
int free_records(int handle, int32_t* room) {
  DataFileHeader header;
  int r = read_header(header, handle);
  if (r != 0) return show_message(kPlaceRecordOp, r, slot_file_name(handle).c_str());
  *room = header.capacity - header.record_count;
  return 0;
}

// Counts the new history records of every line of one chain of the header.
int count_chain(PostingRun& run, bool deduction) {
  // The calls in this loop read no other line, so next_line still finds the link of line n in the
  // buffer.
  for (int32_t n = first_line(run, deduction); n != 0; n = next_line(run)) {
    int r = read_line(run, n);
    if (r == 0) r = line_amounts(run, deduction);
    if (r == 0) r = post_history(run, deduction, -kOwnerKindEmployee);
    if (r == 0) r = find_job(run);
    if (r == 0 && run.owner_recno != 0) r = post_history(run, deduction, -kOwnerKindJob);
    if (r == 0) r = find_cost_center(run);
    if (r == 0 && run.owner_recno != 0) r = post_history(run, deduction, -kOwnerKindCostCenter);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

int post_history(PostingRun& run, bool deduction, int owner_kind) {
  const bool count_mode = owner_kind < 0;
  const int kind = count_mode ? -owner_kind : owner_kind;
  // A line whose stage has reached this kind already has these amounts. The kinds must therefore
  // be posted in rising order: after stage 4, kinds 2 and 3 would be skipped.
  if (!count_mode && run.line_stage >= kind) return 0;
  const int history_file = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  const int handle = deduction ? run.files.deduction_history : run.files.earnings_history;
  const Owner owner = owner_of(run, kind);
  // Only a cost center's chain leaves the cost center out of its keys; a
  // job's chain keeps it, as the employee's does.
  const int key_form = kind == kOwnerKindCostCenter ? kOwnerCostCenter : kOwnerEmployee;

  uint8_t line_key[kHistoryKeyLength];
  int r = line_history_key(run.files.lines, history_file, key_form, line_key);
  if (r != 0) return r;
  RecordFields o(owner.handle, owner.group);
  const int first_field = deduction ? kFieldDeductionHistoryFirst : kFieldEarningsHistoryFirst;
  const int last_field = deduction ? kFieldDeductionHistoryLast : kFieldEarningsHistoryLast;
  int32_t first = o.whole(first_field);
  int32_t last = o.whole(last_field);
  if (o.error != 0) return o.error;

  RecordFields history(handle, kEmployeeGroup);
  int32_t at = last;
  bool exists = false;
  // The walk runs backward to the first key not above the line's. With keys 10, 20 and 30, a line
  // key of 20 stops at 20 as a match, 25 stops at 20 without one, and 5 runs off the front with at
  // = 0.
  while (at != 0) {
    r = record_op(kEmployeeGroup, at, handle, kOpGet);
    uint8_t key[kHistoryKeyLength];
    if (r == 0) r = history_record_key(handle, history_file, key_form, key);
    if (r != 0) return r;
    const int order = compare_history_keys(key, line_key);
    if (order <= 0) {
      exists = order == 0;
      break;
    }
    at = history.whole(kFieldPrevious);
    if (history.error != 0) return history.error;
  }
  if (count_mode) {
    // Nothing is added while counting, so two lines needing the same missing record count as two,
    // and the total can exceed what posting adds.
    if (!exists) ++(deduction ? run.count16 : run.count17);
    return 0;
  }

  RecordFields line(run.files.lines, kEmployeeGroup);
  if (!exists) {
    // The buffer may still hold the last record the walk read, whose totals must not pass into the
    // new one.
    clear_record_buffer(handle);
    fill_new_record(deduction, owner, history, line);
    if (history.error != 0 || line.error != 0)
      return history.error != 0 ? history.error : line.error;
    int32_t added = 0;
    // Here at is the record to insert behind, or 0 for the front of the chain or an empty chain.
    r = chain_insert_after(first, last, at, added, handle, kFieldNext, kFieldPrevious);
    if (r != 0) return r;
    o.set_whole(first_field, first);
    o.set_whole(last_field, last);
    if (o.error != 0) return o.error;
    int32_t owner_no = owner.record_no;
    // The insert can change the first or last link, and those are kept in the owner's record.
    r = record_op(owner.group, owner_no, owner.handle, kOpPut);
    if (r != 0) return r;
    at = added;
  }
  add_line(run, deduction, history, line);
  if (history.error != 0 || line.error != 0) return history.error != 0 ? history.error : line.error;
  r = record_op(kEmployeeGroup, at, handle, kOpPut);
  if (r != 0) return r;
  // The stage moves only after the history record is written, so a failed write does not mark the
  // step as done.
  return set_line_stage(run, kind);
}

int find_job(PostingRun& run) {
  run.owner_recno = 0;
  RecordFields line(run.files.lines, kEmployeeGroup);
  const int32_t job_cost_link = line.whole(kFieldLineJobCostLink);
  // A line with a job cost link has no job here; run.owner_recno stays 0 and file 11 is not read.
  if (line.error != 0 || job_cost_link != 0) return line.error;
  return find_owner(run, kFieldLineJob);
}

int find_cost_center(PostingRun& run) { return find_owner(run, kFieldLineCostCenter); }

int history_space_check(PostingRun& run) {
  run.count16 = 0;
  run.count17 = 0;
  int r = count_chain(run, false);
  if (r == 0) r = count_chain(run, true);
  if (r != 0) return r;
  int32_t room16 = 0;
  int32_t room17 = 0;
  r = free_records(run.files.deduction_history, &room16);
  if (r == 0) r = free_records(run.files.earnings_history, &room17);
  if (r != 0) return r;
  char name[32];
  // An exact fit passes: room for 3 takes 3 new records and refuses 4.
  if (room16 < run.count16) {
    format_text(name, "%s%s%02d.DAT", run_context.prefix, run_context.company,
                kFileDeductionHistory);
    return show_message(kPlaceHistorySpace, kMsgDeductionHistoryFull, name);
  }
  if (room17 < run.count17) {
    format_text(name, "%s%s%02d.DAT", run_context.prefix, run_context.company,
                kFileEarningsHistory);
    return show_message(kPlaceHistorySpace, kMsgEarningsHistoryFull, name);
  }
  return 0;
}
