/*
 * Turns changes to employee records, and whole runs, into change log entries and appends them to
 * the log. put_employee_logged opens a unit of work, reads the stored record, puts the new one and
 * has log_employee_changes compare the two field by field, then ends the unit or puts it back.
 * log_employee_changes and log_run open no unit themselves, so their caller must hold one. RunLog
 * keeps one run's start, part number and counts between calls, opening the log anew for each part.
 */
#include "payroll/change_log.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "payroll/control_record.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "payroll/payroll_files.h"
#include "platform/clock.h"
#include "records/catalogue.h"
#include "records/field_access.h"
#include "records/journal.h"
#include "records/log_file.h"
#include "records/record_op.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/run_context.h"
#include "text/calendar.h"

namespace {

// Sections of change values' ranges that tell a D field's decimals.
constexpr int kSectionDays = 12;
constexpr int kSectionAmount = 15;
constexpr int kSectionUnits = 16;
constexpr int kSectionTotal = 22;
constexpr int kMostDecimals = 4;
constexpr int kHoursTextWidth = 16;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// Points into the static field list; null for a field the list does not hold.
const EmployeeFieldInfo* list_entry_of(int field) {
  for (const EmployeeFieldInfo& e : kEmployeeFields) {
    if (e.field == field) return &e;
  }
  return nullptr;
}

// A field outside the list, or in another section, gets the full four decimals, so nothing the log
// could show is rounded away for want of a setting.
int decimals_of(int field) {
  const EmployeeFieldInfo* e = list_entry_of(field);
  switch (e == nullptr ? 0 : e->cv_section) {
    case kSectionDays:
      return control_record.days_decimals;
    case kSectionAmount:
      return control_record.amount_decimals;
    case kSectionUnits:
      return control_record.units_decimals;
    case kSectionTotal:
      return control_record.total_decimals;
    default:
      return kMostDecimals;
  }
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// An amount with its kind's decimals, and more of them (to four) when the
// value holds more, so that two different values never read alike.
std::string amount_text(double value, int decimals) {
  if (decimals < 0 || decimals > kMostDecimals) decimals = kMostDecimals;
  char text[64];
  // Writes four decimals, then drops trailing zeros down to the kind's own number. With 2 decimals
  // 12.5 goes from "12.5000" to "12.50", while 12.3456 stays whole. With 0 decimals 3 becomes "3."
  // and then loses the point.
  std::snprintf(text, sizeof text, "%.*f", kMostDecimals, value);
  std::string s = text;
  const size_t point = s.find('.');
  while (s.size() > point + 1 + static_cast<size_t>(decimals) && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Goes through the clock's date text, so the day number comes from the same text_to_date
// conversion as a date held as text.
int32_t today_day(const DosDateTime& now) {
  char text[16];
  clock_date_text(now, text);
  return text_to_date(text);
}

}  // namespace

ChangeLogStamp change_log_stamp() {
  const DosDateTime now = dos_date_time();
  ChangeLogStamp s;
  s.day = today_day(now);
  // Seconds since midnight: 14:30:15 gives (14 * 60 + 30) * 60 + 15 = 52215.
  s.seconds = (now.hour * kMinutesPerHour + now.minute) * kSecondsPerMinute + now.second;
  const int console = file_console_number();
  // A negative console number is logged as 0.
  s.console = console < 0 ? 0 : console;
  // strnlen stops at the array's size, so a prefix that fills it without a terminator is still
  // read within bounds.
  s.prefix =
      std::string(run_context.prefix, strnlen(run_context.prefix, sizeof run_context.prefix));
  s.program = run_context.program_number;
  return s;
}

std::string change_log_label(int field, int program) {
  const EmployeeFieldInfo* e = list_entry_of(field);
  if (e == nullptr) return "";
  const char* label =
      program == kProgramChangeValues && e->cv_label[0] != '\0' ? e->cv_label : e->label;
  return trimmed(label);
}

std::string field_value_text(int field, char data_type, int length, const uint8_t* stored) {
  switch (data_type) {
    case kTypeText: {
      std::string s(reinterpret_cast<const char*>(stored), static_cast<size_t>(length));
      // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole string is erased.
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    }
    case kTypeDay: {
      int32_t day = 0;
      decode_field(data_type, length, stored, &day);
      return date_to_text(day);
    }
    case kTypeShort: {
      int16_t v = 0;
      decode_field(data_type, length, stored, &v);
      return std::to_string(v);
    }
    case kTypeLong: {
      int32_t v = 0;
      decode_field(data_type, length, stored, &v);
      return std::to_string(v);
    }
    case kTypeByte:
      return std::to_string(length == 1 ? stored[0] : 0);
    case kTypeHours: {
      double v = 0;
      decode_field(data_type, length, stored, &v);
      char text[kHoursTextWidth + 1];
      format_hours(v, -kHoursTextWidth, text);
      return trimmed(text);
    }
    case kTypeDouble:
    case kTypeFixed: {
      double v = 0;
      decode_field(data_type, length, stored, &v);
      return amount_text(v, data_type == kTypeFixed ? kMostDecimals : decimals_of(field));
    }
    // A type with no text form of its own is shown as its raw bytes in hex: 0x0A 0xFF reads
    // "0AFF".
    default: {
      std::string hex;
      char pair[4];
      for (int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", stored[i]);
        hex += pair;
      }
      return hex;
    }
  }
}

// Compares the record buffer with |before|, which must have the same layout and at least the same
// length. Entries are gathered in memory first and appended by one call, so the log is touched
// only when something differs.
int log_employee_changes(int log_handle, int employee_handle, int32_t record_no,
                         const uint8_t* before, int* fields) {
  if (fields != nullptr) *fields = 0;
  FieldDesc* view = find_field(kEmployeeGroup, 0, employee_handle);
  if (view == nullptr || field_data(*view) == nullptr) return 0;
  // Field 0 marks the start of the record in the buffer. A field's distance from it is also its
  // place in |before|.
  const uint8_t* image = field_data(*view);
  const ChangeLogStamp stamp = change_log_stamp();
  std::string employee;
  if (FieldDesc* number = find_field(kEmployeeGroup, kFieldEmployeeNumber, employee_handle)) {
    // The number is taken from the old record, so a change of the employee number itself is logged
    // under the number the employee had.
    employee = field_value_text(kFieldEmployeeNumber, kTypeText, number->length,
                                before + (field_data(*number) - image));
  }
  std::vector<uint8_t> records;
  int count = 0;
  for (FieldDesc* f = slot_fields(employee_handle); f->field_no != kFieldTableEnd; ++f) {
    if (f->group != kEmployeeGroup || field_data(*f) == nullptr) continue;
    const uint8_t* now = field_data(*f);
    const uint8_t* was = before + (now - image);
    // The test is on stored bytes, not on shown text, so it needs no knowledge of the field's
    // type.
    if (std::memcmp(now, was, f->length) == 0) continue;
    ChangeLogEntry e;
    e.kind = kEntryField;
    e.stamp = stamp;
    e.file = slot_of(employee_handle)->file_no;
    e.record_no = record_no;
    e.employee = employee;
    e.field = f->field_no;
    e.label = change_log_label(f->field_no, stamp.program);
    e.old_text = field_value_text(f->field_no, static_cast<char>(f->data_type), f->length, was);
    e.new_text = field_value_text(f->field_no, static_cast<char>(f->data_type), f->length, now);
    encode_change_log_entry(e, records);
    ++count;
  }
  if (count == 0) return 0;
  // log_append takes a count of records, not bytes.
  const int rc = log_append(records.data(), static_cast<int>(records.size() / kChangeLogRecordSize),
                            log_handle);
  if (rc == 0 && fields != nullptr) *fields = count;
  return rc;
}

// The order matters: the old record must be read before the put overwrites it in the file, and the
// log entries come last. Each step runs only while rc is 0, and a failure in any of them leads to
// abort_unit.
int put_employee_logged(int employee_handle, int32_t record_no, int log_handle, int* fields) {
  if (fields != nullptr) *fields = 0;
  const FileSlot* slot = slot_of(employee_handle);
  if (slot == nullptr) return kFopBadHandle;
  std::vector<uint8_t> before(slot->record_length);
  int rc = begin_unit();
  if (rc != 0) return rc;
  // The employee is locked by this station: what the file holds is what
  // the change started from.
  rc = unit_read(before.data(), record_no, slot->record_length, employee_handle);
  if (rc != 0) rc = report_condition(kPlaceRecordOp, rc, slot_file_name(employee_handle).c_str());
  // record_op gets a copy, so the number that goes into the log entries is the caller's whatever
  // record_op does with its argument.
  int32_t n = record_no;
  if (rc == 0) rc = record_op(kEmployeeGroup, n, employee_handle, kOpPut);
  if (rc == 0)
    rc = log_employee_changes(log_handle, employee_handle, record_no, before.data(), fields);
  if (rc != 0) {
    // A put-back that fails is shown by it; the change's own failure is the
    // answer.
    (void)abort_unit();
    if (fields != nullptr) *fields = 0;
    return rc;
  }
  rc = end_unit();
  // When the unit fails to end, no entries are reported as written.
  if (rc != 0 && fields != nullptr) *fields = 0;
  return rc;
}

// A run with a long text encodes to several records, so the count is worked out from the bytes.
int log_run(int log_handle, const ChangeLogEntry& run) {
  std::vector<uint8_t> records;
  encode_change_log_entry(run, records);
  return log_append(records.data(), static_cast<int>(records.size() / kChangeLogRecordSize),
                    log_handle);
}

// Call this before the first write_part. The run's day and time are fixed here and go into every
// part, while each part's stamp is taken afresh.
void RunLog::start(char kind, int32_t date_from, int32_t date_to) {
  entry = ChangeLogEntry{};
  entry.kind = kind;
  entry.stamp = change_log_stamp();
  entry.run_day = entry.stamp.day;
  entry.run_seconds = entry.stamp.seconds;
  entry.part = 1;
  entry.date_from = date_from;
  entry.date_to = date_to;
}

int RunLog::write_part(bool last, int status) {
  // The copy takes this part's stamp, last mark and status, so entry itself keeps only what
  // carries over to the next part.
  ChangeLogEntry e = entry;
  e.stamp = change_log_stamp();
  e.last_part = last;
  e.status = status;
  int handle = -1;
  FileRequest requests[] = {{-kFileChangeLog, 0, kModeShared, &handle}, {0, 0, 0, nullptr}};
  int rc = open_files(run_context.prefix, run_context.company, requests);
  if (rc == 0) rc = log_run(handle, e);
  close_files(requests);
  // A negative result is turned into kFopNotFound, so the caller never receives a negative error.
  if (rc < 0) rc = kFopNotFound;
  // The part number moves on and the counts restart whatever the result, so the caller must count
  // afresh for the next unit.
  ++entry.part;
  entry.count1 = 0;
  entry.count2 = 0;
  return rc;
}
