#pragma once
// The employee information list VNPY12 ("Employee Information", 02.00,
// program 12): for each selected employee its master data, pay rates, leave
// hours and month-, quarter- and year-to-date figures, optionally its
// earnings and deduction history with subtotals, and a totals page; or, when
// the chosen print layout repeats its line across, mailing labels. The print
// layout decides what stands where; the program decides which lines print,
// which records are current and the values bound to the layout's fields.
#include <cstdint>

constexpr char kEmployeeListTitle[] = "Employee Information";
constexpr char kEmployeeListVersion[] = "02.00";
constexpr int kEmployeeListProgram = 12;

// Sections of the program's screen formats.
constexpr int kSectionLayoutList = 2;
constexpr int kSectionLayoutAnswer = 3;
constexpr int kSectionSelection = 4;
constexpr int kSectionDeductionOptions = 5;
constexpr int kSectionDeductionRange = 6;
constexpr int kSectionEarningsOptions = 7;
constexpr int kSectionEarningsRange = 8;
constexpr int kSectionLabels = 9;
constexpr int kSectionNameOrder = 10;

constexpr int kEmployeeNumberSize = 7;  // six characters and a NUL
constexpr int kEmployeeNameSize = 26;   // 25 characters and a NUL
constexpr int kAnswerSize = 2;          // Y or N and a NUL

// The selection screens' variables (screen.field in the comments).
struct ListSelection {
  double sequence;                         // 4.1: scan through index file sequence + 1
  char first_number[kEmployeeNumberSize];  // 4.2
  char last_number[kEmployeeNumberSize];   // 4.3
  char first_name[kEmployeeNameSize];      // 4.4
  char last_name[kEmployeeNameSize];       // 4.5
  double first_dept, last_dept;            // 4.6, 4.7
  double first_class1, last_class1;        // 4.8, 4.9
  double first_class2, last_class2;        // 4.10, 4.11
  char include_active[kAnswerSize];        // 4.12
  char include_inactive[kAnswerSize];      // 4.13
  char include_closed[kAnswerSize];        // 4.14
  char first_name_first[kAnswerSize];      // 10.15
  char deduction_detail[kAnswerSize];      // 5.1
  char deduction_totals[kAnswerSize];      // 5.2
  double first_deduction, last_deduction;  // 6.2, 6.3
  char earnings_detail[kAnswerSize];       // 7.1
  char earnings_totals[kAnswerSize];       // 7.2
  double first_pay_type, last_pay_type;    // 8.2, 8.3
  double labels_per_employee;              // 9.1
};

// The handles of the program's files (-1 while not open).
struct EmployeeListFiles {
  int employees = -1;          // 1
  int by_number = -1;          // 2
  int by_name = -1;            // 3
  int by_social = -1;          // 4
  int pay_types = -1;          // 5
  int deductions = -1;         // 6
  int codes = -1;              // 9: work compensation and union records
  int code_index = -1;         // 10
  int cost_centers = -1;       // 11
  int cost_index = -1;         // 12
  int deduction_history = -1;  // 16
  int earnings_history = -1;   // 17
};

struct EmployeeListState {
  EmployeeListFiles files;
  ListSelection selection;
  int32_t deduction_codes = 0;  // field 3 of file 6's control record
  int32_t pay_type_codes = 0;   // field 3 of file 5's control record
  int layout_position = -1;     // the layout listed last (choose_layout)
  bool label_mode = false;      // the chosen layout repeats line 1 across
  int detail_lines = 0;         // physical lines of line 4 of the chosen layout
};

extern EmployeeListState employee_list_state;

// The entry routine of the program table's row VNPY12. Never returns: the
// user leaves through the menu's quit or the exit choices.
int employee_list();

// Opens the program's files (read only), reads the employee master's
// control record and the code counts of files 5 and 6.
void open_employee_list_files();

// The selection's defaults, set at the start of each report dialogue.
void set_selection_defaults(ListSelection& selection, int32_t deduction_codes,
                            int32_t pay_type_codes);

// Whether a Y/N answer is Y.
inline bool is_yes(const char* answer) { return answer[0] == 'Y'; }
