/*
 * Gives the fields of the employee master their numbers and describes 87 employee fields in one
 * constant table of labels, types, widths and screen sections. The table repeats the field numbers
 * as literals, so renumbering a field means changing both its constant and its row. A number has
 * meaning only together with its group: 29 is the total decimals in group 1 but the first address
 * line in group 2.
 */
#pragma once
// Field numbers of the employee master (payroll file 1): its control record
// (record 0, group 1) and its employee records (group 2), and the employee
// field list that the maintenance programs offer.
#include <cstddef>

// Control record, group 1. Fields 1 to 4 overlay the data-file header.
constexpr int kFieldNextFree = 1;
constexpr int kFieldRecordCount = 2;
// The employee list also reads this field from the control records of the deduction and pay type
// files, where it bounds the codes a user may enter.
constexpr int kFieldCapacity = 3;
constexpr int kFieldHighestRecord = 4;
constexpr int kFieldAmountDecimals = 18;
constexpr int kFieldUnitsDecimals = 19;
constexpr int kFieldDaysDecimals = 20;
constexpr int kFieldHoursPerDay = 24;
constexpr int kFieldHoursPerWeek = 25;
// This flag and the next are independent, so hours may be held in one form and shown in the other.
// Held as hours.minutes, seven and a half hours are 7.30, not 7.5.
constexpr int kFieldHoursStoredHmm = 26;
constexpr int kFieldHoursShownHmm = 27;
constexpr int kFieldMinimumWage = 28;
constexpr int kFieldTotalDecimals = 29;
constexpr int kFieldGrossDeductionsFlag = 370;
constexpr int kFieldGrossDeductionFirst = 371;  // ten pairs: 371 to 390
// Inclusive: 390 - 371 + 1 makes 20 fields, two for each pair.
constexpr int kFieldGrossDeductionLast = 390;

// Employee record, group 2: links.
constexpr int kFieldDeductionHistoryFirst = 8;
constexpr int kFieldDeductionHistoryLast = 9;
constexpr int kFieldEarningsHistoryFirst = 10;
constexpr int kFieldEarningsHistoryLast = 11;
// The two ends of the employee's transaction chain; taking the first or last transaction out of
// the chain has to move the matching end.
constexpr int kFieldTransactionFirst = 334;
constexpr int kFieldTransactionLast = 335;

