#pragma once
// Online backups of a company: the files through which a backup and the
// committing stations meet, and the backup's side of them.
//
// A backup copies the company's files while stations work, so its copy is
// fuzzy. It first takes a moment between units: with the gate (a lock every
// station holds shared while a unit writes the files in place) its own for
// an instant, it marks its slot capturing. From then on every committing
// station hands the before-image of each byte range it is about to write in
// a file of that company to the slot's side file (records/backup_capture.h).
// Putting the first before-image of every byte back into the copy, and
// cutting each file to its size at the moment, makes the copy the company
// as it stood at that moment: a unit that wrote before it is whole in the
// copy, one that wrote after it is wholly taken out.
//
// The control file ("UTBACKUP.DAT" in the user directory AUSER, made by the
// first station or backup that needs it), integers high byte first:
// Offset      Size  Meaning
//    0          8   "VNBKUP01"
//   64 + 64s   64   slot s (s from 0 to kBackupSlots - 1):
//      +0       1   state: 0 free, 'W' its backup waits for the gate (new
//                   units wait until it has it), 'A' capturing, 'B'
//                   capturing, but a station could not hand its images
//      +2       4   product prefix
//      +6       2   company code
//      +8       8   the backup's number, also in its side file
//     +16       4   the errno value of the station that could not hand its
//                   images
// Locks (open-file-description locks, beyond the file's end):
//   2^62           the gate: shared while a unit writes in place, taken
//                  whole by a backup for its moment
//   2^62 + 1 + s   held by the backup of slot s while it lives
//   2^62 + 64      held by a backup while it takes a slot
//
// A side file ("UTBKUP%02d.DAT" of the slot, beside the control file):
// Offset  Size  Meaning
//    0      8   "VNBKSIDE"
//    8      8   the backup's number
//   16      8   bytes of records after the header
//   64      .   records, one per batch a station handed:
//      +0   4   bytes of the record, these 24 included
//      +4   4   bytes of its file table
//      +8   2   files in the table
//     +16   8   byte_checksum of the record from byte 24 on
//     +24   .   file table and entries in the journal's encoding
//               (records/journal_file.h): per file its path and its size
//               before the unit; per entry the file, the byte offset, the
//               length and the bytes the range held just before it was
//               written
// Bytes 0 to 63 are locked while a record is appended, and while the backup
// reads how many there are.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/journal_file.h"

constexpr int kBackupSlots = 8;
constexpr int kBackupControlSize = 4096;
constexpr int kBackupSlotOffset = 64;
constexpr int kBackupSlotSize = 64;
constexpr int kSideHeaderSize = 64;
constexpr int kSideRecordHead = 24;

constexpr char kBackupFree = 0;
constexpr char kBackupWaiting = 'W';
constexpr char kBackupCapturing = 'A';
constexpr char kBackupBroken = 'B';

constexpr int64_t kBackupGateLock = int64_t{1} << 62;
constexpr int64_t kBackupOwnerLock = kBackupGateLock + 1;
constexpr int64_t kBackupTableLock = kBackupGateLock + 64;

constexpr char kBackupControlName[] = "UTBACKUP.DAT";

// "UTBKUP%02d.DAT" of `slot`.
std::string side_file_name(int slot);

struct BackupSlotState {
  char state = kBackupFree;
  std::string prefix;
  std::string company;
  uint64_t number = 0;
  int station_error = 0;
};

void encode_backup_slot(const BackupSlotState& slot, uint8_t* bytes);
BackupSlotState decode_backup_slot(const uint8_t* bytes);

// Whether the file at `path` is one of the company's: its name (the last
// part of the path) is the prefix, the company code, two more characters and
// ".DAT", as the catalogue, the data set and the data files are named.
bool names_company_file(const std::string& path, const std::string& prefix,
                        const std::string& company);

// One record of a side file, decoded.
struct CapturedRange {
  int file = 0;  // into `files`
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};
struct CapturedBatch {
  std::vector<JournalFileEntry> files;
  std::vector<CapturedRange> ranges;
};

// The record of a batch: head, table and entries.
void encode_side_record(const std::vector<JournalFileEntry>& files,
                        const std::vector<uint8_t>& entries, std::vector<uint8_t>& record);
// False when the record is not what its head says (its checksum included).
bool decode_side_record(const uint8_t* record, size_t length, CapturedBatch* batch);

// The backup's side: a slot taken for one backup of one company, by this
// process, until end_backup. Every routine returns 0 or an errno value.
class OnlineBackup {
 public:
  OnlineBackup() = default;
  OnlineBackup(const OnlineBackup&) = delete;
  OnlineBackup& operator=(const OnlineBackup&) = delete;
  ~OnlineBackup();

  // Takes a free slot of the control file in the user directory `user_dir`
  // (a slot whose backup died is free) and makes its side file anew. EBUSY
  // when every slot is held by a live backup.
  int start(const std::string& user_dir, const std::string& prefix, const std::string& company);

  // Waits for a moment between units and calls `at_moment` there, with the
  // gate held: no unit writes in place until it returns. When it answers 0
  // the slot captures from that moment on. While the backup wants the gate,
  // new units wait; so that none is held up for long (nor a unit that waits
  // for a lock of one of them), it wants it for at most `hold_ms` at a time,
  // and between those spells only tries it, for as long at first and twice
  // as long each time after (up to 30 spells), until `limit_ms` have passed
  // (ETIMEDOUT). Returns 0, what `at_moment` answered, or an errno.
  int take_moment(const std::function<int()>& at_moment, int hold_ms, int limit_ms);

  // Hands every whole record of the side file, oldest first, as its offset
  // and length. Records appended while it runs may or may not be among them.
  // EBADMSG (with `where` the record's offset) when a record is damaged.
  int list_records(std::vector<std::pair<int64_t, uint32_t>>* records, int64_t* where);
  int read_record(int64_t offset, uint32_t length, CapturedBatch* batch);

  // The slot's state as stations left it: the errno of a station that could
  // not hand its images (0 when none).
  int station_error(int* error);

  // Stops the capture, removes the side file and frees the slot.
  void end();

  int slot() const { return slot_; }

 private:
  int write_state(char state);
  // The file of the user folder whose group and permissions the files the
  // backup makes there take: the path table, which every station opens.
  std::string model_of_access() const;

  std::string dir_;
  std::string prefix_;
  std::string company_;
  int control_ = -1;
  int side_ = -1;
  int slot_ = -1;
  uint64_t number_ = 0;
};
