#pragma once
// vndata rebuild: a company's index files built again from their data
// files, and a data file's header from its records; and the putting back of
// the journals that stations left unfinished, which rebuild and check do
// first, as every program does when it opens a file.
#include <ostream>
#include <string>

#include "tools/company_files.h"

// Puts back the journals left by stations that died, in the installation
// folder `dir` (its user folder holds them), and says so on `out` when
// there were any. Returns 0, or 1 after printing why it could not.
int recover_installation_journals(const std::string& dir, std::ostream& out, std::ostream& err);

// What every vndata command that changes a file does first: the journals
// put back, the company's catalogue and paths read into `c`, and catalogue
// file `file` found there. Returns the file, or null after printing why.
const CatFile* find_file_to_change(const std::string& dir, int file, const std::string& company,
                                   CompanyFiles& c, std::ostream& out, std::ostream& err);

// Rebuilds catalogue file `file` of company `company`: an index from the
// records of the data file that names it (keys as the record layer builds
// them, in the places the data file's capacity asks for, the damage mark
// cleared); a data file's header from its records (capacity from the
// file's size), then every index of it. The files must not be open at
// another station. Returns 0, or 1 after printing the error.
int rebuild_file(const std::string& dir, int file, const std::string& company, std::ostream& out,
                 std::ostream& err);
