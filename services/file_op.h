#pragma once
// The numbered file-operation entry: files, record locks, printers and the
// clock. Every failure comes back as a small framework error number that the
// message file explains; callers test for 0 and pass anything else on to
// show_message.
//
// Two forms: file_op(code, args) for callers that carry the operation code
// (a code outside 0..14 gives -1), and one typed routine per code. Both run
// the system check on the first call of the process.
#include <cstdint>

#include "platform/clock.h"
#include "services/status.h"

// Operation codes.
constexpr int kFileOpCreate = 0;
constexpr int kFileOpDelete = 1;
constexpr int kFileOpOpen = 2;
constexpr int kFileOpClose = 3;
constexpr int kFileOpRead = 4;
constexpr int kFileOpWrite = 5;
constexpr int kFileOpLock = 6;
constexpr int kFileOpUnlock = 7;
constexpr int kFileOpOpenPrinter = 8;
constexpr int kFileOpClosePrinter = 9;
constexpr int kFileOpConsoleNumber = 10;
constexpr int kFileOpPrintBytes = 11;
constexpr int kFileOpNothing = 12;
constexpr int kFileOpSeek = 13;
constexpr int kFileOpDateTime = 14;

// The framework error numbers (kFopNotFound ...) are in services/status.h.

// Open modes: 0 shared; any other value exclusive; bit 1 also positions at
// the end of the file after an open.
constexpr int kModeShared = 0;
constexpr int kModeExclusive = 1;
constexpr int kModeAppend = 2;

// The date text is eight characters and a NUL, the time text five and a NUL.
constexpr int kDateTextSize = 9;
constexpr int kTimeTextSize = 6;

// The handles the system keeps open: standard input, output, error and the
// standard printer. Closing them is refused quietly.
constexpr int kStdPrinterHandle = 4;

// The mode of the last create or open.
extern int current_open_mode;

// The arguments of every operation; each code reads only its own.
struct FileOpArgs {
  char* name = nullptr;       // 0, 1, 2: upper-cased in place (last component)
  int mode = 0;               // 0, 2
  int* handle_out = nullptr;  // 0, 2: -1 unless the call succeeds
  int handle = -1;            // 3, 4, 5, 6, 7, 13
  uint8_t* buffer = nullptr;  // 4, 5, 11
  int32_t record_no = 0;      // 4, 5, 6, 7; negative: at the current position (4, 5)
  int size = 0;               // 4, 5, 6, 7: 16-bit record size; 11: byte count
  int printer = 0;            // 8
  int32_t offset = 0;         // 13: byte offset from the start
  char* date_text = nullptr;  // 14: kDateTextSize bytes
  char* time_text = nullptr;  // 14: kTimeTextSize bytes
};

// Every answer is a Status, and looked at. The three that give something up
// (file_close, file_unlock, file_close_printer) leave the handle, lock or
// print device gone whatever they answer; they fail only for one that was
// not held, or when bytes written through the handle could not be
// delivered. So a caller that wrote through the handle tests their answer,
// and one that only read may drop it with a (void) that says so.

// Runs operation `code`. Returns its framework error number, the console
// number for code 10, 0 for code 12, -1 for a code outside 0..14.
[[nodiscard]] int file_op(int code, FileOpArgs& args);

// 0: create. mode 0 refuses an existing file with 2 and leaves it unchanged;
// any other mode truncates it. The new file is left open, shared for mode 0
// and exclusive otherwise.
Status file_create(char* name, int mode, int* handle);
// 1: delete.
Status file_delete(char* name);
// 2: open read-write, shared (mode 0) or exclusive; bit 1 seeks to the end.
Status file_open(char* name, int mode, int* handle);
// 3: close. Handles 0, 1, 2, 4 and negative ones are left alone (0).
Status file_close(int handle);
// 4 and 5: record `record_no` of `size` bytes (at record_no * size), or at
// the current position for a negative record number. 5 when fewer bytes
// than `size` moved. A region another station has locked gives 6.
Status file_read(uint8_t* buffer, int32_t record_no, int size, int handle);
Status file_write(const uint8_t* buffer, int32_t record_no, int size, int handle);
// 6 and 7: one attempt to lock, or unlock, bytes record_no * size .. +size.
Status file_lock(int32_t record_no, int size, int handle);
Status file_unlock(int32_t record_no, int size, int handle);
// The system's own waits for a lock (a key index's record 0, a data file's
// header, a record 'G' waits for): as file_lock, but waiting in the kernel
// while another station holds a conflicting lock, at most `limit_ms`
// (negative: no limit; 0: one attempt). `shared` takes a lock that other
// shared locks do not refuse, for readers; every exclusive lock and every
// single attempt of file_lock refuses it and is refused by it, so the other
// stations see the region locked. 0, 6 when the wait ran out or a signal
// that ends the program came, or the mapped error.
Status file_lock_wait(int32_t record_no, int size, int handle, bool shared, int limit_ms);
// Whether this process holds the lock of bytes record_no * size .. +size.
bool file_lock_held(int32_t record_no, int size, int handle);
// While `trust` is set, reads and writes through `handle` skip the test for
// other stations' locks: for the nodes of a key index, which no station
// locks, while the caller holds the index's record 0.
void file_trust_transfers(int handle, bool trust);
// 8: printer n (0 .. printer_max) becomes the print device: 0, 9 or 10.
Status file_open_printer(int printer);
// 9: closes the print device; 0, or 10 when the printer did not take what
// was written (the job refused by its queue).
Status file_close_printer();
// 10: the console number (opens the console when needed).
[[nodiscard]] int file_console_number();
// 11: writes to the print device (opening printer 0 just for these bytes
// when none is open): 0, or -10 when it could not be opened.
Status file_print(const uint8_t* buffer, int length);
// 13: positions `handle` at byte `offset` from the start.
Status file_seek(int handle, int32_t offset);
// 14: today as month, day and two-digit year ("12/24/91"; from 2000 on
// with '.' separators, "12.24.26") and the time as "%02d:%02d".
Status file_date_time(char* date_text, char* time_text);
// The date text of file operation 14 for the clock's moment `when` (nine
// bytes with the NUL). The calendar's dot series has no 29 February 2000:
// that day reads as 02.28.00, a valid date of the same month.
void clock_date_text(const DosDateTime& when, char* date_text);
