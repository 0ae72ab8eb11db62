#pragma once
// The 20-byte key that orders an owner's history chain:
//   bytes 0-1   code record number (deduction code or pay type), high byte first
//   bytes 2-10  cost center as read (eight characters and a NUL); zero bytes
//               in the chain of a cost center
//   bytes 11-17 work compensation code as read (six characters and a NUL);
//               zero bytes in deduction history
//   byte 18     union number
//   byte 19     0
#include <array>
#include <cstdint>
#include <string_view>

#include "payroll/payroll_files.h"

using HistoryKey = std::array<uint8_t, kHistoryKeyLength>;

// `cost_center` and `work_comp` are the stored field bytes (8 and 6); pass
// empty views for the parts that are zero bytes.
HistoryKey make_history_key(int code, std::string_view cost_center, std::string_view work_comp, int union_number);
