#pragma once
// Region locks on DOS handles: open-file-description write locks, one
// attempt each, never waiting; and, for the system's own waits (a key
// index's lock, a data file's header, a record being waited for), the same
// locks waited for in the kernel, shared ones for readers. Each handle
// keeps the regions it holds, so that a transfer test never goes through a
// temporary lock that would replace one of them.
//
// All routines return 0 or a Linux errno value.
#include <cstdint>

// Locks `length` bytes from `offset` (an unsigned 32-bit value). EAGAIN
// when another open of the file holds any of them; EINVAL for a length of
// 0 (which would mean "to the end of the file").
int platform_lock_region(int handle, uint32_t offset, uint32_t length);
int platform_unlock_region(int handle, uint32_t offset, uint32_t length);

// Locks the region as platform_lock_region does, waiting in the kernel
// while another open holds a lock that conflicts: `shared` takes a read
// lock, which other read locks do not refuse and every write lock does.
// `limit_ms` bounds the wait (negative: no bound). EAGAIN when the time
// ran out, EINTR when a signal that ends the program arrived meanwhile.
// The caller must not hold a lock over any of the region through `handle`
// (it would be converted, not added).
int platform_lock_region_wait(int handle, uint32_t offset, uint32_t length, bool shared,
                              int limit_ms);

// Before a transfer of `length` bytes at byte `offset` of `handle`: 0 when
// no other open of the file holds a lock there, EACCES when one does. With
// `momentary` (record reads on a network file system) the region is held
// with a shared lock until region_end_transfer, unless this handle holds
// part of it itself.
int region_begin_transfer(int handle, int64_t offset, int64_t length, bool momentary,
                          bool* held_momentary);
void region_end_transfer(int handle, int64_t offset, int64_t length);

// Forgets the regions of a handle (it is being closed).
void region_forget_handle(int handle);

// While `trust` is set, transfers through `handle` are not tested: for a
// file whose records no station locks while the caller holds the file's own
// lock (the nodes of a key index under its record 0). Cleared at close.
void region_trust_transfers(int handle, bool trust);

// Whether this handle holds a lock over all of the region.
bool region_held(int handle, uint32_t offset, uint32_t length);

// Regions this handle holds (tests).
int region_count(int handle);

// The OS-specific lock requests. On Linux each is the same region lock;
// the names keep the OS types' requests apart for their callers.
int dos_lock_5c(int handle, uint32_t offset, uint32_t length, int unlock);
int netware_physical_lock(int handle, uint32_t offset, uint32_t length, int unlock);
int named_lock_67h(int handle, uint32_t offset, uint32_t length, const char* lock_name, int unlock);
