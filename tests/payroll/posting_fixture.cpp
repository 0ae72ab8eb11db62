/*
 * Gives a test a freshly built company in a scratch folder and lets it add, change and read
 * records through the record layer, then post or clear in the test's own process. Most helpers
 * open the files they need through OpenFiles, work in the record buffer behind a handle, write it
 * back and close the files again. A handle has a single buffer, so a read replaces whatever was
 * being built there; much of the ordering below follows from that. SetUp points process-wide state
 * (run context, control record, terminal) at the new company, and TearDown must run before the
 * next one is built.
 */
#include "tests/payroll/posting_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "dialogs/message.h"
#include "payroll/chain.h"
#include "payroll/clear_run.h"
#include "payroll/control_record.h"
#include "payroll/date_range.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/history_key.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "payroll/update_run.h"
#include "payroll/update_transactions.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/field_access.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "tests/support/test_installation.h"
#include "tools/data_tool.h"
#include "tools/install_builder.h"

namespace fs = std::filesystem;

namespace {

// Counts the companies built by this process; together with the process id it keeps folder names
// apart, both between tests and between test programs running side by side.
std::atomic<int> companies{0};

// The index files an add to a data file keeps in step.
std::vector<int> indexes_of(int file) {
  static const std::map<int, std::vector<int>> indexes = {
      {kFileEmployeeMaster,
       {kFileEmployeeNumberIndex, kFileEmployeeNameIndex, kFileEmployeeSocialIndex}},
      {kFileWorkCompUnion, {kFileWorkCompUnionIndex}},
      {kFileCostCenterJob, {kFileCostCenterJobIndex}},
      {kFileTransactionHeaders, {kFileTransactionDateIndex}},
  };
  // A file that is not in the table has no index to keep, so the caller opens the data file alone;
  // the employee master, by contrast, is opened with three more.
  auto it = indexes.find(file);
  return it == indexes.end() ? std::vector<int>{} : it->second;
}

// Record 0 is the control record whichever file it is in, so it is tested before the file number.
int group_of(int file, int32_t record) {
  if (record == 0) return kControlGroup;
  return file == kFileCostCenterJob ? kCostCenterGroup : kEmployeeGroup;
}

// The files of |numbers| open for the life of the object.
class OpenFiles {
 public:
  // The handles get their full size before the loop because the requests keep pointers to the
  // elements; growing the vector later would leave open_files writing through stale pointers.
  explicit OpenFiles(std::vector<int> numbers) : handles_(numbers.size(), -1) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      requests_.push_back({numbers[i], 0, 0, &handles_[i]});
    }
    // File number 0 ends the list for both open_files and close_files.
    requests_.push_back({0, 0, 0, nullptr});
    try {
      ok_ = open_files("VNPY", "01", requests_.data()) == 0;
    } catch (const ReturnToDispatcher&) {
      // open_files may leave by an exception instead of a status. Both become ok() == false, so a
      // test reports a failed open rather than being unwound.
      ok_ = false;
    }
  }
  ~OpenFiles() {
    if (ok_) close_files(requests_.data());
  }
  bool ok() const { return ok_; }
  // Handles follow the order of the constructor's list: callers put the data file first and reach
  // it as f[0].
  int operator[](size_t i) const { return handles_[i]; }

 private:
  std::vector<int> handles_;
  std::vector<FileRequest> requests_;
  bool ok_ = false;
};

// Clears the record buffer: texts of |group| blank, the rest zero bytes.
void blank_record(int handle, int group) {
  clear_record_buffer(handle);
  for (FieldDesc* f = slot_fields(handle); f->field_no != kFieldTableEnd; ++f) {
    if (f->group == group && f->data_type == kTypeText)
      (void)put_field(group, f->field_no, "", handle);
  }
}

