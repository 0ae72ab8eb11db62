#pragma once
// The station journals' files: their byte layout, and the routines that
// read one and put its before-images back.
//
// A journal file ("UTJRNL%02d.DAT" of its slot, in the user directory),
// integers high byte first:
// Offset  Size  Meaning
//    0      8   "VNJRNL01"
//    8      8   sequence number of the unit it holds
//   16      1   state: 'H' a unit is written, 'E' empty
//   17      1   mode: 'S' synced (hot by itself while its owner is gone),
//               'M' hot only while the marker holds its sequence number
//   18      2   files in the file table
//   20      4   bytes of the file table
//   24      8   bytes of the entry stream
//   32      8   checksum of bytes 0-31, of the file table and of each entry
//   40      4   offset of the entry stream, past the table and room for it
//               to grow
//   44     20   not used
//   64      .   file table, per file: 2 path length, the absolute path, 8
//               the file's size before the unit (all ones: not grown)
//    .      .   entry stream, per entry: 2 file (index in the table), 8 byte
//               offset, 4 length, then the bytes the region held before the
//               unit
//
// Byte 2^62 of a journal file is its owner's lock (held while the owning
// station lives), byte 2^62 + 1 the lock of a station putting it back.
//
// The marker file ("UTJRNLMK.DAT", beside the journals): kJournalSlots
// entries of 8 bytes, the sequence number of the unit whose changes slot s
// is writing, 0 for none.
#include <cstdint>
#include <string>
#include <vector>

constexpr int kJournalSlots = 64;
constexpr int kJournalHeaderSize = 64;
// The most a file table may hold (twenty files of long paths), and the room
// a new journal leaves for its table to grow as a unit takes in more files.
constexpr int kJournalTableRoom = 8192;
constexpr int kJournalTableSpare = 512;
constexpr int kJournalEntryHead = 14;
constexpr int kMarkerSize = kJournalSlots * 8;
constexpr int64_t kJournalOwnerLock = int64_t{1} << 62;
constexpr int64_t kJournalRecoveryLock = kJournalOwnerLock + 1;
// A station's journal file is at least this long (its pages taken as they
// are first written), so that a unit's sync need not write a new size; the
// station keeps it mapped, so that writing a unit's journal is a copy.
constexpr int64_t kJournalStartSize = int64_t{1} << 20;

constexpr char kJournalHot = 'H';
constexpr char kJournalEmpty = 'E';
constexpr char kJournalSynced = 'S';
constexpr char kJournalMarked = 'M';
constexpr int64_t kSizeNotGrown = -1;

constexpr char kMarkerFileName[] = "UTJRNLMK.DAT";

// "UTJRNL%02d.DAT" of `slot`.
std::string journal_file_name(int slot);

struct JournalHeader {
  uint64_t sequence = 0;
  char state = kJournalEmpty;
  char mode = kJournalMarked;
  int files = 0;
  int table_bytes = 0;
  int64_t stream_bytes = 0;
  uint64_t checksum = 0;
  int stream_offset = 0;
};

struct JournalFileEntry {
  std::string path;
  int64_t size_before = kSizeNotGrown;
};

// The 64 header bytes; decode answers false when the magic is not there.
void encode_journal_header(const JournalHeader& header, uint8_t* bytes);
bool decode_journal_header(const uint8_t* bytes, JournalHeader* header);

void append_file_entry(const JournalFileEntry& file, std::vector<uint8_t>& table);
// False when the table is not what its counts say.
bool decode_file_table(const uint8_t* bytes, int length, int files,
                       std::vector<JournalFileEntry>* out);

// Appends one entry to `stream`.
void append_page_entry(int file, int64_t offset, const uint8_t* bytes, int length,
                       std::vector<uint8_t>& stream);

// The checksum of a journal: each entry of the stream taken in turn into
// `stream_sum` (begun at kStreamSumStart), then the header's first 32 bytes
// and the table with it.
constexpr uint64_t kStreamSumStart = 0x510E527FADE682D1ull;
uint64_t checksum_entry(uint64_t stream_sum, const uint8_t* entry, int length);
uint64_t journal_checksum(const uint8_t* header, const uint8_t* table, int table_bytes,
                          uint64_t stream_sum);

// Reads the header and file table of the journal open as raw file `file`.
// Returns 0, or an errno value; `whole` is false when the header is not a
// journal's or the table is damaged.
int read_journal_head(int file, JournalHeader* header, std::vector<JournalFileEntry>* files,
                      bool* whole);

// Whether the entry stream of journal `file` is whole (its checksum holds).
int journal_stream_whole(int file, const JournalHeader& header, bool* whole);

// Writes the before-images of journal `file` back into the files it names,
// cuts files it grew back to their sizes and syncs them. Returns 0, or an
// errno value with `failed_path` naming the file that could not be put back.
int put_back_journal(int file, const JournalHeader& header,
                     const std::vector<JournalFileEntry>& files, std::string* failed_path);
