#pragma once
// The quick edit VNPY20 ("Quick Edit", 02.01, program 20): a console's
// chosen employee fields, one employee after another. The user specifies up
// to ten fields (the first one the key by which employees are found, the
// others viewed or edited), then finds an employee, types the new values
// of the edit lines, and the record is put back.
#include <cstdint>

#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "payroll/quick_edit_checks.h"
#include "payroll/quick_field_lines.h"

constexpr char kQuickEditTitle[] = "Quick Edit";
constexpr char kQuickEditVersion[] = "02.01";
constexpr int kQuickEditProgram = 20;

constexpr int kLastKeySize = 50;

// Sections of the program's screen formats.
constexpr int kSectionFieldList = 1;
constexpr int kSectionEditScreen = 2;
constexpr int kSectionListNumber = 3;
constexpr int kSectionMode = 4;
constexpr int kSectionLabel = 5;
constexpr int kSectionEditLine = 6;
constexpr int kSectionEditArea = 10;
constexpr int kSectionPayType = 26;
constexpr int kPayTypeCheckNumber = 72;

// Message numbers and the places they are shown under.
constexpr int kMsgEndOfFile = 5;
constexpr int kMsgRecordNotFound = 33;
constexpr int kMsgFirstLineKey = 101;
constexpr int kPlaceSpecify = 120;
constexpr int kPlaceEdit = 121;
constexpr int kPlaceSelect = 122;

constexpr char kSureOn = 'Y';
constexpr char kSureOff = 'N';
constexpr char kTurnSureOff[] = "Turn Sure Off";
constexpr char kTurnSureOn[] = "Turn Sure On";

// The handles of the program's files (-1 while not open).
struct QuickEditFiles {
  int employees = -1;      // 1
  int by_number = -1;      // 2
  int by_name = -1;        // 3
  int further_index = -1;  // 4
  int pay_types = -1;      // 5
  int settings = -1;       // 7
  int code_index = -1;     // 10
  int cost_index = -1;     // 12
  // Read only by the look-up lists of W.C. codes and cost centers (F6).
  int codes = -1;         // 9
  int cost_centers = -1;  // 11
  int change_log = -1;    // 18
};

struct QuickEditState {
  char sure = kSureOn;
  const char* sure_text = kTurnSureOff;
  int page = 1;               // the field list page shown, 1 to 5
  bool edit_display = false;  // the edit screen is up (else the specify screen)
  uint8_t last_key[kLastKeySize] = {};
  EmployeeRecord employee;  // the employee in hand; record_no 0 = none
  double old_rate = 0;
  char hours_text[kHoursTextSize] = {};
  double hours_value = 0;
  QuickFieldLines field_lines;
  QuickEditFiles files;
};

// The entry routine of the program table's row VNPY20. Never returns: the
// user leaves through the menu's quit or the exit choices.
int quick_edit();

// Menu entry 1: the field lines, stored in the settings
// file (asking first while "Sure" is on).
void specify_fields();

// Menu entry 2: find, edit and put back one employee after another.
void edit_employees();

// Menu entry 3: switches "Sure" and the menu text that names it.
void toggle_sure();

// Releases the employee in hand, if any.
void release_employee();

// Loads this console's field lines into the program's state; false when it
// has none (or the settings cannot be read).
bool load_quick_field_lines();

// Shows line |line|'s field of the employee in the record buffer.
void show_line_value(int line);

// The console whose field lines are used: the console number, or 0 for
// console 32 and above.
int quick_field_lines_console();

// CheckFiles of the open files.
CheckFiles check_files();
