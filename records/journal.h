#pragma once
// Units of work: every change of data and index files through the record
// layer is all or nothing, after a kill -9 of the station or a power cut,
// without changing any file's format.
//
// A unit is what lies between begin_unit and its end_unit; a record_op that
// changes a file (P, p, A, D with their index updates), insert_key and
// delete_key are each a unit of their own when none is open, and join the
// unit in hand otherwise. The changes of a unit are kept by the station
// until the unit ends. Then, as a rollback journal does, the station writes
// the before-images of every record, node and header the unit overwrites
// (once each), and the files' sizes, to its own journal file, marks its
// slot of the shared marker file, syncs the journal, writes the changes,
// syncs the data files and marks the journal empty (the syncs can be turned
// off: set_journal_sync). A unit larger than the station keeps in memory is
// written the same way in parts, the journal growing until the end.
//
// A journal left by a station that died with its slot marked is hot: the
// next station that locks or reads a file it names puts the before-images
// back first. A station finds out that another has died by the lock that
// the live one holds on its own journal; and because each changed file
// also carries a lock of the changing station's slot (taken through the
// same open as its record locks, so that both vanish in the same instant
// when it dies), a station that has just been granted a dead station's
// record lock never takes the dead station for alive.
//
// Locks: every region a unit changes stays locked against other stations
// until the unit ends: the record of a data file, the data file's header
// (record 0) and an index's record 0 (which covers all its nodes). The
// record layer's own unlocks inside a unit (the index lock between the
// removal of an old key and the insertion of the new one, the header and
// record locks at the end of an add) and a program's unlock of a record the
// unit changed are kept until the unit ends. Were a region released before
// its unit ends, another station could change it and end its own unit, and
// a later put-back of this unit's before-image (abort_unit, or this station
// dying) would undo that other station's change. Records that the unit has
// not changed are unlocked at once as before, and so are the records of a
// data file this station holds exclusively, which no other station can
// reach: a unit over every record of such a file keeps no record locks.
// Inside a unit begun with
// begin_unit, a wait for a lock held by another station gives up after
// kUnitLockWait with 6 (locked elsewhere), so that two units waiting for
// each other's locks end instead of waiting for ever: the program then
// calls abort_unit and may try again.
//
// Other error numbers: those of file_op (writing the journal or the files
// failed: the files are as before the unit), and kErrJournalBroken when the
// files could not be put back either (the station's journal stays hot and
// the next station to touch the files puts them back).
#include <chrono>
#include <cstddef>
#include <cstdint>

constexpr int kErrJournalBroken = 43;
constexpr std::chrono::seconds kUnitLockWait{10};

// Starts a unit of work; units nest, and only the outermost end_unit
// commits. Returns 0.
[[nodiscard]] int begin_unit();

// Ends the unit; the outermost end writes it (synced as set) and marks the
// journal empty. Returns 0 or the error number of the write, reported at
// record_op's place with the file's name; the files are then as they were
// before the unit, and the unit is over. Ending a unit that an operation's
// failure has spoilt puts it back instead and answers that failure.
[[nodiscard]] int end_unit();

// Puts back the before-images of everything the unit in hand changed (the
// files are as before begin_unit) and ends it at every level; after it the
// program must read again every record it holds in a record buffer, whose
// contents and previous values belong to the abandoned unit. Returns 0, or
// kErrJournalBroken (reported) when the files could not be put back.
int abort_unit();

// Whether a unit is open: begun by begin_unit, or a record operation in hand.
bool unit_open();

// Steps: a record operation, or an operation built of several (a chain
// insert), is all or nothing inside the unit in hand as well. A step that
// ends with a failing status (anything but 0 and 33) takes back what it
// changed, and the unit goes on without it; outside a unit a step is a unit
// of its own. unit_step_end returns `status`, or the error of writing the
// unit when it ended one.
int unit_step_begin();
int unit_step_end(int status);

