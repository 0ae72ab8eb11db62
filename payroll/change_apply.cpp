#include "payroll/change_apply.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialogs/message.h"
#include "payroll/change_log.h"
#include "payroll/change_run_log.h"
#include "payroll/employee_fields.h"
#include "payroll/employee_record.h"
#include "payroll/hours.h"
#include "payroll/quick_edit_checks.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "records/storage_type.h"
#include "services/file_slot.h"
#include "text/calendar.h"
#include "text/number_parse.h"
#include "text/number_text.h"

namespace {

constexpr int32_t kHighestRecordKey = 0x7FFFFFFF;
constexpr int kPlaceApply = 361;
// The rates that follow the regular rate, as entries of the list.
constexpr int kEntryRegularRate = 44;
constexpr int kEntryOvertimeRate = 48;
constexpr int kEntryPremiumRate = 50;

bool hmm() { return control_record.hours_stored_hmm != 0; }

uint8_t* record_image(int handle) {
  FieldDesc* table = slot_fields(handle);
  return table == nullptr || table[0].data == 0 ? nullptr : field_data(table[0]);
}

int record_length(int handle) {
  const FileSlot* slot = slot_of(handle);
  return slot == nullptr ? 0 : slot->record_length;
}

// Stores the selection's high (or low) end of every entry into the record
// buffer, so that the key built from it bounds the walk.
void store_range_end(const ChangeRun& run, int employees, bool high) {
  for (int n = 1; n <= kChangeEntries; ++n) {
    const ChangeEntry& e = change_entry(n);
    const ChangeField& f = run.fields[n];
    const double value = high ? f.select_high : f.select_low;
    switch (e.type) {
      case kTypeText:
        (void)put_text_field(employees, kEmployeeGroup, e.field,  // a field the file lacks is shown
                             high ? f.select_high_text : f.select_low_text);
        break;
      case kTypeHours:
      case kTypeDouble:
        // A field the file lacks is shown.
        (void)put_number_field(employees, kEmployeeGroup, e.field, value);
        break;
      default:
        // A field the file lacks is shown.
        (void)put_whole_field(employees, kEmployeeGroup, e.field, static_cast<int32_t>(value));
        break;
    }
  }
}

int range_key(const ChangeRun& run, const ChangeFiles& files, bool high, uint8_t* key,
              int* length) {
  uint8_t* image = record_image(files.employees);
  if (image == nullptr) return kErrFieldMissing;
  // Both ends are built in the employees' record buffer, so its contents are lost. Filling or
  // zeroing it first keeps bytes of an earlier record out of the key.
  if (high) {
    fill_record_buffer(files.employees);
  } else {
    std::memset(image, 0, static_cast<size_t>(record_length(files.employees)));
  }
  store_range_end(run, files.employees, high);
  // The extreme record numbers keep employees whose key fields equal an end of the range inside
  // the walk.
  return build_key(key, length, high ? kHighestRecordKey : 0, files.employees, files.by_number);
}

// The number of a field as the arithmetic sees it (hours in decimal form).
double current_number(int employees, const ChangeEntry& e) {
  if (e.type == kTypeHours || e.type == kTypeDouble) {
    double value = 0;
    // A missing field is shown; 0 stands.
    (void)get_number_field(employees, kEmployeeGroup, e.field, &value);
    return e.type == kTypeHours && hmm() ? hours_to_decimal(value) : value;
  }
  int32_t value = 0;
  // A missing field is shown; 0 stands.
  (void)get_whole_field(employees, kEmployeeGroup, e.field, &value);
  return value;
}

int store_number(int employees, const ChangeEntry& e, double value) {
  switch (e.type) {
    case kTypeDouble:
      return put_number_field(employees, kEmployeeGroup, e.field, value);
    case kTypeHours:
      return put_number_field(employees, kEmployeeGroup, e.field,
                              hmm() ? decimal_to_hours(value) : value);
    default:
      return put_whole_field(employees, kEmployeeGroup, e.field, static_cast<int32_t>(value));
  }
}

int change_field(const ChangeRun& run, int employees, int n) {
  const ChangeEntry& e = change_entry(n);
  const ChangeField& f = run.fields[n];
  const char* text = run.lines[f.line_of].text;
  if (e.type == kTypeText) return put_text_field(employees, kEmployeeGroup, e.field, text);
  const double hours = hmm() ? hours_to_decimal(f.hours_value) : f.hours_value;
  if (!is_arithmetic_text(text)) {
    double value = 0;
    if (e.type == kTypeHours) {
      value = hours;
    } else if (e.type == kTypeDay) {
      value = text_to_date(text);
    } else {
      parse_double(text, &value);
    }
    return store_number(employees, e, value);
  }
  double operand = hours;
  if (e.type != kTypeHours) parse_double(text + 1, &operand);
  const double value =
      changed_value(current_number(employees, e), text[0], operand, e.type != kTypeHours,
                    e.type == kTypeDouble ? f.decimals : 0, f.bound_low, f.bound_high);
  return store_number(employees, e, value);
}

// The key range of the selection on index 2, walked in key order.
struct SelectionWalk {
  uint8_t low[kMaxKeyLength] = {};
  uint8_t high[kMaxKeyLength] = {};
  int key_length = 0;
};

int start_walk(const ChangeRun& run, const ChangeFiles& files, SelectionWalk& w) {
  int r = range_key(run, files, true, w.high, &w.key_length);
  if (r == 0) r = range_key(run, files, false, w.low, &w.key_length);
  if (r == 0 && record_image(files.employees) == nullptr) r = kErrFieldMissing;
  return r;
}

// Reads the next employee of the range that matches the selection into the
// record buffer: 0 with |record_no|, kWalkEnd after the last, or the error
// (an index error shown), or kMsgChangeStopped when |working| (may be
// empty), which sees each employee read, answers false.
constexpr int kWalkEnd = -1;
int next_selected(const ChangeRun& run, const ChangeFiles& files, SelectionWalk& w,
                  int32_t* record_no, const std::function<bool()>& working) {
  for (;;) {
    const FoundRecord found = find_key(w.low, w.key_length, kFindNext, files.by_number);
    if (!found.found()) {
      // No key after the one given, or a short read at the end of the
      // index, ends the walk without a message.
      if (found.status != kErrKeyNotFound && found.status != kFopShort) {
        return show_message(kPlaceApply, found.status, "");
      }
      return kWalkEnd;
    }
    if (std::memcmp(w.low, w.high, static_cast<size_t>(w.key_length)) > 0) return kWalkEnd;
    *record_no = found.record;
    if (int r = record_op(kEmployeeGroup, *record_no, files.employees, kOpGet); r != 0) return r;
    if (working && !working()) return kMsgChangeStopped;
    if (employee_matches(run, files.employees) != 0) return 0;
  }
}

// Whether a pay type is hourly, each looked up once a run.
class HourlyPayTypes {
 public:
  explicit HourlyPayTypes(int pay_types) : pay_types_(pay_types) {}
  bool operator()(int32_t pay_type) {
    auto found = known_.find(pay_type);
    if (found != known_.end()) return found->second;
    return known_[pay_type] = is_hourly_pay_type(pay_type, pay_types_);
  }

