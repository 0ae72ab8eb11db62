#pragma once
// The answer of a routine that can fail: 0 when it did what was asked,
// otherwise the number of the condition, which is also the number of the
// message that explains it (the message file, install/messages.txt). A
// routine that reports a condition itself returns the number it reported.
//
// Status is [[nodiscard]]: a caller looks at every answer, or says with a
// commented (void) why it need not. It is an unscoped enumeration with a
// fixed underlying type: an answer reaches show_message, a comparison or a
// plain int as it stands, while an int becomes a Status only by an explicit
// conversion (Status{n}), so a count or a record number cannot pass for one
// by accident. A module names the numbers only it returns beside their
// users, as Status values:
//   constexpr Status kMsgNoLayout{55};
#include <cstdint>

// clang-format 14 takes the attribute of an enumeration for an initializer.
// clang-format off
enum [[nodiscard]] Status : int {
  kOk = 0,
  // The framework error numbers of the file operations (services/file_op.h).
  kFopOk = kOk,
  kFopNotFound = 1,           // file or path not found
  kFopExists = 2,             // file already exists (create without overwrite)
  kFopDiskFull = 4,           // no space left on the disk
  kFopShort = 5,              // fewer bytes transferred than asked (end of file)
  kFopLocked = 6,             // a lock refused, a region locked by another station
  kFopInUse = 7,              // file in use or access denied
  kFopNoDevice = 9,           // drive or device not available; printer out of range
  kFopNotAttached = 10,       // the printer was not attached, or refused the job
  kFopSystemError = 11,       // unexplained system error
  kFopBadHandle = 12,         // bad file handle
  kFopTooManyFiles = 13,      // too many open files
  kFopBadCode = -1,           // operation code outside 0..14
  kFopPrintOpenFailed = -10,  // print device failed to open for a direct write
  // The record layer's (records/record_op.h, records/key_index.h).
  kErrIndexNotOpen = 12,      // an index file of the data file is not open
  kRecordInUse = 14,          // record_is_free: the record is in use
  kMsgWriteCutShort = 15,     // a write of a change transferred less than the record
  kErrFileFull = 31,          // no free record
  kErrNoFreeNode = 31,        // no free node of an index
  kErrIndexDamaged = 32,      // an index is damaged, or would grow beyond its levels
  kErrKeyNotFound = 33,       // no such key (never reported)
  kErrBadRecordNumber = 34,   // a record number the operation cannot take
  kErrFieldMissing = 35,      // a field the file does not have
  kErrGroupEmpty = 36,        // a group without fields
  kMsgIndexDamaged = 40,      // a change refused: an index of the file is damaged
  kMsgDataFileDamaged = 41,   // a change refused: the file's header cannot be right
  // The user backed out (the up arrow, Tab at the start of a field, Esc in
  // a list): the line editor, field input, look-up lists and dialogs.
  kBackedOut = 45,
  // A field left unchanged with the down arrow.
  kDownUnchanged = -45,
};
// clang-format on

// The answer of a routine that finds a record: its number when `status` is
// kOk, or why there is none (the record number is then 0).
struct [[nodiscard]] FoundRecord {
  int32_t record = 0;
  Status status = kOk;
  bool found() const { return status == kOk; }
};
