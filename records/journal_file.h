#pragma once
// The station journals' files: their byte layout, and the routines that
// write a unit's record into one, read it back and replay it.
//
// A journal file ("UTJRNL%02d.DAT" of its slot, in the user directory) is
// a header and, from kJournalUnitsStart on, the records of the units its
// station wrote since it was last emptied, one after the other. Integers
// high byte first; every piece ends 8-aligned.
//
// Header:
// Offset  Size  Meaning
//    0      8   "VNJRNL02"
//    8      8   horizon: the highest sequence this station knows to be in
//               the data files for good (a copy of the marker's)
//   16      8   not used
//   24      8   checksum of bytes 0-23
//
// Units are numbered upwards in a journal (a station starts from the time
// it takes its slot): a unit found where a record should follow with a
// lower number than the one before it is an earlier record's leftover.
//
// A unit's record: its head, its entries, its trailer.
// Head (kUnitHeadSize):
//    0      4   "VNUH" ("VNUV" once the unit has been discarded)
//    4      4   not used
//    8      8   unit number (of this journal)
//   16      1   flags: 1 synced (written with AFSYNC on)
//   17      7   not used
//   24      8   checksum of bytes 4-23
// Entry (kEntryHeadSize, then `length` bytes, padded to 8):
//    0      2   "VE"
//    2      1   kind: 'N' a file (bytes: its path; extra: its size before
//               the unit), 'B' bytes the unit wrote at `offset`, 'F' the
//               file grown from `offset` to `extra` with the bytes (one
//               record) in every place, 'C' the file cut to `offset`
//    3      1   not used
//    4      2   file: index among the unit's 'N' entries
//    6      2   not used
//    8      8   offset
//   16      4   length of the bytes
//   20      4   not used
//   24      8   extra
//   32      8   checksum of bytes 0-31 and of the bytes, seeded with the
//               unit's number
// Trailer (kTrailerHeadSize, then the file table, then 8 checksum):
//    0      4   "VNUT"
//    4      4   bytes of the trailer
//    8      8   unit number
//   16      8   sequence: the unit's place among all stations' units
//   24      8   offset of the unit's head in the journal
//   32      8   entries
//   40      8   checksum of the head and every entry (their checksums
//               chained)
//   48      1   flags, as in the head
//   49      3   not used
//   52      4   files
//   56      .   file table, per file: 2 path length, the path, 8 its size
//               before the unit (all ones: not grown), padded to 8
//    .      8   checksum of every byte of the trailer before it
//
// A unit is whole when its head, every entry and its trailer are what their
// checksums say and the trailer names the head and the entries' chain.
//
// Byte 2^62 of a journal file is its owner's lock (held while the owning
// station lives), byte 2^62 + 1 the lock of a station recovering it, byte
// 2^62 + 2 locked for a moment (shared) by a station on a network file
// system that reads another's journal.
//
// The marker file ("UTJRNLMK.DAT", beside the journals), high byte first:
// Offset  Size  Meaning
//    0   2048   per slot, 32 bytes: the unit it is writing, 0 for none
//               (sequence << 2 | phase: 1 its record is being written, 2 it
//               is being written in place), the offset of the record's head
//               in the slot's journal, the unit's number there, and the
//               offset of its trailer (phase 2)
// 2048      8   "VNMARK02"
// 2056      8   the last sequence given to a unit
// 2064      8   the checkpoint: no unit up to this sequence is replayed
// 2072     16   the boot of the machine that last replayed the journals
//               after a start of the system
//
// Byte 2^62 + c is locked by the station running as console c, byte 2^62 +
// 64 by a station taking a checkpoint or replaying the journals.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kJournalSlots = 64;
constexpr int kMarkerSize = 4096;
constexpr char kMarkerFileName[] = "UTJRNLMK.DAT";
constexpr uint64_t kPhaseLogging = 1;
constexpr uint64_t kPhaseApplying = 2;
constexpr int kJournalHeaderSize = 32;
constexpr int64_t kJournalUnitsStart = 4096;
constexpr int kUnitHeadSize = 32;
constexpr int kEntryHeadSize = 40;
constexpr int kTrailerHeadSize = 56;
constexpr int64_t kJournalOwnerLock = int64_t{1} << 62;
constexpr int64_t kJournalRecoveryLock = kJournalOwnerLock + 1;
// A station's journal is laid out this long with written zeros, so that a
// unit's sync writes no new size or block (and, with syncing off, kept
// mapped, so that writing a unit's record is a copy). A checkpoint is taken
// once it holds more.
constexpr int64_t kJournalStartSize = int64_t{4} << 20;

constexpr uint8_t kUnitSynced = 1;
constexpr int64_t kSizeNotGrown = -1;

enum class EntryKind : char {
  kFile = 'N',
  kBytes = 'B',
  kFill = 'F',
  kCut = 'C',
};

// "UTJRNL%02d.DAT" of `slot`.
std::string journal_file_name(int slot);

int64_t align8(int64_t n);

