#pragma once
// The application table UTAPPLTB.DAT (user directory): a data file of
// 128-byte records, 1..highest record, one per product.
//
// Offset  Size  Meaning
//   0      5    product prefix, NUL-terminated
//   5+3c   3    current company code of console c (two digits, NUL), c = 0..31
#include <array>
#include <cstdint>
#include <string_view>

constexpr int kApplicationRecordSize = 128;
constexpr int kApplPrefix = 0;
constexpr int kApplCompanies = 5;
constexpr int kApplConsoles = 32;
constexpr const char* kApplicationTableName = "UTAPPLTB.DAT";

using ApplicationRecord = std::array<uint8_t, kApplicationRecordSize>;

// A product's record with |company| as the current company of every console.
ApplicationRecord make_application_record(std::string_view prefix, std::string_view company);

// Sets console |console|'s company code in |record|.
// REQUIRES: 0 <= console < 32.
void set_console_company(ApplicationRecord& record, int console, std::string_view company);
