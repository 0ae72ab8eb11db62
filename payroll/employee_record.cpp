/*
 * Moves single fields between a record buffer and C++ values by field number, after checking that
 * the catalogue stores the field as a type the function can carry. checked_type is the gate: on a
 * mismatch it reports the field and yields 0, and the getter or putter returns kErrFieldMissing
 * before it reaches get_field or put_field. The functions that take an EmployeeRecord sit on the
 * getters for group 2 and drop the status, starting from 0 or a blank text.
 */
#include "payroll/employee_record.h"

#include <cstring>

#include "dialogs/message.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"

namespace {

constexpr int kLongestField = 256;

// The type letter of the field, or 0 after reporting a missing field or one
// whose type is not among |types|.
char checked_type(int handle, int group, int field, const char* types, int place) {
  char type = employee_field_type(handle, group, field);
  // The test for 0 must come first: strchr also matches the terminating NUL, so a type of 0 would
  // count as one of |types|.
  if (type == 0 || std::strchr(types, type) == nullptr) {
    // Shown; the caller takes type 0 for the missing field.
    (void)show_message(place, kErrFieldMissing, std::to_string(field).c_str());
    return 0;
  }
  return type;
}

}  // namespace

char employee_field_type(int handle, int group, int field) {
  FieldDesc* desc = find_field(group, field, handle);
  return desc == nullptr ? 0 : static_cast<char>(desc->data_type);
}

// The field is read into a raw buffer first because its stored width depends on the type; |value|
// is set only after get_field succeeds.
Status get_whole_field(int handle, int group, int field, int32_t* value) {
  char type = checked_type(handle, group, field, "IYJL", kPlaceGetField);
  if (type == 0) return kErrFieldMissing;
  uint8_t raw[kLongestField] = {};
  Status r = get_field(group, field, raw, handle);
  if (r != 0) return r;
  switch (type) {
    case kTypeShort: {
      int16_t v;
      // Copying into a signed short keeps the sign, so a stored -1 comes back as -1, while a byte
      // field holding FF comes back as 255.
      std::memcpy(&v, raw, sizeof v);
      *value = v;
      break;
    }
    case kTypeByte:
      *value = raw[0];
      break;
    default:
      std::memcpy(value, raw, sizeof *value);
      break;
  }
  return kOk;
}

// Narrowing keeps the low bits only: 300 put into a byte field is stored as 44. The caller must
// keep |value| within the field's type.
Status put_whole_field(int handle, int group, int field, int32_t value) {
  char type = checked_type(handle, group, field, "IYJL", kPlacePutField);
  if (type == 0) return kErrFieldMissing;
  uint8_t raw[sizeof(int32_t)] = {};
  switch (type) {
    case kTypeShort: {
      int16_t v = static_cast<int16_t>(value);
      std::memcpy(raw, &v, sizeof v);
      break;
    }
    case kTypeByte:
      raw[0] = static_cast<uint8_t>(value);
      break;
    default:
      std::memcpy(raw, &value, sizeof value);
      break;
  }
  return put_field(group, field, raw, handle);
}

Status get_number_field(int handle, int group, int field, double* value) {
  if (checked_type(handle, group, field, "DHF", kPlaceGetField) == 0) return kErrFieldMissing;
  return get_field(group, field, value, handle);
}

Status put_number_field(int handle, int group, int field, double value) {
  if (checked_type(handle, group, field, "DHF", kPlacePutField) == 0) return kErrFieldMissing;
  return put_field(group, field, &value, handle);
}

Status get_text_field(int handle, int group, int field, std::string* value) {
  if (checked_type(handle, group, field, "T", kPlaceGetField) == 0) return kErrFieldMissing;
  // The buffer starts as NULs so that a shorter text is terminated when trim_text reads it.
  char raw[kLongestField] = {};
  Status r = get_field(group, field, raw, handle);
  if (r != 0) return r;
  *value = trim_text(raw);
  return kOk;
}

Status put_text_field(int handle, int group, int field, const std::string& value) {
  if (checked_type(handle, group, field, "T", kPlacePutField) == 0) return kErrFieldMissing;
  char raw[kLongestField] = {};
  // At most 255 characters are copied, which leaves the last byte NUL.
  std::strncpy(raw, value.c_str(), sizeof raw - 1);
  return put_field(group, field, raw, handle);
}

// A result of 0 can be a stored 0 or a failed read; call get_whole_field where the difference
// matters.
int32_t employee_whole(const EmployeeRecord& employee, int field) {
  int32_t value = 0;
  // A missing field is shown; 0 stands.
  (void)get_whole_field(employee.handle, kEmployeeGroup, field, &value);
  return value;
}

double employee_number(const EmployeeRecord& employee, int field) {
  double value = 0;
  // A missing field is shown; 0 stands.
  (void)get_number_field(employee.handle, kEmployeeGroup, field, &value);
  return value;
}

std::string employee_text(const EmployeeRecord& employee, int field) {
  std::string value;
  // A missing field is shown; blank stands.
  (void)get_text_field(employee.handle, kEmployeeGroup, field, &value);
  return value;
}
