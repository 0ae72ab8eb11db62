/*
 * Gives typed access to the fields of a record in a file's buffer, and clears or fills that
 * buffer. RecordFields keeps the first error: after it, getters return zero or empty text and
 * setters do nothing, so a caller can make a run of calls and test error once. read_if_in_use
 * checks the file header before reading, to tell an absent record from a damaged file.
 */
#include "payroll/record_fields.h"

#include <cstring>

#include "dialogs/message.h"
#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "text/number_text.h"

double RecordFields::number(int field) {
  double value = 0;
  if (error == 0) error = get_number_field(handle, group, field, &value);
  return value;
}

int32_t RecordFields::whole(int field) {
  int32_t value = 0;
  if (error == 0) error = get_whole_field(handle, group, field, &value);
  return value;
}

std::string RecordFields::text(int field) {
  std::string value;
  if (error == 0) error = get_text_field(handle, group, field, &value);
  return value;
}

void RecordFields::set_number(int field, double value) {
  if (error == 0) error = put_number_field(handle, group, field, value);
}

void RecordFields::set_whole(int field, int32_t value) {
  if (error == 0) error = put_whole_field(handle, group, field, value);
}

void RecordFields::set_text(int field, const std::string& value) {
  if (error == 0) error = put_text_field(handle, group, field, value);
}

void RecordFields::add(int field, double value, int decimals) {
  // If this read fails it yields 0, but set_number then sees the error and the field is not
  // overwritten with the bare value.
  double sum = number(field) + value;
  round_decimal(sum, decimals, kRoundNearest);
  set_number(field, sum);
}

void RecordFields::add_hours(int field, double value, int hmm) {
  // The leading :: selects the free function; without it the name would mean this member.
  set_number(field, ::add_hours(value, number(field), hmm));
}

void clear_record_buffer(int handle) {
  FileSlot* slot = slot_of(handle);
  FieldDesc* first = find_field(0, 0, handle);
  uint8_t* image = first == nullptr ? nullptr : field_data(*first);
  if (slot == nullptr || image == nullptr) return;
  std::memset(image, 0, slot->record_length);
}

Status read_if_in_use(int handle, int group, int32_t record_no, bool* found) {
  *found = false;
  // Zero or less means no record: the result is success with found false, and the file is not
  // touched.
  if (record_no <= 0) return kOk;
  DataFileHeader header;
  Status r = read_header(header, handle);
  if (r != 0) return show_message(kPlaceRecordOp, r, slot_file_name(handle).c_str());
  // A header that cannot be the file's would make its records look absent
  // (an employee "not on file"): the file is named as damaged instead.
  if (!data_header_sound(header) ||
      (record_no > header.capacity && file_holds_record(record_no, handle))) {
    return show_message(kPlaceRecordOp, kMsgDataFileDamaged, slot_file_name(handle).c_str());
  }
  // Past the capacity and not held by the file, the record is merely absent, which is no error.
  if (record_no > header.capacity) return kOk;
  r = record_op(group, record_no, handle, kOpGet);
  if (r != 0) return r;
  // A free record is read without error but reported as not found, and the buffer then holds its
  // image.
  FieldDesc* view = find_field(group, 0, handle);
  *found = view != nullptr && !is_free_image(field_data(*view));
  return kOk;
}
