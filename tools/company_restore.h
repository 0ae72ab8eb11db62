#pragma once
// vndata restore: a backup's company put in the place of the company of an
// installation, all at once (records/restore_journal.h).
//
// Nothing is replaced until the whole backup has been read beside the files
// it replaces (every file's size and checksum against the manifest) and
// vndata check with the totals finds no problem in it; and none while a
// station has a file of the company open. Then what dead stations left half
// written is put back, the restored change log gets an entry saying what
// was restored from when, and the restore's journal commits the change.
#include <ostream>
#include <string>

struct RestoreOptions {
  std::string company;  // "" for the backup's own
  std::string scratch;  // where the check's folder goes ("" the temporary folder)
};

// Restores the backup `archive` into installation folder `dir`. Returns 0
// after saying what was restored on `out`, or 1 after saying why not on
// `err` (nothing replaced, unless it says the restore is committed and will
// be finished by the next program or vndata to open the company).
int restore_company(const std::string& archive, const std::string& dir,
                    const RestoreOptions& options, std::ostream& out, std::ostream& err);

// What every vndata command that reads or changes a company's files does
// first: a restore of company `company` of the installation (AUSER set) that
// was killed after its commit is finished. False with `error`.
bool finish_company_restore(const std::string& company, std::string& error);
