#pragma once
// The state of one run of the update transactions (or of its clear): the
// files, the date range, and the header, employee and line in hand. Nothing
// of it outlives the run: the posting stages in the files are the only
// memory of an interrupted one.
#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "payroll/change_log.h"
#include "payroll/days_tables.h"
#include "payroll/payroll_files.h"
#include "payroll/posting_cache.h"
#include "payroll/posting_units.h"
#include "payroll/run_progress.h"
#include "records/key_index.h"
#include "text/calendar.h"

// The handles of the program's files (-1 while not open).
struct PostingFiles {
  int employees = -1;          // 1
  int by_number = -1;          // 2
  int pay_types = -1;          // 5
  int deductions = -1;         // 6
  int posting_log = -1;        // 8
  int codes = -1;              // 9
  int code_index = -1;         // 10
  int cost_centers = -1;       // 11
  int cost_index = -1;         // 12
  int headers = -1;            // 13
  int lines = -1;              // 14
  int date_index = -1;         // 15
  int deduction_history = -1;  // 16
  int earnings_history = -1;   // 17
};

// History owners of post_history; their negatives ask for count mode.
constexpr int kOwnerKindEmployee = 2;
constexpr int kOwnerKindJob = 3;
constexpr int kOwnerKindCostCenter = 4;

// A record of an owner's history chain as the unit holds it: its number and
// its key with the cost center and without (a cost center's own chain
// leaves it out).
struct ChainLink {
  int32_t record_no = 0;
  std::array<uint8_t, kHistoryKeyLength> key{};
  std::array<uint8_t, kHistoryKeyLength> key_without_cost_center{};
};
// By owner file handle, owner record and history file handle; first to last.
using HistoryChains = std::map<std::tuple<int, int32_t, int>, std::vector<ChainLink>>;

struct PostingRun {
  PostingFiles files;

  // The date range entered (day numbers) and the keys of index 15 that
  // bound it; low_key is the key last found while walking.
  double date_from = 0;
  double date_to = kLastDay;
  uint8_t low_key[kMaxKeyLength] = {};
  uint8_t high_key[kMaxKeyLength] = {};
  int key_length = 0;

  int32_t header_recno = 0;
  int32_t employee_recno = 0;
  int employee_type = 0;  // employee field 41
  double header_weeks = 0;
  double header_income = 0;
  double header_hours = 0;  // the header's three hours, in the stored form

  // The lines of the header in hand, each chain first to last.
  std::vector<int32_t> earnings_lines;
  std::vector<int32_t> deduction_lines;

  // The line in hand.
  int32_t line_recno = 0;
  int line_stage = 0;
  double line_amount = 0;
  double wc_amount = 0;
  char paytype_flag = ' ';   // field 113 of the line's pay type: 'T' or other
  bool no_wc_wages = false;  // field 116 of the line's pay type is "Y"
  int32_t owner_recno = 0;   // the job or cost center in hand (file 11)

  int32_t count16 = 0;
  int32_t count17 = 0;
  DaysTable wc_days;
  DaysTable union_days;

  // Lines posted (or deleted) in the unit in hand, and the run's entry of
  // the change log; without a log the walk writes none.
  int32_t unit_lines = 0;
  // Lines of the run's units that ended for good, for its end message.
  int32_t lines_done = 0;
  // Counts each header the run looks at, when given; S typed ends the run
  // after the unit in hand.
  RunProgress* progress = nullptr;
  RunLog* log = nullptr;

  // How many headers share a unit of work, and what the run's units cost.
  int headers_per_unit = kHeadersPerUnit;
  UnitStats unit_stats;

  // What the unit in hand holds in memory (written when it ends, forgotten
  // when it is put back), and what the run has found once for all.
  UnitRecords records;
  HistoryChains chains;
  RunLookups lookups;
};
