#pragma once
// The journal slots of the stations sharing a user directory: this
// station's own slot and journal file, the shared marker file, and the
// putting back of dead stations' journals. The unit side of the journal
// (records/journal.cpp) works through these; nothing else does.
#include <cstdint>

// Opens the marker file (creating it when needed) and, the first time in a
// process, puts back every hot journal whose owner is gone (a station killed
// before this process started, or every station after a power cut). False
// when the marker cannot be opened: then no journal can exist either.
bool journal_marker_ready();

// Takes a slot for this station, its console number's when that is free:
// its journal file is opened and locked, and a journal left in it is put
// back first. Returns 0 or an errno value.
int claim_journal_slot();
int own_journal_file();

// The sequence number of this station's next unit.
uint64_t next_unit_sequence();

// Writes this station's marker entry: the sequence of the unit whose
// changes it is writing, or 0.
int write_own_marker(uint64_t sequence);

// Gives the slot up, so that another station may put back its journal (this
// station could not); the next unit takes a slot anew.
void give_up_journal_slot();
