/*
 * Carries out the file, record-lock, printer and clock operations on top of the platform layer.
 * Errors of the dos_ calls go through fail, which keeps the number in run_time_error and maps it
 * to a Status; the lock routines instead map the run_time_error found after a -1. Record
 * operations turn a record number and a 16-bit size into a byte range, and a lock, its test and
 * its unlock must agree on both. file_op only dispatches to the typed routines, so both forms
 * behave alike.
 */
#include "services/file_op.h"

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/region_locks.h"
#include "services/error_map.h"
#include "services/lock_table.h"
#include "services/printer_ops.h"
#include "services/system_state.h"

int current_open_mode = 0;

namespace {

constexpr int kTwentiethCentury = 1900;
constexpr int kTwentyFirstCentury = 2000;
constexpr int kFebruary = 2;
constexpr int kLeapDay = 29;

int share_of(int mode) { return mode == kModeShared ? kShareShared : kShareExclusive; }

Status fail(int op, int e) {
  run_time_error = e;
  return map_error(op, e);
}

// Positions at record_no * size (a 32-bit product) unless record_no is
// negative.
Status position_record(int op, int32_t record_no, int size, int handle) {
  if (record_no < 0) return kFopOk;
  // Unsigned arithmetic keeps a product past 32 bits defined, where a signed one would not be.
  // Record 3 of 128 bytes starts at 384.
  uint32_t offset = static_cast<uint32_t>(record_no) * static_cast<uint32_t>(size & 0xffff);
  int e = dos_seek(handle, offset, kSeekStart, nullptr);
  return e == 0 ? kFopOk : fail(op, e);
}

// The two digits of a clock field (0..99).
void put_two_digits(char* at, int value) {
  // The outer % 10 keeps the tens to one character: 7 gives "07", and 100 would give "00".
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

Status file_create(char* name, int mode, int* handle) {
  ensure_system_checked();
  current_open_mode = mode;
  *handle = -1;
  // Done before the probe, so that probe, create and reopen all use the same spelling of the name.
  dos_upper_name(name);
  int probe = -1;
  if (mode == kModeShared && dos_open(name, kShareExclusive, &probe) == 0) {
    dos_close(probe);
    return kFopExists;
  }
  // Mode 0 never takes over an existing file, not even one that another
  // station holds (which the exclusive probe above cannot see).
  int created = -1;
  int e = dos_create(name, share_of(mode), mode != kModeShared, &created);
  if (e != 0) return fail(kFileOpCreate, e);
  // The handle given to the caller comes from a fresh dos_open, as in file_open. If that open
  // fails, the error is mapped as an opening error and the file just created stays on the disk.
  dos_close(created);
  e = dos_open(name, share_of(mode), handle);
  if (e != 0) return fail(kFileOpOpen, e);
  return kFopOk;
}

Status file_delete(char* name) {
  ensure_system_checked();
  dos_upper_name(name);
  int e = dos_delete(name);
  return e == 0 ? kFopOk : fail(kFileOpDelete, e);
}

Status file_open(char* name, int mode, int* handle) {
  ensure_system_checked();
  current_open_mode = mode;
  *handle = -1;
  dos_upper_name(name);
  int e = dos_open(name, share_of(mode), handle);
  // Cleared before the mapping, so a code left by an earlier operation cannot decide what this
  // open's failure means.
  extended_error = 0;
  if (e != 0) return fail(kFileOpOpen, e);
  // A test of the bit, not of the whole value: mode 3 moves to the end as well.
  if (mode & kModeAppend) dos_seek(*handle, 0, kSeekEnd, nullptr);
  return kFopOk;
}

Status file_close(int handle) {
  ensure_system_checked();
  if (handle < 0 || handle == 0 || handle == 1 || handle == 2 || handle == kStdPrinterHandle)
    return kFopOk;
  // Must happen while the number still means this file: a file opened later may get the same
  // handle and would otherwise seem to hold these locks.
  forget_handle_locks(handle);
  int e = dos_close(handle);
  // The print device may be closed with every other file (leaving a
  // program); its number may then go to a data file, which printing or the
  // next printer open must not reach.
  if (handle == print_device.handle) print_device.handle = -1;
  return e == 0 ? kFopOk : fail(kFileOpClose, e);
}

Status file_read(uint8_t* buffer, int32_t record_no, int size, int handle) {
  ensure_system_checked();
  // Only the low 16 bits count, for the offset as well as the length: 65535 is the largest record,
  // and 65536 becomes 0.
  size &= 0xffff;
  Status r = position_record(kFileOpRead, record_no, size, handle);
  if (r != kFopOk) return r;
  int count = 0;
  int e = dos_read(handle, buffer, size, &count);
  if (e != 0) return fail(kFileOpRead, e);
  // The separate test for 0 makes a read of size 0 answer kFopShort too. When 100 of 128 bytes are
  // read at the end of the file, the answer is the same.
  return count == 0 || count < size ? kFopShort : kFopOk;
}

Status file_write(const uint8_t* buffer, int32_t record_no, int size, int handle) {
  ensure_system_checked();
  size &= 0xffff;
  Status r = position_record(kFileOpWrite, record_no, size, handle);
  if (r != kFopOk) return r;
  int count = 0;
  int e = dos_write(handle, buffer, size, &count);
  if (e != 0) return fail(kFileOpWrite, e);
  // A short write is not an error of dos_write, so it is noticed only by the count; nothing here
  // takes back the bytes that did go out.
  return count == 0 || count < size ? kFopShort : kFopOk;
}

Status file_lock(int32_t record_no, int size, int handle) {
  ensure_system_checked();
  size &= 0xffff;
  // Unlike in file_read, a negative record number does not mean the current position: it is
  // multiplied like any other, so -1 with size 128 gives offset -128.
  int32_t offset =
      static_cast<int32_t>(static_cast<uint32_t>(record_no) * static_cast<uint32_t>(size));
  // map_error is called directly, not through fail, because the number is already in
  // run_time_error and must not be overwritten.
  if (lock_bytes(handle, offset, size) == -1) return map_error(kFileOpLock, run_time_error);
  return kFopOk;
}

Status file_lock_wait(int32_t record_no, int size, int handle, bool shared, int limit_ms) {
  ensure_system_checked();
  size &= 0xffff;
  int32_t offset =
      static_cast<int32_t>(static_cast<uint32_t>(record_no) * static_cast<uint32_t>(size));
  // A wait that fails is mapped as a plain lock operation, so callers test the same answers as
  // after file_lock.
  if (lock_bytes_waiting(handle, offset, size, shared, limit_ms) == -1) {
    return map_error(kFileOpLock, run_time_error);
  }
  return kFopOk;
}

void file_trust_transfers(int handle, bool trust) { region_trust_transfers(handle, trust); }

// Repeats the arithmetic of file_lock, since the lock is looked up by offset and size: record 2 of
// 64 bytes is not found as record 1 of 128, though both start at 128.
bool file_lock_held(int32_t record_no, int size, int handle) {
  size &= 0xffff;
  int32_t offset =
      static_cast<int32_t>(static_cast<uint32_t>(record_no) * static_cast<uint32_t>(size));
  return lock_is_held(handle, offset, size);
}

// Needs the record number and size given to file_lock; another size moves the offset as well as
// the length.
Status file_unlock(int32_t record_no, int size, int handle) {
  ensure_system_checked();
  size &= 0xffff;
  int32_t offset =
      static_cast<int32_t>(static_cast<uint32_t>(record_no) * static_cast<uint32_t>(size));
  if (unlock_bytes(handle, offset, size) == -1) return map_error(kFileOpUnlock, run_time_error);
  return kFopOk;
}

Status file_open_printer(int printer) {
  ensure_system_checked();
  return open_printer(printer);
}

Status file_close_printer() {
  ensure_system_checked();
  return close_printer();
}

int file_console_number() {
  ensure_system_checked();
  return console_number();
}

Status file_print(const uint8_t* buffer, int length) {
  ensure_system_checked();
  return print_bytes(buffer, length);
}

Status file_seek(int handle, int32_t offset) {
  ensure_system_checked();
  int e = dos_seek(handle, offset, kSeekStart, nullptr);
  // Neither error table has a row for seeking, so every failure here becomes kFopSystemError
  // without a report; run_time_error still holds the cause.
  return e == 0 ? kFopOk : fail(kFileOpSeek, e);
}

void clock_date_text(const DosDateTime& when, char* date_text) {
  // The station record keeps eight characters: the century is told by the
  // separator, not by a third digit of the year.
  char separator = when.year >= kTwentyFirstCentury ? '.' : '/';
  int base = when.year >= kTwentyFirstCentury ? kTwentyFirstCentury : kTwentiethCentury;
  // 1999 gives 99 and 2024 gives 24. The remainder keeps two digits, so 2100 reads 00, just like
  // 2000.
  int year = (when.year - base) % 100;
  int day = when.day;
  // Only the year 2000 is adjusted: 29 February 2024 still gives 02.29.24.
  if (when.year == kTwentyFirstCentury && when.month == kFebruary && day == kLeapDay) --day;
  put_two_digits(date_text, when.month);
  date_text[2] = separator;
  put_two_digits(date_text + 3, day);
  date_text[5] = separator;
  put_two_digits(date_text + 6, year);
  date_text[8] = '\0';
}

Status file_date_time(char* date_text, char* time_text) {
  ensure_system_checked();
  // One reading of the clock serves both texts, so a call at midnight cannot pair the old date
  // with the new time.
  DosDateTime now = dos_date_time();
  clock_date_text(now, date_text);
  put_two_digits(time_text, now.hour);
  time_text[2] = ':';
  put_two_digits(time_text + 3, now.minute);
  time_text[5] = '\0';
  return kFopOk;
}

int file_op(int code, FileOpArgs& a) {
  switch (code) {
    case kFileOpCreate:
      return file_create(a.name, a.mode, a.handle_out);
    case kFileOpDelete:
      return file_delete(a.name);
    case kFileOpOpen:
      return file_open(a.name, a.mode, a.handle_out);
    case kFileOpClose:
      return file_close(a.handle);
    case kFileOpRead:
      return file_read(a.buffer, a.record_no, a.size, a.handle);
    case kFileOpWrite:
      return file_write(a.buffer, a.record_no, a.size, a.handle);
    case kFileOpLock:
      return file_lock(a.record_no, a.size, a.handle);
    case kFileOpUnlock:
      return file_unlock(a.record_no, a.size, a.handle);
    case kFileOpOpenPrinter:
      return file_open_printer(a.printer);
    case kFileOpClosePrinter:
      return file_close_printer();
    case kFileOpConsoleNumber:
      return file_console_number();
    case kFileOpPrintBytes:
      return file_print(a.buffer, a.size);
    case kFileOpNothing:
      // The system check is all this code does, so a caller can have it run without touching a
      // file.
      ensure_system_checked();
      return kFopOk;
    case kFileOpSeek:
      return file_seek(a.handle, a.offset);
    case kFileOpDateTime:
      return file_date_time(a.date_text, a.time_text);
    default:
      // An unknown code is refused without running the system check.
      return kFopBadCode;
  }
}
