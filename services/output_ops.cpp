/*
 * Opens, writes, closes and removes report files, turning the errno values of the platform calls
 * into framework statuses. These results pass through framework_error, which also keeps the raw
 * number, so output_last_error speaks of the latest such call and a success sets it back to 0. An
 * opened file is bound to a DOS handle, from which writing and closing look up the descriptor
 * again.
 */
#include "services/output_ops.h"

#include <cerrno>
#include <cstring>

#include "platform/dos_files.h"
#include "services/file_op.h"
#include "services/system_state.h"

namespace {

int last_error = 0;

Status framework_error(int e) {
  last_error = e;
  switch (e) {
    case 0:
      return kFopOk;
    case EPERM:
      // EPERM has two sources: with a refusal recorded the name itself was turned down, without
      // one it is an ordinary denial and counts as in use.
      return output_refusal() == OutputRefusal::kNone ? kFopInUse : kOutputRefused;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kFopNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kFopDiskFull;
    case EACCES:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return kFopInUse;
    case EMFILE:
    case ENFILE:
      return kFopTooManyFiles;
    default:
      return kFopSystemError;
  }
}

}  // namespace

Status output_open(const char* name, OutputOpen how, int* handle, std::string* path) {
  ensure_system_checked();
  *handle = -1;
  int fd = -1;
  int e = output_file_open(name, how, &fd, path);
  if (e == 0) e = dos_bind(fd, 0, true, handle);
  return framework_error(e);
}

Status output_write(int handle, const uint8_t* bytes, int length) {
  const int fd = dos_descriptor(handle);
  // EBADF has no case of its own in framework_error, so a handle without a descriptor is answered
  // with kFopSystemError (11), not kFopBadHandle (12).
  if (fd < 0) return framework_error(EBADF);
  return framework_error(output_file_write(fd, bytes, static_cast<size_t>(length)));
}

Status output_close(int handle) {
  if (dos_descriptor(handle) < 0) return framework_error(EBADF);
  return framework_error(dos_close(handle));
}

bool output_is_plain_file(int handle) { return output_file_is_plain(dos_descriptor(handle)); }

Status output_remove(const char* name) { return framework_error(output_file_remove(name)); }

int output_last_error() { return last_error; }

const char* output_error_text(int error) {
  switch (error) {
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "the file is too large";
    case EIO:
      return "an I/O error";
    case EPIPE:
      return "the printer command ended";
    case ETIMEDOUT:
      return "the printer took nothing for too long";
    case EACCES:
    case EROFS:
      return "access denied";
    default:
      // strerror may reuse its buffer, so the text must be used or copied before another call of
      // it.
      return std::strerror(error);
  }
}
