// The change log through the record layer from this process: it only grows
// at its end, its entries read back as written, and vndata's log and check
// find every altered or damaged record without being led astray by it.
#include "payroll/change_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/change_log_entry.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/journal.h"
#include "records/log_file.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "services/failure_report.h"
#include "tests/payroll/payroll_fixture.h"
#include "tools/change_log_tool.h"

namespace {

namespace fs = std::filesystem;

// The record layer's reports, taken down as they come (a program shows
// them in a window that waits for a key).
std::string reports;

// Writes one report as place, slash, number, blank, text and semicolon, so a test can compare the
// whole run of reports as one string: place 58, number 400 and the log's file name give "58/400
// VNPY0118.DAT;". A null text is taken as empty, because a std::string must not be built up from a
// null pointer.
int take_report(int place, int number, const char* text) {
  reports += std::to_string(place) + "/" + std::to_string(number) + " " + (text ? text : "") + ";";
  return number;
}

// Gives each test a log that holds its header record and no entries. The request list and the two
// handles are members because open_both() fills them and the tests later pass the same list to
// close_files().
class ChangeLog : public PayrollFiles {
 protected:
  void SetUp() override {
    PayrollFiles::SetUp();
    run_context.program_number = 20;
    // The string is shared by the tests of this file, so what an earlier test left in it has to go
    // before reports are compared.
    reports.clear();
    install_failure_reporters({take_report, nullptr, nullptr, nullptr, nullptr});
    // Replaces the log before anything has it open. The 128 bytes written must not be more than
    // empty_log() returns, which is kChangeLogRecordSize of them.
    std::ofstream(path(), std::ios::binary | std::ios::trunc).write(empty_log().data(), 128);
  }

  void TearDown() override {
    // show_message goes back in place of take_report first, so later tests in the process do not
    // go on collecting into this file's string.
    install_failure_reporters({show_message, nullptr, nullptr, nullptr, nullptr});
    PayrollFiles::TearDown();
  }

  static fs::path path() { return *dir_ / "data/VNPY0118.DAT"; }

