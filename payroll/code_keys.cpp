/*
 * Builds and recognizes union keys: union 7 becomes "~~~007", and the test compares just the three
 * mark characters, not the digits.
 */
#include "payroll/code_keys.h"

#include <cstring>

#include "text/format.h"

void union_key(int number, char* key) { format_text(key, kUnionKeyFormat, number); }

bool is_union_key(const char* code) {
  return std::strncmp(code, kUnionKeyMark, sizeof kUnionKeyMark - 1) == 0;
}
