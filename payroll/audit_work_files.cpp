#include "payroll/audit_work_files.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "dialogs/message.h"
#include "records/catalogue.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/system_state.h"
#include "text/format.h"

namespace {

constexpr int kDirectorySize = 52;
// 200 waits of 50 ms: about ten seconds before a busy definitions file is reported.
constexpr int kDefinitionsWaits = 200;
constexpr auto kDefinitionsWait = std::chrono::milliseconds(50);
constexpr int kOffsetMark = kWorkMarkOffset;

// The records of a work file pass through a window of their own of about
// 64 KB (whole records): a transaction's earnings and deductions read and
// write their codes' totals there, and the window goes to the file when
// another part of the file is wanted and when the file is read back. The
// file is this console's alone (opened exclusively), so its transfers skip
// the test for other stations' locks.
constexpr int kWindowRecords = 65536 / kWorkRecordSize;
constexpr int kWindowBytes = kWindowRecords * kWorkRecordSize;

struct Window {
  int32_t first = -1;   // the window's first record, -1 when none is loaded
  int dirty_from = -1;  // the records to write back, -1 for none
  int dirty_to = -1;    // one past the last
  uint8_t bytes[kWindowBytes];
};

// One window for each of the audit's two work files: the pay type file's
// and the deduction file's, told apart by the name's suffix.
Window windows[2];

Window& window_of(const AuditWorkFile& file) {
  const size_t length = std::strlen(file.name);
  const bool pay_types = length >= 6 && std::strcmp(file.name + length - 6, "PY.DAT") == 0;
  return windows[pay_types ? 0 : 1];
}

// Nothing of the file is in hand: its next record is read from the file.
void forget_window(const AuditWorkFile& file) {
  Window& w = window_of(file);
  w.first = -1;
  w.dirty_from = w.dirty_to = -1;
}

// Writes back what the window changed. Returns 0 or the error, shown.
int flush_window(AuditWorkFile& file, Window& w) {
  if (w.dirty_from < 0) return 0;
  const int32_t from = w.first + w.dirty_from;
  const int length = (w.dirty_to - w.dirty_from) * kWorkRecordSize;
  w.dirty_from = w.dirty_to = -1;
  int r = file_seek(file.handle, from * kWorkRecordSize);
  if (r == 0) r = file_write(w.bytes + (from - w.first) * kWorkRecordSize, -1, length, file.handle);
  if (r != 0) return show_message(kPlaceWorkFile, r, file.name);
  return 0;
}

// The window holding record `code`, loaded from the file when it is not
// the one in hand. Null after a failure, shown.
Window* window_for(AuditWorkFile& file, int32_t code, int* failure) {
  *failure = 0;
  Window& w = window_of(file);
  const int32_t first = code / kWindowRecords * kWindowRecords;
  if (w.first == first) return &w;
  *failure = flush_window(file, w);
  if (*failure != 0) return nullptr;
  w.first = first;
  std::memset(w.bytes, 0, sizeof w.bytes);
  // What the file does not hold yet reads as empty records; a short read
  // leaves them at zero.
  int r = file_seek(file.handle, first * kWorkRecordSize);
  if (r == 0) r = file_read(w.bytes, -1, kWindowBytes, file.handle);
  if (r != 0 && r != kFopShort) {
    w.first = -1;
    *failure = show_message(kPlaceWorkFile, r, file.name);
    return nullptr;
  }
  return &w;
}

void mark_dirty(Window& w, int32_t code) {
  const int at = code - w.first;
  if (w.dirty_from < 0 || at < w.dirty_from) w.dirty_from = at;
  if (at + 1 > w.dirty_to) w.dirty_to = at + 1;
}

// Clearing first gives the bytes outside the three doubles and the mark a fixed value.
void encode(const WorkRecord& record, uint8_t* bytes) {
  std::memset(bytes, 0, kWorkRecordSize);
  for (int k = 0; k < 3; ++k)
    std::memcpy(bytes + k * sizeof(double), &record.values[k], sizeof(double));
  bytes[kOffsetMark] = kWorkMarked;
}

void decode(const uint8_t* bytes, WorkRecord& record) {
  for (int k = 0; k < 3; ++k)
    std::memcpy(&record.values[k], bytes + k * sizeof(double), sizeof(double));
}

// Removal keeps file.name, so the message can still show it.
int work_file_failure(AuditWorkFile& file) {
  remove_work_file(file);
  delete_audit_scratch();
  return show_message(kPlaceWorkFile, kMsgWorkFile, file.name);
}

}  // namespace

