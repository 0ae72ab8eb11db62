#include "services/field_index.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kGroups = 256;
constexpr int32_t kNone = -1;

// Positions in the table, by field number (position 0 holds the first
// field of the group, or of the table, which number 0 asks for).
struct FieldIndex {
  uint32_t table = 0;  // the slot's table reference the index was built for
  std::vector<int32_t> any;
  std::vector<std::vector<int32_t>> by_group;
};

FieldIndex indexes[kMaxHandles];

void note(std::vector<int32_t>& positions, int field_no, int32_t at) {
  if (positions.size() <= static_cast<size_t>(field_no)) {
    positions.resize(static_cast<size_t>(field_no) + 1, kNone);
  }
  if (positions[static_cast<size_t>(field_no)] == kNone) {
    positions[static_cast<size_t>(field_no)] = at;
  }
}

void build(FieldIndex& ix, const FileSlot& slot, const FieldDesc* table) {
  ix.table = slot.fields;
  ix.any.assign(1, kNone);
  ix.by_group.assign(kGroups, {});
  for (int32_t at = 0; table[at].field_no != kFieldTableEnd; ++at) {
    const FieldDesc& f = table[at];
    std::vector<int32_t>& group = ix.by_group[f.group];
    note(group, 0, at);
    note(ix.any, 0, at);
    if (f.field_no <= 0) continue;
    note(group, f.field_no, at);
    note(ix.any, f.field_no, at);
  }
}

int32_t position(const FieldIndex& ix, int group, int field_no) {
  const std::vector<int32_t>& positions =
      group == 0 ? ix.any : ix.by_group[static_cast<size_t>(group)];
  return static_cast<size_t>(field_no) < positions.size() ? positions[static_cast<size_t>(field_no)]
                                                          : kNone;
}

bool answers(const FieldDesc& f, int group, int field_no) {
  return (group == 0 || f.group == group) && (field_no == 0 || f.field_no == field_no);
}

}  // namespace

FieldDesc* indexed_field(int group, int field_no, int handle) {
  FileSlot* slot = slot_of(handle);
  FieldDesc* table = slot_fields(handle);
  if (table == nullptr || group < 0 || group >= kGroups || field_no < 0) return nullptr;
  FieldIndex& ix = indexes[handle];
  if (ix.table != slot->fields) build(ix, *slot, table);
  // A table laid out at another reference is noticed above; one laid out
  // where another lay is told by forget_field_index, as the catalogue does.
  const int32_t at = position(ix, group, field_no);
  return at == kNone || !answers(table[at], group, field_no) ? nullptr : &table[at];
}

void forget_field_index(int handle) {
  if (handle >= 0 && handle < kMaxHandles) indexes[handle] = FieldIndex{};
}

void forget_field_indexes() {
  for (FieldIndex& ix : indexes) ix = FieldIndex{};
}