// Applies the fields in the order given, so a later entry for the same field wins. A failed ASSERT
// returns from this function only: the test is marked failed, but the caller still goes on to its
// next step.
void set_fields(int handle, int group, const std::vector<Set>& fields) {
  for (const Set& s : fields) {
    const char type = employee_field_type(handle, group, s.field);
    ASSERT_NE(type, 0) << "field " << s.field;
    int r = 0;
    if (s.is_text) {
      r = put_text_field(handle, group, s.field, s.text);
    } else if (std::strchr("IYJL", type) != nullptr) {
      // The field's own type, not the test's value, decides how a number is stored; a whole field
      // drops any fraction, so 7.9 is stored as 7.
      r = put_whole_field(handle, group, s.field, static_cast<int32_t>(s.number));
    } else {
      r = put_number_field(handle, group, s.field, s.number);
    }
    ASSERT_EQ(r, 0) << "field " << s.field;
  }
}

// Inserts the record in |handle|'s buffer into an owner's history chain in
// key order; returns its number. |refill| puts the record into the buffer
// again after the walk has read others.
int32_t insert_in_key_order(int owner_handle, int owner_group, int32_t owner, int handle,
                            bool deduction, int key_form, const std::function<void()>& refill) {
  const int history = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  uint8_t key[kHistoryKeyLength];
  // The new record's key is taken now, because the walk below reads other records into the same
  // buffer.
  EXPECT_EQ(history_record_key(handle, history, key_form, key), 0);
  // The owner's record must already be in its own buffer, as add_history leaves it; it is not read
  // here.
  RecordFields o(owner_handle, owner_group);
  const int first_field = deduction ? kFieldDeductionHistoryFirst : kFieldEarningsHistoryFirst;
  const int last_field = deduction ? kFieldDeductionHistoryLast : kFieldEarningsHistoryLast;
  int32_t first = o.whole(first_field);
  int32_t last = o.whole(last_field);
  int32_t at = last;
  // Walks back from the tail to the first record with a smaller key. Equal keys are passed over,
  // so a new 20 in a chain of 10, 20, 30 goes after 10 and before the old 20. With no smaller key,
  // or an empty chain, the walk ends at 0.
  while (at != 0) {
    EXPECT_EQ(record_op(kEmployeeGroup, at, handle, kOpGet), 0);
    uint8_t other[kHistoryKeyLength];
    history_record_key(handle, history, key_form, other);
    if (compare_history_keys(other, key) < 0) break;
    at = RecordFields(handle, kEmployeeGroup).whole(kFieldPrevious);
  }
  refill();
  int32_t added = 0;
  EXPECT_EQ(chain_insert_after(first, last, at, added, handle, kFieldNext, kFieldPrevious), 0);
  // The insert may have moved either end of the chain; the owner's record has to be written again
  // or its links would miss the new record.
  o.set_whole(first_field, first);
  o.set_whole(last_field, last);
  int32_t n = owner;
  EXPECT_EQ(record_op(owner_group, n, owner_handle, kOpPut), 0);
  return added;
}

}  // namespace

void PostingCompany::SetUp() {
  dir_ = fs::temp_directory_path() /
         ("vn_posting_" + std::to_string(::getpid()) + "_" + std::to_string(companies++));
  // Process ids come round again, so a folder left by an earlier run could have the same name.
  fs::remove_all(dir_);
  InstallOptions options;
  options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
  options.target = dir_.string();
  options.demo = company();
  if (with_programs()) {
    for (const char* program : kInstalledPrograms) {
      options.programs.push_back(std::string(VN_BIN_DIR) + "/" + program);
    }
  }
  std::string error;
  ASSERT_EQ(build_installation(options, error), 0) << error;
  use_installation(dir_);
  console_ = std::make_unique<ScriptedConsole>(make_pc_station());
  // From here on terminal output gathers in user_, which is where shown() takes it from.
  set_terminal_device(&user_);
  user_.output.clear();
  message_pending = false;
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.company, "01");
  // post() and clear() call the update program's code directly, so the run context has to carry
  // that program's version and number.
  std::strcpy(run_context.version, kUpdateVersion);
  run_context.program_number = kUpdateProgram;
  // This is a global of the process and could still hold the figures of the previous test's
  // company.
  control_record = ControlRecord{};
  // No filler employee exists in this company yet; leave_history_room adds one when first needed.
  filler_ = 0;
}

