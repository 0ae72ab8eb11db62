#pragma once
// Value fields of screen formats and print layouts refer to their variables
// by a 32-bit reference kept in the entry: an index (from 1) into the
// bound-variable table of the set. 0 means no variable.
#include <cstdint>

// The arena is 64506 bytes and a value slot takes 8, so no set can hold more
// value fields than this.
constexpr int kMaxBoundVariables = 8064;

struct BoundVariables {
  int used = 0;
  void* address[kMaxBoundVariables];
};

// A new reference to `address`, or 0 when the table is full.
uint32_t add_bound_variable(BoundVariables& table, void* address);
// The address a reference stands for, or null for 0 or an unknown reference.
void* bound_address(const BoundVariables& table, uint32_t ref);
// Points an existing reference at `address`; false for an unknown reference.
bool rebind_variable(BoundVariables& table, uint32_t ref, void* address);
void clear_bound_variables(BoundVariables& table);
