/*
 * Builds a product's record from zeros, with a prefix of at most four characters and the same
 * company code for every console.
 */
#include "records/application_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPrefixWidth = 4;
constexpr int kCodeWidth = 2;

}  // namespace

ApplicationRecord make_application_record(std::string_view prefix, std::string_view company) {
  ApplicationRecord r{};
  size_t n = std::min(prefix.size(), static_cast<size_t>(kPrefixWidth));
  std::memcpy(&r[kApplPrefix], prefix.data(), n);
  for (int c = 0; c < kApplConsoles; ++c) set_console_company(r, c, company);
  return r;
}

void set_console_company(ApplicationRecord& record, int console, std::string_view company) {
  // Console 2's code starts at 5 + 3 * 2 = 11; its third byte stays 0 as the terminator.
  uint8_t* code = &record[kApplCompanies + 3 * console];
  std::memset(code, 0, 3);
  std::memcpy(code, company.data(), std::min(company.size(), static_cast<size_t>(kCodeWidth)));
}
