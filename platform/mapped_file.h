#pragma once
// Record reads out of a shared read-only mapping of a data file, for files
// on a local file system: there the mapping shows the same page cache that
// every station's writes go to, so a read inside the file is a copy, not a
// system call. (On a network file system the mapping would not be
// revalidated: the caller keeps its read path there.)
//
// One mapping per DOS handle. Only bytes within the file's size as last
// seen, and within what is mapped, are copied: a file does not shrink
// while a shared open holds it, so these pages are always backed.
#include <cstdint>

// Copies `size` bytes at `offset` of the regular file open as `handle`
// (descriptor `fd`) into `buffer`. true when every byte was copied; false
// when they are not all inside the file (a read at or past its end) or the
// file cannot be mapped: the caller then reads with pread. The first read
// maps the file; a read past the part seen so far looks at its size again
// and maps it anew when it has grown past the mapping.
bool mapped_read(int handle, int fd, int64_t offset, uint8_t* buffer, int size);

// A view of `size` bytes at `offset` of the regular file open as `handle`
// (descriptor `fd`), for reading in place under mapped_guarded: null when
// they are not all inside the file or it cannot be mapped. Valid until the
// next view or read through the handle.
const uint8_t* mapped_view(int handle, int fd, int64_t offset, int size);

// Runs `work(context)` with faults of the mappings guarded: false when one
// came (a file cut short behind the station's back), and then nothing work
// saw counts; else what work answered. Work must hold nothing that needs
// undoing (it is left by a jump), and must not read through mapped_read.
bool mapped_guarded(bool (*work)(void*), void* context);

// Drops the mapping of `handle` (it is being closed or rebound).
void mapped_release(int handle);

// The bytes of the file that `handle` may serve from its mapping now, 0
// when it has none (tests).
int64_t mapped_length(int handle);
