#include "payroll/quick_edit_select.h"

#include <cstring>
#include <string>

#include "dialogs/line_editor.h"
#include "dialogs/message.h"
#include "forms/field_input.h"
#include "payroll/employee_fields.h"
#include "payroll/quick_edit.h"
#include "payroll/quick_edit_fields.h"
#include "payroll/quick_edit_screen.h"
#include "records/catalogue.h"
#include "records/key_index.h"
#include "records/record_locks.h"
#include "records/record_op.h"
#include "services/file_slot.h"
#include "services/fixed_text.h"

namespace {

constexpr int kRecordNumberBytes = 4;
constexpr int kKeyLine = 0;

// Empties the employee master's record buffer, so that the key field shows
// blank.
void clear_employee_buffer(int handle) {
  FileSlot* slot = slot_of(handle);
  FieldDesc* view = find_field(kEmployeeGroup, 0, handle);
  if (slot == nullptr || view == nullptr || field_data(*view) == nullptr) return;
  std::memset(field_data(*view), 0, slot->record_length);
}

}  // namespace

int select_employee(QuickEditState& st) {
  // Any first line other than the employee number is searched through the name index.
  const bool by_number = st.field_lines.field_line_rows[1] == kListEmployeeNumber;
  const int index = by_number ? st.files.by_number : st.files.by_name;
  const EmployeeFieldInfo& entry = field_list_entry(st.field_lines.field_line_rows[1]);
  uint8_t key[kMaxKeyLength] = {};
  int key_length = 0;
  // Only the key length is used from this call; the loop zeroes the key bytes before each search.
  if (build_key(key, &key_length, 0, st.files.employees, index) != 0) return kBackedOut;
  // st.last_key has room for kLastKeySize bytes, and the copies below use this length.
  if (key_length > kLastKeySize) key_length = kLastKeySize;
  // Typed text must stay clear of the key's last four bytes.
  const int text_room = key_length - kRecordNumberBytes;
  for (;;) {
    clear_employee_buffer(st.files.employees);
    // A field the screens lack is shown and left unbound.
    (void)bind_data_field(entry.qe_section, entry.field);
    int position = 0;
    if (input_section(entry.qe_section, kKeyLine, &position) == kBackedOut) return kBackedOut;
    std::string typed = employee_text(st.employee, entry.field);
    if (static_cast<int>(typed.size()) > text_room) typed.resize(static_cast<size_t>(text_room));
    typed = trim_text(typed);
    const bool browsing = typed.empty();
    std::memset(key, 0, sizeof key);
    FoundRecord found;
    if (browsing) {
      std::memcpy(key, st.last_key, static_cast<size_t>(key_length));
      found = find_key(key, key_length, kFindNext, index);
    } else {
      std::memcpy(key, typed.data(), typed.size());
      // Searching with only the typed length lets the beginning of a name or number match.
      found = find_key(key, static_cast<int>(typed.size()), kFindEqual, index);
      // An employee number typed without its leading zeros ("13" for
      // 000013) is the number the clerk means.
      const bool digits = typed.find_first_not_of("0123456789") == std::string::npos && by_number;
      // Padding is tried only after the digits failed as a beginning: with 130000 on file, "13"
      // finds that employee and not 000013.
      if (!found.found() && digits && static_cast<int>(typed.size()) < entry.width &&
          entry.width <= text_room) {
        const std::string padded = std::string(entry.width - typed.size(), '0') + typed;
        std::memset(key, 0, sizeof key);
        std::memcpy(key, padded.data(), padded.size());
        found = find_key(key, static_cast<int>(padded.size()), kFindEqual, index);
      }
    }
    // Kept before the result is tested, so empty input after a failed search or a locked employee
    // goes on from this key.
    std::memcpy(st.last_key, key, static_cast<size_t>(key_length));
    if (!found.found()) {
      show_message(kPlaceSelect, browsing ? kMsgEndOfFile : kMsgRecordNotFound, "");
      continue;
    }
    if (int r = lock_record(found.record, st.files.employees); r != 0) {
      show_message(kPlaceSelect, r, "");
      continue;
    }
    int32_t record_no = found.record;
    if (record_op(kEmployeeGroup, record_no, st.files.employees, kOpGet) != 0) {
      // Without this the employee would stay locked although none is in hand.
      unlock_record(found.record, st.files.employees);
      continue;
    }
    // Set only after both lock and read succeeded, since a nonzero number means an employee is in
    // hand.
    st.employee.record_no = found.record;
    int count = field_line_count(st.field_lines);
    for (int line = 1; line <= count; ++line) show_line_value(line);
    return 0;
  }
}
