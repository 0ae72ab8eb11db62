#pragma once
// Units of work: every change of data and index files through the record
// layer is all or nothing, after a kill -9 of the station or a power cut,
// without changing any file's format, and costs one sync of the disk.
//
// A unit is what lies between begin_unit and its end_unit; a record_op that
// changes a file (P, p, A, D with their index updates), insert_key and
// delete_key are each a unit of their own when none is open, and join the
// unit in hand otherwise. The changes of a unit are kept by the station
// until the unit ends; none of them reaches a file before.
//
// The commit: a redo record. At its end the unit's changed bytes (after-
// images) are written to the station's own journal (records/journal_file.h)
// as one record ending in a trailer that carries the unit's sequence, and
// the journal is synced once: that sync is the unit's one barrier. Only
// then are the changes written in place, into the system's cache, and only
// after that are the unit's locks released. The data files are synced
// later, at a checkpoint (take_checkpoint: when a journal fills, and by
// journal_checkpoint). Why a redo record and not the rollback journal this
// replaced: a rollback journal must be on the disk before the files are
// written, the files before the journal is emptied, and the emptying before
// the next unit may take the unit for done: three barriers (two with the
// files' syncs merged by syncfs, which syncs every other user's files too
// and covers nothing on NFS). A redo record needs its own sync and no
// other, whatever reached the files in place.
//
// Order across stations: every unit takes its sequence from the marker file
// under a lock of its bytes, while it holds the locks of everything it
// changes; two units that change one record are therefore numbered in the
// order they changed it. Each journal keeps its units' records until a
// checkpoint has synced the files they name; the checkpoint (in the marker,
// synced) is the highest sequence up to which every unit of every station
// is in the files for good. A checkpoint waits for the units of lower
// sequence still being written in place, syncs every file named by a unit
// above the last checkpoint in any journal, then moves the checkpoint. A
// station empties its own journal once every unit in it is at or below the
// checkpoint.
//
// Recovery:
// - A station killed while its record was incomplete wrote nothing in
//   place: its record is discarded (the files are as before the unit).
// - A station killed after its record was whole (while or before writing
//   in place): whichever station or tool touches one of the files next, or
//   starts, writes the unit in place again from the record (the files are
//   as after the unit). A station finds out that another has died by the
//   lock that the live one holds on its own journal; and because each
//   changed file also carries a lock of the changing station's slot (taken
//   through the same open as its record locks, so that both vanish in the
//   same instant when it dies), a station that has just been granted a
//   dead station's record lock never takes the dead station for alive.
// - After a power cut (the marker names another boot of the machine) the
//   first station replays, in sequence order, every whole synced unit above
//   the checkpoint of every journal, syncs the files, and moves the
//   checkpoint: two stations' units on one record land in the order they
//   were made, and a unit the checkpoint covers is never written again over
//   a later one. On a network file system each unit's files are synced
//   before it ends (a client's cache dies with it), so a client's restart
//   loses nothing and needs no replay.
// - A record that was whole and is now damaged (its trailer there, some
//   piece not what its checksum says, or the slot says it was being
//   written in place) is never discarded or cleared by a program: its unit
//   may be half in place. The files it names take no change (message
//   kMsgJournalDamaged names the journal), vndata check reports it and
//   fails, and vndata apply-journal writes what of it can be read and says
//   what cannot. One that was torn while it was written (no trailer, and the
//   slot says it was not yet in place) held nothing that reached the files.
//
// With syncing off (AFSYNC=0, set_journal_sync) nothing is synced, units
// are marked unsynced and only ever finished while their slot names them:
// a killed station's changes are safe, a power cut may leave half a unit.
//
// A unit larger than the station keeps in memory goes to its record in
// parts at the ends of steps, each changed page whole; only the pages'
// places stay in memory, and reads of them come from the record. Nothing
// reaches the files before the end, so what they held before is still there
// to take back a unit that fails before it writes in place.
//
// A unit whose record is whole but which fails before it is all in place
// (a write in place, or the sync) is taken back by a second unit whose
// record holds what the first one's pages held before: both are replayed in
// their order, so the files are as before either way. (A unit so large that
// some of its pages left memory, failing after it began to write in place,
// no longer knows what those held: it is left to the next station, which
// finishes it, and kErrJournalBroken says so.)
//
// Locks: every region a unit changes stays locked against other stations
// until the unit ends: the record of a data file, the data file's header
// (record 0) and an index's record 0 (which covers all its nodes). The
// record layer's own unlocks inside a unit (the index lock between the
// removal of an old key and the insertion of the new one, the header and
// record locks at the end of an add) and a program's unlock of a record the
// unit changed are kept until the unit ends. Records that the unit has not
// changed are unlocked at once as before, and so are the records of a
// data file this station holds exclusively, which no other station can
// reach: a unit over every record of such a file keeps no record locks.
// Inside a unit begun with begin_unit, a wait for a lock held by another
// station gives up after kUnitLockWait with 6 (locked elsewhere), so that
// two units waiting for each other's locks end instead of waiting for ever:
// the program then calls abort_unit and may try again.
//
// Other error numbers: those of file_op (writing the journal or the files
// failed: the files are as before the unit), and kErrJournalBroken when the
// unit could not be taken back either (the station lets its journal go and
// the next station to touch the files ends it).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/status.h"

