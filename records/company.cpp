/*
 * Determines which company a console works with for a product, reads that company's header record,
 * and keeps the station's date current. The two-digit code found in the application table can be
 * combined with the product prefix to name the data set that holds the header. Record images are
 * built purely in memory and written to no file here. Failures of the company lookup and of the
 * date update go through report_condition, while loading the header hands its status back
 * unreported.
 */
#include "records/company.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/application_table.h"
#include "records/data_file_header.h"
#include "services/big_endian.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "services/system_state.h"
#include "text/calendar.h"
#include "text/format.h"
#include "text/work_text.h"

namespace {

// Internal to the lookup: find_company turns it into kMsgNoCompany before returning.
constexpr Status kNoEntry{-1};
constexpr char kConfigFileName[] = "UTCONFIG.DAT";
constexpr char kSuitePrefix[] = "NTRA";
constexpr char kUtilityMark[] = "IL";
constexpr char kUtilityCode[] = "00";
constexpr char kUtilityName[] = "Zanth Systems, Inc.";
constexpr char kNoCompany[] = "00";

// Zero-fills the field, then copies at most width - 1 bytes, so the text always ends in a zero:
// "12345" in a width of 3 becomes "12". The width must be at least 1, since width - 1 is unsigned
// and would wrap.
void copy_text(uint8_t* dst, size_t width, std::string_view text) {
  std::memset(dst, 0, width);
  std::memcpy(dst, text.data(), std::min(text.size(), width - 1));
}

std::string user_file(const char* name) { return std::string(user_dir()) + name; }

// Searches the open table for |prefix|; copies this console's code.
Status read_company(int handle, std::string_view prefix, char* code) {
  DataFileHeader header;
  Status rc = read_header(header, handle);
  if (rc != 0) return rc;
  ApplicationRecord record;
  // Record 0 is the header, so entries start at 1. The first matching prefix decides; later
  // records are not tried even if its code is unusable.
  for (int32_t r = 1; r <= header.highest_record; ++r) {
    rc = file_read(record.data(), r, kApplicationRecordSize, handle);
    if (rc != 0) return rc;
    auto* stored = reinterpret_cast<const char*>(&record[kApplPrefix]);
    // A stored prefix may fill all five bytes without a terminator, hence the bounded length.
    // Lengths must agree too, so a four-character prefix does not match a five-character one.
    if (std::string_view(stored, strnlen(stored, 5)) != prefix.substr(0, 5)) continue;
    int console = file_console_number();
    // Bounds the index below: codes lie three bytes apart, so console 2 reads at kApplCompanies +
    // 6.
    if (console < 0 || console >= kApplConsoles) return kNoEntry;
    // The code becomes part of file names: only two digits are a code.
    const uint8_t* stored_code = &record[kApplCompanies + 3 * console];
    if (!std::isdigit(stored_code[0]) || !std::isdigit(stored_code[1])) return kNoEntry;
    std::memcpy(code, stored_code, 2);
    code[2] = '\0';
    return kOk;
  }
  return kNoEntry;
}

}  // namespace

CompanyRecord make_company_header(std::string_view code, std::string_view name,
                                  std::string_view product_label) {
  CompanyRecord r{};
  copy_text(&r[kHdrCompanyCode], kHdrCompanyName - kHdrCompanyCode, code);
  copy_text(&r[kHdrCompanyName], kHdrProductLabel - kHdrCompanyName, name);
  copy_text(&r[kHdrProductLabel], kCompanyRecordSize - kHdrProductLabel, product_label);
  return r;
}

CompanyRecord make_program_locations(const std::array<uint8_t, 100>& path_indexes) {
  CompanyRecord r{};
  std::memcpy(r.data(), path_indexes.data(), path_indexes.size());
  return r;
}

CompanyRecord make_access_codes(const std::array<uint16_t, kAccessCodeCount>& codes) {
  CompanyRecord r{};
  // Code i takes bytes 2i and 2i + 1, high byte first; code 3 starts at byte 6.
  for (int i = 0; i < kAccessCodeCount; ++i) put_be16(&r[2 * i], codes[i]);
  return r;
}

std::string company_data_set_name(std::string_view prefix, std::string_view company) {
  std::string p(prefix.substr(0, 4));
  std::string c(company.substr(0, 2));
  // Beyond the directory the name needs 4 + 2 + 6 characters and a terminator, 13 bytes, which the
  // cuts above keep within the 32.
  std::vector<char> name(std::strlen(user_dir()) + 32);
  format_text(name.data(), "%s%4s%2sDS.DAT", user_dir(), p.c_str(), c.c_str());
  return name.data();
}