// Employee record, group 2: the fields the programs read and write by name.
constexpr int kFieldEmployeeNumber = 16;
constexpr int kFieldEmployeeName = 17;
constexpr int kFieldAddress1 = 29;
constexpr int kFieldAddress2 = 30;
constexpr int kFieldAddress3 = 31;
constexpr int kFieldZipCode = 32;
constexpr int kFieldTelephone = 33;
constexpr int kFieldSocialSecurity = 34;
constexpr int kFieldHireDate = 35;
constexpr int kFieldBirthDate = 36;
constexpr int kFieldLastPaidDate = 37;
constexpr int kFieldReference = 38;
constexpr int kFieldPensionPlan = 39;
constexpr int kFieldMaritalStatus = 40;
constexpr int kFieldEmployeeType = 41;
constexpr int kFieldSalesperson = 42;
constexpr int kFieldEmployeeStatus = 43;
constexpr int kFieldFederalExempt = 44;
constexpr int kFieldStateExempt = 45;
constexpr int kFieldLocalExempt = 46;
constexpr int kFieldDependents = 47;
constexpr int kFieldCostCenter = 48;
constexpr int kFieldWorkCompCode = 49;
constexpr int kFieldHomeDept = 50;
constexpr int kFieldClass1 = 51;
constexpr int kFieldClass2 = 52;
// Sick, vacation and other hours take five numbers each in the same order, so a vacation field is
// the sick field plus 5 and an other field plus 10: the limits are 56, 61 and 66. The fifth, the
// frequency, is text while the four before it are hours.
constexpr int kFieldSickEarned = 53;
constexpr int kFieldSickUsed = 54;
constexpr int kFieldSickBasis = 55;
constexpr int kFieldSickLimit = 56;
constexpr int kFieldSickFrequency = 57;
constexpr int kFieldVacationEarned = 58;
constexpr int kFieldVacationUsed = 59;
constexpr int kFieldVacationBasis = 60;
constexpr int kFieldVacationLimit = 61;
constexpr int kFieldVacationFrequency = 62;
constexpr int kFieldOtherEarned = 63;
constexpr int kFieldOtherUsed = 64;
constexpr int kFieldOtherBasis = 65;
constexpr int kFieldOtherLimit = 66;
constexpr int kFieldOtherFrequency = 67;
constexpr int kFieldDepositBank = 68;
constexpr int kFieldAccountNumber = 69;
constexpr int kFieldDepositAmount = 70;
constexpr int kFieldDepositFlag = 71;
// A pay type is followed directly by its rate, but the hours have no common distance: regular
// hours lie 4 after their type because the default units come between, overtime and premium hours
// 2 after theirs, and the two other types have none.
constexpr int kFieldRegularPayType = 72;
constexpr int kFieldRegularPayRate = 73;
constexpr int kFieldDefaultUnits = 74;
constexpr int kFieldDefaultUnitRate = 75;
constexpr int kFieldRegularHours = 76;
constexpr int kFieldOvertimePayType = 77;
constexpr int kFieldOvertimePayRate = 78;
constexpr int kFieldOvertimeHours = 79;
constexpr int kFieldPremiumPayType = 80;
constexpr int kFieldPremiumPayRate = 81;
constexpr int kFieldPremiumHours = 82;
constexpr int kFieldOther1PayType = 83;
constexpr int kFieldOther1PayRate = 84;
constexpr int kFieldOther2PayType = 85;
constexpr int kFieldOther2PayRate = 86;
// Month, quarter and year to date: hours, days, weeks, W.C. wages, direct
// deposit, tips, income, each period at a stride of 7 field numbers.
constexpr int kFieldMtdHours = 87;
constexpr int kFieldQtdHours = 94;
constexpr int kFieldYtdHours = 101;
// With period p counted from 0 for the month, a field is kFieldMtdHours + p * 7 + offset: year to
// date tips are 87 + 14 + 5 = 106.
constexpr int kPeriodStride = 7;
constexpr int kPeriodOffsetHours = 0;
constexpr int kPeriodOffsetDays = 1;
constexpr int kPeriodOffsetWeeks = 2;
constexpr int kPeriodOffsetWcWages = 3;
constexpr int kPeriodOffsetDeposit = 4;
constexpr int kPeriodOffsetTips = 5;
constexpr int kPeriodOffsetIncome = 6;
// Allocated tips stand outside the stride, as three consecutive numbers after the last period. A
// loop over offsets 0 to 6 does not reach them, and offset 7 would land on the next period's
// hours.
constexpr int kFieldMtdAllocatedTips = 108;
constexpr int kFieldQtdAllocatedTips = 109;
constexpr int kFieldYtdAllocatedTips = 110;
constexpr int kFieldPayPeriodsPerYear = 328;
constexpr int kFieldUnionNumber = 290;
constexpr int kFieldPayPeriodStartDay = 337;

// One entry of the employee field list: the number quick edit offers it
// under (list_no), its field, label (18 characters), storage type, display
// width (0 where no list shows it), quick-edit section, change-values number
// (0 = not offered), change-values label where different, and the section in
// which change values takes its range (0 = none).
struct EmployeeFieldInfo {
  // Runs from 1 to 87 in row order, so number n is row n - 1; a row put in the middle renumbers
  // those after it.
  int list_no;
  // Not a fixed distance from list_no: number 67 is field 93, but 68 is field 108 and 69 is field
  // 94, since allocated tips are listed with their period.
  int field;
  const char* label;
  // 'J' marks the three dates and 'H' the hours; days and weeks are 'D' like the amounts.
  char type;
  // The rows with width 0 are the same seven that have cv_no 0.
  int width;
  int qe_section;
  // Counts only the offered rows: seven of the 87 have 0, so the numbers end at 80 and fall behind
  // list_no from row 16 on.
  int cv_no;
  // Padded to 18 characters like label where it is given, so either fits the same column.
  const char* cv_label;
  // Not interchangeable with qe_section: the zip code has 9 there and 6 here. Fields of different
  // types may share one, as section 6 serves both the zip code and the hours.
  int cv_section;
};