constexpr int kErrJournalBroken = 43;
constexpr int kMsgJournalDamaged = 49;
constexpr std::chrono::seconds kUnitLockWait{10};

// Starts a unit of work; units nest, and only the outermost end_unit
// commits. Returns 0.
Status begin_unit();

// Ends the unit; the outermost end writes its record (synced as set) and
// then the files. Returns 0 or the error number of the write, reported at
// record_op's place with the file's name; the files are then as they were
// before the unit, and the unit is over.
Status end_unit();

// Drops everything the unit in hand changed (the files are as before
// begin_unit: nothing reached them) and ends it at every level; after it
// the program must read again every record it holds in a record buffer,
// whose contents and previous values belong to the abandoned unit.
// Returns 0.
Status abort_unit();

// Whether a unit is open: begun by begin_unit, or a record operation in hand.
bool unit_open();

// Steps: a record operation, or an operation built of several (a chain
// insert), is all or nothing inside the unit in hand as well. A step that
// ends with a failing status (anything but 0 and 33) takes back what it
// changed, and the unit goes on without it; outside a unit a step is a unit
// of its own. unit_step_end returns `status`, or the error of writing the
// unit when it ended one.
Status unit_step_begin();
Status unit_step_end(Status status);

// Syncing at the end of each unit: on unless the environment variable
// AFSYNC is "0" or "OFF"; a killed station's changes are safe either way, a
// power cut may leave half a unit only without it.
void set_journal_sync(bool on);
bool journal_sync();

// Record transfers of the record layer, with file_read's and file_write's
// arguments and results: inside a unit a write is kept (its region locked
// first: 6 when another station holds it) and a read sees what the unit has
// written; outside one both go to the file.
Status unit_read(uint8_t* buffer, int32_t record_no, int size, int handle);
Status unit_write(const uint8_t* buffer, int32_t record_no, int size, int handle);
// The same at a byte offset.
Status unit_read_at(uint8_t* buffer, int64_t offset, int size, int handle);
Status unit_write_at(const uint8_t* buffer, int64_t offset, int size, int handle);
// Grows the file of `handle` to `places` + 1 records of its slot's length,
// with the record `image` (one record of that length) in every new place
// beyond its end as it is now. The growth is part of the unit in hand (0
// when the file is that long already): the unit's reads see the new places
// at once, the file grows when the unit is written. Nothing beyond a
// file's end is a record that another station reads or locks, so the new
// places are not locked. Returns 0, 4 when the disk cannot hold them, or
// another error; kFopBadCode outside a unit.
Status unit_extend(int handle, int32_t places, const uint8_t* image);
// Reads without the test for other stations' locks (a header's damage mark,
// a free mark under the header lock).
Status unit_peek(uint8_t* buffer, int64_t offset, int size, int handle);
// Writes to the file at once, and into what the unit keeps, so that no end
// or take-back of the unit undoes it (an index's damage mark).
Status unit_write_through(const uint8_t* buffer, int64_t offset, int size, int handle);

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

// Ends what dead stations were writing in place into the file of
// `handle`. Called after a lock of one of its regions is granted and after
// a record is read without one. Returns 0 when there was nothing, 1 when
// the file may have changed (what was read must be read again), or an
// error number after reporting.
int journal_check(int handle);

// What recovery found, for vndata check and the programs that say so.
struct JournalRecovery {
  int discarded = 0;  // units a station was killed writing: the files as before
  int completed = 0;  // units a killed station was writing in place: finished
  // Damaged journals: each one's path and the files it names.
  std::vector<std::string> damaged;
};

// Ends what every dead station of this user directory (AUSER) left,
// whichever files it names, and tells what was done since the process
// began. Returns 0 or an error number.
int recover_journals(JournalRecovery* out);
// The same; `count` receives the units taken back (their files as before).
int recover_journals(int* count);

// For an administrator, once a journal is reported damaged: writes in
// place every change of its unit that can be read whole, adds a line to
// `report` for every part that cannot be, and lets the journal go so that
// the files it names take changes again. `applied` receives how many
// changes were written. Returns 0, 1 (file or path not found) when the
// slot's journal holds no unit, 7 while its station still runs, or
// another error number.
int settle_journal_slot(int slot, std::vector<std::string>* report, int* applied);

// Makes every unit that any station has ended a part of the files for
// good (they are synced) and moves the checkpoint past it, so that no
// journal unit up to now is replayed again. A tool that replaces a company
// file calls it first. Returns 0 or an error number; kFopBadCode inside a
// unit.
Status journal_checkpoint();

// This station's journal slot, -1 before its first unit.
int journal_slot();

// The journals and their marker are those of the user directory (AUSER) as
// it was at the station's first look at them. A tool or test that moves to
// another installation lets go of them (and of its slot) here; no unit may
// be open.
void forget_journal_files();

// For tests: the bytes of changed records a unit keeps in memory before it
// writes them to its record (8 MB), and the longest lock wait inside a
// unit.
void set_unit_memory(size_t bytes);
void set_unit_lock_wait(std::chrono::milliseconds wait);

// Holds the claim of console `console` on the user directory for the life
// of the process (a lock in the marker file, which every station sharing
// the directory sees, on any machine). False when another live station
// holds it: two stations must not share a console number, whose
// configuration record and record locks are the console's.
bool claim_console(int console);
