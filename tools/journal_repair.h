#pragma once
// vndata apply-journal: the way out of a damaged journal, for an
// administrator.
#include <ostream>
#include <string>

// Settles journal `slot` (its two-digit number, UTJRNLnn.DAT) of the
// installation `dir`: writes in place every change of its unit that can be
// read, names every one that cannot, and lets the journal go. Returns the
// tool's exit status: 0 when every change was written, 1 when some could
// not be (or the journal cannot be settled), 2 for a slot that is no
// journal's number.
int apply_journal(const std::string& dir, const std::string& slot, std::ostream& out,
                  std::ostream& err);
