#pragma once
// The change values VNPY21 ("Change Values", 02.01, program 21): fields of
// many employees changed at once. The user writes up to 14 change lines
// (an entry of the change values list and a new value or an arithmetic
// change), gives selection ranges, and after confirmation every employee in
// all the ranges gets all the changes, as one unit of work.
#include "payroll/change_apply.h"
#include "payroll/change_fields.h"
#include "services/status.h"

constexpr char kChangeValuesTitle[] = "Change Values";
constexpr char kChangeValuesVersion[] = "02.01";
constexpr int kChangeValuesProgram = 21;

// Sections of the program's screen formats.
constexpr int kSectionChangeScreen = 1;
constexpr int kSectionLineEntry = 2;
constexpr int kSectionLineValue = 3;
constexpr int kSectionRangeEntry = 4;
constexpr int kSectionAccountRange = 14;
constexpr int kSectionWorking = 19;
constexpr int kSectionRangeHelp = 21;
constexpr int kSectionRangeArea = 22;
constexpr int kSectionLineLabel = 24;
constexpr int kSectionRangeLabel = 25;

// Messages and places.
constexpr int kMsgRunRolledBack = 360;
constexpr int kMsgChangeDone = 361;
constexpr int kMsgNothingChanged = 362;
constexpr int kMsgChangePutBack = 363;
constexpr int kMsgRangesHold = 364;
constexpr int kPlaceChangeStart = 360;
constexpr int kPlaceChangeLines = 362;
constexpr int kPlaceSelection = 363;

// The handles of the program's files (-1 while not open).
struct ChangeValuesFiles {
  int employees = -1;      // 1, exclusive
  int by_number = -1;      // 2, exclusive
  int by_name = -1;        // 3, exclusive
  int further_index = -1;  // 4, exclusive
  int pay_types = -1;      // 5
  int code_index = -1;     // 10
  int cost_index = -1;     // 12
  int change_log = -1;     // 18
};

struct ChangeValuesState {
  ChangeRun run;
  int page = 1;  // the field list page shown, 1 to 6
  ChangeValuesFiles files;
  ChangeResult last_result;
};

// The entry routine of the program table's row VNPY21. Never returns.
int change_values_program();

// The menu choice "Change": the lines, the selection, the run.
void change_values();

// The selection ranges: 45 when the user backs out to the change lines, -1
// when the selection is finished.
int enter_selection();

// Opens the program's files: the employee master and its indexes held
// exclusively, files 5, 10 and 12 shared. Returns 0, or the error already
// shown (7 when another console has one of them open); nothing is left open
// then.
Status open_change_files(ChangeValuesFiles& files);
void close_change_files(ChangeValuesFiles& files);