// Being inline, the table is one object for the whole program however many sources include it.
// Rows are filled by position, so a new member belongs at the end of the structure unless each row
// is changed.
inline constexpr EmployeeFieldInfo kEmployeeFields[] = {
    {1, 16, "Employee Number   ", 'T', 6, 7, 1, "", 11},
    {2, 17, "Employee Name     ", 'T', 25, 8, 2, "", 5},
    {3, 29, "Address 1         ", 'T', 25, 8, 3, "", 5},
    {4, 30, "Address 2         ", 'T', 25, 8, 4, "", 5},
    {5, 31, "Address 3         ", 'T', 25, 8, 5, "", 5},
    {6, 32, "Zip Code          ", 'T', 10, 9, 6, "", 6},
    {7, 33, "Telephone Number  ", 'T', 16, 10, 7, "", 7},
    {8, 34, "Social Sec. Number", 'T', 11, 11, 8, "", 8},
    {9, 35, "Hire Date         ", 'J', 8, 12, 9, "", 9},
    {10, 36, "Birth Date        ", 'J', 8, 12, 10, "", 9},
    {11, 37, "Last Paid Date    ", 'J', 8, 12, 11, "", 9},
    {12, 38, "Reference         ", 'T', 10, 9, 12, "", 6},
    {13, 39, "Pension Plan (Y/N)", 'T', 1, 13, 13, "Pension Plan?     ", 20},
    {14, 40, "Marital Status    ", 'T', 1, 14, 14, "", 20},
    {15, 41, "Employee Type  1-4", 'Y', 0, 15, 0, "", 0},
    {16, 42, "A/R Salesperson No", 'I', 5, 16, 15, "", 17},
    {17, 43, "Employee Status   ", 'T', 0, 17, 0, "", 0},
    {18, 44, "Federal Exempt    ", 'Y', 3, 15, 16, "", 18},
    {19, 45, "State Exempt      ", 'Y', 3, 15, 17, "", 18},
    {20, 46, "Local Exempt      ", 'Y', 3, 15, 18, "", 18},
    {21, 47, "Number Dependents ", 'Y', 3, 15, 19, "", 18},
    {22, 48, "Cost Center       ", 'T', 8, 18, 20, "", 10},
    {23, 49, "Work. Comp. Code  ", 'T', 6, 19, 21, "", 11},
    {24, 50, "Home Dept Number  ", 'I', 5, 16, 22, "Home Dept No.     ", 17},
    {25, 51, "Employee Classf. 1", 'I', 5, 20, 23, "", 17},
    {26, 52, "Employee Classf. 2", 'I', 5, 20, 24, "", 17},
    {27, 53, "Sick Hours Earned ", 'H', 10, 28, 25, "", 6},
    {28, 54, "Sick Hours Used   ", 'H', 10, 28, 26, "", 6},
    {29, 55, "Sick Hours Basis  ", 'H', 10, 28, 27, "", 6},
    {30, 56, "Sick Hours Limit  ", 'H', 10, 28, 28, "", 6},
    {31, 57, "Sick Hours Freq.  ", 'T', 4, 22, 29, "", 13},
    {32, 58, "Vac. Hours Earned ", 'H', 10, 28, 30, "", 6},
    {33, 59, "Vac. Hours Used   ", 'H', 10, 28, 31, "", 6},
    {34, 60, "Vac. Hours Basis  ", 'H', 10, 28, 32, "", 6},
    {35, 61, "Vac. Hours Limit  ", 'H', 10, 28, 33, "", 6},
    {36, 62, "Vac. Hours Freq.  ", 'T', 4, 22, 34, "", 13},
    {37, 63, "Other Hours Earned", 'H', 10, 28, 35, "", 6},
    {38, 64, "Other Hours Used  ", 'H', 10, 28, 36, "", 6},
    {39, 65, "Other Hours Basis ", 'H', 10, 28, 37, "", 6},
    {40, 66, "Other Hours Limit ", 'H', 10, 28, 38, "", 6},
    {41, 67, "Other Hours Freq. ", 'T', 4, 22, 39, "", 13},
    {42, 68, "Direct Dep. Bank  ", 'Y', 3, 15, 40, "", 18},
    {43, 69, "Account Number    ", 'T', 15, 23, 41, "", 14},
    {44, 70, "Deposit/Check Amt ", 'D', 13, 24, 42, "", 15},
    {45, 71, "Deposit/Check D/C ", 'T', 1, 25, 43, "Deposit/Check Flag", 20},
    {46, 72, "Regular Pay Type  ", 'I', 0, 26, 0, "", 0},
    {47, 73, "Regular Pay Rate  ", 'D', 13, 24, 44, "", 15},
    {48, 74, "Default No. Units ", 'D', 13, 27, 45, "Default Units     ", 16},
    {49, 75, "Default Unit Rate ", 'D', 13, 24, 46, "", 15},
    {50, 76, "Regular Hours/Per.", 'H', 10, 28, 47, "", 6},
    {51, 77, "Overtime Pay Type ", 'I', 0, 26, 0, "", 0},
    {52, 78, "Overtime Pay Rate ", 'D', 13, 24, 48, "", 15},
    {53, 79, "Overtime Hours    ", 'H', 10, 28, 49, "", 6},
    {54, 80, "Premium Pay Type  ", 'I', 0, 26, 0, "", 0},
    {55, 81, "Premium Pay Rate  ", 'D', 13, 24, 50, "", 15},
    {56, 82, "Premium Hours     ", 'H', 10, 28, 51, "", 6},
    {57, 83, "Other 1 Pay Type  ", 'I', 0, 26, 0, "", 0},
    {58, 84, "Other 1 Pay Rate  ", 'D', 13, 24, 52, "", 15},
    {59, 85, "Other 2 Pay Type  ", 'I', 0, 26, 0, "", 0},
    {60, 86, "Other 2 Pay Rate  ", 'D', 13, 24, 53, "", 15},
    {61, 87, "MTD Hours         ", 'H', 10, 28, 54, "", 6},
    {62, 88, "MTD Days          ", 'D', 10, 21, 55, "", 12},
    {63, 89, "MTD Weeks         ", 'D', 10, 21, 56, "", 12},
    {64, 90, "MTD W.C. Wages    ", 'D', 13, 29, 57, "", 22},
    {65, 91, "MTD Direct Deposit", 'D', 13, 29, 58, "MTD Dir. Dep.     ", 22},
    {66, 92, "MTD Tips          ", 'D', 13, 29, 59, "", 22},
    {67, 93, "MTD Income        ", 'D', 13, 29, 60, "", 22},
    {68, 108, "MTD Allocated Tips", 'D', 13, 29, 61, "", 22},
    {69, 94, "QTD Hours         ", 'H', 10, 28, 62, "", 6},
    {70, 95, "QTD Days          ", 'D', 10, 21, 63, "", 12},
    {71, 96, "QTD Weeks         ", 'D', 10, 21, 64, "", 12},
    {72, 97, "QTD W.C. Wages    ", 'D', 13, 29, 65, "", 22},
    {73, 98, "QTD Direct Deposit", 'D', 13, 29, 66, "QTD Dir. Dep.     ", 22},
    {74, 99, "QTD Tips          ", 'D', 13, 29, 67, "", 22},
    {75, 100, "QTD Income        ", 'D', 13, 29, 68, "", 22},
    {76, 109, "QTD Allocated Tips", 'D', 13, 29, 69, "", 22},
    {77, 101, "YTD Hours         ", 'H', 10, 28, 70, "", 6},
    {78, 102, "YTD Days          ", 'D', 10, 21, 71, "", 12},
    {79, 103, "YTD Weeks         ", 'D', 10, 21, 72, "", 12},
    {80, 104, "YTD W.C. Wages    ", 'D', 13, 29, 73, "", 22},
    {81, 105, "YTD Direct Deposit", 'D', 13, 29, 74, "YTD Dir. Dep.     ", 22},
    {82, 106, "YTD Tips          ", 'D', 13, 29, 75, "", 22},
    {83, 107, "YTD Income        ", 'D', 13, 29, 76, "", 22},
    {84, 110, "YTD Allocated Tips", 'D', 13, 29, 77, "", 22},
    {85, 328, "Pay Periods / Year", 'I', 5, 16, 78, "Pay Per./Year     ", 17},
    {86, 290, "Union Number      ", 'Y', 3, 15, 79, "", 18},
    {87, 337, "Pay Per. Start/Day", 'Y', 3, 15, 80, "Pay Per. Start Day", 18},
};
inline constexpr size_t kEmployeeFieldCount = sizeof kEmployeeFields / sizeof kEmployeeFields[0];
// Stops the build when a row is added or lost without this number being changed; it does not check
// the numbering or the order.
static_assert(kEmployeeFieldCount == 87);
