#pragma once
// A company's files beside the record fixture: the application table and
// the data set of company 01, written by each test as it needs them.
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "records/application_table.h"
#include "records/company.h"
#include "screen/video_state.h"
#include "services/run_context.h"
#include "tests/records/record_fixture.h"

constexpr int kConsole = 5;

class CompanyTest : public RecordFixture {
 protected:
  void SetUp() override {
    RecordFixture::SetUp();
    video_state.console_number = kConsole;
    std::strcpy(run_context.prefix, kPrefix);
    run_context.program_number = 12;
    remove_user_file(kApplicationTableName);
    remove_user_file(company_file_name());
    remove_user_file("UTCONFIG.DAT");
  }
  void TearDown() override {
    clear_fixed_clock();
    RecordFixture::TearDown();
  }

  void remove_user_file(const std::string& name) { std::filesystem::remove(user_ / name); }
  static std::string company_file_name() { return std::string(kPrefix) + kCompany + "DS.DAT"; }

  // The application table with the products' records; |highest| may claim
  // more records than are written.
  void write_application_table(const std::vector<ApplicationRecord>& records, int highest = -1) {
    Bytes bytes(kApplicationRecordSize, 0);
    int32_t n = highest < 0 ? static_cast<int32_t>(records.size()) : highest;
    encode_header(DataFileHeader{n + 1, n, n, n}, bytes.data());
    for (const ApplicationRecord& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    write_file_bytes(user_ / kApplicationTableName, bytes);
  }

  void write_data_set(const std::array<uint16_t, kAccessCodeCount>& codes) {
    Bytes bytes;
    for (const CompanyRecord& r : {make_company_header(kCompany, "Test Company   ", "PAYROLL"),
                                   make_program_locations({}), make_access_codes(codes)}) {
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    write_file_bytes(user_ / company_file_name(), bytes);
  }
};
