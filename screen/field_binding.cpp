/*
 * Variables take slots in order of arrival; a reference is the count after adding, so slot 0 has
 * reference 1.
 */
#include "screen/field_binding.h"

uint32_t add_bound_variable(BoundVariables& table, void* address) {
  if (table.used >= kMaxBoundVariables) return 0;
  table.address[table.used] = address;
  ++table.used;
  return static_cast<uint32_t>(table.used);
}

void* bound_address(const BoundVariables& table, uint32_t ref) {
  if (ref == 0 || ref > static_cast<uint32_t>(table.used)) return nullptr;
  return table.address[ref - 1];
}

bool rebind_variable(BoundVariables& table, uint32_t ref, void* address) {
  if (ref == 0 || ref > static_cast<uint32_t>(table.used)) return false;
  table.address[ref - 1] = address;
  return true;
}

// Only the count is reset; old references read as unknown until new additions reuse their numbers.
void clear_bound_variables(BoundVariables& table) { table.used = 0; }
