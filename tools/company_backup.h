#pragma once
// vndata backup: a consistent copy of a company taken while its stations
// work, written as one archive (tools/backup_archive.h) with its manifest
// (tools/backup_manifest.h).
//
// The copy is of one moment between units (records/backup_control.h): the
// backup waits for the gate, puts back what dead stations left half written,
// notes every file's size and opens it, and lets the stations go on, each
// now handing the before-images of what it writes to the backup's side file.
// It copies the files into a work folder beside the archive, puts the first
// before-image of every byte back, and runs vndata check with the totals on
// the copy. Only a copy that passes is written as the archive, under a name
// of its own until it is whole on the disk, then renamed to ARCHIVE. A
// console waits for the backup at most while it takes its moment; nothing is
// changed in the company's files.
#include <functional>
#include <ostream>
#include <string>

struct BackupOptions {
  std::string company = "01";
  // The moment between units: how long new units may be held up at a time,
  // and how long to try before giving up.
  int moment_hold_ms = 2000;
  int moment_limit_ms = 10 * 60 * 1000;
  // For tests: called once the moment is taken and the stations capture,
  // before any file is copied; and false to leave out the check of the copy
  // (for the tests that compare the copy with the files byte for byte).
  std::function<void()> after_moment;
  bool check = true;
};

// Backs up company `options.company` of installation folder `dir` into the
// archive `archive` (a file; replaced when it is there). Returns 0 after
// saying what was backed up on `out`, or 1 after saying why not on `err`,
// with no archive written.
int backup_company(const std::string& dir, const std::string& archive, const BackupOptions& options,
                   std::ostream& out, std::ostream& err);
