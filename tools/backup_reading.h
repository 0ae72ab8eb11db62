#pragma once
// Reading a backup's archive back: its manifest found and checked, every
// member's bytes written where the caller wants them and checked against
// the manifest (size and checksum), every file of the manifest present and
// nothing else; and vndata verify, which does that into a scratch folder
// and runs vndata check on the copy.
#include <functional>
#include <ostream>
#include <string>

#include "tools/backup_manifest.h"

// The manifest of the archive at `path`, read from its last member. False
// with `error` (naming what is wrong: a cut-off archive, a damaged header,
// a damaged or missing manifest).
bool read_backup_manifest(const std::string& path, Manifest& manifest, std::string& error);

// Writes the bytes of each file of `manifest` from the archive to the path
// `place` gives for it, through the platform's files (each write counts for
// the fault injection), and syncs each. False with `error` naming the
// member that is damaged, missing, not listed or cut off, or the file that
// cannot be written.
bool extract_backup(const std::string& path, const Manifest& manifest,
                    const std::function<std::string(const ManifestFile&)>& place,
                    std::string& error);

// vndata verify: the archive read whole into a scratch folder in `scratch`
// (the system's temporary folder when empty) and checked as a restore
// would. Returns 0 after saying what the backup holds on `out`, or 1 after
// saying why it is refused on `err`.
int verify_backup(const std::string& path, const std::string& scratch, std::ostream& out,
                  std::ostream& err);
