#pragma once
// The checks quick edit makes of an edited value by its list number, and
// the overtime and premium rates that follow a changed regular rate.
#include <cstdint>
#include <functional>
#include <string>

#include "payroll/employee_record.h"

// The files the checks read.
struct CheckFiles {
  int pay_types = -1;   // file 5
  int code_index = -1;  // file 10, the index of work compensation and union records
};

// Checks the value of list entry |list_no| now in the employee record
// buffer. Returns 0 when it is accepted, kMsgInvalidEntry when it is not
// (not shown: the caller shows it and asks again). List number 47 is not
// checked here (see follow_regular_rate).
int check_entry_value(int list_no, const EmployeeRecord& employee, const CheckFiles& files);

// The checks quick edit and change values share. A work compensation code
// (as stored, blanks and all) may be blank; otherwise it must not begin with
// the union mark and must be a key of index file 10. A union number other
// than 0 must have its union record there. 0 or kMsgInvalidEntry.
int check_work_comp_code(const std::string& code, int code_index);
int check_union_number(int32_t number, int code_index);

// True when |pay_type| names a record in use of the pay type file whose
// field 146 is "Y". Waits while another station holds the record.
bool is_hourly_pay_type(int32_t pay_type, int pay_types);

// Which rates follow_regular_rate changed.
struct FollowedRates {
  bool overtime = false;
  bool premium = false;
};

// After the regular rate (field 73) was edited: when the regular pay type
// is hourly and the rate differs from |old_rate|, |old_rate| becomes the new
// rate, and the overtime rate (78) becomes rate x 1.5 and the premium rate
// (81) rate x 2.0, each rounded to amount_decimals, where that pay type is
// hourly too.
FollowedRates follow_regular_rate(const EmployeeRecord& employee, double& old_rate,
                                  const CheckFiles& files);
// The same with |hourly| telling which pay types are hourly, leaving alone
// the rates |kept| names (changed otherwise by the caller).
FollowedRates follow_regular_rate(const EmployeeRecord& employee, double& old_rate,
                                  const std::function<bool(int32_t)>& hourly,
                                  const FollowedRates& kept);
