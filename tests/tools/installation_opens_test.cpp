// The installation vninstall builds, opened through the system's own
// routines: the catalogue, the indexes, the message and help files and the
// station records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "dialogs/message.h"
#include "forms/field_input.h"
#include "payroll/employee_fields.h"
#include "payroll/payroll_files.h"
#include "payroll/quick_edit_fields.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "screen/format_entry.h"
#include "screen/screen_format.h"
#include "screen/station_config.h"
#include "screen/video_state.h"
#include "screen/window_table.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"
#include "services/run_context.h"
#include "services/station_record.h"
#include "shell/leave_program.h"
#include "shell/system_check.h"
#include "tests/support/console_fixture.h"
#include "tests/support/found_answer.h"
#include "tests/support/test_installation.h"
#include "tests/tools/install_fixture.h"
#include "tools/catalogue_compiler.h"
#include "tools/data_image.h"
#include "tools/data_tool.h"

namespace {

// Every message number the system reports.
const int kReportedMessages[] = {1,  2,  4,   5,   6,   7,   9,   10,  11,  12, 13, 14,
                                 21, 22, 25,  26,  31,  32,  33,  34,  35,  36, 37, 38,
                                 39, 42, 44,  46,  52,  55,  59,  62,  63,  66, 79, 84,
                                 94, 96, 101, 285, 286, 360, 361, 362, 363, 413};

// One installation is built for the whole suite, so its tests must not change the files; those
// that do belong in RecordLayerOnTheDemo, which builds anew for each test.
class BuiltInstallation : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite, and makes a new fixture object
  // for each test. The folder is therefore kept in a static member, which every such object can
  // reach.
  static void SetUpTestSuite() {
    dir_ = new fs::path(scratch_dir("opens"));
    std::string error;
    ASSERT_EQ(build_installation(install_options(*dir_), error), 0) << error;
    use_installation(*dir_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    // The message flag and the program prefix are global, so each test sets them afresh and does
    // not inherit what the test before it left.
    message_pending = false;
    std::strcpy(run_context.prefix, "VNPY");
  }
  void TearDown() override {
    close_open_files();
    console_.reset();
    message_pending = false;
  }

  // Takes the output gathered since the last call. Calls that drop the result are there to empty
  // it, so that the next check sees only its own output.
  std::string shown() { return take_shown(*console_); }

  static fs::path* dir_;
  std::unique_ptr<ScriptedConsole> console_;
};

fs::path* BuiltInstallation::dir_ = nullptr;

TEST_F(BuiltInstallation, CatalogueOpensEveryPayrollFile) {
  // A program opens at most fourteen files; the handle table holds twenty
  // with the standard ones, so the seventeen are opened in two runs.
  for (int from : {1, 10}) {
    // The first run opens files 1 to 9 and the second 10 to 17, so nine handles are enough. The
    // tenth request is room for the all-zero entry that ends the list.
    const int to = std::min(from + 8, kPayrollFileCount);
    int handles[9];
    FileRequest requests[10];
    int n = 0;
    for (int f = from; f <= to; ++f, ++n) requests[n] = {f, 0, 0, &handles[n]};
    requests[n] = {0, 0, 0, nullptr};
    // open_files can leave by an exception instead of returning a code. Both kinds are caught here
    // so that the failure carries the text on the screen.
    try {
      ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
    } catch (const ReturnToDispatcher&) {
      FAIL() << "open_files left the program: " << shown();
    } catch (const ProgramEnded&) {
      FAIL() << "open_files ended the program: " << shown();
    }
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(handles[i], 0) << "file " << from + i;
      // A valid handle is not enough: its slot must belong to the file asked for, or handles given
      // out in the wrong order would pass.
      EXPECT_EQ(file_slots[handles[i]].file_no, from + i);
    }
    // Only the first run has the employee master open, in handles[0]. Group 2 describes its
    // employee fields and group 1 its control fields, so both are looked up through the same
    // handle.
    if (from == 1) {
      // Every field the programs read by number is in the employee master.
      for (const EmployeeFieldInfo& e : kEmployeeFields) {
        EXPECT_NE(find_field(2, e.field, handles[0]), nullptr) << "employee field " << e.field;
      }
      for (int field :
           {kFieldHoursStoredHmm, kFieldHoursShownHmm, kFieldAmountDecimals, kFieldMinimumWage}) {
        EXPECT_NE(find_field(1, field, handles[0]), nullptr) << "control field " << field;
      }
    }
    EXPECT_EQ(shown(), "");
    // Called by hand to close the files of this run, so that the next one does not add its handles
    // to them; SetUp then supplies a new console.
    TearDown();
    SetUp();
  }
}