struct JournalHeader {
  uint64_t horizon = 0;
};
void encode_journal_header(const JournalHeader& header, uint8_t* bytes);
// False when the bytes are not a sound header.
bool decode_journal_header(const uint8_t* bytes, JournalHeader* header);

struct JournalFileEntry {
  std::string path;
  int64_t size_before = kSizeNotGrown;
};

// One piece of a unit's record as it is read back.
struct UnitEntry {
  EntryKind kind = EntryKind::kBytes;
  int file = 0;
  int64_t offset = 0;
  int64_t extra = 0;
  int64_t at = 0;  // where its bytes lie in the journal
  int length = 0;
};

// Building a unit's record: the head, then entries, then the trailer, each
// appended to `out` (which the caller writes to the journal as it likes).
// The chain of the entries' checksums is kept in `chain`.
struct UnitWriter {
  uint64_t unit = 0;
  uint8_t flags = 0;
  uint64_t chain = 0;
  int64_t entries = 0;
  void head(std::vector<uint8_t>& out);
  void entry(EntryKind kind, int file, int64_t offset, int64_t extra, const uint8_t* bytes,
             int length, std::vector<uint8_t>& out);
  void trailer(uint64_t sequence, int64_t head_offset, const std::vector<JournalFileEntry>& files,
               std::vector<uint8_t>& out);
};
// The bytes a record of `length` bytes takes in a journal.
int64_t entry_bytes(int length);

// What a unit's record holds, as far as it could be read.
enum class UnitState {
  kWhole,      // every piece sound: it can be replayed
  kDiscarded,  // its head says so
  kOpen,       // it ends before a trailer: torn while it was written, or
               // never ended (nothing of it reached the data files)
  kDamaged,    // its trailer is there, so it was written whole, but some
               // piece of it is not what it was
  kNone,       // no unit head at this place
};

struct UnitRecord {
  UnitState state = UnitState::kNone;
  int64_t head = 0;
  int64_t end = 0;      // past the trailer (whole), or past the last sound entry
  int64_t trailer = 0;  // where the trailer lies, when one was found
  uint64_t unit = 0;
  uint64_t sequence = 0;
  uint8_t flags = 0;
  bool grows = false;                   // an 'F' entry was read
  std::vector<JournalFileEntry> files;  // from the trailer, or as far as read
  bool files_known = false;             // the whole table was read
};

// Reads the unit whose head is at `offset` of journal `file` (a raw file),
// no further than `limit`, and tells what it is. With `exact` the unit is
// numbered `unit`, else its number is `unit` or more (0: any): a head or a
// trailer left by an earlier unit at the same place is not taken for this
// one's. Where its entries cannot be read to the end, its trailer is
// looked for at `trailer_at` (kTrailerAnywhere: from there on to `limit`;
// kNoTrailer: it has none). `visit` (may be empty) is called with each
// sound entry in turn, 'N' entries included; an answer other than 0 stops
// the walk and is returned. Returns 0 or an errno value.
constexpr int64_t kTrailerAnywhere = -1;
constexpr int64_t kNoTrailer = 0;
using EntryVisit = std::function<int(const UnitRecord&, const UnitEntry&)>;
int read_unit(int file, int64_t offset, int64_t limit, uint64_t unit, bool exact,
              int64_t trailer_at, const EntryVisit& visit, UnitRecord* out);

// The file table of the trailer at `trailer` of the unit `unit` whose head
// is at `head`; false when it is not sound.
bool read_unit_files(int file, int64_t trailer, int64_t head, uint64_t unit,
                     std::vector<JournalFileEntry>* files);

// A sound head of unit `unit` marked discarded, as a station writes over a
// unit it gives up.
void discarded_head(uint64_t unit, uint8_t flags, uint8_t* bytes);

// Reads the bytes of `entry` into `bytes`.
int read_entry_bytes(int file, const UnitEntry& entry, std::vector<uint8_t>* bytes);

// Writes one entry of a unit into the file `raw` (a raw file): its bytes,
// the growth or the cut ('N' writes nothing). Returns 0 or an errno
// value.
int apply_entry(int journal, const UnitEntry& entry, int raw);

// For applying what can be applied of a damaged unit: from `offset`, the
// next place where a sound entry of unit `unit` lies, or -1 before `limit`.
int64_t next_sound_entry(int file, uint64_t unit, int64_t offset, int64_t limit, UnitEntry* entry);

// The checksums of the layout.
uint64_t journal_mix(uint64_t seed, const uint8_t* bytes, int64_t length);

// The encoding an online backup's capture takes (records/backup_capture.h):
// a file table, per file 2 path length, the path, 8 its size before the
// unit (all ones: not grown); and entries, per before-image 2 file index, 8
// byte offset, 4 length, the bytes.
constexpr int kJournalEntryHead = 14;
void append_file_entry(const JournalFileEntry& file, std::vector<uint8_t>& table);
// False when the table is not what its counts say.
bool decode_file_table(const uint8_t* bytes, int length, int files,
                       std::vector<JournalFileEntry>* out);
void append_page_entry(int file, int64_t offset, const uint8_t* bytes, int length,
                       std::vector<uint8_t>& stream);