// Syncing at the end of each unit: on unless the environment variable
// AFSYNC is "0" or "OFF"; a killed station's changes are safe either way, a
// power cut may leave half a unit only without it.
void set_journal_sync(bool on);
bool journal_sync();

// Record transfers of the record layer, with file_read's and file_write's
// arguments and results: inside a unit a write is kept (its region locked
// first: 6 when another station holds it) and a read sees what the unit has
// written; outside one both go to the file.
int unit_read(uint8_t* buffer, int32_t record_no, int size, int handle);
int unit_write(const uint8_t* buffer, int32_t record_no, int size, int handle);
// The same at a byte offset.
int unit_read_at(uint8_t* buffer, int64_t offset, int size, int handle);
int unit_write_at(const uint8_t* buffer, int64_t offset, int size, int handle);
// Grows the file of `handle` to `places` + 1 records of its slot's length:
// the bytes beyond its end, as it is now, are written at once with the
// record `image` (one record of that length) in every new place. The growth
// is part of the unit in hand (0 and nothing written when the file is that
// long already): an end that fails or a put-back cuts the file back to its
// size before the unit, and so does the put-back of a station that dies
// while the unit is open; reads see the new places at once. Nothing beyond
// a file's end is a record that a station reads or locks, so the new places
// are not locked. Returns 0 or the error of writing the journal or the
// file (4 when the disk is full); kFopBadCode outside a unit.
int unit_extend(int handle, int32_t places, const uint8_t* image);
// Reads without the test for other stations' locks (a header's damage mark,
// a free mark under the header lock).
int unit_peek(uint8_t* buffer, int64_t offset, int size, int handle);
// Writes to the file at once, and into what the unit keeps, so that no end
// or put-back of the unit undoes it (an index's damage mark).
int unit_write_through(const uint8_t* buffer, int64_t offset, int size, int handle);

// Called instead of unlocking record `record_no` (of `size` bytes) of
// `handle`: true when the unit keeps that lock to its end.
bool unit_keeps_lock(int32_t record_no, int size, int handle);

// Whether the unit in hand has changed the file of `handle` (what it reads
// there comes through the unit).
bool unit_holds_pages(int handle);

// Called before a file is closed: true when the unit has changed it, in
// which case it stays open (and locked) until the unit ends.
bool unit_keeps_open(int handle);

// When a lock wait inside a unit gives up (see kUnitLockWait): true once
// the wait that began at `since` has lasted too long.
bool unit_wait_expired(std::chrono::steady_clock::time_point since);
// How long a lock wait that begins now may last, in milliseconds: -1 (no
// limit) outside a unit or while it holds no lock, kUnitLockWait inside.
int unit_wait_limit_ms();

// Puts back the journals of dead stations that name the file of `handle`.
// Called after a lock of one of its regions is granted and after a record
// is read without one. Returns 0 when none was hot, 1 when one was put back
// (what was read must be read again), or an error number after reporting.
int journal_check(int handle);

// Puts back every hot journal of the stations of this user directory
// (AUSER), whichever files they name; `count` receives how many were put
// back. Returns 0 or an error number.
int recover_journals(int* count);

// This station's journal slot, -1 before its first unit.
int journal_slot();

// The journals and their marker are those of the user directory (AUSER) as
// it was at the station's first look at them. A tool or test that moves to
// another installation lets go of them (and of its slot) here; no unit may
// be open.
void forget_journal_files();

// For tests: the bytes of changed records a unit keeps in memory before it
// writes them (8 MB), and the longest lock wait inside a unit.
void set_unit_memory(size_t bytes);
void set_unit_lock_wait(std::chrono::milliseconds wait);

// Holds the claim of console `console` on the user directory for the life
// of the process (a lock in the marker file, which every station sharing
// the directory sees, on any machine). False when another live station
// holds it: two stations must not share a console number, whose
// configuration record and record locks are the console's.
bool claim_console(int console);