 private:
  int pay_types_;
  std::map<int32_t, bool> known_;
};

}  // namespace

double changed_value(double current, char op, double operand, bool round, int decimals, double low,
                     double high) {
  // An operand of 0 skips the operation, but |current| is still rounded and held within the
  // bounds. With bounds 0 to 255, 200 * 2 gives 400 and ends as 255.
  double value = current;
  if (operand != 0) {
    switch (op) {
      case '+':
        value = current + operand;
        break;
      case '-':
        value = current - operand;
        break;
      case '*':
        value = current * operand;
        break;
      case '/':
        value = current / operand;
        break;
      default:
        break;
    }
  }
  if (round) round_decimal(value, decimals, kRoundNearest);
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

int employee_matches(const ChangeRun& run, int employees) {
  for (int n = 1; n <= kChangeEntries; ++n) {
    const ChangeField& f = run.fields[n];
    if (!f.selected) continue;
    const ChangeEntry& e = change_entry(n);
    if (e.type == kTypeText) {
      std::string value;
      // A missing field is shown; blank stands.
      (void)get_text_field(employees, kEmployeeGroup, e.field, &value);
      value.resize(static_cast<size_t>(e.width) + kRangeTextExtra, ' ');
      if (std::strncmp(value.c_str(), f.select_low_text, std::strlen(f.select_low_text)) < 0 ||
          std::strncmp(value.c_str(), f.select_high_text, std::strlen(f.select_high_text)) > 0) {
        return 0;
      }
      continue;
    }
    double value = 0;
    if (e.type == kTypeHours || e.type == kTypeDouble) {
      // A missing field is shown; 0 stands.
      (void)get_number_field(employees, kEmployeeGroup, e.field, &value);
    } else {
      int32_t whole = 0;
      // A missing field is shown; 0 stands.
      (void)get_whole_field(employees, kEmployeeGroup, e.field, &whole);
      value = whole;
    }
    if (value < f.select_low || value > f.select_high) return 0;
  }
  return 1;
}

long count_selected(const ChangeRun& run, const ChangeFiles& files, int* status) {
  SelectionWalk w;
  long n = 0;
  int32_t record_no = 0;
  *status = start_walk(run, files, w);
  while (*status == 0 && (*status = next_selected(run, files, w, &record_no, nullptr)) == 0) ++n;
  if (*status == kWalkEnd) *status = 0;
  return n;
}

ChangeResult apply_changes(ChangeRun& run, const ChangeFiles& files, const ChangedEmployee& each,
                           const std::function<bool()>& working) {
  ChangeResult result;
  SelectionWalk walk;
  if ((result.status = start_walk(run, files, walk)) != 0) return result;
  const int length = record_length(files.employees);
  std::vector<uint8_t> before(static_cast<size_t>(length));
  const bool follow = run.fields[kEntryRegularRate].line_of != 0 && files.pay_types >= 0;
  const FollowedRates own_lines{run.fields[kEntryOvertimeRate].line_of != 0,
                                run.fields[kEntryPremiumRate].line_of != 0};
  HourlyPayTypes hourly(files.pay_types);
  long changed = 0;
  long fields = 0;
  (void)begin_unit();
  for (;;) {
    int32_t record_no = 0;
    result.status = next_selected(run, files, walk, &record_no, working);
    if (result.status == kWalkEnd) {
      result.status = 0;
      break;
    }
    if (result.status != 0) break;
    uint8_t* image = record_image(files.employees);
    std::memcpy(before.data(), image, before.size());
    double old_rate = 0;
    // A missing field is shown; 0 stands.
    (void)get_number_field(files.employees, kEmployeeGroup, kFieldRegularPayRate, &old_rate);
    for (int n = 1; n <= kChangeEntries && result.status == 0; ++n) {
      if (run.fields[n].line_of != 0) result.status = change_field(run, files.employees, n);
    }
    if (result.status == 0 && follow) {
      follow_regular_rate(EmployeeRecord{files.employees, record_no}, old_rate, std::ref(hourly),
                          own_lines);
    }
    if (result.status == 0) {
      result.status = record_op(kEmployeeGroup, record_no, files.employees, kOpPut);
    }
    int logged = 0;
    if (result.status == 0 && files.change_log >= 0) {
      result.status = log_employee_changes(files.change_log, files.employees, record_no,
                                           before.data(), &logged);
    }
    if (result.status != 0) break;
    if (each) each(record_no, before.data(), image, length);
    ++changed;
    fields += logged;
  }
  if (result.status == 0 && files.change_log >= 0 && changed > 0) {
    result.status = log_change_run(files.change_log, run, changed, fields);
  }
  if (result.status != 0) {
    // A put-back that fails is shown by it; the change's own failure is the
    // answer.
    (void)abort_unit();
    return result;
  }
  result.status = end_unit();
  if (result.status == 0) {
    result.changed = changed;
    result.fields = fields;
  }
  return result;
}
