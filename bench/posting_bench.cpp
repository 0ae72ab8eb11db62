// The update transactions' posting of a large pay period, against its floor.
// Builds the demo company with N employees (their active four fifths have a
// pay pending, every sixth of them a second one, about six lines each),
// posts every header in one run of the program's own walk, and then runs
// the floor on the same files: the walk of the date index, and each record
// the posting changed (headers, employees, lines, code records, history,
// work compensation and union records) read and written once in each unit
// that changes it, with no posting logic.
// Both run in units of work of K headers (one unit per header, and the
// program's own K): prints the time, the system calls per posted line (a
// mapped read is a copy, not a call), the units' share of the time (ending
// them: journal, writes and syncs) and the ratio of the posting to the
// floor. AFSYNC=0 in the environment turns the syncs off.
//
//   posting_bench [--employees N] [--dir D] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_measure.h"
#include "payroll/control_record.h"
#include "payroll/date_range.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/history_key.h"
#include "payroll/payroll_files.h"
#include "payroll/post_history.h"
#include "payroll/posting_steps.h"
#include "payroll/posting_units.h"
#include "payroll/record_fields.h"
#include "payroll/update_run.h"
#include "payroll/update_transactions.h"
#include "platform/syscall_counts.h"
#include "platform/terminal.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "screen/console.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "tests/support/answer_every_prompt.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

void print(const char* what, const Counts& c, long lines, const UnitStats& units) {
  const double n = static_cast<double>(lines);
  std::printf(
      "%-8s %8.3f s %7.1f us/line  per line: read %.2f (mapped %.2f) write %.2f sync %.3f "
      "lock %.2f  units %ld: %.0f%% of the time\n",
      what, c.seconds, c.seconds * 1e6 / n, c.calls.reads / n, c.calls.mapped_reads / n,
      c.calls.writes / n, c.calls.syncs / n, c.calls.lock_calls / n, units.units,
      100.0 * units.ending_seconds / c.seconds);
}

struct Touch {
  int handle;
  int group;
  int32_t record_no;
};

// The history record of the line in hand in an owner's chain, or 0.
int32_t history_record(PostingRun& run, bool deduction, int owner_handle, int owner_group,
                       int key_form) {
  const int history_file = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  const int handle = deduction ? run.files.deduction_history : run.files.earnings_history;
  uint8_t line_key[kHistoryKeyLength];
  if (line_history_key(run.files.lines, history_file, key_form, line_key) != 0) return 0;
  RecordFields owner(owner_handle, owner_group);
  int32_t at = owner.whole(deduction ? kFieldDeductionHistoryLast : kFieldEarningsHistoryLast);
  while (at != 0) {
    if (record_op(kEmployeeGroup, at, handle, kOpGet) != 0) return 0;
    uint8_t key[kHistoryKeyLength];
    if (history_record_key(handle, history_file, key_form, key) != 0) return 0;
    if (compare_history_keys(key, line_key) == 0) return at;
    at = RecordFields(handle, kEmployeeGroup).whole(kFieldPrevious);
  }
  return 0;
}

int32_t code_record(PostingRun& run, const std::string& key) {
  uint8_t search[kMaxKeyLength] = {};
  std::string padded = key;
  padded.resize(6, ' ');
  std::memcpy(search, padded.data(), 6);
  return find_key(search, 6, kFindEqual, run.files.code_index).record;
}

// Every record the posting of the walk's headers changed, in order.
std::vector<std::vector<Touch>> touched_records(PostingRun& run) {
  std::vector<std::vector<Touch>> all;
  const PostingFiles& f = run.files;
  for (int32_t h = next_header_in_range(run); h > 0; h = next_header_in_range(run)) {
    std::vector<Touch> t;
    if (record_op(kEmployeeGroup, h, f.headers, kOpGet) != 0) break;
    run.header_recno = h;
    run.employee_recno = RecordFields(f.headers, kEmployeeGroup).whole(kFieldHeaderEmployee);
    t.push_back({f.headers, kEmployeeGroup, h});
    t.push_back({f.employees, kEmployeeGroup, run.employee_recno});
    if (record_op(kEmployeeGroup, run.employee_recno, f.employees, kOpGet) != 0) break;
    if (load_line_chains(run) != 0) break;
    for (bool deduction : {false, true}) {
      for (int32_t n : deduction ? run.deduction_lines : run.earnings_lines) {
        if (read_line(run, n) != 0) break;
        RecordFields l(f.lines, kEmployeeGroup);
        t.push_back({f.lines, kEmployeeGroup, n});
        const int32_t code = l.whole(kFieldLineCode);
        if (code > 0) t.push_back({deduction ? f.deductions : f.pay_types, kEmployeeGroup, code});
        if (int32_t r = history_record(run, deduction, f.employees, kEmployeeGroup, kOwnerEmployee))
          t.push_back({deduction ? f.deduction_history : f.earnings_history, kEmployeeGroup, r});
        for (int kind : {kOwnerKindJob, kOwnerKindCostCenter}) {
          if ((kind == kOwnerKindJob ? find_job(run) : find_cost_center(run)) != 0) continue;
          if (run.owner_recno == 0) continue;
          t.push_back({f.cost_centers, kCostCenterGroup, run.owner_recno});
          const int form = kind == kOwnerKindJob ? kOwnerEmployee : kOwnerCostCenter;
          if (int32_t r = history_record(run, deduction, f.cost_centers, kCostCenterGroup, form))
            t.push_back({deduction ? f.deduction_history : f.earnings_history, kEmployeeGroup, r});
          if (read_line(run, n) != 0) break;
        }
        char union_code[8];
        std::snprintf(union_code, sizeof union_code, "~~~%03d", l.whole(kFieldLineUnion));
        for (const std::string& key : {l.text(kFieldLineWorkComp), std::string(union_code)}) {
          if (int32_t r = code_record(run, key)) t.push_back({f.codes, kEmployeeGroup, r});
        }
        if (read_line(run, n) != 0) break;
      }
      if (record_op(kEmployeeGroup, h, f.headers, kOpGet) != 0) break;
    }
    run.records.clear();
    all.push_back(t);
  }
  return all;
}

