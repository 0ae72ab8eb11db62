#pragma once
// The field list quick edit offers: the 87 entries of the employee field
// list (list numbers 1 to 87) in five pages, and a blank entry 0.
#include "payroll/employee_fields.h"

constexpr int kFieldListCount = 87;
constexpr int kFieldListPages = 5;
constexpr int kFieldListPageSize = 18;
// Lines of the field list screen: page 5 shows 73 to 87 and blanks 88 to 90.
constexpr int kFieldListLastLine = kFieldListPages * kFieldListPageSize;

// The screen-format section of hours fields, edited as text.
constexpr int kHoursSection = 28;

// List numbers with rules of their own.
constexpr int kListEmployeeNumber = 1;
constexpr int kListEmployeeName = 2;
constexpr int kListEmployeeType = 15;
constexpr int kListWorkCompCode = 23;
constexpr int kListRegularPayType = 46;
constexpr int kListRegularPayRate = 47;
constexpr int kListOvertimePayType = 51;
constexpr int kListOvertimePayRate = 52;
constexpr int kListPremiumPayType = 54;
constexpr int kListPremiumPayRate = 55;
constexpr int kListOther1PayType = 57;
constexpr int kListOther2PayType = 59;
constexpr int kListUnionNumber = 86;
constexpr int kListPayPeriodStartDay = 87;

// The entry of list number |list_no| (1 to 87), or the blank entry 0 (its
// label eighteen blanks, field 0) for any other number.
const EmployeeFieldInfo& field_list_entry(int list_no);

// First and last list numbers of |page| (1 to 5).
int page_first_entry(int page);
int page_last_entry(int page);
// The page after |page|; after page 5 comes page 1.
int next_page(int page);

// True when the entry is edited as hours text (section 28).
bool is_hours_entry(int list_no);
