#include "records/company.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "records/access_code.h"
#include "records/application_table.h"
#include "screen/station_record.h"
#include "screen/video_state.h"
#include "shell/run_context.h"
#include "tests/records/record_fixture.h"

namespace {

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

TEST_F(CompanyTest, FindCompanyTakesThisConsolesCode) {
  ApplicationRecord other = make_application_record("VNAR", "07");
  ApplicationRecord mine = make_application_record(kPrefix, "03");
  set_console_company(mine, kConsole, "42");
  write_application_table({other, mine});
  char code[3] = "zz";
  EXPECT_EQ(find_company(kPrefix, code), 0);
  EXPECT_STREQ(code, "42");
  EXPECT_EQ(mine[20], '4');
  EXPECT_EQ(reported(), "");
}

TEST_F(CompanyTest, FindCompanyFailuresLeaveTheCodeAlone) {
  struct Case {
    const char* name;
    bool table;
    int highest;  // records the header claims; -1: as written
    int program_number;
    const char* running;  // prefix of the running program
    int expected;
    const char* report;  // "" for nothing shown
  };
  const std::vector<Case> cases = {
      {"no entry for the product", true, -1, 12, kPrefix, kMsgNoCompany, "91/25E-"},
      {"no entry, product menu stays silent", true, -1, 0, kPrefix, kMsgNoCompany, ""},
      {"no entry, the suite's menu reports it", true, -1, 0, "NTRA", kMsgNoCompany, "91/25E-"},
      {"no table", false, -1, 12, kPrefix, kMsgNoCompany, "91/25E-"},
      {"header claims more records than the file holds", true, 4, 12, kPrefix, kFopShort,
       "91/5E-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_user_file(kApplicationTableName);
    if (c.table) write_application_table({make_application_record("VNAR", "07")}, c.highest);
    run_context.program_number = static_cast<uint8_t>(c.program_number);
    std::strcpy(run_context.prefix, c.running);
    char code[3] = "zz";
    EXPECT_EQ(find_company(kPrefix, code), c.expected);
    EXPECT_STREQ(code, "zz");
    std::string out = reported();
    if (*c.report == '\0') {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
  }
}

// The code names files: anything but two digits is no code.
TEST_F(CompanyTest, FindCompanyRefusesACodeThatIsNoNumber) {
  ApplicationRecord mine = make_application_record(kPrefix, "03");
  set_console_company(mine, kConsole, "/x");
  write_application_table({mine});
  char code[3] = "zz";
  EXPECT_EQ(find_company(kPrefix, code), kMsgNoCompany);
  EXPECT_STREQ(code, "zz");
  reported();
}

struct AuthorizeCase {
  const char* name;
  int entry;
  std::string keys;
  int expected;
  int echoes;  // "X" shown for the typed keys
  int bells;
  const char* shows;  // shown afterwards; "" for nothing
};

TEST_F(CompanyTest, AuthorizeChecksTheTypedCode) {
  std::array<uint16_t, kAccessCodeCount> codes{};
  codes[12] = 123;
  codes[kEntryPurge] = 7;
  codes[kEntrySystemManager] = 9;
  write_data_set(codes);
  const std::vector<AuthorizeCase> cases = {
      {"code 0 asks nothing", 3, "", 0, 0, 0, ""},
      {"the code", 12, "123\r", 0, 3, 0, ""},
      {"leading zeros", 12, "00123\r", 0, 5, 0, ""},
      {"a digit fewer", 12, "12\r", kMsgAccessRefused, 2, 0, ""},
      {"a digit differs", 12, "124\r", kMsgAccessRefused, 3, 0, ""},
      {"nothing typed", 12, "\r", kMsgAccessRefused, 0, 0, ""},
      {"six characters keep five", 12, "001234\r", 0, 5, 1, ""},
      // The help file is missing in the tests: its report rings the bell.
      {"F1 first shows help", 12, "\x1bOP123\r", 0, 3, 1, "149/1E-"},
      {"F1 later is a character", 12, "1\x1bOP23\r", kMsgAccessRefused, 4, 0, ""},
      {"purge", kEntryPurge, "7\r", 0, 1, 0, "Purge Selected."},
      {"system manager shows nothing", kEntrySystemManager, "9\r", 0, 1, 0, ""},
  };
  for (const AuthorizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    console_->terminal.push(c.keys);
    EXPECT_EQ(authorize(kPrefix, kCompany, c.entry), c.expected);
    std::string out = reported();
    EXPECT_TRUE(console_->terminal.keys.empty());
    if (c.keys.empty()) {
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), 'X'), c.echoes) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), c.bells) << out;
    if (c.entry == 12) {
      EXPECT_NE(out.find("Enter Company 01's Authorization For Program VNPY12:"), std::string::npos)
          << out;
    }
    if (*c.shows != '\0') {
      EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("Selected."), std::string::npos) << out;
    }
  }
}

