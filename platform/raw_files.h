#pragma once
// Files the record layer keeps for itself outside the DOS handle table (the
// stations' journals and their shared marker, and the data files a journal
// names while it is put back): Linux descriptors behind small numbers,
// opened read-write and close-on-exec, with no sharing lock, so that they
// never take one of a program's twenty handles or its sharing mode.
//
// Every routine returns 0 or a Linux errno value. Writes, syncs and lock
// requests count for the fault injection (platform/fault_injection.h).
#include <cstdint>

// Opens `path` (creating it when `create` is set and it does not exist).
int raw_open(const char* path, bool create, int* file);
// Opens `path` for reading only (a file on read-only media, or one a tool
// only copies).
int raw_open_reading(const char* path, int* file);
void raw_close(int file);

// Transfers at a byte offset; `count` receives the bytes moved (fewer at
// the end of the file for a read, or for a short write).
int raw_read(int file, int64_t offset, uint8_t* buffer, int size, int* count);
int raw_write(int file, int64_t offset, const uint8_t* buffer, int size, int* count);
// Data and size to the disk (fdatasync).
int raw_sync(int file);
int raw_truncate(int file, int64_t size);
int raw_size(int file, int64_t* size);
// Which file `file` is (platform/folder_entries.h): the same as the
// identity of a name that names it.
struct FileIdentity;
int raw_identity(int file, FileIdentity* identity);
// Gives the file of `file` the group and the read and write permissions of
// the file at `model` (and its owner too with `owner`, which only a
// privileged process may give), so that a file made by one user is used by
// the stations of the others as the model is. What the process may not
// change it leaves. Returns 0 or the errno value of reading the model.
int raw_take_access(int file, const char* model, bool owner);

// How many names the file of `file` has: 0 once it has been removed.
int raw_links(int file, int64_t* links);

// One attempt at a write lock of the byte at `offset` (an open-file-
// description lock, never waiting): EAGAIN when another open holds it.
int raw_lock(int file, int64_t offset);
int raw_unlock(int file, int64_t offset);
// Whether another open of the file holds a lock on the byte at `offset`.
int raw_lock_held(int file, int64_t offset, bool* held);
// The same with a read or write lock over `length` bytes, for reading or
// writing a file that another machine may cache (a network file system
// revalidates at a lock); retried for a moment while another station holds
// its own momentary lock there.
int raw_lock_range(int file, int64_t offset, int64_t length, bool write);
int raw_unlock_range(int file, int64_t offset, int64_t length);

// True when the file lies on a network file system.
bool raw_on_network(int file);

// A shared view of the first `size` bytes of the file (which must hold them
// and never be cut shorter), null when it cannot be mapped; valid until
// raw_close. Once a file has it, raw_write and raw_read inside it copy
// into and out of the page cache without a system call: other processes see
// the bytes at once, as they see a write, and raw_sync writes them to disk.
uint8_t* raw_map(int file, int64_t size);

// The identity of this boot of the machine (16 bytes), which changes at
// every start of the system: a page the machine kept in memory before a
// power cut is not there after it. False when the system does not tell.
bool raw_boot_id(uint8_t* id);

// Changes after a fork: the child must not use its parent's opens, whose
// locks are the parent's. Callers that keep raw files compare this number
// with the one they saw when they opened them.
unsigned raw_process_generation();
