/*
 * Adds a record to a doubly linked chain inside one data file, or takes one out, and keeps the
 * links on both sides in agreement. The two public functions run insert_after and unlink_delete as
 * one journal step and put the caller's first and last numbers back when that work fails. Reads
 * and writes go through the single group 2 record buffer of the handle, so reading or relinking a
 * neighbour overwrites what the buffer held. A link of 0 means there is no neighbour on that side.
 */
#include "payroll/chain.h"

#include <cstring>
#include <vector>

#include "payroll/employee_record.h"
#include "records/catalogue.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "services/file_slot.h"

namespace {

// The record image of |handle|'s group 2 view, or null.
uint8_t* record_image(int handle) {
  FieldDesc* view = find_field(kEmployeeGroup, 0, handle);
  return view == nullptr ? nullptr : field_data(*view);
}

int get_link(int handle, int field, int32_t* value) {
  return get_whole_field(handle, kEmployeeGroup, field, value);
}

// Reads record |record_no|, sets its |field| to |value| and puts it back.
int relink(int handle, int32_t record_no, int field, int32_t value) {
  // Reading the record first keeps its other fields as they are; the buffer is left holding this
  // neighbour.
  int r = record_op(kEmployeeGroup, record_no, handle, kOpGet);
  if (r != 0) return r;
  r = put_whole_field(handle, kEmployeeGroup, field, value);
  if (r != 0) return r;
  return record_op(kEmployeeGroup, record_no, handle, kOpPut);
}

int insert_after(int32_t& first, int32_t& last, int32_t after, int32_t& new_record, int handle,
                 int next_field, int previous_field) {
  FileSlot* slot = slot_of(handle);
  uint8_t* image = record_image(handle);
  if (slot == nullptr || image == nullptr) return kErrIndexNotOpen;
  // The buffer holds the new record, which reading |after| would overwrite, so its bytes are kept
  // aside.
  std::vector<uint8_t> saved(image, image + slot->record_length);

  int32_t next = first;
  if (after != 0) {
    int32_t n = after;
    int r = record_op(kEmployeeGroup, n, handle, kOpGet);
    if (r == 0) r = get_link(handle, next_field, &next);
    std::memcpy(image, saved.data(), saved.size());
    if (r != 0) return r;
  }
  // With the chain 5, 9 and |after| 5, the new record gets next 9 and previous 5. If it is added
  // as 12, then 5 points on to 12, 9 points back to it, and first and last stay as they are.
  int r = put_whole_field(handle, kEmployeeGroup, next_field, next);
  if (r == 0) r = put_whole_field(handle, kEmployeeGroup, previous_field, after);
  if (r != 0) return r;
  new_record = 0;
  r = record_op(kEmployeeGroup, new_record, handle, kOpAdd);
  if (r != 0) return r;
  // Saved again so that the buffer given back at the end has the new links.
  std::memcpy(saved.data(), image, saved.size());

  if (after != 0) {
    r = relink(handle, after, next_field, new_record);
  } else {
    first = new_record;
  }
  if (r == 0) {
    if (next != 0) {
      r = relink(handle, next, previous_field, new_record);
    } else {
      last = new_record;
    }
  }
  std::memcpy(image, saved.data(), saved.size());
  return r;
}

int unlink_delete(int32_t& first, int32_t& last, int32_t record, int handle, int next_field,
                  int previous_field) {
  int32_t n = record;
  int r = record_op(kEmployeeGroup, n, handle, kOpGet);
  if (r != 0) return r;
  int32_t next = 0;
  int32_t previous = 0;
  // Both links must be taken now, before the delete and the relinks reuse the buffer.
  r = get_link(handle, next_field, &next);
  if (r == 0) r = get_link(handle, previous_field, &previous);
  if (r != 0) return r;
  r = record_op(kEmployeeGroup, n, handle, kOpDelete);
  if (r != 0) return r;
  if (previous != 0) {
    r = relink(handle, previous, next_field, next);
    if (r != 0) return r;
  } else {
    first = next;
  }
  if (next != 0) return relink(handle, next, previous_field, previous);
  // For the only record of a chain both links are 0, so first and last both become 0.
  last = previous;
  return 0;
}

}  // namespace

// Each is one step of the unit in hand: the add and the relinks of its
// neighbours are kept together or not at all.
int chain_insert_after(int32_t& first, int32_t& last, int32_t after, int32_t& new_record,
                       int handle, int next_field, int previous_field) {
  int r = unit_step_begin();
  if (r != 0) return r;
  const int32_t first_before = first;
  const int32_t last_before = last;
  r = insert_after(first, last, after, new_record, handle, next_field, previous_field);
  if (r != 0) {
    first = first_before;
    last = last_before;
  }
  return unit_step_end(r);
}

int chain_unlink_delete(int32_t& first, int32_t& last, int32_t record, int handle, int next_field,
                        int previous_field) {
  int r = unit_step_begin();
  if (r != 0) return r;
  const int32_t first_before = first;
  const int32_t last_before = last;
  r = unlink_delete(first, last, record, handle, next_field, previous_field);
  if (r != 0) {
    first = first_before;
    last = last_before;
  }
  return unit_step_end(r);
}
