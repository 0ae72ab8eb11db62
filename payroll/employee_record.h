#pragma once
// The employee master's records by field number: the control record
// (record 0, group 1) and the employee records (records 1 and up, group 2),
// read and written through get_field and put_field whatever the storage
// type the catalogue gives a field.
#include <cstdint>
#include <string>

#include "services/status.h"

constexpr int kEmployeeGroup = 2;

// The employee master's open handle and the record in its buffer.
struct EmployeeRecord {
  int handle = -1;
  int32_t record_no = 0;  // 0: none in hand
};

// The catalogue's storage type letter of |field| in |group|, or 0 when the
// file has no such field.
char employee_field_type(int handle, int group, int field);

// A field of a whole-number type (I, Y, J, L) as a 32-bit value; 'Y' is
// unsigned. Returns 0, or the error of get_field (35 for a missing field,
// or a field of another type, after reporting it).
Status get_whole_field(int handle, int group, int field, int32_t* value);
Status put_whole_field(int handle, int group, int field, int32_t value);

// A field of a number type (D, H, F) as a double.
Status get_number_field(int handle, int group, int field, double* value);
Status put_number_field(int handle, int group, int field, double value);

// A text field (T) without its trailing blanks.
Status get_text_field(int handle, int group, int field, std::string* value);
Status put_text_field(int handle, int group, int field, const std::string& value);

// Employee fields of the current record (group 2).
int32_t employee_whole(const EmployeeRecord& employee, int field);
double employee_number(const EmployeeRecord& employee, int field);
std::string employee_text(const EmployeeRecord& employee, int field);
