#pragma once
// The payroll audit's two work files of the console, the pay type work file
// ("%s%02dPY.DAT") and the deduction work file ("%s%02dDD.DAT"), in the
// directory of the company's work files, with the product prefix and the
// console number. Record 0 is a 6-byte header; record n (28 bytes at n x 28)
// holds the totals of code n:
//   offset size meaning
//   0      8    pay types: hours (stored form); deductions: amount
//   8      8    pay types: amount; deductions: second amount
//   16     8    pay types: units; deductions: 0
//   24     1    0xFF when the record holds totals; anything else is empty
//   25     3    zero
// Doubles are in host form, as every double of the company's files.
#include <cstdint>

#include "payroll/audit_run.h"

constexpr int kWorkRecordSize = 28;
constexpr int kWorkHeaderSize = 6;
constexpr int kWorkMarkOffset = 24;
constexpr uint8_t kWorkMarked = 0xFF;
constexpr int kMsgWorkFile = 96;
constexpr int kPlaceWorkFile = 340;

constexpr char kPayTypeWorkSuffix[] = "PY";
constexpr char kDeductionWorkSuffix[] = "DD";
constexpr char kScratchSuffix[] = "WK";

struct WorkRecord {
  double values[3] = {0, 0, 0};
};

// The name of the console's scratch file with |suffix| ("PY", "DD", "WK"):
// the company's work directory, the prefix, the console number, the suffix
// and ".DAT". Returns 0, or 96 after showing it with the name of the file
// definitions when they cannot be read (a locked definitions file is waited
// for).
int audit_scratch_name(const char* suffix, char* name);

// Deletes the console's WK scratch file (it need not exist).
void delete_audit_scratch();

// Creates the work file of |suffix| anew (a file left by a run that was
// killed is emptied, never read), held by this console alone, and writes
// its header. On failure the file is not left behind, the WK scratch file is
// deleted, and message 96 is shown with the work file's name and returned.
int create_work_file(AuditWorkFile& file, const char* suffix);

// Closes the work file and opens it again (to read back what was written).
// Returns 0 or 96 as above.
int reopen_work_file(AuditWorkFile& file);

// Closes and deletes the work file; harmless when it is not open.
void remove_work_file(AuditWorkFile& file);

// Writes empty records for the codes from the highest written + 1 to
// |code|; the highest becomes |code| when it is above it. Returns 0 or the
// write error, already shown.
int extend_work_file(AuditWorkFile& file, int32_t code);

// The totals of |code|: true when its record was read and holds totals
// (never read for a code beyond the highest written).
bool read_work_record(AuditWorkFile& file, int32_t code, WorkRecord& record);

// Writes the totals of |code| and counts the write. Returns 0 or the write
// error, already shown.
int write_work_record(AuditWorkFile& file, int32_t code, const WorkRecord& record);
