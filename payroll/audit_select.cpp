/*
 * Walks the pending transactions within the chosen employee numbers, names and dates and hands
 * each header's record number to a callback. Both walks build a high and a low key, then let each
 * index lookup move the low key upward until it passes the high one. Employee order follows each
 * employee's chain of headers; transaction order goes from header to employee. Key building and
 * record reads share the files' record buffers, so both bounds are finished before the first
 * record is read. An error or a nonzero callback answer ends the walk at once.
 */
#include "payroll/audit_select.h"

#include <cstring>
#include <string>

#include "dialogs/message.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/payroll_files.h"
#include "payroll/record_fields.h"
#include "records/field_access.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/file_slot.h"

namespace {

constexpr int32_t kHighestRecordNumber = 0x7FFFFFFF;
constexpr int kEndOfFile = 5;

// The text as the field holds it: blank-padded to |width|.
std::string padded(const char* text, int width) {
  std::string s(text, strnlen(text, static_cast<size_t>(width)));
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

size_t trimmed_length(const char* text, int width) {
  size_t n = strnlen(text, static_cast<size_t>(width));
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

struct KeyRange {
  uint8_t low[kMaxKeyLength] = {};
  uint8_t high[kMaxKeyLength] = {};
  int length = 0;
};

// The next key above range.low within the range: its record number, 0 at
// the end, or minus an error already shown.
int32_t next_in_range(KeyRange& range, int index) {
  const FoundRecord n = find_key(range.low, range.length, kFindNext, index);
  if (n.status == kErrKeyNotFound || n.status == kEndOfFile) return 0;
  if (!n.found()) return -show_message(kPlaceAuditScan, n.status, slot_file_name(index).c_str());
  // The lookup has left the key it found in range.low, which is both tested against the upper
  // bound here and the starting point of the next call.
  if (std::memcmp(range.low, range.high, static_cast<size_t>(range.length)) > 0) return 0;
  return n.record;
}

bool date_in_range(const AuditRun& run, int32_t date) {
  return date >= run.choices.first_date && date <= run.choices.last_date;
}

// Employee order: the key of an employee bound (number and name) in the
// chosen index.
int employee_key(AuditRun& run, int index, bool high, uint8_t* key, int* length) {
  const int employees = run.files.employees;
  if (high) {
    fill_record_buffer(employees);
  } else {
    clear_record_buffer(employees);
  }
  const std::string number =
      padded(high ? run.choices.last_number : run.choices.first_number, kAuditEmployeeNumberWidth);
  const std::string name =
      padded(high ? run.choices.last_name : run.choices.first_name, kAuditEmployeeNameWidth);
  int r = put_field(kEmployeeGroup, kFieldEmployeeNumber, number.c_str(), employees);
  if (r == 0) r = put_field(kEmployeeGroup, kFieldEmployeeName, name.c_str(), employees);
  if (r == 0) r = build_key(key, length, high ? kHighestRecordNumber : 0, employees, index);
  return r;
}

int header_key(AuditRun& run, bool high, uint8_t* key, int* length) {
  const int headers = run.files.headers;
  if (high) {
    fill_record_buffer(headers);
  } else {
    clear_record_buffer(headers);
  }
  const int32_t date = static_cast<int32_t>(high ? run.choices.last_date : run.choices.first_date);
  const std::string number =
      padded(high ? run.choices.last_number : run.choices.first_number, kAuditEmployeeNumberWidth);
  int r = put_field(kEmployeeGroup, kFieldHeaderTransactionDate, &date, headers);
  if (r == 0) r = put_field(kEmployeeGroup, kFieldHeaderEmployeeNumber, number.c_str(), headers);
  if (r == 0)
    r = build_key(key, length, high ? kHighestRecordNumber : 0, headers, run.files.header_index);
  return r;
}

int read_header(AuditRun& run, int32_t header, int32_t* date, int32_t* next) {
  int32_t n = header;
  int r = record_op(kEmployeeGroup, n, run.files.headers, kOpGet);
  if (r != 0) return r;
  // Progress counts every header read, also those the date test then drops.
  if (run.progress != nullptr) run.progress->step();
  RecordFields h(run.files.headers, kEmployeeGroup);
  *date = h.whole(kFieldHeaderTransactionDate);
  *next = h.whole(kFieldNext);
  return h.error;
}

int by_employees(AuditRun& run, const std::function<int(int32_t)>& each) {
  // The choice is cut to a whole number, and one outside 1-3 falls back to 1: 2.7 uses indexes[1],
  // 0 uses indexes[0].
  int sequence = static_cast<int>(run.choices.sequence);
  if (sequence < 1 || sequence > kSequenceTransactions - 1) sequence = 1;
  const int index = run.files.indexes[sequence - 1];
  KeyRange range;
  int r = employee_key(run, index, true, range.high, &range.length);
  if (r == 0) r = employee_key(run, index, false, range.low, &range.length);
  if (r != 0) return r;
  for (;;) {
    int32_t employee = next_in_range(range, index);
    if (employee <= 0) return employee < 0 ? -employee : 0;
    r = record_op(kEmployeeGroup, employee, run.files.employees, kOpGet);
    if (r != 0) return r;
    if (!audit_employee_selected(run)) continue;
    RecordFields e(run.files.employees, kEmployeeGroup);
    int32_t header = e.whole(kFieldTransactionFirst);
    if (e.error != 0) return e.error;
    while (header != 0) {
      int32_t date = 0;
      int32_t next = 0;
      // The next header is taken before the callback runs, so the chain goes on even if the
      // callback moves the headers file to another record. The employee is read once for its whole
      // chain, so the callback must leave it current.
      r = read_header(run, header, &date, &next);
      if (r != 0) return r;
      if (date_in_range(run, date)) {
        r = each(header);
        if (r != 0) return r;
      }
      header = next;
    }
  }
}

int by_transactions(AuditRun& run, const std::function<int(int32_t)>& each) {
  KeyRange range;
  int r = header_key(run, true, range.high, &range.length);
  if (r == 0) r = header_key(run, false, range.low, &range.length);
  if (r != 0) return r;
  for (;;) {
    const int32_t header = next_in_range(range, run.files.header_index);
    if (header <= 0) return header < 0 ? -header : 0;
    int32_t date = 0;
    int32_t next = 0;
    r = read_header(run, header, &date, &next);
    if (r != 0) return r;
    if (!date_in_range(run, date)) continue;
    RecordFields h(run.files.headers, kEmployeeGroup);
    const int32_t employee = h.whole(kFieldHeaderEmployee);
    if (h.error != 0) return h.error;
    bool found = false;
    r = read_if_in_use(run.files.employees, kEmployeeGroup, employee, &found);
    if (r != 0) return r;
    // The key range orders by date and then number: for dates 10 to 12 and numbers 100 to 200, a
    // key with date 11 and number 900 lies inside it and is dropped only here. A header whose
    // employee record is not in use is passed over without an error.
    if (!found || !audit_employee_selected(run)) continue;
    r = each(header);
    if (r != 0) return r;
  }
}

}  // namespace

bool audit_employee_selected(const AuditRun& run) {
  const int employees = run.files.employees;
  char number[kAuditEmployeeNumberWidth + 1] = {};
  char name[kAuditEmployeeNameWidth + 1] = {};
  if (get_field(kEmployeeGroup, kFieldEmployeeNumber, number, employees) != 0) return false;
  if (get_field(kEmployeeGroup, kFieldEmployeeName, name, employees) != 0) return false;
  const AuditChoices& c = run.choices;
  // Numbers compare as text over all six places, so a bound of 42 becomes "42" and four blanks,
  // which sorts above 100.
  const std::string first = padded(c.first_number, kAuditEmployeeNumberWidth);
  const std::string last = padded(c.last_number, kAuditEmployeeNumberWidth);
  if (std::memcmp(number, first.data(), kAuditEmployeeNumberWidth) < 0) return false;
  if (std::memcmp(number, last.data(), kAuditEmployeeNumberWidth) > 0) return false;
  // Trailing blanks of a name bound do not count: with last name SMITH five bytes are compared, so
  // SMITHSON passes this test and SMYTH fails. An all-blank bound has length 0 and excludes
  // nobody.
  const size_t low = trimmed_length(c.first_name, kAuditEmployeeNameWidth);
  const size_t high = trimmed_length(c.last_name, kAuditEmployeeNameWidth);
  if (std::memcmp(name, c.first_name, low) < 0) return false;
  if (std::memcmp(name, c.last_name, high) > 0) return false;
  return true;
}

int scan_audit_transactions(AuditRun& run, const std::function<int(int32_t header)>& each) {
  if (static_cast<int>(run.choices.sequence) == kSequenceTransactions)
    return by_transactions(run, each);
  return by_employees(run, each);
}