TEST_F(CompanyTest, AuthorizeWithoutADataSet) {
  EXPECT_EQ(authorize(kPrefix, kCompany, 12), kMsgNoDataSet);
  // Entry 105 is refused before the data set is looked for.
  EXPECT_EQ(authorize(kPrefix, kCompany, 105), kMsgAccessRefused);
  EXPECT_EQ(reported(), "");
}

TEST_F(CompanyTest, LoadCompanyHeader) {
  write_data_set({});
  uint8_t header[kCompanyRecordSize];
  std::memset(header, 0x55, sizeof header);
  ASSERT_EQ(load_company_header(kPrefix, kCompany, header), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(header), kCompany);
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrCompanyName), "Test Company   ");
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrProductLabel), "PAYROLL");

  ASSERT_EQ(load_company_header("UTIL", kCompany, header), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(header), "00");
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrCompanyName), "Zanth Systems, Inc.");

  ASSERT_EQ(load_company_header(kPrefix, "00", header), 0);
  EXPECT_TRUE(std::all_of(header, header + kCompanyRecordSize, [](uint8_t b) { return b == 0; }));

  EXPECT_EQ(load_company_header(kPrefix, "02", header), kFopNotFound);
  EXPECT_TRUE(std::all_of(header, header + kCompanyRecordSize, [](uint8_t b) { return b == 0; }));
}

class StationDateTest : public CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    set_fixed_clock(DosDateTime{2026, 12, 24, 10, 30});
    saved_ = station_record;
  }
  void TearDown() override {
    station_record = saved_;
    CompanyTest::TearDown();
  }

  void write_config() {
    Bytes bytes(static_cast<size_t>(kStationRecordSize) * (kConsole + 2), 0);
    for (int c = 0; c <= kConsole; ++c) {
      StationRecord r = make_terminal_station();
      std::memcpy(bytes.data() + static_cast<size_t>(c + 1) * kStationRecordSize, r.bytes,
                  kStationRecordSize);
    }
    write_file_bytes(user_ / "UTCONFIG.DAT", bytes);
  }

  std::string date_at(const Bytes& file, int offset) const {
    const char* p = reinterpret_cast<const char*>(file.data()) +
                    static_cast<size_t>(kConsole + 1) * kStationRecordSize + offset;
    return std::string(p, strnlen(p, kStationDateWidth));
  }

  StationRecord saved_;
};

TEST_F(StationDateTest, SetsBothDatesOfThisConsole) {
  write_config();
  Bytes before = read_file_bytes(user_ / "UTCONFIG.DAT");
  ASSERT_EQ(update_station_date(false), 0) << reported();
  Bytes after = read_file_bytes(user_ / "UTCONFIG.DAT");
  EXPECT_EQ(date_at(after, kStationDate), "12.24.26");
  EXPECT_EQ(date_at(after, kStationDateSet), "12.24.26");
  EXPECT_STREQ(reinterpret_cast<char*>(station_record.bytes + kStationDate), "12.24.26");
  // Nothing but this console's two dates changed.
  for (size_t i = 0; i < after.size(); ++i) {
    size_t record_start = static_cast<size_t>(kConsole + 1) * kStationRecordSize;
    bool date_byte =
        i >= record_start + kStationDate && i < record_start + kStationDateSet + kStationDateWidth;
    if (!date_byte) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
}

TEST_F(StationDateTest, SetTodayAlreadyLeavesTheFileAlone) {
  write_config();
  std::memcpy(station_record.bytes + kStationDateSet, "12.24.26", kStationDateWidth);
  Bytes before = read_file_bytes(user_ / "UTCONFIG.DAT");
  EXPECT_EQ(update_station_date(false), 0);
  EXPECT_EQ(read_file_bytes(user_ / "UTCONFIG.DAT"), before);
  EXPECT_EQ(update_station_date(true), 0);
  EXPECT_EQ(date_at(read_file_bytes(user_ / "UTCONFIG.DAT"), kStationDate), "12.24.26");
}

TEST_F(StationDateTest, FailuresAreReportedAtTheirPlace) {
  EXPECT_EQ(update_station_date(true), kFopNotFound);
  EXPECT_NE(reported().find(shown(136, 1)), std::string::npos);
  // A file without this console's record.
  write_file_bytes(user_ / "UTCONFIG.DAT", Bytes(kStationRecordSize * 2, 0));
  StationRecord before = station_record;
  EXPECT_EQ(update_station_date(true), kFopShort);
  EXPECT_NE(reported().find(shown(136, 5)), std::string::npos);
  EXPECT_EQ(std::memcmp(station_record.bytes, before.bytes, kStationRecordSize), 0);
}

}  // namespace
