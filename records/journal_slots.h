#pragma once
// The journal slots of the stations sharing a user directory: this
// station's own slot and journal file, the shared marker file with the
// stations' sequence and checkpoint, the recovery of what dead stations
// left, and the checkpoint. The unit side of the journal (records/
// journal.cpp) works through these; nothing else does.

// (The marker file's layout is in records/journal_file.h.)
#include <cstdint>
#include <string>
#include <vector>

#include "records/journal.h"

// Opens the marker file (creating it when needed) and, the first time in a
// process, recovers what dead stations left: after a start of the system
// every unit above the checkpoint, in sequence order; otherwise the unit a
// dead station was writing. False when the marker cannot be opened: then no
// journal can exist either.
bool journal_marker_ready();

// Takes a slot for this station, its console number's when that is free:
// its journal file is opened and locked, and what a dead owner left in it
// is recovered first. Returns 0 or an errno value.
int claim_journal_slot();
int own_journal_file();

// Gives the slot up, so that another station may recover its journal
// (this station could not); the next unit takes a slot anew.
void give_up_journal_slot();

// The record of this station's next unit: where its head goes and the
// number it takes. Marks the slot (phase 1). Empties the journal first when
// every unit in it is in the data files for good. With `after` (a record's
// end) the record goes there instead, and the slot keeps its entry; without
// `mark` the entry is written only with the unit's sequence.
// Returns 0 or an errno value.
int begin_own_record(int64_t* head, uint64_t* unit, int64_t after = -1, bool mark = true);
// The unit's sequence, taken under the marker's lock, for a record whose
// trailer goes at `trailer`; with `mark` the slot's entry gets both.
// Returns 0 or an errno value.
int take_own_sequence(uint64_t* sequence, int64_t trailer, bool mark = true);
// The unit's record is whole up to its trailer at `trailer`; it is being
// written in place now (phase 2). The second form names another record
// than the one the entry names (a unit that takes a failed one back).
int mark_own_applying(int64_t trailer);
int mark_own_applying(int64_t trailer, uint64_t sequence, int64_t head, uint64_t unit);
// The unit is in place; its record ends at `end` (the next one follows) and
// holds sequence `sequence` (synced or not). Clears the slot's entry.
int end_own_record(int64_t end, uint64_t sequence, bool synced);
// The unit's record is given up: its head marked discarded, the slot's
// entry cleared; the next record takes its place.
int drop_own_record(int64_t head);
// Whether this station's journal has grown past the size at which it takes
// a checkpoint.
bool own_journal_full();

// Syncs every file that a unit of any station wrote in place since the
// last checkpoint and moves the checkpoint past them. Returns 0, or an
// errno value (EAGAIN when a station stays in the middle of a unit).
int take_checkpoint();

// Whether changes of the file at `path` are refused because a journal that
// names it is damaged; `journal` receives the journal's path. With `fresh`
// the marker is read again; otherwise the last reading stands.
bool journal_refuses(const std::string& path, std::string* journal, bool fresh = true);

// Settles the damaged journal of `slot` for an administrator: writes in
// place every entry of its unit that can be read whole, adds to `report`
// a line for every part that cannot be, and lets the journal go (its unit
// discarded, its slot's entry cleared). `applied` receives how many
// entries were written. Returns 0, ENOENT when the slot holds no unit,
// EBUSY while its station lives, or another errno value.
int settle_journal(int slot, std::vector<std::string>* report, int* applied);

// Recovers what every dead station of the user directory left and adds
// what was done since the process began to `out`. Returns 0 or an errno.
int recover_all_journals(JournalRecovery* out);
// Recovers what dead stations left in units that name the file of `handle`
// (see journal_check). Returns 0, 1 when something was recovered, or an
// error number after reporting.
int recover_for_file(int handle);
