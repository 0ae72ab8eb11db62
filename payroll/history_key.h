#pragma once
// The 20-byte key that orders an owner's history chain, compared byte by
// byte:
//   offset size meaning
//    0     2    code record number (deduction code 294, pay type 309, or a
//               transaction line's 280), high byte first
//    2     9    cost center as read (eight characters and a NUL); zero bytes
//               in the chain of a cost center
//   11     7    work compensation code as read (six characters and a NUL);
//               zero bytes in deduction history
//   18     1    union number
//   19     1    0
#include <cstdint>

#include "payroll/payroll_files.h"

constexpr int kHistoryKeyCode = 0;
constexpr int kHistoryKeyCostCenter = 2;
constexpr int kHistoryKeyCostCenterSize = 9;
constexpr int kHistoryKeyWorkComp = 11;
constexpr int kHistoryKeyWorkCompSize = 7;
constexpr int kHistoryKeyUnion = 18;
constexpr int kHistoryKeyEnd = 19;
static_assert(kHistoryKeyEnd + 1 == kHistoryKeyLength);

// Which history a key orders.
constexpr int kDeductionHistory = kFileDeductionHistory;
constexpr int kEarningsHistory = kFileEarningsHistory;

// Builds the key. |cost_center| and |work_comp| are the texts as read (up to
// 8 and 6 characters and a NUL); null for a part of zero bytes.
void build_history_key(uint8_t* key, int code, const char* cost_center, const char* work_comp,
                       int union_number);

// The key of the history record in the record buffer of |handle| (group 2):
// |history| is kDeductionHistory (code field 294, no work compensation
// code) or kEarningsHistory (309, with field 49); |owner_file| is the owner's
// file (kOwnerEmployee or kOwnerCostCenter: no cost center). Returns 0 or
// the error of get_field, already reported.
int history_record_key(int handle, int history, int owner_file, uint8_t* key);

// The key a transaction line in the record buffer of |line_handle| files
// its amounts under in |history| of an owner in |owner_file|.
int line_history_key(int line_handle, int history, int owner_file, uint8_t* key);

// <0, 0, >0 as |a| sorts before, with, after |b|.
int compare_history_keys(const uint8_t* a, const uint8_t* b);
