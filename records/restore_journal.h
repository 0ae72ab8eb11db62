#pragma once
// The journal of a restore, which makes putting a backup's files in the
// place of a company's all or nothing: the restored files are written
// beside their places first (and to the disk), then the journal, the
// restore's commit, names every step (each restored file renamed over the
// file it replaces, each old file the restored company has no use for
// removed, the folders the restored files waited in removed); then the
// steps are carried out and the journal removed. A restore that dies before
// its journal is in place leaves the old company; one that dies after is
// finished by whoever comes next: the next program that opens the company's
// files, or the next vndata.
//
// The journal ("%s%4s%2sRS.DAT" of the user directory, prefix and company):
// Offset  Size  Meaning
//    0      8   "VNRSTR01"
//    8      8   byte_checksum of the bytes from 16 to the end
//   16      4   steps
//   20      4   bytes of the steps
//   24     40   not used
//   64      .   steps: 1 kind ('R' rename, 'D' remove a file, 'F' remove a
//               folder and what it holds), 2 length and the path the step
//               acts on, 2 length and the path a rename goes to (0 and
//               nothing for the others)
// It is written as "...RS.DAT.NEW" and renamed into place whole. The
// restore that writes it holds a lock of its byte 2^62 while it lives.
#include <string>
#include <vector>

// A file's bytes, or a folder's entries, to the disk, as a unit's are: not
// when AFSYNC turns the journal's syncs off (records/journal.h), when a
// killed tool is still safe but a power cut may leave half a restore. Used
// by the backup's and the restore's files alike. 0 or an errno.
int durable_file(int raw_file);
int durable_folder(const std::string& folder);

struct RestoreStep {
  char kind = 'R';
  std::string path;
  std::string to;
};

constexpr char kStepRename = 'R';
constexpr char kStepRemove = 'D';
constexpr char kStepRemoveFolder = 'F';

// "%s%4s%2sRS.DAT".
std::string restore_journal_name(const std::string& user_dir, const std::string& prefix,
                                 const std::string& company);

// The restore's side.
class RestoreJournal {
 public:
  RestoreJournal() = default;
  RestoreJournal(const RestoreJournal&) = delete;
  RestoreJournal& operator=(const RestoreJournal&) = delete;
  ~RestoreJournal();

  // Writes the journal at `path` and gets it to the disk (its folder too):
  // from here on the restore is done, whatever happens. 0 or an errno.
  int commit(const std::string& path, const std::vector<RestoreStep>& steps);
  // Carries the steps out and removes the journal. 0 or an errno, with the
  // path that failed in `failed`; the journal then stays for the next to
  // finish.
  int carry_out(std::string* failed);

 private:
  std::string path_;
  std::vector<RestoreStep> steps_;
  int file_ = -1;
};

// Finishes the restore of the company that a restorer left unfinished
// (committed but not carried out). Returns 0 (nothing left, or finished
// now), EBUSY while a live restore holds the journal, EBADMSG for a journal
// damaged since it was written (it is left in place), or another errno;
// `failed` names the path.
int finish_restore(const std::string& user_dir, const std::string& prefix,
                   const std::string& company, std::string* failed);

// finish_restore for every company of the user directory that has a
// restore's journal; `finished` counts those finished now.
int finish_restores(const std::string& user_dir, int* finished, std::string* failed);
