/*
 * Walks an employee index between two keys and hands back, one at a time, the employees that pass
 * a selection. start_employee_scan has to run first: it picks the index and builds both keys by
 * way of the employee record buffer. next_selected_employee then moves on from scan.key, reads
 * each record into that same buffer, and employee_selected judges it there. The keys only bound
 * the walk; the tests on the record decide.
 */
#include "payroll/employee_scan.h"

#include <cmath>
#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/record_fields.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"

namespace {

constexpr int32_t kHighestRecordNumber = 2147483647;
constexpr int kNumberWidth = kEmployeeNumberSize - 1;
constexpr int kNameWidth = kEmployeeNameSize - 1;
constexpr int kSocialWidth = 11;

// Cuts towards zero, so 12.9 becomes 12; the value must fit 16 bits.
int16_t as_short(double value) { return static_cast<int16_t>(std::trunc(value)); }

// Stores the range ends of `selection` into the employee record buffer.
int store_range_values(int employees, const char* number, const char* name, double dept,
                       double class1, double class2) {
  // The values and short_fields are paired by position, so the two arrays must stay in the same
  // order.
  const int16_t shorts[] = {as_short(dept), as_short(class1), as_short(class2)};
  const int short_fields[] = {kFieldHomeDept, kFieldClass1, kFieldClass2};
  int r = put_field(kEmployeeGroup, kFieldEmployeeNumber, number, employees);
  if (r == 0) r = put_field(kEmployeeGroup, kFieldEmployeeName, name, employees);
  for (int i = 0; r == 0 && i < 3; ++i) {
    r = put_field(kEmployeeGroup, short_fields[i], &shorts[i], employees);
  }
  return r;
}

bool within(double value, double low, double high) { return low <= value && value <= high; }

// |width| leaves out the terminating NUL; the result is below, at or above 0 as the field sorts
// before, with or after |bound|.
int compare_field(int employees, int field, int width, const char* bound) {
  char text[kEmployeeNameSize + kSocialWidth] = {};
  if (get_field(kEmployeeGroup, field, text, employees) != 0) return 0;
  return compare_text(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(width), bound);
}

}  // namespace

int start_employee_scan(EmployeeScan& scan, const ListSelection& selection,
                        const EmployeeListFiles& files) {
  const int indexes[] = {files.by_number, files.by_name, files.by_social};
  int n = static_cast<int>(std::trunc(selection.sequence));
  // A sequence of 2.7 has been cut to 2 and takes by_name; 0 or 4 falls back to 1, by_number.
  if (n < 1 || n > 3) n = 1;
  scan.employees = files.employees;
  scan.index = indexes[n - 1];
  // Resetting the buffer first keeps values of an earlier record out of the low key.
  clear_record_buffer(scan.employees);
  int r = put_field(kEmployeeGroup, kFieldSocialSecurity, "", scan.employees);
  if (r == 0) {
    r = store_range_values(scan.employees, selection.first_number, selection.first_name,
                           selection.first_dept, selection.first_class1, selection.first_class2);
  }
  if (r == 0) r = build_key(scan.key, &scan.key_length, 0, scan.employees, scan.index);
  if (r != 0) return r;
  // The selection has no last social security number, so that field keeps its FF bytes and the
  // range by social security number stays open at the top.
  fill_record_buffer(scan.employees);
  r = store_range_values(scan.employees, selection.last_number, selection.last_name,
                         selection.last_dept, selection.last_class1, selection.last_class2);
  // Both keys come from the same index, so the length kept from the low key serves for both and
  // this one is dropped.
  int length = 0;
  if (r == 0) {
    r = build_key(scan.high_key, &length, kHighestRecordNumber, scan.employees, scan.index);
  }
  return r;
}

int32_t next_selected_employee(EmployeeScan& scan, const ListSelection& selection) {
  for (;;) {
    FoundRecord n = find_key(scan.key, scan.key_length, kFindNext, scan.index);
    if (n.status == kErrKeyNotFound) return 0;
    if (!n.found()) {
      return -show_message(kPlaceFindKey, n.status, slot_file_name(scan.index).c_str());
    }
    // A key equal to the high key is still in range; the first one beyond it ends the scan before
    // its record is read.
    if (std::memcmp(scan.key, scan.high_key, static_cast<size_t>(scan.key_length)) > 0) return 0;
    int r = record_op(kEmployeeGroup, n.record, scan.employees, kOpGet);
    if (r != 0) return -r;
    // The step comes before the selection test, so employees that are passed over count as
    // progress too.
    if (scan.progress != nullptr) scan.progress->step();
    if (employee_selected(selection, scan.employees)) return n.record;
  }
}

bool employee_selected(const ListSelection& s, int employees) {
  if (compare_field(employees, kFieldEmployeeNumber, kNumberWidth, s.first_number) < 0 ||
      compare_field(employees, kFieldEmployeeNumber, kNumberWidth, s.last_number) > 0 ||
      compare_field(employees, kFieldEmployeeName, kNameWidth, s.first_name) < 0 ||
      compare_field(employees, kFieldEmployeeName, kNameWidth, s.last_name) > 0) {
    return false;
  }
  RecordFields e(employees, kEmployeeGroup);
  if (!within(e.whole(kFieldHomeDept), s.first_dept, s.last_dept) ||
      !within(e.whole(kFieldClass1), s.first_class1, s.last_class1) ||
      !within(e.whole(kFieldClass2), s.first_class2, s.last_class2)) {
    return false;
  }
  const std::string status = e.text(kFieldEmployeeStatus);
  // A blank status must leave here, before its first character is looked at.
  if (e.error != 0 || status.empty()) return false;
  switch (status[0]) {
    case 'A':
      return is_yes(s.include_active);
    case 'I':
      return is_yes(s.include_inactive);
    case 'C':
      return is_yes(s.include_closed);
    default:
      return false;
  }
}
