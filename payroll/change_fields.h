#pragma once
// The change values list (the 80 entries change values offers of the
// employee field list), the per-entry data of one run, the change lines,
// and the checks of a change line's text.
#include <cstdint>

#include "payroll/control_record.h"
#include "payroll/employee_fields.h"

constexpr int kChangeEntries = 80;
constexpr int kChangeLines = 14;
constexpr int kChangePageSize = 14;
constexpr int kChangePages = 6;
// Page 6 shows 71 to 80 and blanks the lines up to 84.
constexpr int kChangeListLastLine = kChangePages * kChangePageSize;
constexpr int kLineTextSize = 45;
// A range text holds the entry's width and five characters more.
constexpr int kRangeTextExtra = 5;
constexpr int kRangeTextSize = 25 + kRangeTextExtra + 1;
// Hours are shown and typed ten characters wide.
constexpr int kChangeHoursWidth = 10;

// Entries with rules of their own.
constexpr int kEntryEmployeeNumber = 1;
constexpr int kEntryPensionPlan = 13;
constexpr int kEntryCostCenter = 20;
constexpr int kEntryWorkCompCode = 21;
constexpr int kEntryUnionNumber = 79;
constexpr int kEntryStartDay = 80;
// The first entry a change line may name.
constexpr int kFirstChangeEntry = 2;

// Range sections with rules of their own: hours (low in 6, high in 23).
constexpr int kSectionHoursRange = 6;
constexpr int kSectionHoursHigh = 23;

// One entry of the change values list.
struct ChangeEntry {
  int field = 0;
  char type = 0;  // T, J, I, Y, H, D
  int width = 0;
  int section = 0;  // the range section
  const char* label = "";
};

// Entry |n| (1 to 80), or an empty entry (field 0, empty label).
const ChangeEntry& change_entry(int n);

// First and last entries of |page| (1 to 6), and the page after it.
int change_page_first(int page);
int change_page_last(int page);
int change_next_page(int page);

// Per entry, set afresh for each run of the menu choice.
struct ChangeField {
  int decimals = 0;
  double bound_low = 0;
  double bound_high = 0;
  double select_low = 0;
  double select_high = 0;
  char select_low_text[kRangeTextSize] = {};
  char select_high_text[kRangeTextSize] = {};
  double hours_value = 0;
  bool selected = false;
  int line_of = 0;
};

struct ChangeLine {
  int entry = 0;
  char text[kLineTextSize + 1] = {};
};

struct ChangeRun {
  ChangeField fields[kChangeEntries + 1];
  ChangeLine lines[kChangeLines + 1];
};

// The default bounds and ranges of every entry (the selection range equal
// to the bounds); clears the lines and every hours value.
void set_change_defaults(ChangeRun& run, const ControlRecord& control);

// Sets line_of of every entry from the lines.
void set_lines_of(ChangeRun& run);

// The code indexes the checks search (-1: not open, every code refused).
struct ChangeCheckFiles {
  int code_index = -1;  // file 10, work compensation and union records
  int cost_index = -1;  // file 12, cost centers and jobs
};

// Checks the text of change line |line| for its entry and rewrites it in
// its stored form (the hours value of an H entry into the entry's data).
// Returns 0 when it is accepted, kMsgInvalidEntry when it is refused (the
// line is then as typed; nothing shown).
int check_change_line(ChangeRun& run, int line, const ChangeCheckFiles& files);

// Whether a checked line text is an arithmetic change ("+", "-", "*", "/").
bool is_arithmetic_text(const char* text);
