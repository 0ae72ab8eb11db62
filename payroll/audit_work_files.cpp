/*
 * Manages the console's work files, in which a code's totals sit at the record number equal to the
 * code. A file is created with a header at record 0, extended with empty records up to the highest
 * code needed, and then filled in. A mark in each written record tells it from an empty one, and
 * AuditWorkFile.highest bounds what may be read.
 */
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
  // Forgets any earlier handle, so a file still open must be removed before this call.
  file = AuditWorkFile{};
  int r = audit_scratch_name(suffix, file.name);
  if (r != 0) return r;
  r = file_create(file.name, kModeExclusive, &file.handle);
  if (r != 0) {
    file.handle = -1;
    delete_audit_scratch();
    return show_message(kPlaceWorkFile, kMsgWorkFile, file.name);
  }
  uint8_t header[kWorkHeaderSize] = {};
  if (file_write(header, 0, kWorkHeaderSize, file.handle) != 0) return work_file_failure(file);
  return 0;
}

int reopen_work_file(AuditWorkFile& file) {
  if (file.handle >= 0 && file_close(file.handle) != 0) {
    // The handle is dropped so that the cleanup does not close it a second time.
    file.handle = -1;
    return work_file_failure(file);
  }
  file.handle = -1;
  if (file_open(file.name, kModeExclusive, &file.handle) != 0) {
    file.handle = -1;
    return work_file_failure(file);
  }
  return 0;
}

void remove_work_file(AuditWorkFile& file) {
  if (file.handle >= 0) file_close(file.handle);
  file.handle = -1;
  if (file.name[0] != '\0') (void)file_delete(file.name);
}

// With highest at 3, code 6 writes records 4, 5 and 6; a code already covered writes nothing.
// After an error highest is unchanged, so a new call starts at the same record.
int extend_work_file(AuditWorkFile& file, int32_t code) {
  const uint8_t empty[kWorkRecordSize] = {};
  for (int32_t n = file.highest + 1; n <= code; ++n) {
    int r = file_write(empty, n, kWorkRecordSize, file.handle);
    if (r != 0) return show_message(kPlaceWorkFile, r, file.name);
  }
  if (code > file.highest) file.highest = code;
  return 0;
}

// Whenever the answer is false, record holds its defaults, since decoding comes after all the
// checks.
bool read_work_record(AuditWorkFile& file, int32_t code, WorkRecord& record) {
  record = WorkRecord{};
  if (code < 1 || code > file.highest) return false;
  uint8_t bytes[kWorkRecordSize];
  if (file_read(bytes, code, kWorkRecordSize, file.handle) != 0) return false;
  if (bytes[kOffsetMark] != kWorkMarked) return false;
  decode(bytes, record);
  return true;
}

// Does not raise highest, so extend_work_file must have covered the code or read_work_record will
// not find it. Writing a code twice counts twice in written.
int write_work_record(AuditWorkFile& file, int32_t code, const WorkRecord& record) {
  uint8_t bytes[kWorkRecordSize];
  encode(record, bytes);
  int r = file_write(bytes, code, kWorkRecordSize, file.handle);
  if (r != 0) return show_message(kPlaceWorkFile, r, file.name);
  ++file.written;
  return 0;
}
