#pragma once
// Printing the employee information list and the mailing labels of
// VNPY12 through the chosen print layout.
#include <cstdint>

#include "payroll/employee_list.h"
#include "payroll/report_hours.h"
#include "services/status.h"

constexpr int kListLines = 15;
constexpr int kHoursTexts = 25;
constexpr int kPeriodTotals =
    21;  // MTD, QTD, YTD of hours, days, weeks, W.C. wages, deposit, tips, income
constexpr int kDeductionPositions = 6;
constexpr int kEarningsPositions = 15;
constexpr int kPayTypeNames = 5;
constexpr int kPayTypeNameSize = 11;
constexpr int kUnionDescriptionSize = 26;
constexpr int kMostLabelsAcross = 24;

// Layout lines of the list.
constexpr int kLinePageHeading = 1;
constexpr int kLineEmployee = 2;
constexpr int kLineDeductionHeading = 3;
constexpr int kLineDeduction = 4;
constexpr int kLineDeductionSubtotal = 5;
constexpr int kLineDeductionTotal = 6;
constexpr int kLineEarningsHeading = 7;
constexpr int kLineEarnings = 8;
constexpr int kLineEarningsSubtotal = 9;
constexpr int kLineEarningsTotal = 10;
constexpr int kLineTotals = 11;
constexpr int kLineDeductionGrandTotal = 12;
constexpr int kLineEarningsGrandTotal = 13;
constexpr int kLineSpacing = 14;
constexpr int kLineContinued = 15;
// Whose lines a page continues: printed under the page's headings when an
// employee's history goes on from the page before. Not every layout has it.
constexpr int kLineEmployeeContinued = 16;
constexpr int kLineLabel = 1;

// The values the list binds to its layout's program fields, and its
// counts. Arrays are indexed from 1 as the layout's positions are.
struct ListValues {
  char run_date[9];
  double page;
  char company_code[3];
  char company_name[184];
  char deposit_word[9];
  char type_word[8];
  char pay_type_names[kPayTypeNames + 1][kPayTypeNameSize];
  char union_description[kUnionDescriptionSize];
  char hours[kHoursTexts + 1][kReportHoursTextSize];
  double period_totals[kPeriodTotals + 1];
  double employee_count;
  double deduction_subtotal[kDeductionPositions + 1];  // [0] unused; code in deduction_code
  double deduction_code;
  double deduction_employee[kDeductionPositions + 1];
  double deduction_grand[kDeductionPositions + 1];
  double earnings_subtotal[kEarningsPositions + 2];  // position 16 is the code
  double earnings_employee[kEarningsPositions + 1];
  double earnings_grand[kEarningsPositions + 1];
  int line_count[kLineEmployeeContinued + 1];
  int usable_lines;
};

// One program field a list line binds: layout line, field number.
struct ListBinding {
  int line;
  int field;
};
// Every program field the list binds, in line order.
int list_bindings(const ListBinding** bindings);

// Prints the list (the dialogue's state 8): the layout loaded, the
// destination chosen, the employees of the selection with their sections,
// the totals page, the end of the report. Returns 0, 45 when the user backed
// out of the destination choice, or the failure already shown.
Status print_employee_list();

// The list to the destination chosen, through the layout loaded: from
// start_output to the end of the report (the layout released, the screen
// drawn again). Returns 0 or the failure of start_output, already shown.
int print_list_output();

// Prints the labels (state 10): destination, alignment test, the rows of
// labels. Returns 0, 45 when the user backed out of the destination choice,
// or the failure already shown.
int print_employee_labels();

// Places `count` labels of `record` into a row of `across` places holding
// `filled` labels; a full row is handed to `print_row` first. For tests and
// for print_employee_labels.
void place_labels(int32_t record, int count, int across, int32_t* row, int* filled,
                  void (*print_row)(const int32_t* row, int filled, void* context), void* context);
