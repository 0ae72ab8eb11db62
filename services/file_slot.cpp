/*
 * Keeps the table of file slots and turns the 32-bit arena references held in slots and field
 * descriptions into pointers, with reference 0 giving null. Lookups by handle go through slot_of,
 * so a handle outside the table is answered with null or an empty name.
 */
#include "services/file_slot.h"

#include <cstdio>
#include <cstring>

#include "services/arena.h"
#include "services/field_index.h"

FileSlot file_slots[kMaxHandles];

void clear_file_slots() {
  std::memset(file_slots, 0, sizeof file_slots);
  forget_field_indexes();
}

FileSlot* slot_of(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  return &file_slots[handle];
}

FieldDesc* slot_fields(int handle) {
  FileSlot* slot = slot_of(handle);
  if (slot == nullptr || slot->fields == 0) return nullptr;
  return reinterpret_cast<FieldDesc*>(arena_ptr(slot->fields));
}

uint8_t* field_data(const FieldDesc& field) {
  return field.data == 0 ? nullptr : arena_ptr(field.data);
}

uint8_t* field_prev(const FieldDesc& field) {
  return field.prev == 0 ? nullptr : arena_ptr(field.prev);
}

std::string slot_file_name(int handle) {
  FileSlot* slot = slot_of(handle);
  if (slot == nullptr) return "";
  // One zeroed byte more than the field, so a prefix that fills its whole width still ends in a
  // NUL for "%s".
  char prefix[sizeof slot->file_prefix + 1] = {};
  char company[sizeof slot->file_company + 1] = {};
  std::memcpy(prefix, slot->file_prefix, sizeof slot->file_prefix);
  std::memcpy(company, slot->file_company, sizeof slot->file_company);
  char name[32];
  // Prefix "AB", company "01" and file 7 give "AB0107.DAT".
  std::snprintf(name, sizeof name, "%s%s%02d.DAT", prefix, company, slot->file_no);
  return name;
}