void PostingCompany::TearDown() {
  close_open_files();
  // Done while console_ still exists, since the terminal handed back belongs to it.
  set_terminal_device(&console_->terminal);
  console_.reset();
  message_pending = false;
  std::error_code ec;
  // The error code form keeps a failed removal from throwing out of the teardown.
  fs::remove_all(dir_, ec);
}

// Taking the text also empties it, so a second call returns nothing new. In a check's message,
// shown() runs only when that check fails; text from checks that passed stays until someone takes
// it.
std::string PostingCompany::shown() {
  std::string out;
  out.swap(user_.output);
  message_pending = false;
  return out;
}

int32_t PostingCompany::add(int file, const std::vector<Set>& fields) {
  std::vector<int> numbers = {file};
  for (int i : indexes_of(file)) numbers.push_back(i);
  OpenFiles f(numbers);
  EXPECT_TRUE(f.ok()) << shown();
  if (!f.ok()) return 0;
  blank_record(f[0], kEmployeeGroup);
  set_fields(f[0], kEmployeeGroup, fields);
  // The add puts the new record's number here; 0 comes back when the files could not be opened.
  int32_t n = 0;
  EXPECT_EQ(record_op(kEmployeeGroup, n, f[0], kOpAdd), 0) << shown();
  return n;
}

// Reads the record, replaces just the named fields and writes it back. Neighbours in a chain are
// not adjusted, which is how the damage tests can set a link that nothing answers.
void PostingCompany::change(int file, int32_t record, const std::vector<Set>& fields) {
  std::vector<int> numbers = {file};
  for (int i : indexes_of(file)) numbers.push_back(i);
  OpenFiles f(numbers);
  ASSERT_TRUE(f.ok()) << shown();
  const int group = group_of(file, record);
  ASSERT_EQ(record_op(group, record, f[0], kOpGet), 0) << shown();
  set_fields(f[0], group, fields);
  ASSERT_EQ(record_op(group, record, f[0], kOpPut), 0) << shown();
}

double PostingCompany::number(int file, int32_t record, int field) {
  OpenFiles f({file});
  EXPECT_TRUE(f.ok()) << shown();
  const int group = group_of(file, record);
  EXPECT_EQ(record_op(group, record, f[0], kOpGet), 0) << shown();
  const char type = employee_field_type(f[0], group, field);
  EXPECT_NE(type, 0) << "field " << field << " of file " << file;
  // strchr also finds the terminating zero of its list, so a type of 0, meaning no such field, has
  // to be ruled out first.
  if (type != 0 && std::strchr("IYJL", type) != nullptr) {
    int32_t v = 0;
    EXPECT_EQ(get_whole_field(f[0], group, field, &v), kFopOk);
    return v;
  }
  double v = 0;
  EXPECT_EQ(get_number_field(f[0], group, field, &v), kFopOk);
  return v;
}

std::string PostingCompany::text(int file, int32_t record, int field) {
  OpenFiles f({file});
  EXPECT_TRUE(f.ok()) << shown();
  const int group = group_of(file, record);
  EXPECT_EQ(record_op(group, record, f[0], kOpGet), 0) << shown();
  std::string v;
  EXPECT_EQ(get_text_field(f[0], group, field, &v), kFopOk);
  return v;
}

bool PostingCompany::in_use(int file, int32_t record) {
  OpenFiles f({file});
  EXPECT_TRUE(f.ok()) << shown();
  bool found = false;
  // A free record is an answer here, not an error: the status stays 0 and found tells the two
  // apart.
  EXPECT_EQ(read_if_in_use(f[0], group_of(file, record), record, &found), 0) << shown();
  return found;
}

// Takes the capacity straight from the header on disk, without opening the file through the record
// layer. It counts free places too, so the last place need not hold a record.
int32_t PostingCompany::places(int file) const {
  char name[16];
  std::snprintf(name, sizeof name, "VNPY01%02d.DAT", file);
  std::ifstream in(dir_ / "data" / name, std::ios::binary);
  uint8_t header[kHeaderSize] = {};
  in.read(reinterpret_cast<char*>(header), kHeaderSize);
  return decode_header(header).capacity;
}

