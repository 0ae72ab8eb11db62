/*
 * Builds a history key in a zeroed array, so that parts passed as empty views and the NUL after
 * each text stay zero.
 */
#include "tools/history_key.h"

#include <cstring>

#include "services/big_endian.h"

namespace {
constexpr int kKeyCode = 0;
constexpr int kKeyCostCenter = 2;
constexpr int kCostCenterLength = 8;
constexpr int kKeyWorkComp = 11;
constexpr int kWorkCompLength = 6;
constexpr int kKeyUnion = 18;
}  // namespace

HistoryKey make_history_key(int code, std::string_view cost_center, std::string_view work_comp, int union_number) {
  HistoryKey key{};
  put_be16(&key[kKeyCode], static_cast<uint16_t>(code));
  if (!cost_center.empty()) {
    // Blanks first, then the text: "ABC" becomes ABC and five blanks, and longer text is cut at
    // eight bytes, leaving byte 10 zero.
    std::memset(&key[kKeyCostCenter], ' ', kCostCenterLength);
    std::memcpy(&key[kKeyCostCenter], cost_center.data(), std::min<size_t>(cost_center.size(), kCostCenterLength));
  }
  if (!work_comp.empty()) {
    std::memset(&key[kKeyWorkComp], ' ', kWorkCompLength);
    std::memcpy(&key[kKeyWorkComp], work_comp.data(), std::min<size_t>(work_comp.size(), kWorkCompLength));
  }
  key[kKeyUnion] = static_cast<uint8_t>(union_number);
  return key;
}
