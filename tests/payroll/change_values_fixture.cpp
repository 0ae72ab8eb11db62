/*
 * Builds a throwaway payroll installation in the temporary directory once per suite and lets tests
 * compare its employees before and after a run. The program under test runs as a separate process
 * in a pseudo-terminal, while this process opens the same files through the record layer. SetUp
 * needs the directory that build made, and derives the field offsets on which every later decoding
 * and comparison rests. A test takes one snapshot, runs a session to its end, takes a second and
 * has the two compared. The helpers here close the master again before they return, so that a
 * session can then open it.
 */
#include "tests/payroll/change_values_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "dialogs/message.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "shell/leave_program.h"
#include "tests/support/found_answer.h"
#include "tests/support/test_installation.h"
#include "text/number_text.h"
#include "tools/data_tool.h"

namespace {

constexpr int kPromptRow = 22;
constexpr char kMenu[] = "Quit,Change";

// Opens the employee master and its number index from this process.
struct OpenMaster {
  int master = -1;
  int by_number = -1;
  // The requests point at this object's own handles, so a copied OpenMaster would still refer to
  // the handles of the first. The all-zero entry closes the list.
  FileRequest requests[3] = {{kFileEmployeeMaster, 0, 0, &master},
                             {kFileEmployeeNumberIndex, kReadOnlyAccess, 0, &by_number},
                             {0, 0, 0, nullptr}};
  bool opened = false;
  OpenMaster() {
    try {
      opened = open_files("VNPY", "01", requests) == 0;
    } catch (const ReturnToDispatcher&) {
      opened = false;
    }
  }
  // Closing at scope end also covers a helper that leaves early through an ASSERT.
  ~OpenMaster() { close_files(requests); }
  // The first field's data is taken as the start of the record buffer, and the stored offsets
  // count from there.
  uint8_t* image() const { return field_data(slot_fields(master)[0]); }
  int length() const { return slot_of(master)->record_length; }
};

}  // namespace

void ChangeValuesInstallation::build(DemoOptions demo, const std::string& name) {
  // The process id keeps test processes running side by side in separate directories. dir_ is set
  // before anything can fail, so remove() also clears up after a failed build.
  dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                   ("vn_change_" + name + "_" + std::to_string(::getpid())));
  std::filesystem::remove_all(*dir_);
  InstallOptions options;
  options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
  options.target = dir_->string();
  options.demo = demo;
  std::string error;
  ASSERT_EQ(build_installation(options, error), 0) << error;
}

// Does nothing when no directory was built or it is already gone.
void ChangeValuesInstallation::remove() {
  if (dir_ == nullptr) return;
  std::filesystem::remove_all(*dir_);
  delete dir_;
  dir_ = nullptr;
}

void ChangeValuesInstallation::SetUp() {
  ASSERT_NE(dir_, nullptr);
  use_installation(*dir_);
  console_ = std::make_unique<ScriptedConsole>(make_pc_station());
  message_pending = false;
  std::strcpy(run_context.prefix, "VNPY");
  std::strcpy(run_context.company, "01");
  // The master is open only to learn the record's layout and closes when SetUp returns.
  OpenMaster m;
  ASSERT_TRUE(m.opened) << shown();
  fields_.clear();
  const uint8_t* base = m.image();
  for (FieldDesc* d = slot_fields(m.master); d->field_no != kFieldTableEnd; ++d) {
    if (d->group != kEmployeeGroup) continue;
    // The offset is a distance, not a pointer, so it stays valid after the master is closed: a
    // field whose data lies 40 bytes past base gets offset 40 in every image.
    fields_.push_back({d->field_no, static_cast<char>(d->data_type),
                       static_cast<int>(field_data(*d) - base), d->length});
  }
}

void ChangeValuesInstallation::TearDown() {
  // A test that left through an ASSERT may still hold files it opened itself; the next test must
  // find them free.
  close_open_files();
  console_.reset();
  message_pending = false;
}

