/*
 * Inserts and deletes records in a doubly linked chain whose next and previous field numbers the
 * caller supplies. Each public function opens a unit step, keeps the caller's first and last
 * numbers, runs its worker, puts the numbers back if the worker fails, and passes the result to
 * unit_step_end. The workers do all their reading and writing through the one record buffer of the
 * handle, so each read of a neighbour replaces what was there. Inserting therefore saves and
 * restores the buffer, and deleting reads its record a second time after the neighbours have been
 * checked.
 */
#include "payroll/chain.h"

#include <cstring>
#include <string>
#include <vector>

#include "payroll/employee_record.h"
#include "records/catalogue.h"
#include "records/damage_mark.h"
#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "services/failure_report.h"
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
  // The whole record is read first so that the put changes one link and keeps its other fields;
  // this replaces the caller's buffer.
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
  // The new record exists only in the buffer until it is added, and reading a neighbour would
  // overwrite it.
  std::vector<uint8_t> saved(image, image + slot->record_length);

  // With no record to follow, the new one goes before the present first; 0 here means the chain is
  // empty.
  int32_t next = first;
  if (after != 0) {
    int32_t n = after;
    int r = record_op(kEmployeeGroup, n, handle, kOpGet);
    if (r == 0) r = get_link(handle, next_field, &next);
    // Restored before the result is tested, so a failed read also leaves the caller's record in
    // the buffer.
    std::memcpy(image, saved.data(), saved.size());
    if (r != 0) return r;
  }
  int r = put_whole_field(handle, kEmployeeGroup, next_field, next);
  if (r == 0) r = put_whole_field(handle, kEmployeeGroup, previous_field, after);
  if (r != 0) return r;
  new_record = 0;
  r = record_op(kEmployeeGroup, new_record, handle, kOpAdd);
  if (r != 0) return r;
  // Copied again because the buffer now has the links and the state after the add, which the
  // relinks below would overwrite.
  std::memcpy(saved.data(), image, saved.size());

  // Inserting record 12 after 5 in the chain 5, 9 gives next = 9: record 5's next and record 9's
  // previous both become 12, while first and last stay. In an empty chain both numbers become 12.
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

// Whether `neighbour` is a record of the chain that links back to `record`
// through `field`. Returns 0, or the damage reported.
int check_neighbour(int handle, int32_t record, int32_t neighbour, int field, int32_t places) {
  const std::string name = slot_file_name(handle);
  auto broken = [&](const std::string& why) {
    return mark_file_damaged(handle, kMsgChainDamaged,
                             name + " record " + std::to_string(record) + " links to record " +
                                 std::to_string(neighbour) + ", " + why);
  };
  // Tested before the read, so a number outside the file is reported as chain damage and never
  // reaches record_op.
  if (neighbour < 0 || neighbour > places) {
    return broken("beyond its " + std::to_string(places) + " places");
  }
  int32_t n = neighbour;
  int r = record_op(kEmployeeGroup, n, handle, kOpGet);
  if (r != 0) return r;
  if (is_free_image(record_image(handle))) return broken("which is free");
  int32_t back = 0;
  r = get_link(handle, field, &back);
  if (r != 0) return r;
  // For a chain 5, 9, checking 9's previous neighbour reads record 5, whose next must be 9.
  if (back != record) return broken("which links to record " + std::to_string(back) + " instead");
  return 0;
}

// A chain whose links do not agree around the record would be joined
// wrongly, losing records or linking others twice: the file is marked
// damaged before anything is deleted.
int check_links(int32_t first, int32_t last, int32_t record, int32_t next, int32_t previous,
                int handle, int next_field, int previous_field) {
  DataFileHeader header;
  int r = read_header(header, handle);
  if (r != 0) return report_condition(kPlaceRecordOp, r, slot_file_name(handle).c_str());
  const std::string name = slot_file_name(handle) + " record " + std::to_string(record);
  // Only the chain's first record may lack a previous one; otherwise the delete would overwrite
  // the owner's first number and drop the records before this one.
  if (previous == 0 && first != record) {
    return mark_file_damaged(
        handle, kMsgChainDamaged,
        name + " has no previous record, but its chain begins at " + std::to_string(first));
  }
  if (next == 0 && last != record) {
    return mark_file_damaged(
        handle, kMsgChainDamaged,
        name + " has no next record, but its chain ends at " + std::to_string(last));
  }
  if (previous != 0) {
    r = check_neighbour(handle, record, previous, next_field, header.capacity);
    if (r != 0) return r;
  }
  if (next != 0) r = check_neighbour(handle, record, next, previous_field, header.capacity);
  return r;
}

int unlink_delete(int32_t& first, int32_t& last, int32_t record, int handle, int next_field,
                  int previous_field) {
  int32_t n = record;
  int r = record_op(kEmployeeGroup, n, handle, kOpGet);
  if (r != 0) return r;
  int32_t next = 0;
  int32_t previous = 0;
  r = get_link(handle, next_field, &next);
  if (r == 0) r = get_link(handle, previous_field, &previous);
  if (r != 0) return r;
  r = check_links(first, last, record, next, previous, handle, next_field, previous_field);
  if (r != 0) return r;
  // The check has left a neighbour in the buffer, so the record is read again before its delete.
  r = record_op(kEmployeeGroup, n, handle, kOpGet);
  if (r != 0) return r;
  r = record_op(kEmployeeGroup, n, handle, kOpDelete);
  if (r != 0) return r;
  // Deleting 9 from 5, 9, 12 sets 5's next to 12 and 12's previous to 5. Deleting the only record
  // leaves first and last at 0.
  if (previous != 0) {
    r = relink(handle, previous, next_field, next);
    if (r != 0) return r;
  } else {
    first = next;
  }
  if (next != 0) return relink(handle, next, previous_field, previous);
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
  return unit_step_end(Status{r});
}

int chain_unlink_delete(int32_t& first, int32_t& last, int32_t record, int handle, int next_field,
                        int previous_field) {
  int r = unit_step_begin();
  if (r != 0) return r;
  // The worker may already have moved first when relinking the next record fails, so both numbers
  // are kept here.
  const int32_t first_before = first;
  const int32_t last_before = last;
  r = unlink_delete(first, last, record, handle, next_field, previous_field);
  if (r != 0) {
    first = first_before;
    last = last_before;
  }
  return unit_step_end(Status{r});
}