int audit_scratch_name(const char* suffix, char* name) {
  char directory[kDirectorySize] = {};
  int r = 0;
  for (int wait = 0;; ++wait) {
    r = work_directory(run_context.prefix, run_context.company, directory);
    // Only a locked or in-use result is worth another try; anything else ends the loop at once.
    if ((r != kFopLocked && r != kFopInUse) || wait == kDefinitionsWaits) break;
    std::this_thread::sleep_for(kDefinitionsWait);
  }
  if (r > 0) {
    char definitions[kAuditWorkNameSize + kDirectorySize];
    format_text(definitions, "%s%4s%2sFR.DAT", user_dir(), run_context.prefix, run_context.company);
    // An empty name makes a later remove_work_file delete nothing.
    name[0] = '\0';
    return show_message(kPlaceWorkFile, kMsgWorkFile, definitions);
  }
  format_text(name, "%s%s%02d%s.DAT", directory, run_context.prefix, file_console_number(), suffix);
  return 0;
}

void delete_audit_scratch() {
  char name[kAuditWorkNameSize];
  if (audit_scratch_name(kScratchSuffix, name) != 0) return;
  // A scratch file that is not there is what is wanted.
  (void)file_delete(name);
}

int create_work_file(AuditWorkFile& file, const char* suffix) {
  file = AuditWorkFile{};
  int r = audit_scratch_name(suffix, file.name);
  if (r != 0) return r;
  r = file_create(file.name, kModeExclusive, &file.handle);
  if (r != 0) {
    file.handle = -1;
    delete_audit_scratch();
    return show_message(kPlaceWorkFile, kMsgWorkFile, file.name);
  }
  file_trust_transfers(file.handle, true);
  forget_window(file);
  uint8_t header[kWorkHeaderSize] = {};
  if (file_write(header, 0, kWorkHeaderSize, file.handle) != 0) return work_file_failure(file);
  return 0;
}

int reopen_work_file(AuditWorkFile& file) {
  const int flushed = flush_window(file, window_of(file));
  forget_window(file);
  if (flushed != 0) return work_file_failure(file);
  if (file.handle >= 0 && file_close(file.handle) != 0) {
    file.handle = -1;
    return work_file_failure(file);
  }
  file.handle = -1;
  if (file_open(file.name, kModeExclusive, &file.handle) != 0) {
    file.handle = -1;
    return work_file_failure(file);
  }
  file_trust_transfers(file.handle, true);
  return 0;
}

void remove_work_file(AuditWorkFile& file) {
  forget_window(file);
  if (file.handle >= 0) (void)file_close(file.handle);  // removed next
  file.handle = -1;
  if (file.name[0] != '\0') (void)file_delete(file.name);
}

int extend_work_file(AuditWorkFile& file, int32_t code) {
  for (int32_t n = file.highest + 1; n <= code; ++n) {
    int failure = 0;
    Window* w = window_for(file, n, &failure);
    if (w == nullptr) return failure;
    std::memset(w->bytes + (n - w->first) * kWorkRecordSize, 0, kWorkRecordSize);
    mark_dirty(*w, n);
  }
  if (code > file.highest) file.highest = code;
  return 0;
}

bool read_work_record(AuditWorkFile& file, int32_t code, WorkRecord& record) {
  record = WorkRecord{};
  if (code < 1 || code > file.highest) return false;
  int failure = 0;
  Window* w = window_for(file, code, &failure);
  if (w == nullptr) return false;
  const uint8_t* bytes = w->bytes + (code - w->first) * kWorkRecordSize;
  if (bytes[kOffsetMark] != kWorkMarked) return false;
  decode(bytes, record);
  return true;
}

int write_work_record(AuditWorkFile& file, int32_t code, const WorkRecord& record) {
  int failure = 0;
  Window* w = window_for(file, code, &failure);
  if (w == nullptr) return failure;
  encode(record, w->bytes + (code - w->first) * kWorkRecordSize);
  mark_dirty(*w, code);
  ++file.written;
  return 0;
}
