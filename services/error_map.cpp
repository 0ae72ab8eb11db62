/*
 * Translates a failed operation's error number or extended code into a Status through two tables,
 * each with one row per operation. map_error tries the errno table, then the extended one, and
 * stores what neither explains in last_system_failure before reporting it. describe_system_failure
 * later turns that record into text and clears it, so it must be called before another unexplained
 * failure overwrites the record.
 */
#include "services/error_map.h"

#include <cerrno>
#include <cstring>

#include "services/failure_report.h"
#include "services/file_op.h"

int run_time_error = 0;
// map_error reads this global instead of taking an argument, so it must belong to the same failure
// as the error number passed in, or be 0, which no table lists.
int extended_error = 0;
SystemFailure last_system_failure;

namespace {

struct ErrorEntry {
  int code;
  Status result;
};

struct ErrorRow {
  int op;
  const ErrorEntry* entries;
  int count;
};

// The same errno means different things per operation, hence one list for each: EACCES is
// kFopInUse for create and open, kFopNotFound for delete, and kFopLocked for read, write and lock.
constexpr ErrorEntry kCreateErrno[] = {{ENOENT, kFopNotFound},     {EEXIST, kFopExists},
                                       {EACCES, kFopInUse},        {ENOTDIR, kFopNotFound},
                                       {EMFILE, kFopTooManyFiles}, {ENOSPC, kFopDiskFull},
                                       {EXDEV, kFopNoDevice}};
constexpr ErrorEntry kDeleteErrno[] = {
    {ENOENT, kFopNotFound}, {EACCES, kFopNotFound}, {ENOTDIR, kFopNotFound}, {EXDEV, kFopNoDevice}};
constexpr ErrorEntry kOpenErrno[] = {
    {ENOENT, kFopNotFound}, {EEXIST, kFopExists}, {EACCES, kFopInUse},  {EMFILE, kFopTooManyFiles},
    {ENOSPC, kFopDiskFull}, {EBADF, kFopInUse},   {EXDEV, kFopNoDevice}};
constexpr ErrorEntry kCloseErrno[] = {{EBADF, kFopBadHandle}};
constexpr ErrorEntry kReadErrno[] = {
    {EBADF, kFopBadHandle}, {ENOSPC, kFopDiskFull}, {EACCES, kFopLocked}, {EAGAIN, kFopLocked}};
constexpr ErrorEntry kWriteErrno[] = {
    {EBADF, kFopBadHandle}, {EFBIG, kFopDiskFull}, {ENOSPC, kFopDiskFull}, {EACCES, kFopLocked}};
constexpr ErrorEntry kLockErrno[] = {
    {EBADF, kFopBadHandle}, {EACCES, kFopLocked}, {EDEADLK, kFopLocked}, {EAGAIN, kFopLocked}};

// The counts are written by hand: an entry added to a list is not searched until its count here
// grows, and a count too large reads past the list.
constexpr ErrorRow kErrnoTable[] = {
    {kFileOpCreate, kCreateErrno, 7}, {kFileOpDelete, kDeleteErrno, 4},
    {kFileOpOpen, kOpenErrno, 7},     {kFileOpClose, kCloseErrno, 1},
    {kFileOpRead, kReadErrno, 4},     {kFileOpWrite, kWriteErrno, 4},
    {kFileOpLock, kLockErrno, 4},     {kFileOpUnlock, kLockErrno, 4},
};

constexpr ErrorEntry kCreateExtended[] = {
    {15, kFopNoDevice}, {152, kFopNoDevice}, {156, kFopNotFound}};
constexpr ErrorEntry kDeleteExtended[] = {{15, kFopNoDevice},
                                          {128, kFopInUse},
                                          {152, kFopNoDevice},
                                          {156, kFopNotFound},
                                          {255, kFopNotFound}};
constexpr ErrorEntry kOpenExtended[] = {
    {5, kFopInUse},   {15, kFopNoDevice},  {128, kFopInUse},        {129, kFopTooManyFiles},
    {142, kFopInUse}, {152, kFopNoDevice}, {157, kFopTooManyFiles}, {255, kFopNotFound}};
constexpr ErrorEntry kTransferExtended[] = {{162, kFopLocked}};
// Codes 1 and 253 map to kFopOk, so a lock or unlock whose errno has no entry can still be
// answered with success.
constexpr ErrorEntry kLockExtended[] = {{1, kFopOk},       {2, kFopLocked},   {33, kFopLocked},
                                        {128, kFopLocked}, {162, kFopLocked}, {253, kFopOk},
                                        {255, kFopLocked}};

// Close has a row although it has no entries: without one map_error would return early and the
// failure would be neither recorded nor reported. The count of 0 keeps the null list from being
// read.
constexpr ErrorRow kExtendedTable[] = {
    {kFileOpCreate, kCreateExtended, 3}, {kFileOpDelete, kDeleteExtended, 5},
    {kFileOpOpen, kOpenExtended, 8},     {kFileOpClose, nullptr, 0},
    {kFileOpRead, kTransferExtended, 1}, {kFileOpWrite, kTransferExtended, 1},
    {kFileOpLock, kLockExtended, 7},     {kFileOpUnlock, kLockExtended, 7},
};

const ErrorRow* find_row(const ErrorRow* table, int rows, int op) {
  for (int i = 0; i < rows; ++i)
    if (table[i].op == op) return &table[i];
  return nullptr;
}

bool find_entry(const ErrorRow* row, int code, Status* result) {
  for (int i = 0; i < row->count; ++i) {
    if (row->entries[i].code == code) {
      *result = row->entries[i].result;
      return true;
    }
  }
  return false;
}

// Taken from the errno table but used for both searches, so the two tables must keep the same
// number of rows.
constexpr int kRows = static_cast<int>(sizeof kErrnoTable / sizeof kErrnoTable[0]);

}  // namespace

Status map_error(int op, int error_number) {
  Status result = kFopSystemError;
  // A negative number is no errno value, so it goes straight to the extended table. EIO from a
  // write passes through both: it has no errno entry, and with extended_error 0 no extended one,
  // so it is recorded and reported.
  if (error_number >= 0) {
    const ErrorRow* row = find_row(kErrnoTable, kRows, op);
    if (!row) return kFopSystemError;
    if (find_entry(row, error_number, &result)) return result;
  }
  const ErrorRow* row = find_row(kExtendedTable, kRows, op);
  if (!row) return kFopSystemError;
  if (find_entry(row, extended_error, &result)) return result;
  last_system_failure = {op, error_number};
  report_unexplained_error(op, error_number);
  return kFopSystemError;
}

std::string describe_system_failure(const char* file) {
  std::string text = file != nullptr ? file : "";
  const SystemFailure f = last_system_failure;
  if (f.op < 0) return text;
  last_system_failure = SystemFailure{};
  // Indexed by operation code, so the order must follow kFileOpCreate (0) to kFileOpUnlock (7).
  static const char* const kDoing[] = {"creating", "deleting", "opening", "closing",
                                       "reading",  "writing",  "locking", "unlocking"};
  const char* doing =
      f.op < static_cast<int>(sizeof kDoing / sizeof kDoing[0]) ? kDoing[f.op] : "positioning in";
  if (!text.empty()) text += ", ";
  text += doing;
  text += ": ";
  // strerror is asked only about positive numbers; -1 reads "system error -1".
  text += f.error_number > 0 ? std::strerror(f.error_number)
                             : "system error " + std::to_string(f.error_number);
  return text;
}
