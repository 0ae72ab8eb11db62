/*
 * Builds fixed-length history keys whose plain byte order is the order of the chain.
 * history_record_key and line_history_key share key_from_buffer and differ only in the field that
 * holds the code. A transaction line and a history record with equal parts therefore get equal
 * keys, provided both calls name the same history and owner file, since these decide which parts
 * stay zero.
 */
#include "payroll/history_key.h"

#include <cstring>

#include "payroll/employee_record.h"
#include "records/field_access.h"
#include "services/big_endian.h"

namespace {

// A text field's length is the catalogue's, at most 255 characters; the
// key takes the head of it.
constexpr int kLongestText = 256;

// Clearing the whole part first matters because the comparison also sees the bytes after the NUL.
// With a size of 9, a ten-character text is cut to eight and the ninth byte stays 0.
void copy_part(uint8_t* to, int size, const char* text) {
  std::memset(to, 0, static_cast<size_t>(size));
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(to, text, n);
}

// The key from a record buffer whose code lies in |code_field|.
int key_from_buffer(int handle, int code_field, int history, int owner_file, uint8_t* key) {
  int32_t code = 0;
  int r = get_whole_field(handle, kEmployeeGroup, code_field, &code);
  if (r != 0) return r;
  char cost_center[kLongestText] = {};
  char work_comp[kLongestText] = {};
  bool with_cost_center = owner_file != kOwnerCostCenter;
  bool with_work_comp = history == kEarningsHistory;
  if (with_cost_center) {
    r = get_field(kEmployeeGroup, kFieldHistoryCostCenter, cost_center, handle);
    if (r != 0) return r;
  }
  if (with_work_comp) {
    r = get_field(kEmployeeGroup, kFieldHistoryWorkComp, work_comp, handle);
    if (r != 0) return r;
  }
  int32_t union_number = 0;
  r = get_whole_field(handle, kEmployeeGroup, kFieldHistoryUnion, &union_number);
  if (r != 0) return r;
  build_history_key(key, code, with_cost_center ? cost_center : nullptr,
                    with_work_comp ? work_comp : nullptr, union_number);
  return 0;
}

}  // namespace

void build_history_key(uint8_t* key, int code, const char* cost_center, const char* work_comp,
                       int union_number) {
  // High byte first makes byte order follow numeric order: 255 is 00 FF and sorts before 258,
  // which is 01 02. Low byte first would reverse the two.
  put_be16(key + kHistoryKeyCode, static_cast<uint16_t>(code));
  copy_part(key + kHistoryKeyCostCenter, kHistoryKeyCostCenterSize, cost_center);
  copy_part(key + kHistoryKeyWorkComp, kHistoryKeyWorkCompSize, work_comp);
  // One byte keeps only 0 to 255 apart; 256 would give the same key as 0.
  key[kHistoryKeyUnion] = static_cast<uint8_t>(union_number);
  key[kHistoryKeyEnd] = 0;
}

int history_record_key(int handle, int history, int owner_file, uint8_t* key) {
  int code_field =
      history == kDeductionHistory ? kFieldDeductionHistoryCode : kFieldEarningsHistoryPayType;
  return key_from_buffer(handle, code_field, history, owner_file, key);
}

int line_history_key(int line_handle, int history, int owner_file, uint8_t* key) {
  return key_from_buffer(line_handle, kFieldLineCode, history, owner_file, key);
}

int compare_history_keys(const uint8_t* a, const uint8_t* b) {
  // memcmp compares unsigned bytes, so codes with the top bit set sort last.
  return std::memcmp(a, b, kHistoryKeyLength);
}
