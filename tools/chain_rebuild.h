#pragma once
// vndata rebuild of a chained file: its chains linked again from what each
// record says of itself, so that a broken link (a flipped bit, a record cut
// out of its chain) is mended without losing a figure.
//
// - History (files 16 and 17): each record names its owner (field 5) and
//   the owner's file (304 or 308: the employee master, or the cost center
//   and job file); the owner's chain holds its records in ascending history
//   key. The links of the records (6, 7) and the owners' first and last
//   (8 and 9, or 10 and 11) are written anew.
// - Transaction headers (file 13): each header names its employee (5); an
//   employee's chain holds them by transaction date, then record number
//   (the order in which they are entered; no program depends on it). The
//   links (6, 7) and the employees' first and last (334, 335) are written
//   anew.
// - Transaction lines (file 14) do not name their header, so their chains
//   cannot be linked again: they are only checked.
//
// Only fields that differ are written, straight to the files held
// exclusively; a rebuild cut short is simply run again, and the damage mark
// stays until one has ended.
#include <ostream>
#include <string>

#include "tools/company_files.h"

// Whether catalogue file `file` holds chains that rebuild looks after.
bool is_chained_file(int file);

// The owner files of chained file `file` (opened exclusively with it).
std::vector<int> chain_owner_files(int file);

// Relinks (or for the lines checks) the chains of chained file `file` of
// company `company`, whose files are open at `handles` (by file number).
// Prints what was done on `out`. Returns true when the file's chains are
// sound now; false with `error` saying what is left.
bool rebuild_chains(const CompanyFiles& c, const std::string& company, int file,
                    const std::vector<int>& handles, std::ostream& out, std::string& error);
