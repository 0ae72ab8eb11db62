#pragma once
// Change counters: how a station that reads a local file without taking a
// lock knows that what it copied out of the page cache was whole, that no
// other station held any of it locked, and that no unit of work that may
// still be put back had written it.
//
// The counters of the files of a folder lie in one shared memory file of
// this machine, /dev/shm/vn-change-DEVICE-INODE of the folder, which every
// station that locks or reads them maps; so every station that reaches a
// file finds the same counters, whatever its environment, and the data
// folders hold data only. It holds host-order 64-bit words changed by
// atomic instructions, which mean something only to the stations of one
// boot of one machine (the first station of a boot makes it anew). Stations
// that share a folder must share this machine's /dev/shm (containers that
// share a data volume must share it too). Per file (found by its device and inode; two files may
// share one entry, which only costs them a lock test now and then):
//   - a version, bumped when a unit begins and ends writing the file
//     outside record locks (an index's nodes, a log's new records, a grown
//     file's new places), and the number of units doing so now: with one
//     writer the version is odd while it writes and even when the file is
//     whole again;
//   - a lock word per 128-byte stretch of the file (folded onto 2048 words)
//     and one for regions too long for them: the write locks stations hold
//     there and a version bumped at each lock and unlock.
// A reader copies, then looks again: when nothing moved, the copy is whole.
// Otherwise (a lock held over what it reads, a writer at work, a file on a
// network file system or without counters) it takes the lock path.
//
// Each station publishes its own locks and writes in a slot of its own,
// held by a lock that goes when it dies; what a dead station had published
// stays until its journal has nothing left to put back (the journal's
// check, change_set_release_check), so its half-written records keep
// sending readers to the lock path, which puts them back. Until a station
// has put back the journals that dead stations left (change_journals_
// checked), the counters made in this boot are not trusted.
//
// Nothing here changes what other stations see of the locks, of record 0 or
// of the journals. On a network file system none of this is used: readers
// keep their momentary locks there.
#include <cstdint>
#include <string>

constexpr char kChangeCounterPrefix[] = "/dev/shm/vn-change-";

// --- Readers ---------------------------------------------------------------

// Copies `size` bytes at `offset` of the file open as `handle` (descriptor
// `fd`) into `buffer` when no other station holds a write lock over any of
// them, no unit writes the file outside record locks, and neither changed
// while they were copied. The bytes come from the file's read mapping
// (`mapped`) or from pread. False when that is not known (nothing copied
// that counts): the caller takes its lock path.
bool change_read(int handle, int fd, int64_t offset, uint8_t* buffer, int size, bool mapped);

// A look at a whole file without locks (the descent of a key index): begun
// when no unit writes the file outside record locks; it holds while none has
// begun or ended since. Locks of the file's records do not count.
struct ChangeWatch {
  int file = -1;
  int entry = -1;
  uint64_t version = 0;
};
bool change_watch(int handle, ChangeWatch* watch);
bool change_watch_holds(const ChangeWatch& watch);
// A watch refused while a unit was writing the file (its counters known):
// waits on the processor, for at most `limit_ns`, until no unit writes it.
// True when none does; the watch is to be begun again.
bool change_wait_quiet(const ChangeWatch& watch, long limit_ns);

// --- Locks (platform/region_locks) -----------------------------------------

// A write lock of bytes start..end of `handle`'s file has been granted, or
// is being given up. 0, or an errno value when it could not be published
// (the caller then gives the lock up again and refuses it).
int change_lock_taken(int handle, int64_t start, int64_t end);
void change_lock_released(int handle, int64_t start, int64_t end);

// The handle is being closed (its locks go with it): what it published is
// taken back.
void change_detach(int handle);

// --- Writers (records/journal) ---------------------------------------------

// A unit is about to write pages of `handle`'s file that it does not hold
// record locks over. Until change_end the file's readers take the lock path.
// Once per handle (a second begin before the end does nothing). 0, or an
// errno value when the file's counters cannot be reached: the unit must not
// write then.
int change_begin(int handle);
// The unit is whole in the files, or put back: after the journal says so.
void change_end(int handle);
// The same for a file written through its path (the unit of a dead station
// that another station finishes or puts back): `mark` receives what
// change_end_path needs. A file on a network file system needs nothing.
struct ChangeMark {
  int file = -1;
  int entry = -1;
};
int change_begin_path(const char* path, ChangeMark* mark);
void change_end_path(ChangeMark* mark);

// The unit could be neither written nor put back, and its journal is left
// for the next station: the file stays marked as being written (its readers
// lock, and so meet the journal) until this station has ended and that
// journal has been put back.
void change_hold(int handle);

// --- Stations (records/journal_slots) --------------------------------------

// This station writes its units with journal slot `slot` of user directory
// `dir` (as AUSER names it).
void change_tag_station(const char* dir, int slot);

// The journal's answer to "may what a dead station of journal slot `slot`
// of `dir` published be released": true when that slot has no unit left to
// put back. A dead station of another user directory, or one with a slot
// before any check is set, keeps its marks.
using ChangeReleaseCheck = bool (*)(int slot);
void change_set_release_check(const char* dir, ChangeReleaseCheck check);

// Releases what dead stations published in the counters this station uses,
// as far as the release check allows.
void change_release_dead();

// The journals of this station's user directory that dead stations left
// have been put back: the counters it uses may be trusted (those made in
// this boot are not before).
void change_journals_checked();

// --- Tests -----------------------------------------------------------------

// The lock words of `handle`'s file that count locks now, and its units at
// work (tests).
int change_locks_published(int handle);
int change_writers(int handle);
// The counter file `handle`'s file uses (tests).
std::string change_counter_file(int handle);
// As at the start of a process: its journals not yet looked at (tests).
void change_forget_journals_checked();