TEST_F(BuiltInstallation, IndexesAnswerTheSystemsSearches) {
  int master = -1, by_number = -1, by_name = -1, by_date = -1;
  FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                            {kFileEmployeeNumberIndex, 0, 0, &by_number},
                            {kFileEmployeeNameIndex, 0, 0, &by_name},
                            {kFileTransactionDateIndex, 0, 0, &by_date},
                            {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  for (int n : {1, 7, 23, kDemoEmployees}) {
    uint8_t key[kMaxKeyLength] = {};
    // Adding 1000000 and cutting off the first digit pads the number to six: 7 becomes 1000007 and
    // then 000007. This holds for numbers below 1000000.
    std::string number = std::to_string(1000000 + n).substr(1);
    std::memcpy(key, number.data(), 6);
    int32_t record = signed_answer(find_key(key, 6, kFindEqual, by_number));
    ASSERT_GT(record, 0) << number;
    // Reading the record found and comparing its own employee number catches an index entry that
    // points to the wrong place. get_field takes its value from the record this call fetched.
    ASSERT_EQ(record_op(2, record, master, kOpGet), 0) << shown();
    char text[8] = {};
    ASSERT_EQ(get_field(2, kFieldEmployeeNumber, text, master), 0);
    EXPECT_STREQ(text, number.c_str());
  }
  // Walking the name index from its smallest key meets every employee once.
  uint8_t key[kMaxKeyLength] = {};
  int count = 0;
  // A search of length 0 fits any key and so starts at the smallest. kFindNext goes on from there
  // with the same buffer, until an answer of zero or less ends the walk.
  for (int32_t r = signed_answer(find_key(key, 0, kFindEqual, by_name)); r > 0;
       r = signed_answer(find_key(key, 29, kFindNext, by_name)))
    ++count;
  EXPECT_EQ(count, kDemoEmployees);
  // The transaction date index is walked by date, then employee number.
  uint8_t date_key[kMaxKeyLength] = {};
  // No key bytes are compared at length 0, so a positive answer shows that the index holds at
  // least one transaction.
  int32_t first = signed_answer(find_key(date_key, 0, kFindEqual, by_date));
  EXPECT_GT(first, 0);
  EXPECT_EQ(shown(), "");
}

TEST_F(BuiltInstallation, EveryReportedMessageHasAText) {
  // Texts cached by an earlier test could hide what this installation's message file holds, so
  // they are marked as not loaded.
  message_cache_loaded = false;
  for (int n : kReportedMessages) {
    // From a cleared screen that the terminal shows, so the message's text
    // is sent whole (the terminal is sent what changed since it was last
    // sent).
    reset_screen();
    shown();
    // A window message throws away keys typed ahead and then waits for one;
    // the scripted console has none left and ends the program there.
    try {
      // FILE.DAT is there for texts with a %s to fill. When a window message ends the program, the
      // return value goes unchecked, but the checks of the text after the try block still run.
      EXPECT_EQ(show_message(1, n, "FILE.DAT"), n);
    } catch (const ProgramEnded&) {
    }
    std::string out = shown();
    EXPECT_EQ(out.find(kMessageFallbackText), std::string::npos)
        << "message " << n << " has no text";
    // The number is followed directly by R on the screen, as in 62R for message 62, which ties the
    // output to the message asked for.
    EXPECT_NE(out.find(std::to_string(n) + "R"), std::string::npos)
        << "message " << n << " shown as " << out;
  }
}

TEST_F(BuiltInstallation, EveryFrameworkHelpKeyHasAText) {
  struct Key {
    int program, section;
    char kind;
  };
  const Key keys[] = {{0, 0, kHelpMenu},    {0, 0, kHelpReturnPrompt}, {0, 0, kHelpLookup},
                      {0, 0, kHelpConfirm}, {0, 0, kHelpProductMenu},  {0, 12, kHelpMenu},
                      {0, 16, kHelpMenu},   {0, 19, kHelpMenu},        {0, 20, kHelpMenu},
                      {0, 21, kHelpMenu},   {0, 67, kHelpMenu},        {0, 69, kHelpMenu},
                      {0, 70, kHelpMenu},   {0, 78, kHelpMenu},        {0, 80, kHelpMenu},
                      {0, 84, kHelpMenu},   {0, 90, kHelpMenu}};
  // Removed so that the result does not depend on the environment the tests are run in.
  unsetenv("AHELP");
  for (const Key& k : keys) {
    // One key is queued for each text, because the scripted console ends the program when it is
    // asked for a key and has none left.
    console_->terminal.push("x");
    EXPECT_EQ(show_help(k.program, k.section, k.kind, 0), 0)
        << "no help for (" << k.program << ", " << k.section << ", " << k.kind << ") " << shown();
    shown();
  }
}

// F1 on any input field of any screen shows a text: the fields of every
// program's screen sections, and in the quick edit every field a line can
// be pointed at (its section, the field's number; hours as text).
TEST_F(BuiltInstallation, EveryInputFieldHasAHelpText) {
  struct Key {
    int program, section;
    char kind;
    int number;
  };
  std::vector<Key> keys;
  const std::string screens = dir_->string() + "/files/VNPYSCFM.DAT";
  for (int program : {12, 16, 19, 20, 21}) {
    ASSERT_EQ(load_screen_formats_from(screens.c_str(), "VNPYSCFM.DAT", program), 0) << shown();
    int fields = 0;
    // The table has no count; an entry of section kEndSection closes it.
    for (FormatEntry* e = screen_formats.table; entry_section(*e) != kEndSection; ++e) {
      if (!is_input_field(e)) continue;
      // The help key comes from the entry itself: its source byte serves as the kind and its data
      // number as the field number.
      keys.push_back({program, entry_section(*e), static_cast<char>(e->bytes[kFieldSource]),
                      entry_data_number(*e)});
      ++fields;
    }
    // Without this check a program whose formats gave no input fields would add no keys, and the
    // test would pass without looking at it.
    EXPECT_GT(fields, 0) << "program " << program << " has no input field";
    free_screen_formats();
  }
  for (int list_no = 1; list_no <= kFieldListCount; ++list_no) {
    const EmployeeFieldInfo& entry = field_list_entry(list_no);
    // Hours entries share one help key, number 1 of kHoursSection with the value source. The
    // others are asked for by their own section and field number, with the data source.
    if (is_hours_entry(list_no)) {
      keys.push_back({20, kHoursSection, kSourceValue, 1});
    } else {
      keys.push_back({20, entry.qe_section, kSourceData, entry.field});
    }
  }
  unsetenv("AHELP");
  std::strcpy(run_context.prefix, "VNPY");
  for (const Key& k : keys) {
    console_->terminal.push("x");
    EXPECT_EQ(show_help(k.program, k.section, k.kind, k.number), 0)
        << "no help for (" << k.program << ", " << k.section << ", " << k.kind << ", " << k.number
        << ") " << shown();
    shown();
  }
}

TEST_F(BuiltInstallation, EveryStationRecordLoads) {
  for (int console = 0; console < 32; ++console) {
    // The state is set by hand to an open console whose video is not ready, and only the console
    // number changes from one turn to the next.
    video_state.video_ready = false;
    video_state.console_open = true;
    video_state.console_number = console;
    // Cleared so that the bytes loaded for the previous console cannot satisfy the comparison for
    // this one.
    std::memset(station_record.bytes, 0, sizeof station_record.bytes);
    ASSERT_EQ(load_station_config(), 0) << "console " << console << ": " << shown();
    StationRecord expected = make_pc_station();
    // All 32 consoles are expected to have the PC colour station. The first 786 bytes are compared
    // as a block, and the description is checked as text.
    EXPECT_EQ(std::memcmp(station_record.bytes, expected.bytes, 786), 0) << "console " << console;
    EXPECT_EQ(station_text(station_record, kStationDescription, kStationDescriptionWidth),
              "PC COLOUR");
    shown();
  }
}

// The record layer works on the demo company as on any company: it reads
// every field as the builder stored it, adds an employee, re-indexes a
// changed name, and the data tool still finds nothing wrong.
class RecordLayerOnTheDemo : public ::testing::Test {
 protected:
  // Each test gets its own installation, since employees are added and changed here. The catalogue
  // is also read straight from its file, which lets a test work out expected values without the
  // record layer.
  void SetUp() override {
    dir_ = scratch_dir("interop");
    std::string error;
    ASSERT_EQ(build_installation(install_options(dir_), error), 0) << error;
    use_installation(dir_);
    console_ = std::make_unique<ScriptedConsole>(make_pc_station());
    message_pending = false;
    std::vector<uint8_t> bytes = file_bytes(dir_ / "user/VNPY01FR.DAT");
    ASSERT_TRUE(read_catalogue(bytes, catalogue_, error)) << error;
  }
  void TearDown() override {
    close_open_files();
    console_.reset();
    message_pending = false;
    fs::remove_all(dir_);
  }
  std::string shown() { return take_shown(*console_); }
  // Lets a test close its files before it ends, so that the data tool can go over them once the
  // record layer has let go of them.
  void TearDownFiles() { close_open_files(); }
  fs::path dir_;
  CatalogueSource catalogue_;
  std::unique_ptr<ScriptedConsole> console_;
};

TEST_F(RecordLayerOnTheDemo, GetFieldReadsEveryFieldAsBuilt) {
  int master = -1;
  FileRequest requests[] = {{kFileEmployeeMaster, kReadOnlyAccess, 0, &master}, {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  const CatFile* def = catalogue_.find(kFileEmployeeMaster);
  // The file is also read whole, which gives a second way to each field: get_field on one side,
  // field_text and field_number on the raw bytes on the other.
  std::vector<uint8_t> bytes = file_bytes(dir_ / "data/VNPY0101.DAT");
  for (int32_t n = 1; n <= kDemoEmployees; ++n) {
    ASSERT_EQ(record_op(2, n, master, kOpGet), 0) << shown();
    // The header takes the place of record 0, so record n starts at n * record_length without an
    // adjustment.
    const uint8_t* rec = bytes.data() + static_cast<size_t>(n) * def->record_length;
    for (const CatField& f : def->fields) {
      // Fields of other groups do not describe an employee's record, so reading them from one
      // would give meaningless values.
      if (f.group != 2) continue;
      uint8_t out[300] = {};
      ASSERT_EQ(get_field(2, f.number, out, master), 0);
      if (f.type == 'T') {
        EXPECT_EQ(trim_text(out, f.length), field_text(f, rec))
            << "record " << n << " field " << f.number;
        continue;
      }
      double got = 0;
      switch (f.type) {
        case 'D':
        case 'H':
          std::memcpy(&got, out, 8);
          break;
        case 'I':
          got = *reinterpret_cast<int16_t*>(out);
          break;
        case 'J':
        case 'L':
          got = *reinterpret_cast<int32_t*>(out);
          break;
        case 'Y':
          got = out[0];
          break;
      }
      EXPECT_EQ(got, field_number(f, rec)) << "record " << n << " field " << f.number;
    }
  }
}

TEST_F(RecordLayerOnTheDemo, AddedAndChangedEmployeesKeepTheFilesSound) {
  int master = -1, by_number = -1, by_name = -1, by_social = -1;
  FileRequest requests[] = {{kFileEmployeeMaster, 0, 0, &master},
                            {kFileEmployeeNumberIndex, 0, 0, &by_number},
                            {kFileEmployeeNameIndex, 0, 0, &by_name},
                            {kFileEmployeeSocialIndex, 0, 0, &by_social},
                            {0, 0, 0, nullptr}};
  ASSERT_EQ(open_files("VNPY", "01", requests), 0) << shown();
  // A new employee through record_op 'A'.
  fill_record_buffer(master);
  int32_t zero = 0;
  // A new employee has no history and no transactions yet. Record 0 is a file's header, so a link
  // of 0 cannot be taken for an entry.
  for (int link :
       {kFieldDeductionHistoryFirst, kFieldDeductionHistoryLast, kFieldEarningsHistoryFirst,
        kFieldEarningsHistoryLast, kFieldTransactionFirst, kFieldTransactionLast}) {
    ASSERT_EQ(put_field(2, link, &zero, master), 0);
  }
  ASSERT_EQ(put_field(2, kFieldEmployeeNumber, "900001", master), 0);
  ASSERT_EQ(put_field(2, kFieldEmployeeName, "AARDVARK, ANNA", master), 0);
  ASSERT_EQ(put_field(2, kFieldSocialSecurity, "000-00-0001", master), 0);
  double nothing = 0;
  // Hours and income start at zero for month, quarter and year, so that the new employee adds
  // nothing to the totals checked at the end.
  for (int base : {kFieldMtdHours, kFieldQtdHours, kFieldYtdHours}) {
    ASSERT_EQ(put_field(2, base + kPeriodOffsetHours, &nothing, master), 0);
    ASSERT_EQ(put_field(2, base + kPeriodOffsetIncome, &nothing, master), 0);
  }
  // record_op puts the number of the place it took into this variable, which must be the one right
  // after the demo's employees.
  int32_t added = 0;
  ASSERT_EQ(record_op(2, added, master, kOpAdd), 0) << shown();
  EXPECT_EQ(added, kDemoEmployees + 1);
  // A changed name moves the employee in the name index.
  int32_t seventh = 7;
  // The record has to be fetched before the name is changed: put_field alters the record in the
  // buffer, and kOpPut stores that buffer. With another record in it, employee 7 would be
  // overwritten.
  ASSERT_EQ(record_op(2, seventh, master, kOpGet), 0) << shown();
  ASSERT_EQ(put_field(2, kFieldEmployeeName, "ZZYZX, ZOE", master), 0);
  ASSERT_EQ(record_op(2, seventh, master, kOpPut), 0) << shown();
  uint8_t key[kMaxKeyLength] = {};
  std::memcpy(key, "ZZYZX, ZOE", 10);
  EXPECT_EQ(signed_answer(find_key(key, 10, kFindEqual, by_name)), 7);
  // The buffer still holds the ten bytes of the name and the number fills only six, so the rest is
  // cleared before it is used again.
  std::memset(key, 0, sizeof key);
  std::memcpy(key, "900001", 6);
  EXPECT_EQ(signed_answer(find_key(key, 6, kFindEqual, by_number)), added);
  // The files are closed before the data tool opens the company by its folder.
  TearDownFiles();
  CheckOptions options;
  // Totals are checked as well as the structure of the files. The tool's report becomes the
  // failure text, and an answer of 0 means that it found nothing wrong.
  options.totals = true;
  std::ostringstream out;
  EXPECT_EQ(check_company(dir_.string(), options, out), 0) << out.str();
}

}  // namespace
