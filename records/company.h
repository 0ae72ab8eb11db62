#pragma once
// The company data set "%s%4s%2sDS.DAT" of a product's company (user
// directory): 216-byte records read by number, no header.
//
// Record 0, the company header:
// Offset  Size  Meaning
//   0      3    company code: two digits and a NUL
//   3    183    company name, NUL-terminated (trailing blanks are not shown)
// 186     30    product label of the screen header, NUL-terminated
//
// Record 1, program locations: byte n (program number 0..99) is the path
// index of the directory holding program n; 0: not available.
//
// Record 2, access codes: 105 16-bit codes, high byte first, entry n at
// offset 2n; 0 means no code is asked. Entries 0..99 guard the programs,
// 100..104 the special functions (see access_code.h).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/status.h"

constexpr int kCompanyRecordSize = 216;
constexpr int kCompanyHeaderRecord = 0;
constexpr int kProgramLocationsRecord = 1;
constexpr int kAccessCodesRecord = 2;

constexpr int kHdrCompanyCode = 0;
constexpr int kHdrCompanyName = 3;
constexpr int kHdrProductLabel = 186;
constexpr int kAccessCodeCount = 105;

constexpr int kPlaceFindCompany = 91;
constexpr Status kMsgNoCompany{25};

using CompanyRecord = std::array<uint8_t, kCompanyRecordSize>;

// Builders of the three records of a data set.
CompanyRecord make_company_header(std::string_view code, std::string_view name,
                                  std::string_view product_label);
// |path_indexes[n]| is the path index of program n.
CompanyRecord make_program_locations(const std::array<uint8_t, 100>& path_indexes);
CompanyRecord make_access_codes(const std::array<uint16_t, kAccessCodeCount>& codes);

// The data set's name: "%s%4s%2sDS.DAT" of the user directory, prefix, company.
std::string company_data_set_name(std::string_view prefix, std::string_view company);

// Copies this console's current company of product |prefix| from the
// application table into |code| (3 bytes). Returns 0, or an error number
// after its report; |code| is unchanged on failure.
Status find_company(std::string_view prefix, char* code);

// Fills |header| (216 bytes) with the company header of |company|: for the
// utility product code "00" and the suite's name; for company "00" nothing.
// Returns 0 or the file_op error.
Status load_company_header(std::string_view prefix, std::string_view company, uint8_t* header);

// Sets the station date of this console's record in UTCONFIG.DAT (and of
// station_record, which is refreshed from the file) to today, unless it was
// set today already and |force| is false. Returns 0 or the file_op error
// after its report at place 136.
Status update_station_date(bool force);

// Offsets of the date fields of the station record (services/station_record.h
// names the station date itself).
constexpr int kStationDateSet = 795;
constexpr int kPlaceStationDate = 136;