PtyOptions ChangeValuesInstallation::options(int console, bool sync) const {
  PtyOptions o;
  o.argv = {pty_bin("VNPY0802"), "VNPY2102.OVR"};
  o.env = {{"AUSER", dir_->string() + "/user/"},
           {"APROGS", dir_->string() + "/progs/"},
           {"AFILES", dir_->string() + "/files/"},
           {"TERMNO", std::to_string(console)}};
  // Syncing is switched off unless asked for; a test that makes a sync fail has to pass true.
  if (!sync) o.env.push_back({"AFSYNC", "0"});
  o.working_dir = dir_->string();
  return o;
}

// A failed ASSERT leaves only this function, and the calling test goes on.
void ChangeValuesInstallation::start(PtySession& s) {
  ASSERT_TRUE(s.started()) << s.start_error();
  ASSERT_TRUE(s.wait_for_row_text(kPromptRow, kMenu)) << s.screen_dump();
}

void ChangeValuesInstallation::finish(PtySession& s) {
  s.hangup();
  // Waiting matters: until the process has ended it may still hold the files that the test reads
  // next.
  s.wait_for_exit();
}

EmployeeImages ChangeValuesInstallation::employees() {
  EmployeeImages all;
  OpenMaster m;
  EXPECT_TRUE(m.opened) << shown();
  if (!m.opened) return all;
  uint8_t key[kMaxKeyLength] = {};
  int key_length = 0;
  // Only the key length is wanted from this call; the key bytes it builds are cleared right after.
  EXPECT_EQ(build_key(key, &key_length, 0, m.master, m.by_number), 0) << shown();
  std::memset(key, 0, sizeof key);
  const StoredField& number = field(16);
  for (;;) {
    int32_t record = signed_answer(find_key(key, key_length, kFindNext, m.by_number));
    // Zero and negative answers both end the walk.
    if (record <= 0) break;
    int32_t r = record;
    EXPECT_EQ(record_op(kEmployeeGroup, r, m.master, kOpGet), 0) << shown();
    StoredEmployee e;
    e.record = record;
    e.bytes.assign(m.image(), m.image() + m.length());
    // The map key is the number's full stored width, unlike the trimmed text value() gives, so
    // tests look employees up as "000030".
    std::string key_text(reinterpret_cast<const char*>(e.bytes.data()) + number.offset,
                         static_cast<size_t>(number.length));
    all[key_text] = e;
  }
  return all;
}

const StoredField& ChangeValuesInstallation::field(int number) const {
  for (const StoredField& f : fields_)
    if (f.number == number) return f;
  // An unknown number fails the test but still has to return a reference, so the first field
  // stands in. This needs the list SetUp filled.
  ADD_FAILURE() << "no field " << number;
  return fields_.front();
}

FieldValue ChangeValuesInstallation::value(const StoredEmployee& e, int number) const {
  const StoredField& f = field(number);
  const uint8_t* stored = e.bytes.data() + f.offset;
  FieldValue v;
  switch (f.type) {
    case 'T': {
      std::string text(reinterpret_cast<const char*>(stored), static_cast<size_t>(f.length));
      while (!text.empty() && text.back() == ' ') text.pop_back();
      v.text = text;
      break;
    }
    case 'D':
    case 'H': {
      // The variable decoded into must match the type code: a double here, 16 bits for I, 32 bits
      // for J and L.
      decode_field(f.type, f.length, stored, &v.number);
      break;
    }
    case 'I': {
      int16_t n = 0;
      decode_field(f.type, f.length, stored, &n);
      v.number = n;
      break;
    }
    case 'J':
    case 'L': {
      int32_t n = 0;
      decode_field(f.type, f.length, stored, &n);
      v.number = n;
      break;
    }
    default:
      // Other types are read as one unsigned byte, so their values run from 0 to 255.
      v.number = stored[0];
      break;
  }
  return v;
}