std::vector<int32_t> PostingCompany::records_of(int file) {
  std::vector<int32_t> all;
  const int32_t n = places(file);
  // Starts at 1 to leave out the control record; the numbers come back in rising order.
  for (int32_t r = 1; r <= n; ++r) {
    if (in_use(file, r)) all.push_back(r);
  }
  return all;
}

std::vector<fs::path> PostingCompany::data_files() const {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "data")) names.push_back(entry.path());
  // Directory order is unspecified; sorting gives every caller the same sequence. The list is a
  // snapshot, so files created later are missing from it.
  std::sort(names.begin(), names.end());
  // The change log's anchors go with the log: a company put back without
  // them would read as a log cut short.
  names.push_back(dir_ / "user" / "VNPY0118.ANC");
  return names;
}

// Contents without names, and without the anchors file that data_files() adds. Two results compare
// by position, so they match only if the folder holds the same set of files both times.
std::vector<std::vector<uint8_t>> PostingCompany::file_bytes() const {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "data")) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::vector<std::vector<uint8_t>> bytes;
  for (const fs::path& name : names) {
    std::ifstream in(name, std::ios::binary);
    bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

int32_t PostingCompany::add_employee(const char* number, int type, const std::vector<Set>& fields) {
  std::vector<Set> all = {{kFieldEmployeeNumber, number},
                          {kFieldEmployeeName, std::string("EMPLOYEE ") + number},
                          {kFieldEmployeeType, static_cast<double>(type)},
                          {kFieldEmployeeStatus, "A"}};
  // The caller's fields come after the defaults, so a test can override any of them, such as the
  // status "A".
  all.insert(all.end(), fields.begin(), fields.end());
  return add(kFileEmployeeMaster, all);
}

int32_t PostingCompany::add_header(int32_t employee, int32_t date, const std::vector<Set>& fields) {
  // Read before f is opened, because text() opens and closes the employee master itself.
  const std::string number = text(kFileEmployeeMaster, employee, kFieldEmployeeNumber);
  OpenFiles f({kFileEmployeeMaster, kFileTransactionHeaders, kFileTransactionDateIndex});
  EXPECT_TRUE(f.ok()) << shown();
  if (!f.ok()) return 0;
  int32_t e = employee;
  EXPECT_EQ(record_op(kEmployeeGroup, e, f[0], kOpGet), 0) << shown();
  RecordFields emp(f[0], kEmployeeGroup);
  int32_t first = emp.whole(kFieldTransactionFirst);
  int32_t last = emp.whole(kFieldTransactionLast);
  blank_record(f[1], kEmployeeGroup);
  std::vector<Set> all = {{kFieldHeaderEmployee, static_cast<double>(employee)},
                          {kFieldHeaderEmployeeNumber, number},
                          {kFieldHeaderTransactionDate, static_cast<double>(date)},
                          {kFieldHeaderPaidDate, static_cast<double>(date)},
                          {kFieldHeaderPostable, 1}};
  all.insert(all.end(), fields.begin(), fields.end());
  set_fields(f[1], kEmployeeGroup, all);
  int32_t added = 0;
  // Passing the chain's last record as the place to insert after appends the header at the tail,
  // whatever its date; nothing here sorts by date.
  EXPECT_EQ(chain_insert_after(first, last, last, added, f[1], kFieldNext, kFieldPrevious), 0)
      << shown();
  emp.set_whole(kFieldTransactionFirst, first);
  emp.set_whole(kFieldTransactionLast, last);
  EXPECT_EQ(record_op(kEmployeeGroup, e, f[0], kOpPut), 0) << shown();
  return added;
}

int32_t PostingCompany::add_line(int32_t header, bool deduction, const std::vector<Set>& fields) {
  // add_lines returns one number per line, or a single 0 when the files do not open, so back() has
  // an element either way.
  return add_lines(header, deduction, {fields}).back();
}

std::vector<int32_t> PostingCompany::add_lines(int32_t header, bool deduction,
                                               const std::vector<std::vector<Set>>& lines) {
  std::vector<int32_t> added;
  OpenFiles f({kFileTransactionHeaders, kFileTransactionLines});
  EXPECT_TRUE(f.ok()) << shown();
  if (!f.ok()) return {0};
  int32_t h = header;
  EXPECT_EQ(record_op(kEmployeeGroup, h, f[0], kOpGet), 0) << shown();
  const int first_field = deduction ? kFieldHeaderFirstDeduction : kFieldHeaderFirstEarning;
  int32_t last = RecordFields(f[0], kEmployeeGroup).whole(first_field);
  for (int32_t at = last; at != 0;) {
    EXPECT_EQ(record_op(kEmployeeGroup, at, f[1], kOpGet), 0) << shown();
    last = at;
    at = RecordFields(f[1], kEmployeeGroup).whole(kFieldNext);
  }
  for (const std::vector<Set>& fields : lines) {
    blank_record(f[1], kEmployeeGroup);
    set_fields(f[1], kEmployeeGroup, fields);
    int32_t n = 0;
    EXPECT_EQ(record_op(kEmployeeGroup, n, f[1], kOpAdd), 0) << shown();
    if (last == 0) {
      RecordFields(f[0], kEmployeeGroup).set_whole(first_field, n);
      EXPECT_EQ(record_op(kEmployeeGroup, h, f[0], kOpPut), 0) << shown();
    } else {
      // The buffer still holds the line just added, so the previous tail is read back before its
      // next link is set. Only the first line of an empty chain is linked from the header instead.
      EXPECT_EQ(record_op(kEmployeeGroup, last, f[1], kOpGet), 0) << shown();
      RecordFields(f[1], kEmployeeGroup).set_whole(kFieldNext, n);
      EXPECT_EQ(record_op(kEmployeeGroup, last, f[1], kOpPut), 0) << shown();
    }
    last = n;
    added.push_back(n);
  }
  return added;
}

int32_t PostingCompany::add_history(int owner_file, int32_t owner, bool deduction,
                                    const std::vector<Set>& fields) {
  const int history = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  OpenFiles f({owner_file, history});
  EXPECT_TRUE(f.ok()) << shown();
  if (!f.ok()) return 0;
  const int owner_group = group_of(owner_file, owner);
  int32_t o = owner;
  EXPECT_EQ(record_op(owner_group, o, f[0], kOpGet), 0) << shown();
  // Stored in the record as the kind of its owner, and passed on below as the form of key the
  // chain is ordered by.
  const int kind = owner_file == kFileEmployeeMaster ? kOwnerEmployee : kOwnerCostCenter;
  // Runs twice: once so the key can be computed, and again from insert_in_key_order after its walk
  // has overwritten the buffer. It must therefore build the same record both times.
  auto fill = [&] {
    blank_record(f[1], kEmployeeGroup);
    set_fields(f[1], kEmployeeGroup,
               {{kFieldOwner, static_cast<double>(owner)},
                {deduction ? kFieldDeductionHistoryOwnerFile : kFieldEarningsHistoryOwnerFile,
                 static_cast<double>(kind)}});
    set_fields(f[1], kEmployeeGroup, fields);
  };
  fill();
  return insert_in_key_order(f[0], owner_group, owner, f[1], deduction, kind, fill);
}

std::vector<int32_t> PostingCompany::history_chain(int owner_file, int32_t owner, bool deduction) {
  std::vector<int32_t> chain;
  const int history = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  int32_t n = whole(owner_file, owner,
                    deduction ? kFieldDeductionHistoryFirst : kFieldEarningsHistoryFirst);
  // The bound ends the walk on a chain that loops back on itself; a result of 10000 records means
  // the chain was cut off there.
  while (n != 0 && chain.size() < 10000) {
    chain.push_back(n);
    n = whole(history, n, kFieldNext);
  }
  return chain;
}

void PostingCompany::leave_history_room(bool deduction, int32_t room) {
  const int history = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  // With a capacity of 100, 40 records in use and room 3, 60 places are free and 57 filler records
  // are added. Room can only be used up here, hence the check that enough is free.
  const int32_t free_now = whole(history, 0, kFieldCapacity) - whole(history, 0, kFieldRecordCount);
  ASSERT_GE(free_now, room);
  // One employee owns the filler of both history files, so the chains of the employees under test
  // stay as they were.
  if (filler_ == 0) filler_ = add_employee("FILLER", 1);
  const int code_field = deduction ? kFieldDeductionHistoryCode : kFieldEarningsHistoryPayType;
  for (int32_t i = 0; i < free_now - room; ++i) {
    add_history(kFileEmployeeMaster, filler_, deduction, {{code_field, 1000.0 + i}});
  }
}

void PostingCompany::free_history_room(bool deduction, int32_t count) {
  const int history = deduction ? kFileDeductionHistory : kFileEarningsHistory;
  // Needs the filler that leave_history_room made. The numbers are collected before anything is
  // deleted, so unlinking does not disturb the list being followed.
  const std::vector<int32_t> chain = history_chain(kFileEmployeeMaster, filler_, deduction);
  ASSERT_GE(chain.size(), static_cast<size_t>(count));
  OpenFiles f({kFileEmployeeMaster, history});
  ASSERT_TRUE(f.ok()) << shown();
  int32_t e = filler_;
  ASSERT_EQ(record_op(kEmployeeGroup, e, f[0], kOpGet), 0) << shown();
  RecordFields owner(f[0], kEmployeeGroup);
  const int first_field = deduction ? kFieldDeductionHistoryFirst : kFieldEarningsHistoryFirst;
  const int last_field = deduction ? kFieldDeductionHistoryLast : kFieldEarningsHistoryLast;
  int32_t first = owner.whole(first_field);
  int32_t last = owner.whole(last_field);
  for (int32_t i = 0; i < count; ++i) {
    // Each deletion takes the current head of the chain and updates first and last in memory; the
    // owner's record is written once, after the last of them.
    ASSERT_EQ(chain_unlink_delete(first, last, chain[i], f[1], kFieldNext, kFieldPrevious), 0)
        << shown();
  }
  owner.set_whole(first_field, first);
  owner.set_whole(last_field, last);
  ASSERT_EQ(record_op(kEmployeeGroup, e, f[0], kOpPut), 0) << shown();
}

RunOutcome PostingCompany::post(double from, double to, int headers_per_unit) {
  RunOutcome outcome;
  PostingRun run;
  run.headers_per_unit = headers_per_unit;
  // Each later step runs only while the status is 0, so the status returned is that of the first
  // step that failed.
  outcome.status = open_posting_files(run.files);
  if (outcome.status == 0) outcome.status = read_control_record(run.files.employees);
  run.date_from = from;
  run.date_to = to;
  if (outcome.status == 0) outcome.status = set_range_keys(run);
  if (outcome.status == 0) {
    outcome.status = post_transactions(run, nullptr, &outcome.count, &outcome.no_employee);
  }
  // Reached after a failure as well, so that the next run or helper can open the files again.
  close_posting_files(run.files);
  // Includes any text left untaken from before the run, not just the run's own.
  outcome.shown = shown();
  return outcome;
}

RunOutcome PostingCompany::clear(double from, double to, int headers_per_unit) {
  RunOutcome outcome;
  PostingRun run;
  run.headers_per_unit = headers_per_unit;
  outcome.status = open_posting_files(run.files);
  if (outcome.status == 0) outcome.status = read_control_record(run.files.employees);
  run.date_from = from;
  run.date_to = to;
  if (outcome.status == 0) outcome.status = set_range_keys(run);
  // Same preparation and date range as post(), but the headers are cleared; no_employee keeps its
  // initial value.
  if (outcome.status == 0) outcome.status = clear_transactions(run, nullptr, &outcome.count);
  close_posting_files(run.files);
  outcome.shown = shown();
  return outcome;
}

std::string PostingCompany::check(bool totals) const {
  std::ostringstream out;
  CheckOptions options;
  options.totals = totals;
  // An empty string means no problems, so comparing with "" makes a failing test print the whole
  // report.
  return check_company(dir_.string(), options, out) == 0 ? "" : out.str();
}
