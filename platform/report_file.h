#pragma once
// A finished report file put in place whole: written under a temporary name
// in its folder and renamed to its name only when complete, so that no one
// ever sees half a file under the name.
//
// The name comes from a pattern whose last component may hold
//   %d  a running number: the next after the highest of the folder's names
//       of that pattern (%03d pads it to three digits), so a second report
//       never takes the name of the first
//   %D  today's date, YYYYMMDD
//   %%  a percent sign
// A pattern without %d names one file, which each report replaces.
//
// Temporaries are ".vnreport-*.tmp" in the folder. The writer holds a lock
// on its temporary while it exists; one that nobody holds was left by a
// writer that was killed, and is removed.
//
// Routines return 0 or a Linux errno value.
#include <string>

// Checks that the pattern's folder exists and takes files.
int report_file_check_folder(const std::string& pattern);

// Saves `data` under the next name of `pattern`; `saved` (may be null)
// receives the name taken.
int report_file_save(const std::string& pattern, const std::string& data, std::string* saved);

// Removes the folder's temporaries that no writer holds.
void report_file_remove_stale(const std::string& pattern);

// The temporaries of the folder (tests).
int report_file_temporaries(const std::string& pattern);