Status find_company(std::string_view prefix, char* code) {
  std::string path = user_file(kApplicationTableName);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  Status rc = file_open(name.data(), kModeShared, &handle);
  if (rc == kFopNotFound) rc = kNoEntry;
  if (rc == 0) {
    // Read into a local so that the caller's three bytes change only on success.
    char found[3];
    rc = read_company(handle, prefix, found);
    if (rc == 0) std::memcpy(code, found, 3);
    (void)file_close(handle);  // only read
  }
  if (rc == 0) return kOk;
  if (rc == kNoEntry) {
    // In this case the status is returned without a report, leaving the caller to deal with it.
    bool menu =
        std::strcmp(run_context.prefix, kSuitePrefix) != 0 && run_context.program_number == 0;
    return menu ? kMsgNoCompany : report_condition(kPlaceFindCompany, kMsgNoCompany, "");
  }
  return report_condition(kPlaceFindCompany, rc, kApplicationTableName);
}

Status load_company_header(std::string_view prefix, std::string_view company, uint8_t* header) {
  // Cleared first, so company "00" and every failure leave an all-zero header.
  std::memset(header, 0, kCompanyRecordSize);
  // Decided by the prefix's third and fourth characters alone; the company is ignored and no file
  // is opened.
  if (prefix.size() >= 4 && prefix.substr(2, 2) == kUtilityMark) {
    copy_text(header + kHdrCompanyCode, kHdrCompanyName - kHdrCompanyCode, kUtilityCode);
    copy_text(header + kHdrCompanyName, kHdrProductLabel - kHdrCompanyName, kUtilityName);
    return kOk;
  }
  if (company.substr(0, 2) == kNoCompany) return kOk;
  std::string path = company_data_set_name(prefix, company);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  Status rc = file_open(name.data(), kModeShared, &handle);
  if (rc != 0) return rc;
  CompanyRecord record;
  rc = file_read(record.data(), kCompanyHeaderRecord, kCompanyRecordSize, handle);
  (void)file_close(handle);  // only read
  if (rc == 0) std::memcpy(header, record.data(), kCompanyRecordSize);
  return rc;
}

Status update_station_date(bool force) {
  char date[kDateTextSize];
  char time[kTimeTextSize];
  Status rc = file_date_time(date, time);
  if (rc != 0) return report_condition(kPlaceStationDate, rc, kConfigFileName);
  std::snprintf(work_text, kWorkTextSize, "%s", date);
  char station_date[kStationDateWidth] = {};
  std::memcpy(station_date, station_record.bytes + kStationDate, kStationDateWidth - 1);
  complete_date_entry(station_date);
  char today[kStationDateWidth] = {};
  // Taken from the shared work_text after complete_date_entry has run, so whatever that call
  // leaves there is what gets compared and stored.
  std::memcpy(today, work_text, kStationDateWidth - 1);

  // Without force, a date already set today costs no file access.
  if (!force &&
      std::memcmp(station_record.bytes + kStationDateSet, today, kStationDateWidth) == 0) {
    return kOk;
  }
  std::string path = user_file(kConfigFileName);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  // Exclusive, because the record is read, changed and written back as a whole.
  rc = file_open(name.data(), kModeExclusive, &handle);
  if (rc != 0) return report_condition(kPlaceStationDate, rc, kConfigFileName);
  // Console 0 owns record 1.
  int32_t record_no = file_console_number() + 1;
  StationRecord record;
  rc = file_read(record.bytes, record_no, kStationRecordSize, handle);
  if (rc == 0) {
    std::memcpy(record.bytes + kStationDate, today, kStationDateWidth);
    std::memcpy(record.bytes + kStationDateSet, today, kStationDateWidth);
    rc = file_write(record.bytes, record_no, kStationRecordSize, handle);
    // The copy in memory follows only a successful write, and takes over the record's other bytes
    // as read from the file.
    if (rc == 0) station_record = record;
  }
  // After a write the close can fail as well; its status counts unless an earlier error is already
  // held.
  const Status closed = file_close(handle);
  if (rc == 0) rc = closed;
  return report_condition(kPlaceStationDate, rc, kConfigFileName);
}