// The records of each unit of `per_unit` headers, each named once: what a
// unit must read and write at the least, however many of its steps change
// a record.
std::vector<std::vector<Touch>> by_unit(const std::vector<std::vector<Touch>>& headers,
                                        int per_unit) {
  std::vector<std::vector<Touch>> units;
  std::set<std::pair<int, int32_t>> named;
  for (size_t i = 0; i < headers.size(); ++i) {
    if (i % static_cast<size_t>(per_unit) == 0) {
      units.emplace_back();
      named.clear();
    }
    for (const Touch& r : headers[i]) {
      if (named.insert({r.handle, r.record_no}).second) units.back().push_back(r);
    }
  }
  return units;
}

bool open_run(PostingRun& run) {
  if (open_posting_files(run.files) != 0) return false;
  if (read_control_record(run.files.employees) != 0) return false;
  run.date_from = 0;
  run.date_to = kLastDay;
  return set_range_keys(run) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(
      argc, argv, 12500, "vn_posting_bench",
      "Times the posting of the demo company's pending pay with one unit per transaction and with "
      "32, against the floor of the same records read and written once each.");
  if (!start_bench_company(args, "posting_bench")) return 1;
  const int employees = args.employees;
  const std::string& dir = args.dir;
  const bool keep = args.keep;

  const fs::path data = fs::path(dir) / "data";
  const fs::path pristine = copy_pristine_data(dir);
  std::printf("%d employees\n", employees);
  // The posting and its floor of each round run on the same files, one
  // after the other; with 32 headers a unit, rounds are taken three times
  // and the median ratio quoted, as the disk's syncs vary with the machine.
  struct Round {
    int per_unit;
    int round;
  };
  std::vector<double> ratios;
  for (const Round& r : {Round{1, 1}, Round{kHeadersPerUnit, 1}, Round{kHeadersPerUnit, 2},
                         Round{kHeadersPerUnit, 3}}) {
    const int per_unit = r.per_unit;
    fs::remove_all(data);
    fs::copy(pristine, data, fs::copy_options::recursive);
    PostingRun run;
    run.headers_per_unit = per_unit;
    if (!open_run(run)) {
      std::fprintf(stderr, "posting_bench: the files cannot be opened\n%s\n",
                   bench_console_output().c_str());
      return 1;
    }
    int posted = 0;
    int no_employee = 0;
    int status = 0;
    const Counts posting =
        measure([&] { status = post_transactions(run, nullptr, &posted, &no_employee); });
    if (status != 0) {
      std::fprintf(stderr, "posting_bench: the posting stopped with %d\n", status);
      return 1;
    }
    const UnitStats posting_units = run.unit_stats;
    set_range_keys(run);
    const std::vector<std::vector<Touch>> touched = touched_records(run);
    long lines = 0;
    for (const auto& t : touched) {
      for (const Touch& r : t) lines += r.handle == run.files.lines;
    }
    const std::vector<std::vector<Touch>> units = by_unit(touched, per_unit);
    HeaderUnits floor_units;
    const Counts floor = measure([&] {
      set_range_keys(run);
      size_t header = 0;
      for (const auto& unit : units) {
        // The walk of the date index finds every header of the unit.
        for (int i = 0; i < per_unit && header < touched.size(); ++i, ++header) {
          if (next_header_in_range(run) <= 0) break;
        }
        if (floor_units.before_header() != 0) std::exit(1);
        for (const Touch& r : unit) {
          int32_t n = r.record_no;
          if (record_op(r.group, n, r.handle, kOpGet) != 0 ||
              record_op(r.group, n, r.handle, kOpPut) != 0) {
            std::fprintf(stderr, "posting_bench: the floor's record %d failed\n", r.record_no);
            std::exit(1);
          }
        }
        if (floor_units.finish() != 0) std::exit(1);
      }
    });
    close_posting_files(run.files);
    std::printf("%d headers posted, %ld lines (%.1f a header), %d headers a unit, round %d\n",
                posted, lines, static_cast<double>(lines) / posted, per_unit, r.round);
    print("posting", posting, lines, posting_units);
    print("floor", floor, lines, floor_units.stats());
    std::printf("ratio to the floor: %.2f\n", posting.seconds / floor.seconds);
    if (per_unit == kHeadersPerUnit) ratios.push_back(posting.seconds / floor.seconds);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio to the floor, %d headers a unit: %.2f\n", kHeadersPerUnit,
              ratios[ratios.size() / 2]);
  if (!keep) fs::remove_all(dir);
  return 0;
}
