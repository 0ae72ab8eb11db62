#pragma once
// DOS file handles over Linux descriptors. A handle is a number 0..19 that
// the platform maps to a descriptor; the lowest free number is handed out.
// 0, 1 and 2 are the standard input, output and error, 3 the auxiliary
// device (free once closed), 4 the standard printer.
//
// Every routine returns 0 or a Linux errno value (the run-time library's
// error number). Every file is opened read-write and close-on-exec, so no
// started program inherits files or their locks. Sharing modes are an
// open-file-description lock on one byte at 2^62: shared = read lock,
// exclusive = write lock; another open in the other mode is refused with
// EACCES, within the process as across processes.
#include <cstdint>

constexpr int kDosHandleCount = 20;
constexpr int kDosAuxHandle = 3;
constexpr int kDosPrinterHandle = 4;

// The byte whose lock is a file's sharing mode (shared: a read lock;
// exclusive: a write lock).
constexpr int64_t kDosShareLockOffset = int64_t{1} << 62;

constexpr int kShareShared = 0;
constexpr int kShareExclusive = 1;

// Seek origins.
constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// Upper-cases (ASCII a-z) the last component of a path in place; the
// directories before it are left as written.
void dos_upper_name(char* name);

// Opens an existing file. EACCES when the sharing mode is refused.
int dos_open(const char* name, int share, int* handle);

// Creates `name`. With `replace` an existing file is emptied once its
// sharing lock is held (never O_TRUNC at open, so a file in use elsewhere
// is not cut); without it an existing file is refused with EEXIST.
int dos_create(const char* name, int share, bool replace, int* handle);

// Closes a handle; EBADF when it is not open.
int dos_close(int handle);

// Removes a file; EACCES while any open (of this process or another) holds
// it, as DOS sharing refuses.
int dos_delete(const char* name);

// Positions the handle; `position` (may be null) receives the new offset.
int dos_seek(int handle, int64_t offset, int origin, int64_t* position);

// Transfers up to `size` bytes at the current position; `count` receives
// how many moved. A region that another station holds locked is refused
// with EACCES before anything moves (Linux locks are advisory; DOS region
// locks are not).
int dos_read(int handle, uint8_t* buffer, int size, int* count);
int dos_write(int handle, const uint8_t* buffer, int size, int* count);

bool dos_handle_open(int handle);

// Whether the handle's file was opened exclusively: no other open of it,
// in this process or another, can exist.
bool dos_handle_exclusive(int handle);

// For the platform's own modules (region locks, printers): the descriptor
// behind a handle (-1 when none), and binding a descriptor to a handle.
int dos_descriptor(int handle);
// Binds `fd` to the lowest free handle; `child` (0 for none) is a process
// that receives what is written and is waited for at close. EMFILE when no
// handle is free (fd is then closed).
int dos_bind(int fd, int child, bool device, int* handle);
// Binds `fd` to exactly `handle`, closing what it held before.
void dos_bind_at(int handle, int fd, int child, bool device);

// A routine run at the close of `handle` before its descriptor is closed
// (a printer target that finishes its output there); its result is the
// close's result. The handle's next use starts without one.
using DosCloseHook = int (*)(int handle, int fd);
void dos_set_close_hook(int handle, DosCloseHook hook);

// Closes every handle from 5 up and handle 3 and makes the table as at
// start (tests; a new process starts this way).
void dos_reset_handles();

// On a network file system a record read takes a momentary shared lock
// over its region instead of only testing it. -1: decide by the file
// system (the default); 0 or 1: force it (tests).
void dos_set_network_mode(int mode);

// The absolute path the file of `handle` was opened by; "" for none.
const char* dos_file_path(int handle);

// Transfers at byte `offset` of a file without moving its position and
// without the test for other stations' locks: for callers that hold the
// region's lock themselves (the journal writing back what a unit changed).
// `count` receives the bytes moved.
int dos_read_at(int handle, int64_t offset, uint8_t* buffer, int size, int* count);
int dos_write_at(int handle, int64_t offset, const uint8_t* buffer, int size, int* count);

// The bytes at `offset` of a local file in place, in its read mapping (see
// platform/mapped_file.h: read them under mapped_guarded); null on a network
// file system, past the file's end, or when it cannot be mapped.
const uint8_t* dos_view_at(int handle, int64_t offset, int size);

// Whether the file of `handle` lies on a network file system.
bool dos_on_network(int handle);

// The file's data (and its size) to the disk: fdatasync.
int dos_sync(int handle);

// Cuts the file to `size` bytes (or extends it with zeros).
int dos_truncate(int handle, int64_t size);

// Sets `ok` when the file holds at least `size` bytes; asks the file system
// only when its read mapping has not seen that many.
int dos_size_at_least(int handle, int64_t size, bool* ok);

// The disk free space call, for the disk that holds the file of `handle`:
// the file's size, the bytes of the disk this user may still fill, and a
// number that tells that disk from the disks of other files.
struct DosDiskSpace {
  int64_t file_size = 0;
  int64_t free_bytes = 0;
  uint64_t disk = 0;
};
int dos_disk_space(int handle, DosDiskSpace* space);

// A journal slot's station lock on a data file: held through the open that
// changes the file, so that it goes with that open's record locks, in the
// same instant, when the process dies. Taken once per open (EAGAIN when
// another open holds it); _held tells whether another open holds it.
int dos_station_lock(int handle, int slot);
int dos_station_lock_held(int handle, int slot, bool* held);
void dos_station_unlock(int handle);

// A file read on a local file system is copied without a test of its region
// when the file's change counters show that no other station holds a lock
// over its bytes or is writing it meanwhile (platform/change_counters.h).
// dos_note_reads begins a watch; dos_reads_quiet says whether every read
// of a file since was copied so: then no dead station's half-written change
// can be in what was read, as the station's marks stay until its journal is
// put back.
void dos_note_reads();
bool dos_reads_quiet();

// Whether reads of local files are served from a mapping of the file (the
// default, for programs that read the same records again and again). A
// tool that reads each record of a large file once turns it off, so the
// pages it passed do not stay mapped into the process.
void dos_set_mapped_reads(bool on);
