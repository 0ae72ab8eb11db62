#include "payroll/post_history.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/message.h"
#include "payroll/code_keys.h"
#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/history_key.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "payroll/posting_steps.h"
#include "payroll/record_fields.h"
#include "records/catalogue.h"
#include "records/damage_mark.h"
#include "records/data_file_header.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/file_op.h"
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
  bool employee;
};

Owner owner_of(const PostingRun& run, int kind) {
  if (kind == kOwnerKindEmployee) {
    return {run.files.employees, kEmployeeGroup, run.employee_recno, kOwnerEmployee, true};
  }
  return {run.files.cost_centers, kCostCenterGroup, run.owner_recno, kOwnerCostCenter, false};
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
  run.owner_recno = 0;
  RecordFields line(run.files.lines, kEmployeeGroup);
  std::string code = line.text(field);
  if (line.error != 0) return line.error;
  code.resize(kCostCenterKeyLength, ' ');
  int32_t n = 0;
  int r = run.lookups.find(run.files.cost_index, code, kCostCenterKeyLength, &n);
  if (r != 0 || n == 0) return r;
  r = run.records.get(run.files.cost_centers, kCostCenterGroup, n);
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
  for (int32_t n : deduction ? run.deduction_lines : run.earnings_lines) {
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

// The chain of `owner` in the history file of `handle` as the unit holds
// it, read the first time the unit posts to the owner. Every link is
// checked as it is followed: within the file, to a record in use that
// names the owner and links back, keys ascending (a file-11 owner's chain
// may ascend with its cost centers or without them, as a job's or a cost
// center's), ending where the owner says. A broken chain marks the
// history file damaged before anything of the header is written.
int load_chain(PostingRun& run, bool deduction, const Owner& owner,
               std::vector<ChainLink>** chain) {
  const int handle = deduction ? run.files.deduction_history : run.files.earnings_history;
  const auto at = std::make_tuple(owner.handle, owner.record_no, handle);
  auto found = run.chains.find(at);
  if (found != run.chains.end()) {
    *chain = &found->second;
    return 0;
  }
  const int history_file = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  RecordFields o(owner.handle, owner.group);
  const int32_t first =
      o.whole(deduction ? kFieldDeductionHistoryFirst : kFieldEarningsHistoryFirst);
  const int32_t last = o.whole(deduction ? kFieldDeductionHistoryLast : kFieldEarningsHistoryLast);
  if (o.error != 0) return o.error;
  int32_t places = 0;
  int r = run.lookups.places(handle, &places);
  if (r != 0) return r;
  const std::string owner_name =
      slot_file_name(owner.handle) + " record " + std::to_string(owner.record_no);
  auto broken = [&](const std::string& what) {
    return mark_file_damaged(
        handle, kMsgChainDamaged,
        "the chain of " + owner_name + " in " + slot_file_name(handle) + " " + what);
  };
  if ((first == 0) != (last == 0)) {
    return broken("has first record " + std::to_string(first) + " but last " +
                  std::to_string(last));
  }
  std::vector<ChainLink> links;
  RecordFields history(handle, kEmployeeGroup);
  bool ascends = true;                     // with the cost center in the keys
  bool ascends_without = !owner.employee;  // without it (file-11 owners only)
  int32_t previous = 0;
  for (int32_t n = first; n != 0;) {
    if (n < 0 || n > places) {
      return broken("reaches record " + std::to_string(n) + ", beyond its " +
                    std::to_string(places) + " places");
    }
    if (static_cast<int64_t>(links.size()) >= places) {
      return broken("comes back on itself at record " + std::to_string(n));
    }
    r = run.records.get(handle, kEmployeeGroup, n);
    if (r != 0) return r;
    FieldDesc* view = find_field(kEmployeeGroup, 0, handle);
    if (view == nullptr || is_free_image(field_data(*view))) {
      return broken("reaches record " + std::to_string(n) + ", which is free");
    }
    const int32_t back = history.whole(kFieldPrevious);
    const int32_t named = history.whole(kFieldOwner);
    const int32_t owner_file =
        history.whole(deduction ? kFieldDeductionHistoryOwnerFile : kFieldEarningsHistoryOwnerFile);
    const int32_t next = history.whole(kFieldNext);
    if (history.error != 0) return history.error;
    if (back != previous) {
      return broken("reaches record " + std::to_string(n) + ", whose previous is " +
                    std::to_string(back) + ", not " + std::to_string(previous));
    }
    if (named != owner.record_no || owner_file != owner.owner_file) {
      return broken("reaches record " + std::to_string(n) + ", which names record " +
                    std::to_string(named) + " of file " + std::to_string(owner_file) +
                    " its owner");
    }
    ChainLink link;
    link.record_no = n;
    r = history_record_key(handle, history_file, kOwnerEmployee, link.key.data());
    if (r == 0) {
      r = history_record_key(handle, history_file, kOwnerCostCenter,
                             link.key_without_cost_center.data());
    }
    if (r != 0) return r;
    if (!links.empty()) {
      const ChainLink& before = links.back();
      if (compare_history_keys(before.key.data(), link.key.data()) >= 0) ascends = false;
      if (compare_history_keys(before.key_without_cost_center.data(),
                               link.key_without_cost_center.data()) >= 0) {
        ascends_without = false;
      }
      if (!ascends && !ascends_without) {
        return broken("breaks its order at record " + std::to_string(n));
      }
    }
    links.push_back(link);
    previous = n;
    n = next;
  }
  if (previous != last) {
    return broken("ends at record " + std::to_string(previous) + ", but its owner names " +
                  std::to_string(last) + " the last");
  }
  *chain = &(run.chains[at] = std::move(links));
  return 0;
}

// Links the new record in the history buffer of `handle` into `chain`
// after its entry `after` (-1: before the first), as chain_insert_after
// would, through the unit: the record is added (record_op 'A'), its
// neighbours' links and the owner's first and last changed in the unit's
// images. On return the buffer holds the new record, whose number is
// *added.
int insert_into_chain(PostingRun& run, bool deduction, const Owner& owner,
                      std::vector<ChainLink>& chain, int after, int32_t* added) {
  const int handle = deduction ? run.files.deduction_history : run.files.earnings_history;
  const int history_file = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  const int32_t previous = after >= 0 ? chain[static_cast<size_t>(after)].record_no : 0;
  const int32_t next = static_cast<size_t>(after + 1) < chain.size()
                           ? chain[static_cast<size_t>(after + 1)].record_no
                           : 0;
  RecordFields history(handle, kEmployeeGroup);
  history.set_whole(kFieldNext, next);
  history.set_whole(kFieldPrevious, previous);
  if (history.error != 0) return history.error;
  ChainLink link;
  int r = history_record_key(handle, history_file, kOwnerEmployee, link.key.data());
  if (r == 0) {
    r = history_record_key(handle, history_file, kOwnerCostCenter,
                           link.key_without_cost_center.data());
  }
  if (r != 0) return r;
  int32_t n = 0;
  r = record_op(kEmployeeGroup, n, handle, kOpAdd);
  // The add looked at its free places with the transfers tested; the
  // program still holds the file alone.
  file_trust_transfers(handle, true);
  if (r != 0) return r;
  run.records.hold(handle, kEmployeeGroup, n);
  link.record_no = n;
  for (auto [neighbour, field] :
       {std::pair{previous, kFieldNext}, std::pair{next, kFieldPrevious}}) {
    if (neighbour == 0) continue;
    r = run.records.get(handle, kEmployeeGroup, neighbour);
    history.set_whole(field, n);
    if (r == 0) r = history.error;
    if (r != 0) return r;
    run.records.put(handle, kEmployeeGroup, neighbour);
  }
  RecordFields o(owner.handle, owner.group);
  if (previous == 0)
    o.set_whole(deduction ? kFieldDeductionHistoryFirst : kFieldEarningsHistoryFirst, n);
  if (next == 0) o.set_whole(deduction ? kFieldDeductionHistoryLast : kFieldEarningsHistoryLast, n);
  if (o.error != 0) return o.error;
  run.records.put(owner.handle, owner.group, owner.record_no);
  chain.insert(chain.begin() + (after + 1), link);
  *added = n;
  return run.records.get(handle, kEmployeeGroup, n);
}

}  // namespace

int post_history(PostingRun& run, bool deduction, int owner_kind) {
  const bool count_mode = owner_kind < 0;
  const int kind = count_mode ? -owner_kind : owner_kind;
  if (!count_mode && run.line_stage >= kind) return 0;
  const int history_file = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  const int handle = deduction ? run.files.deduction_history : run.files.earnings_history;
  const Owner owner = owner_of(run, kind);
  // Only a cost center's chain leaves the cost center out of its keys; a
  // job's chain keeps it, as the employee's does.
  const bool without_cost_center = kind == kOwnerKindCostCenter;
  const int key_form = without_cost_center ? kOwnerCostCenter : kOwnerEmployee;

  uint8_t line_key[kHistoryKeyLength];
  int r = line_history_key(run.files.lines, history_file, key_form, line_key);
  if (r != 0) return r;
  std::vector<ChainLink>* chain = nullptr;
  r = load_chain(run, deduction, owner, &chain);
  if (r != 0) return r;
  // From the last record back to the first whose key is not above the
  // line's: an equal key is the line's record.
  int at = static_cast<int>(chain->size()) - 1;
  bool exists = false;
  for (; at >= 0; --at) {
    const ChainLink& link = (*chain)[static_cast<size_t>(at)];
    const int order = compare_history_keys(
        without_cost_center ? link.key_without_cost_center.data() : link.key.data(), line_key);
    if (order <= 0) {
      exists = order == 0;
      break;
    }
  }
  if (count_mode) {
    if (!exists) ++(deduction ? run.count16 : run.count17);
    return 0;
  }

  RecordFields history(handle, kEmployeeGroup);
  RecordFields line(run.files.lines, kEmployeeGroup);
  int32_t record_no = 0;
  if (!exists) {
    clear_record_buffer(handle);
    fill_new_record(deduction, owner, history, line);
    if (history.error != 0 || line.error != 0)
      return history.error != 0 ? history.error : line.error;
    r = insert_into_chain(run, deduction, owner, *chain, at, &record_no);
    if (r != 0) return r;
  } else {
    record_no = (*chain)[static_cast<size_t>(at)].record_no;
    r = run.records.get(handle, kEmployeeGroup, record_no);
    if (r != 0) return r;
  }
  add_line(run, deduction, history, line);
  if (history.error != 0 || line.error != 0) return history.error != 0 ? history.error : line.error;
  run.records.put(handle, kEmployeeGroup, record_no);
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