void ChangeValuesInstallation::expect_changed(
    const EmployeeImages& before, const EmployeeImages& after,
    const std::function<bool(const StoredEmployee&)>& selected,
    const std::map<int, FieldChange>& changes, bool some_left) const {
  const int chosen = compare_employees(
      before, after, selected, [&changes](const StoredEmployee&) { return changes; }, some_left);
  // With no changes given, nobody needs to be selected; tests use this to show that a run left
  // everything as it was.
  if (!changes.empty()) {
    EXPECT_GT(chosen, 0) << "no employee was selected";
  }
}

void ChangeValuesInstallation::expect_changed_each(
    const EmployeeImages& before, const EmployeeImages& after,
    const std::function<bool(const StoredEmployee&)>& selected, const EmployeeChanges& changes_of,
    bool some_left) const {
  EXPECT_GT(compare_employees(before, after, selected, changes_of, some_left), 0)
      << "no employee was selected";
}

int ChangeValuesInstallation::compare_employees(
    const EmployeeImages& before, const EmployeeImages& after,
    const std::function<bool(const StoredEmployee&)>& selected, const EmployeeChanges& changes_of,
    bool some_left) const {
  // The loop below walks only the employees of before, so an added one shows up only in this
  // count.
  EXPECT_EQ(before.size(), after.size());
  int chosen = 0;
  int left = 0;
  for (const auto& [number, b] : before) {
    auto found = after.find(number);
    if (found == after.end()) {
      ADD_FAILURE() << "employee " << number << " is gone";
      continue;
    }
    const StoredEmployee& a = found->second;
    EXPECT_EQ(a.record, b.record) << number;
    // A working copy of the new bytes. Each expected change is checked and then overwritten with
    // its old bytes, so whatever still differs was not expected. A rate going from 10.00 to 10.50
    // as wanted is put back to 10.00, and the copy then equals the old record.
    std::vector<uint8_t> rest = a.bytes;
    if (selected(b)) {
      ++chosen;
      for (const auto& [field_no, change] : changes_of(b)) {
        // The wanted value is worked out from the employee before the run, as is the selection.
        const FieldValue want = change(value(b, field_no));
        const FieldValue got = value(a, field_no);
        EXPECT_EQ(got.text, want.text) << "employee " << number << " field " << field_no;
        EXPECT_NEAR(got.number, want.number, 1e-9)
            << "employee " << number << " field " << field_no;
        const StoredField& f = field(field_no);
        std::memcpy(rest.data() + f.offset, b.bytes.data() + f.offset,
                    static_cast<size_t>(f.length));
      }
    } else {
      ++left;
    }
    if (rest != b.bytes) {
      // The fields are compared first so that a failure names them; the whole record after that
      // also catches bytes that belong to no listed field.
      for (const StoredField& f : fields_) {
        EXPECT_EQ(std::memcmp(rest.data() + f.offset, b.bytes.data() + f.offset,
                              static_cast<size_t>(f.length)),
                  0)
            << "employee " << number << ": field " << f.number << " changed";
      }
      EXPECT_EQ(rest, b.bytes) << "employee " << number << ": bytes outside the changes differ";
    }
  }
  if (some_left) {
    EXPECT_GT(left, 0) << "every employee was selected";
  }
  return chosen;
}

// Answers come from the cache after the first read, which lasts for one test because each test has
// its own fixture object. A code of zero or less, or a failed read, counts as not hourly and is
// remembered too.
bool ChangeValuesInstallation::hourly_pay_type(int32_t code) {
  auto known = hourly_.find(code);
  if (known != hourly_.end()) return known->second;
  int pay_types = -1;
  FileRequest requests[] = {{kFilePayTypes, kReadOnlyAccess, 0, &pay_types}, {0, 0, 0, nullptr}};
  bool hourly = false;
  try {
    if (code > 0 && open_files("VNPY", "01", requests) == 0) {
      // The pay type code is itself the record number.
      int32_t r = code;
      std::string mark;
      hourly = record_op(kEmployeeGroup, r, pay_types, kOpGet) == 0 &&
               get_text_field(pay_types, kEmployeeGroup, kFieldPayTypeHourly, &mark) == 0 &&
               mark == "Y";
      close_files(requests);
    }
  } catch (const ReturnToDispatcher&) {
    ADD_FAILURE() << shown();
  }
  return hourly_[code] = hourly;
}

