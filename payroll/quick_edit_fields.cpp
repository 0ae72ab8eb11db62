/*
 * Finds entries of the employee field list by their number, counted from 1, and works out which
 * numbers a page covers.
 */
#include "payroll/quick_edit_fields.h"

// field_list_entry checks against kFieldListCount but indexes kEmployeeFields, so the two sizes
// must agree.
static_assert(kEmployeeFieldCount == kFieldListCount);

namespace {

constexpr EmployeeFieldInfo kBlankEntry = {0, 0, "                  ", ' ', 0, 0, 0, "", 0};

}  // namespace

const EmployeeFieldInfo& field_list_entry(int list_no) {
  if (list_no < 1 || list_no > kFieldListCount) return kBlankEntry;
  return kEmployeeFields[list_no - 1];
}

int page_first_entry(int page) { return (page - 1) * kFieldListPageSize + 1; }

int page_last_entry(int page) {
  // Page 5 would end at 5 x 18 = 90, so it is cut to 87.
  int last = page * kFieldListPageSize;
  return last > kFieldListCount ? kFieldListCount : last;
}

int next_page(int page) { return page >= kFieldListPages ? 1 : page + 1; }

bool is_hours_entry(int list_no) { return field_list_entry(list_no).qe_section == kHoursSection; }
