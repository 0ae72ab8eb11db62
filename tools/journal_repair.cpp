/*
 * Settles one station's journal by hand: checks the slot text, points the program at the
 * installation's user folder, lets settle_journal_slot do the work and turns its result and report
 * into messages and an exit status.
 */
#include "tools/journal_repair.h"

#include <vector>

#include "records/journal.h"
#include "records/journal_file.h"
#include "services/file_op.h"
#include "services/system_state.h"
#include "tools/company_files.h"

int apply_journal(const std::string& dir, const std::string& slot_text, std::ostream& out,
                  std::ostream& err) {
  int slot = -1;
  // Exactly two digits are taken: "04" gives 0 * 10 + 4 = 4, while "4" and "004" leave slot at -1
  // and are refused below.
  if (slot_text.size() == 2 && slot_text[0] >= '0' && slot_text[0] <= '9' && slot_text[1] >= '0' &&
      slot_text[1] <= '9') {
    slot = (slot_text[0] - '0') * 10 + (slot_text[1] - '0');
  }
  if (slot < 0 || slot >= kJournalSlots) {
    err << "vndata: SLOT is the journal's two-digit number (UTJRNL04.DAT is 04), from 00 to "
        << kJournalSlots - 1 << ", not \"" << slot_text << "\"\n";
    return 2;
  }
  use_installation_user_folder(dir);
  const std::string journal = std::string(user_dir()) + journal_file_name(slot);
  std::vector<std::string> report;
  int applied = 0;
  const int rc = settle_journal_slot(slot, &report, &applied);
  if (rc == kFopNotFound) {
    out << journal << ": holds no unit to settle\n";
    return 0;
  }
  if (rc == kFopInUse) {
    err << "vndata: " << journal << " is in use: its station is still running\n";
    return 1;
  }
  // Printed before rc is examined, so that lines gathered ahead of a failure are shown too.
  for (const std::string& line : report) out << line << '\n';
  if (rc != 0) {
    err << "vndata: " << journal << " cannot be settled (error " << rc << ")\n";
    return 1;
  }
  out << journal << ": " << applied << (applied == 1 ? " change" : " changes")
      << " written in place; the journal is settled\n";
  // The journal is settled at this point, yet the status is 1 because the named files still need
  // attention.
  if (!report.empty()) {
    out << "Some changes of its unit could not be read: the files it names may hold part of\n"
           "it. Run vndata check DIR and vndata rebuild DIR FILE for every index it reports,\n"
           "or restore those files from a copy made before the unit.\n";
    return 1;
  }
  return 0;
}