  // A log without entries is still one record long: record 0 holds the encoded header of a default
  // DataFileHeader at its start and zeros behind it. The first entry therefore lands in record 1.
  static std::string empty_log() {
    std::string bytes(kChangeLogRecordSize, '\0');
    DataFileHeader h;
    encode_header(h, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
  }

  // Opens the employee master and the log.
  bool open_both() {
    // The opened handles are written through the pointers into employees_ and log_. The entry with
    // file 0 ends the list and must stay last.
    requests_[0] = {kFileEmployeeMaster, 0, 0, &employees_};
    requests_[1] = {kFileChangeLog, 0, 0, &log_};
    requests_[2] = {0, 0, 0, nullptr};
    return open(requests_);
  }

  // An entry for one name change of employee 000003. The two texts are the only part that the
  // tests vary; the stamp is taken at the call, so comparisons have to leave it out.
  ChangeLogEntry field_entry(const std::string& old_text, const std::string& new_text) {
    ChangeLogEntry e;
    e.stamp = change_log_stamp();
    e.file = kFileEmployeeMaster;
    e.record_no = 3;
    e.employee = "000003";
    e.field = kFieldEmployeeName;
    e.label = "Employee Name";
    e.old_text = old_text;
    e.new_text = new_text;
    return e;
  }

  // Reads the log with a stream of its own, past the record layer, so the tests compare what the
  // file holds. The empty braces make the iterator that marks the end of the stream.
  static std::string file_bytes() {
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Truncating matters here: when fewer bytes are written than the file held, the file becomes
  // shorter, which the cases with a cut log depend on.
  static void write_bytes(const std::string& bytes) {
    std::ofstream(path(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(bytes.size()));
  }

  // Runs the log tool in this process with its output and its errors kept apart. Both strings are
  // filled whatever the result is, so a test can look at the message of a call that failed.
  static int show(const LogOptions& options, std::string* out, std::string* err) {
    std::ostringstream o, e;
    const int rc = show_change_log(dir_->string(), options, o, e);
    *out = o.str();
    *err = e.str();
    return rc;
  }

  FileRequest requests_[3];
  int employees_ = -1;
  int log_ = -1;
};

TEST_F(ChangeLog, EntriesReadBackAsWrittenAndARunsLongTextSpansItsRecords) {
  ASSERT_TRUE(open_both()) << reports;
  ASSERT_EQ(log_run(log_, field_entry("SMITH, JOHN", "SMITH, JOAN")), 0) << reports;
  // A run's entry opens the log itself.
  close_files(requests_);
  RunLog run;
  run.start(kEntryChangeRun, 0, 0);
  run.entry.count1 = 30;
  run.entry.count2 = 60;
  std::string text;
  // Nine lines of 18 characters and five of 19 make a text of 257 characters that ends in a blank.
  for (int line = 1; line <= 14; ++line) text += "line " + std::to_string(line) + ": 44 *1.05; ";
  run.entry.text = text;
  ASSERT_EQ(run.write_part(true, 0), 0) << reports;

  std::string out, err;
  LogOptions options;
  options.machine = true;
  ASSERT_EQ(show(options, &out, &err), 0) << err;
  std::istringstream lines(out);
  std::string first, second, none;
  std::getline(lines, first);
  std::getline(lines, second);
  // A third line must not come: the records that carry on the run's text are joined into the line
  // of their run.
  EXPECT_FALSE(std::getline(lines, none)) << out;
  // The match begins at the tab before the program, as the stamp in front of it differs from run
  // to run. VNPY20 comes from the program number 20 set in SetUp().
  EXPECT_NE(
      first.find("\tVNPY20\tfield\t1\t3\t000003\t17\tEmployee Name\tSMITH, JOHN\tSMITH, JOAN"),
      std::string::npos)
      << first;
  // The loop leaves a blank behind the last semicolon. Without it the expected text is found
  // whether or not the tool prints that blank.
  text.erase(text.find_last_not_of(' ') + 1);
  EXPECT_NE(second.find("\tchange\t00/00/00\t00/00/00\t30\t60\tdone\t" + text), std::string::npos)
      << second;
  // The header, the field entry and the start of the run entry take three records, so a size above
  // four means that at least two more hold the rest of the text.
  EXPECT_GT(file_bytes().size(), 4u * kChangeLogRecordSize) << "the text took more records";
  EXPECT_EQ(check(), "");
}

TEST_F(ChangeLog, NoProgramChangesAnEarlierEntry) {
  ASSERT_TRUE(open_both()) << reports;
  ASSERT_EQ(log_run(log_, field_entry("A", "B")), 0) << reports;
  // The bytes after one good entry are the measure for the whole test: every refused call below
  // must leave them as they are.
  const std::string logged = file_bytes();
  for (char letter : {kOpPut, kOpPutReindex, kOpAdd, kOpDelete}) {
    SCOPED_TRACE(std::string("record_op ") + letter);
    int32_t n = 1;
    // Cleared for each letter, so that the comparison below sees the one report of this call and
    // not those of the letters before it.
    reports.clear();
    EXPECT_EQ(record_op(kEmployeeGroup, n, log_, letter), kErrLogEntryFixed);
    EXPECT_EQ(reports, "58/400 VNPY0118.DAT;");
  }
  uint8_t record[kChangeLogRecordSize] = {'F'};
  EXPECT_EQ(unit_write(record, 1, kChangeLogRecordSize, log_), kErrLogEntryFixed)
      << "outside a unit";
  // The same write is tried again within a unit, since a unit could otherwise collect it and carry
  // it out at its end. The unit still ends with 0, and the file comparison after it shows that
  // nothing was carried out.
  ASSERT_EQ(begin_unit(), 0);
  EXPECT_EQ(unit_write(record, 1, kChangeLogRecordSize, log_), kErrLogEntryFixed) << "inside one";
  EXPECT_EQ(unit_extend(log_, 10, record), kErrLogEntryFixed);
  EXPECT_EQ(end_unit(), 0);
  EXPECT_EQ(file_bytes(), logged);
  close_files(requests_);
  EXPECT_EQ(check(), "");
}

// A put and its entries are one unit: when the entries cannot be written,
// the record is not changed either.
TEST_F(ChangeLog, ASaveWhoseEntryFailsIsNotSaved) {
  ASSERT_TRUE(open_both()) << reports;
  int32_t n = 5;
  ASSERT_EQ(record_op(kEmployeeGroup, n, employees_, kOpGet), 0) << reports;
  EmployeeRecord e{employees_, n};
  const std::string name = employee_text(e, kFieldEmployeeName);
  // Changes the name in the record's fields in memory; the file would get it with the put that
  // put_employee_logged() makes.
  ASSERT_EQ(put_text_field(employees_, kEmployeeGroup, kFieldEmployeeName, "NEVER SAVED"), 0);
  // A header that counts one record more than the file holds.
  std::string bytes = file_bytes();
  DataFileHeader h;
  h.next_free = 2;
  h.record_count = h.capacity = h.highest_record = 1;
  encode_header(h, reinterpret_cast<uint8_t*>(bytes.data()));
  // The log stays open through log_ while its bytes are replaced, so the damage appears between
  // the opening and the save.
  write_bytes(bytes);
  int fields = -1;
  EXPECT_EQ(put_employee_logged(employees_, n, log_, &fields), kMsgLogDamaged);
  // The count starts at -1, so a 0 shows that the call set it and logged no field.
  EXPECT_EQ(fields, 0);
  EXPECT_EQ(reports, "58/401 VNPY0118.DAT;");
  // Reading the record again replaces the unsaved name in the fields, so the next comparison is
  // with the name on file.
  ASSERT_EQ(record_op(kEmployeeGroup, n, employees_, kOpGet), 0) << reports;
  EXPECT_EQ(employee_text(e, kFieldEmployeeName), name);
  close_files(requests_);
  write_bytes(empty_log());
}

TEST_F(ChangeLog, AnAlteredEntryIsFoundByItsChecksum) {
  ASSERT_TRUE(open_both()) << reports;
  for (const char* name : {"FIRST", "SECOND", "THIRD"}) {
    ASSERT_EQ(log_run(log_, field_entry("OLD", name)), 0) << reports;
  }
  close_files(requests_);
  ASSERT_EQ(check(), "");
  const std::string logged = file_bytes();
  // The place of the new text within a field entry's record. Record 0 is the header, so entry 2
  // begins at twice the record size, and its "SECOND" becomes "ZECOND" below.
  constexpr size_t kNewTextAt = 85;
  // The new text of entry 2 changed, its checksum left: entry 2 is named.
  std::string altered = logged;
  altered[2 * kChangeLogRecordSize + kNewTextAt] = 'Z';
  write_bytes(altered);
  std::string report = check();
  EXPECT_NE(report.find("record 2: its checksum does not follow"), std::string::npos) << report;
  // Record 3 still fits, because its checksum follows from the one stored in record 2, and that
  // was not touched.
  EXPECT_EQ(report.find("record 3"), std::string::npos) << report;
  // Its checksum made to fit as well: the next record's no longer does.
  auto* bytes = reinterpret_cast<uint8_t*>(altered.data());
  // The checksum is the last kLogChecksumSize bytes of a record, and each is worked out from the
  // one before it. The one of record 1 is read here to work out a fitting one for the altered
  // record 2.
  const uint64_t before = get_be64(bytes + 2 * kChangeLogRecordSize - kLogChecksumSize);
  put_be64(bytes + 3 * kChangeLogRecordSize - kLogChecksumSize,
           log_checksum(before, bytes + 2 * kChangeLogRecordSize, kChangeLogRecordSize));
  write_bytes(altered);
  report = check();
  EXPECT_EQ(report.find("record 2:"), std::string::npos) << report;
  EXPECT_NE(report.find("record 3: its checksum does not follow"), std::string::npos) << report;
  std::string out, err;
  // The log command checks the chain as well: it ends with 1 and names the same record.
  EXPECT_EQ(show(LogOptions{}, &out, &err), 1);
  EXPECT_NE(err.find("record 3"), std::string::npos) << err;
  write_bytes(logged);
}

// Whatever the file holds, vndata log and check read it within its size
// and say what is wrong.
TEST_F(ChangeLog, ADamagedLogIsReportedAndShownAsFarAsItReads) {
  ASSERT_TRUE(open_both()) << reports;
  // The new text carries an escape sequence and a tab, which the end of the test looks for in the
  // output.
  ASSERT_EQ(log_run(log_, field_entry("OLD", "NEW\x1b[2J\tTAB")), 0) << reports;
  close_files(requests_);
  RunLog run;
  run.start(kEntryChangeRun, 0, 0);
  run.entry.text = std::string(300, 'x');
  ASSERT_EQ(run.write_part(true, 0), 0) << reports;
  const std::string logged = file_bytes();
  const size_t r = kChangeLogRecordSize;
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  // Writes over as many bytes as it is given, so the file keeps its size and a case differs from
  // the good log in these bytes alone.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = logged;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Record 0 is the header, record 1 the field entry and record 2 the run entry. Cutting at 2 * r
  // + 40 leaves 40 bytes of record 2, while cutting at 2 * r leaves whole records but fewer than
  // the header counts. An "F" at 2 * r turns the run entry into a continuation that follows a
  // field entry.
  const Case cases[] = {
      {"cut in a record", logged.substr(0, 2 * r + 40), "not a whole number of records"},
      {"cut after a record", logged.substr(0, 2 * r), "the file holds"},
      {"header zeroed", with(0, std::string(16, '\0')), "header counts"},
      {"unknown kind", with(r, "Q"), "of no kind of entry"},
      {"free record", with(r, std::string(6, '\xff')), "is free"},
      {"more text without its run", with(2 * r, "F"), "continues no run entry"},
      {"shorter than a header", logged.substr(0, r - 3), "shorter than its record 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(c.bytes);
    std::string out, err;
    EXPECT_NE(show(LogOptions{}, &out, &err), 0);
    EXPECT_NE(err.find(c.problem), std::string::npos) << err;
    EXPECT_NE(check(), "");
  }
  write_bytes(logged);
  std::string out, err;
  ASSERT_EQ(show(LogOptions{}, &out, &err), 0) << err;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no control reaches the terminal";
  // The escape and the tab each show as a question mark, and the printable "[2J" between them
  // stays.
  EXPECT_NE(out.find("NEW?[2J?TAB"), std::string::npos) << out;
}

// Old and new values as their fields show them; two different stored
// values never read alike.
TEST(ChangeLogValues, EachTypeReadsAsItsFieldShowsIt) {
  auto stored = [](char type, int length, const void* value) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    encode_field(type, length, value, bytes.data());
    return bytes;
  };
  const double rate = 12.5, finer = 12.3456, days = 3, hours = 7.5;
  const int16_t dept = -40;
  const int32_t day = parse_log_date("12.25.26"), none = 0;
  const uint8_t dependents = 3;
  // The two pay rates show the rule for decimals: 12.5 is filled up to 12.50, but 12.3456 is
  // written in full, since 12.35 would read like another stored value. Day number 0 stands for no
  // date.
  const struct Case {
    const char* name;
    int field;
    char type;
    int length;
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {"text, trailing blanks off", kFieldEmployeeName, 'T', 25, stored('T', 25, "SMITH, JOHN"),
       "SMITH, JOHN"},
      {"rate with its decimals", kFieldRegularPayRate, 'D', 8, stored('D', 8, &rate), "12.50"},
      {"rate finer than its decimals", kFieldRegularPayRate, 'D', 8, stored('D', 8, &finer),
       "12.3456"},
      {"days", kFieldMtdHours + 1, 'D', 8, stored('D', 8, &days), "3.00"},
      {"a date of the dot series", kFieldHireDate, 'J', 4, stored('J', 4, &day), "12.25.26"},
      {"no date", kFieldHireDate, 'J', 4, stored('J', 4, &none), "00/00/00"},
      {"a whole number", kFieldHomeDept, 'I', 2, stored('I', 2, &dept), "-40"},
      {"a byte", kFieldDependents, 'Y', 1, {dependents}, "3"},
      {"hours in the stored form", kFieldOvertimeHours, 'H', 8, stored('H', 8, &hours), "7.5000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_value_text(c.field, c.type, c.length, c.bytes.data()), c.text) << c.name;
  }
}

}  // namespace