EmployeeChanges ChangeValuesInstallation::regular_rate_change(
    const std::function<double(double)>& new_rate, const std::map<int, FieldChange>& others) {
  // The returned function keeps copies of its arguments but points to this fixture, so it must not
  // outlive the test. Calling it may open the pay type file.
  return [this, new_rate, others](const StoredEmployee& e) {
    std::map<int, FieldChange> changes = others;
    const double old_rate = value(e, kFieldRegularPayRate).number;
    const double rate = new_rate(old_rate);
    changes[kFieldRegularPayRate] = [rate](const FieldValue&) { return FieldValue{rate, ""}; };
    auto pay_type = [&](int field) { return static_cast<int32_t>(value(e, field).number); };
    // A rate that comes out the same, such as 0.00 times 1.05, moves no other rate.
    if (rate == old_rate || !hourly_pay_type(pay_type(kFieldRegularPayType))) return changes;
    const struct {
      int type_field;
      int rate_field;
      double factor;
    } followers[] = {{kFieldOvertimePayType, kFieldOvertimePayRate, 1.5},
                     {kFieldPremiumPayType, kFieldPremiumPayRate, 2.0}};
    for (const auto& f : followers) {
      // A rate with its own change in others keeps that change.
      if (others.count(f.rate_field) != 0 || !hourly_pay_type(pay_type(f.type_field))) continue;
      // A new rate of 10.50 gives 15.75 for overtime and 21.00 for premium.
      double followed = rate * f.factor;
      round_decimal(followed, 2, kRoundNearest);
      changes[f.rate_field] = [followed](const FieldValue&) { return FieldValue{followed, ""}; };
    }
    return changes;
  };
}

// Compares stored bytes and counts each employee and field pair once: one field changed in seven
// employees gives 7. Employees missing from after are skipped.
int ChangeValuesInstallation::changed_fields(const EmployeeImages& before,
                                             const EmployeeImages& after) const {
  int n = 0;
  for (const auto& [number, b] : before) {
    auto a = after.find(number);
    if (a == after.end()) continue;
    for (const StoredField& f : fields_) {
      n += std::memcmp(a->second.bytes.data() + f.offset, b.bytes.data() + f.offset,
                       static_cast<size_t>(f.length)) != 0;
    }
  }
  return n;
}

void ChangeValuesInstallation::set_employee_field(const std::string& number, int field_no,
                                                  double number_value, const std::string& text) {
  // This snapshot has closed the master again before it is opened below for writing.
  const EmployeeImages all = employees();
  auto found = all.find(number);
  ASSERT_NE(found, all.end()) << number;
  OpenMaster m;
  ASSERT_TRUE(m.opened) << shown();
  int32_t r = found->second.record;
  // The record is read first because the put writes it whole; the other fields must hold their
  // stored values.
  ASSERT_EQ(record_op(kEmployeeGroup, r, m.master, kOpGet), 0) << shown();
  if (field(field_no).type == 'T') {
    ASSERT_EQ(put_text_field(m.master, kEmployeeGroup, field_no, text), 0) << shown();
  } else if (field(field_no).type == 'D' || field(field_no).type == 'H') {
    ASSERT_EQ(put_number_field(m.master, kEmployeeGroup, field_no, number_value), 0) << shown();
  } else {
    ASSERT_EQ(
        put_whole_field(m.master, kEmployeeGroup, field_no, static_cast<int32_t>(number_value)), 0)
        << shown();
  }
  ASSERT_EQ(record_op(kEmployeeGroup, r, m.master, kOpPut), 0) << shown();
}

std::string ChangeValuesInstallation::check() {
  std::ostringstream out;
  CheckOptions options;
  int problems = check_company(dir_->string(), options, out);
  // Returning the report itself lets a comparison with "" print the problems when it fails.
  return problems == 0 ? "" : out.str();
}

std::string ChangeValuesInstallation::shown() { return take_shown(*console_); }
