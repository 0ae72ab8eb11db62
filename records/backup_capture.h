#pragma once
// The committing station's side of an online backup (records/backup_control.h):
// the two calls the commit path makes for every unit that writes the files
// in place.
//
// A unit's first batch enters the gate (the shared lock that keeps a
// backup from taking its moment while a unit is half written in place),
// waiting while a backup wants it; the gate is held until the unit is over.
// While a backup of a company captures, the before-images of that company's
// files in each batch go to its side file before the batch is written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/journal_file.h"

// For each batch of ranges a unit (or the finishing of a dead station's
// unit) is about to write in place: `files` as in the journal's file table
// (the path as opened, the size before the unit or kSizeNotGrown), `stream`
// the ranges in the journal's entry encoding with the bytes they hold now.
// Called before any byte of the batch is written in place. Returns 0, or a
// framework error number after which nothing of the batch may be written:
// the gate could not be had, or a capturing backup could be given neither
// the images nor word that a station failed to hand them (a backup told so
// is never called good, and the unit goes on).
[[nodiscard]] int backup_capture_batch(const std::vector<JournalFileEntry>& files,
                                       const uint8_t* stream, size_t bytes);

// When the unit is over: after its last write in place and its journal is
// marked empty, or after this station has put it back. Leaves the gate.
void backup_unit_over();

// Set by a backup of this process while it holds the gate whole for its
// moment: the put-backs and roll-forwards it makes there hand their images
// without the gate (which is its own already).
void set_backup_moment_in_hand(bool in_hand);

// For tests: how long a unit waits at most for the gate while backups want
// it, and whether this station holds the gate now.
void set_backup_gate_wait(int milliseconds);
bool backup_gate_held();
