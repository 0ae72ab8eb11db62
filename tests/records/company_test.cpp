/*
 * Exercises the company lookup and the dating of the station record against small files that each
 * test writes into the user directory. The fixture sets the console number, prefix and program
 * number that the calls depend on and removes old files, so a test that writes nothing also covers
 * the missing file. Checks look at the status returned, at the caller's buffer or the global
 * record in memory, and at the text the console was shown. The date tests also compare the file's
 * bytes before and after a call.
 */
#include "records/company.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "services/station_record.h"
#include "tests/records/company_fixture.h"

namespace {

TEST_F(CompanyTest, FindCompanyTakesThisConsolesCode) {
  // Another product's record comes first, so the search has to pass over it to reach the right
  // one.
  ApplicationRecord other = make_application_record("VNAR", "07");
  ApplicationRecord mine = make_application_record(kPrefix, "03");
  set_console_company(mine, kConsole, "42");
  write_application_table({other, mine});
  char code[3] = "zz";
  EXPECT_EQ(find_company(kPrefix, code), 0);
  EXPECT_STREQ(code, "42");
  // Pins the record layout as well as the lookup: the first digit of console 5's code sits at byte
  // 20, so an offset changed alike in the builder and in find_company still fails here.
  EXPECT_EQ(mine[20], '4');
  EXPECT_EQ(reported(), "");
}

// Each case starts with "zz" in the code buffer and must find it there afterwards. For a missing
// entry the status stays the same whichever program is running; only the message depends on that:
// program 0 under the product's own prefix shows nothing, while program 0 under another prefix
// reports it.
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
      {"header claims more records than the file holds", true, 4, 12, kPrefix, kFopShort, "91/5E-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table of the round before would otherwise still be there for the "no table" case.
    remove_user_file(kApplicationTableName);
    // The one record written belongs to another product. With a claim of 4 the search goes on past
    // it and meets the end of the file, which gives kFopShort instead of kMsgNoCompany.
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
  // Product and console both match, so the refusal can only come from the code itself.
  set_console_company(mine, kConsole, "/x");
  write_application_table({mine});
  char code[3] = "zz";
  EXPECT_EQ(find_company(kPrefix, code), kMsgNoCompany);
  EXPECT_STREQ(code, "zz");
  reported();
}

TEST_F(CompanyTest, LoadCompanyHeader) {
  write_data_set({});
  uint8_t header[kCompanyRecordSize];
  // The fill holds no null byte, so the string checks below pass only if the load ended each text
  // itself.
  std::memset(header, 0x55, sizeof header);
  ASSERT_EQ(load_company_header(kPrefix, kCompany, header), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(header), kCompany);
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrCompanyName), "Test Company   ");
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrProductLabel), "PAYROLL");

  // The prefix "UTIL" gets a header with code "00" whatever company is asked for, and needs no
  // data set: this test wrote one for kPrefix only.
  ASSERT_EQ(load_company_header("UTIL", kCompany, header), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(header), "00");
  EXPECT_STREQ(reinterpret_cast<char*>(header + kHdrCompanyName), "Zanth Systems, Inc.");

  // Company "00" succeeds without a file and clears the whole record, which still held the header
  // of the call before.
  ASSERT_EQ(load_company_header(kPrefix, "00", header), 0);
  EXPECT_TRUE(std::all_of(header, header + kCompanyRecordSize, [](uint8_t b) { return b == 0; }));

  EXPECT_EQ(load_company_header(kPrefix, "02", header), kFopNotFound);
  EXPECT_TRUE(std::all_of(header, header + kCompanyRecordSize, [](uint8_t b) { return b == 0; }));
}

// Holds the clock at 24 December 2026, so the date text is "12.24.26", and puts the global
// station_record back after each test because update_station_date changes it.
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

  // Console c has its record at position c + 1, and position 0 stays zero. For console 5 that
  // makes seven records, its own being the last.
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
    // The length is bounded by the field's width, so a date that fills the field needs no null
    // after it.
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
    // Treats the two dates as one run of bytes, with kStationDate first.
    bool date_byte =
        i >= record_start + kStationDate && i < record_start + kStationDateSet + kStationDateWidth;
    if (!date_byte) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
}

TEST_F(StationDateTest, SetTodayAlreadyLeavesTheFileAlone) {
  write_config();
  // Only the copy in memory gets today's date; the file keeps what write_config wrote. The call
  // with false then writes nothing, and the call with true writes all the same.
  std::memcpy(station_record.bytes + kStationDateSet, "12.24.26", kStationDateWidth);
  Bytes before = read_file_bytes(user_ / "UTCONFIG.DAT");
  EXPECT_EQ(update_station_date(false), 0);
  EXPECT_EQ(read_file_bytes(user_ / "UTCONFIG.DAT"), before);
  EXPECT_EQ(update_station_date(true), 0);
  EXPECT_EQ(date_at(read_file_bytes(user_ / "UTCONFIG.DAT"), kStationDate), "12.24.26");
}

TEST_F(StationDateTest, FailuresAreReportedAtTheirPlace) {
  // SetUp removed the file, so this call finds none. Passing true keeps a date already set from
  // ending the call early.
  EXPECT_EQ(update_station_date(true), kFopNotFound);
  EXPECT_NE(reported().find(shown(136, 1)), std::string::npos);
  // A file without this console's record.
  write_file_bytes(user_ / "UTCONFIG.DAT", Bytes(kStationRecordSize * 2, 0));
  // Two records end well before console 5's, which would start at position 6. The failed read must
  // leave the record in memory as it was.
  StationRecord before = station_record;
  EXPECT_EQ(update_station_date(true), kFopShort);
  EXPECT_NE(reported().find(shown(136, 5)), std::string::npos);
  EXPECT_EQ(std::memcmp(station_record.bytes, before.bytes, kStationRecordSize), 0);
}

}  // namespace
