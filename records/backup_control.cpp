/*
 * Lays out backup slots and side records as bytes, and runs the backup's side of an online backup.
 * A backup calls start, which claims a slot by its owner lock and lays down an empty side file,
 * then take_moment, which moves the slot to capturing while it holds the gate. From then on
 * stations append records, which list_records finds and read_record decodes, and station_error
 * tells whether any station failed. The slot's state byte and the end field in the side file's
 * header are what both sides share. end gives everything back and also cleans up a start that
 * failed halfway.
 */
#include "records/backup_control.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "platform/folder_entries.h"
#include "platform/raw_files.h"
#include "records/backup_capture.h"
#include "records/path_table.h"
#include "services/big_endian.h"
#include "services/byte_checksum.h"

namespace {

constexpr char kControlMagic[] = "VNBKUP01";
constexpr char kSideMagic[] = "VNBKSIDE";
// The magic literals carry a closing NUL that is not stored: only these 8 bytes are copied and
// compared.
constexpr int kMagicSize = 8;

constexpr int kAtState = 0;
constexpr int kAtPrefix = 2;
constexpr int kAtCompany = 6;
constexpr int kAtNumber = 8;
constexpr int kAtStationError = 16;

constexpr int kSideAtNumber = 8;
constexpr int kSideAtEnd = 16;

constexpr int kRecordAtLength = 0;
constexpr int kRecordAtTableBytes = 4;
constexpr int kRecordAtFiles = 8;
constexpr int kRecordAtChecksum = 16;

// How long a backup waits for another one that is taking a slot.
constexpr std::chrono::seconds kTableWait{10};
// Used both between tries for the table lock and between tries for the gate.
constexpr std::chrono::microseconds kGatePause{200};
// The longest pause between two spells of waiting, in spells.
constexpr int kLongestPause = 30;

using Clock = std::chrono::steady_clock;

// A short transfer becomes EIO, so callers need to test only one value. list_records and
// read_record in turn report EIO from read_exactly as a damaged record.
int write_exactly(int file, int64_t offset, const uint8_t* bytes, int size) {
  int count = 0;
  const int e = raw_write(file, offset, bytes, size, &count);
  if (e != 0) return e;
  return count == size ? 0 : EIO;
}

int read_exactly(int file, int64_t offset, uint8_t* bytes, int size) {
  int count = 0;
  const int e = raw_read(file, offset, bytes, size, &count);
  if (e != 0) return e;
  return count == size ? 0 : EIO;
}

// Two draws fill the high and low halves. Zero is drawn again because end() leaves number 0 in a
// slot it frees, so no running backup carries that number.
uint64_t new_backup_number() {
  std::random_device random;
  uint64_t n = 0;
  while (n == 0) n = (static_cast<uint64_t>(random()) << 32) ^ random();
  return n;
}

}  // namespace

std::string side_file_name(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "UTBKUP%02d.DAT", slot);
  return name;
}

// Clearing the slot first pads short fields with zeros and clears the unused bytes. A prefix
// longer than 4 or a company code longer than 2 is cut.
void encode_backup_slot(const BackupSlotState& slot, uint8_t* bytes) {
  std::memset(bytes, 0, kBackupSlotSize);
  bytes[kAtState] = static_cast<uint8_t>(slot.state);
  std::memcpy(bytes + kAtPrefix, slot.prefix.data(), std::min<size_t>(slot.prefix.size(), 4));
  std::memcpy(bytes + kAtCompany, slot.company.data(), std::min<size_t>(slot.company.size(), 2));
  put_be64(bytes + kAtNumber, slot.number);
  put_be32(bytes + kAtStationError, static_cast<uint32_t>(slot.station_error));
}

// Prefix and company come back at their full field widths of 4 and 2 bytes, padding zeros
// included.
BackupSlotState decode_backup_slot(const uint8_t* bytes) {
  BackupSlotState s;
  s.state = static_cast<char>(bytes[kAtState]);
  s.prefix.assign(reinterpret_cast<const char*>(bytes + kAtPrefix), 4);
  s.company.assign(reinterpret_cast<const char*>(bytes + kAtCompany), 2);
  s.number = get_be64(bytes + kAtNumber);
  s.station_error = static_cast<int>(get_be32(bytes + kAtStationError));
  return s;
}

bool names_company_file(const std::string& path, const std::string& prefix,
                        const std::string& company) {
  const size_t slash = path.find_last_of('/');
  const size_t at = slash == std::string::npos ? 0 : slash + 1;
  const size_t length = path.size() - at;
  const size_t stem = prefix.size() + company.size();
  // For "/u/ABCD01XX.DAT" with prefix "ABCD" and company "01", the name starts at 3, its length is
  // 12 and the stem is 6, so 12 == 6 + 6 holds. The length is tested first, which keeps the later
  // comparisons inside the name. The two characters after the stem may be anything.
  return length == stem + 6 && path.compare(at, prefix.size(), prefix) == 0 &&
         path.compare(at + prefix.size(), company.size(), company) == 0 &&
         path.compare(at + stem + 2, 4, ".DAT") == 0;
}

void encode_side_record(const std::vector<JournalFileEntry>& files,
                        const std::vector<uint8_t>& entries, std::vector<uint8_t>& record) {
  // The head is reserved as zeros and filled in last, once the sizes are known. A 40-byte table
  // with 100 bytes of entries gives a record length of 24 + 40 + 100 = 164.
  record.assign(kSideRecordHead, 0);
  for (const JournalFileEntry& f : files) append_file_entry(f, record);
  const size_t table_bytes = record.size() - kSideRecordHead;
  record.insert(record.end(), entries.begin(), entries.end());
  put_be32(record.data() + kRecordAtLength, static_cast<uint32_t>(record.size()));
  put_be32(record.data() + kRecordAtTableBytes, static_cast<uint32_t>(table_bytes));
  put_be16(record.data() + kRecordAtFiles, static_cast<uint16_t>(files.size()));
  // The checksum covers only what follows the head, so it goes in after the table and entries are
  // complete.
  put_be64(record.data() + kRecordAtChecksum,
           byte_checksum(record.data() + kSideRecordHead, record.size() - kSideRecordHead));
}

// Each length is checked against what is left before it is used. On false, the batch may already
// hold some files or ranges and must not be used.
bool decode_side_record(const uint8_t* record, size_t length, CapturedBatch* batch) {
  batch->files.clear();
  batch->ranges.clear();
  if (length < static_cast<size_t>(kSideRecordHead) ||
      get_be32(record + kRecordAtLength) != length) {
    return false;
  }
  if (get_be64(record + kRecordAtChecksum) !=
      byte_checksum(record + kSideRecordHead, length - kSideRecordHead)) {
    return false;
  }
  const size_t table_bytes = get_be32(record + kRecordAtTableBytes);
  if (table_bytes > length - kSideRecordHead) return false;
  if (!decode_file_table(record + kSideRecordHead, static_cast<int>(table_bytes),
                         get_be16(record + kRecordAtFiles), &batch->files)) {
    return false;
  }
  size_t at = kSideRecordHead + table_bytes;
  while (at < length) {
    if (length - at < static_cast<size_t>(kJournalEntryHead)) return false;
    const uint8_t* e = record + at;
    CapturedRange r;
    r.file = get_be16(e);
    r.offset = static_cast<int64_t>(get_be64(e + 2));
    const size_t bytes = get_be32(e + 10);
    // The entry head is known to fit by now, so the subtraction cannot wrap below zero. A stored
    // offset with its top bit set turns negative and is refused.
    if (r.file >= static_cast<int>(batch->files.size()) || r.offset < 0 ||
        bytes > length - at - kJournalEntryHead) {
      return false;
    }
    r.bytes.assign(e + kJournalEntryHead, e + kJournalEntryHead + bytes);
    batch->ranges.push_back(std::move(r));
    at += kJournalEntryHead + bytes;
  }
  return true;
}

OnlineBackup::~OnlineBackup() { end(); }

std::string OnlineBackup::model_of_access() const { return dir_ + kPathTableName; }

// Every failure after the open goes through end(), so the object is left empty and can be started
// again.
int OnlineBackup::start(const std::string& user_dir, const std::string& prefix,
                        const std::string& company) {
  end();
  dir_ = user_dir;
  prefix_ = prefix;
  company_ = company;
  const std::string control = dir_ + kBackupControlName;
  int e = raw_open(control.c_str(), true, &control_);
  if (e != 0) return e;
  int64_t size = 0;
  e = raw_size(control_, &size);
  if (e == 0 && size < kBackupControlSize) {
    uint8_t head[kMagicSize];
    std::memcpy(head, kControlMagic, kMagicSize);
    e = raw_truncate(control_, kBackupControlSize);
    // Only a file too short to hold the magic gets it written; a longer but still short one is
    // just extended.
    if (e == 0 && size < kMagicSize) {
      e = write_exactly(control_, 0, head, kMagicSize);
      if (e == 0) raw_take_access(control_, model_of_access().c_str(), false);
    }
  }
  if (e != 0) {
    end();
    return e;
  }
  const auto until = Clock::now() + kTableWait;
  while ((e = raw_lock(control_, kBackupTableLock)) == EAGAIN && Clock::now() < until) {
    std::this_thread::sleep_for(kGatePause);
  }
  if (e != 0) {
    end();
    return e;
  }
  // EBUSY stands as the answer if no owner lock can be had; taking a slot replaces it with the
  // outcome of setting that slot up.
  e = EBUSY;
  for (int s = 0; s < kBackupSlots && e == EBUSY; ++s) {
    // A slot whose backup has gone is free, whatever its state says.
    if (raw_lock(control_, kBackupOwnerLock + s) != 0) continue;
    slot_ = s;
    number_ = new_backup_number();
    // This must come straight after the owner lock. A dead backup may have left its slot
    // capturing, and with the lock held again stations would take that capture for a live one and
    // append to the side file.
    e = write_state(kBackupFree);
    const std::string side = dir_ + side_file_name(s);
    if (e == 0) e = raw_open(side.c_str(), true, &side_);
    if (e == 0) e = raw_truncate(side_, 0);
    // The stations of every user append to it.
    if (e == 0) raw_take_access(side_, model_of_access().c_str(), false);
    if (e == 0) {
      uint8_t head[kSideHeaderSize] = {};
      std::memcpy(head, kSideMagic, kMagicSize);
      // The end field stays zero, so the first record goes directly after the header, at byte 64.
      put_be64(head + kSideAtNumber, number_);
      e = write_exactly(side_, 0, head, kSideHeaderSize);
    }
    // On the server before any station appends: on a network file system a
    // header left in this machine's cache would later be written over the
    // end the stations have moved on, and their records lost.
    if (e == 0) e = raw_sync(side_);
  }
  raw_unlock(control_, kBackupTableLock);
  if (e != 0) end();
  return e;
}

// Writes the whole slot, so each change of state also resets the station error to 0.
int OnlineBackup::write_state(char state) {
  BackupSlotState s;
  s.state = state;
  s.prefix = prefix_;
  s.company = company_;
  s.number = number_;
  uint8_t bytes[kBackupSlotSize];
  encode_backup_slot(s, bytes);
  return write_exactly(control_, kBackupSlotOffset + int64_t{kBackupSlotSize} * slot_, bytes,
                       kBackupSlotSize);
}

int OnlineBackup::take_moment(const std::function<int()>& at_moment, int hold_ms, int limit_ms) {
  if (slot_ < 0) return EBADF;
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(limit_ms);
  const auto hold = std::chrono::milliseconds(hold_ms);
  // Between the spells in which new units wait, the gate is only tried, which
  // holds no one up; the spells grow rarer while a long unit keeps it.
  auto pause = hold;
  bool waiting = true;
  auto spell_until = Clock::now() + hold;
  // The state goes out before the gate is tried, so that new units start to hold back. A failed
  // write skips the lock and leaves through the error branch below.
  int e = write_state(kBackupWaiting);
  for (;;) {
    if (e == 0) e = raw_lock(control_, kBackupGateLock);
    if (e == 0) {
      set_backup_moment_in_hand(true);
      int rc = at_moment();
      set_backup_moment_in_hand(false);
      // Written while the gate is still held: the next unit to enter reads the slot as capturing
      // and hands over its images. After the unlock, a unit could slip in and write uncaptured.
      e = write_state(rc == 0 ? kBackupCapturing : kBackupFree);
      if (rc == 0) rc = e;
      raw_unlock(control_, kBackupGateLock);
      return rc;
    }
    if (e != EAGAIN) {
      write_state(kBackupFree);
      return e;
    }
    // EAGAIN only means that a unit is still in the gate, so it is cleared for the next try.
    e = 0;
    const auto now = Clock::now();
    if (now - start >= limit) {
      write_state(kBackupFree);
      return ETIMEDOUT;
    }
    if (now >= spell_until) {
      e = write_state(waiting ? kBackupFree : kBackupWaiting);
      if (waiting) {
        spell_until = now + pause;
        // With hold_ms 100 the pauses run 100, 200, 400, 800, 1600 and then stay at 3000, while
        // each waiting spell remains 100.
        pause = std::min(pause * 2, hold * kLongestPause);
      } else {
        spell_until = now + hold;
      }
      waiting = !waiting;
    }
    std::this_thread::sleep_for(kGatePause);
  }
}

int OnlineBackup::list_records(std::vector<std::pair<int64_t, uint32_t>>* records, int64_t* where) {
  records->clear();
  *where = 0;
  if (side_ < 0) return EBADF;
  uint8_t head[kSideHeaderSize];
  int e = raw_lock_range(side_, 0, kSideHeaderSize, false);
  if (e != 0) return e;
  e = read_exactly(side_, 0, head, kSideHeaderSize);
  // The lock is needed only for the header. Stations write a record first and move the end
  // afterwards, so everything below the end read here is complete while they go on appending.
  raw_unlock_range(side_, 0, kSideHeaderSize);
  if (e != 0) return e;
  if (std::memcmp(head, kSideMagic, kMagicSize) != 0 || get_be64(head + kSideAtNumber) != number_)
    return EBADMSG;
  const int64_t end = kSideHeaderSize + static_cast<int64_t>(get_be64(head + kSideAtEnd));
  for (int64_t at = kSideHeaderSize; at < end;) {
    uint8_t record_head[kSideRecordHead];
    *where = at;
    if (end - at < kSideRecordHead) return EBADMSG;
    e = read_exactly(side_, at, record_head, kSideRecordHead);
    if (e != 0) return e == EIO ? EBADMSG : e;
    const uint32_t length = get_be32(record_head + kRecordAtLength);
    // The lower bound also makes the walk advance. With an end field of 300 the walk stops at 364:
    // a record of 164 bytes at 64 leads to one at 228, which may have at most 136.
    if (length < static_cast<uint32_t>(kSideRecordHead) || length > end - at) return EBADMSG;
    records->push_back({at, length});
    at += length;
  }
  return 0;
}

// Takes a pair from list_records, which looks only at lengths; the checksum and the contents are
// checked here.
int OnlineBackup::read_record(int64_t offset, uint32_t length, CapturedBatch* batch) {
  std::vector<uint8_t> bytes(length);
  int e = read_exactly(side_, offset, bytes.data(), static_cast<int>(length));
  if (e != 0) return e == EIO ? EBADMSG : e;
  return decode_side_record(bytes.data(), bytes.size(), batch) ? 0 : EBADMSG;
}

int OnlineBackup::station_error(int* error) {
  *error = 0;
  uint8_t bytes[kBackupSlotSize];
  const int e = read_exactly(control_, kBackupSlotOffset + int64_t{kBackupSlotSize} * slot_, bytes,
                             kBackupSlotSize);
  if (e != 0) return e;
  const BackupSlotState s = decode_backup_slot(bytes);
  // A broken slot without an errno is reported as EIO, so that a nonzero error always means an
  // incomplete capture.
  if (s.state == kBackupBroken) *error = s.station_error != 0 ? s.station_error : EIO;
  return 0;
}

// The slot is marked free before the side file is removed, so stations reading it afterwards no
// longer look for that file. Closing the control file comes last because it drops the owner lock,
// after which another backup may take the slot. Calling it again does nothing, since the three
// members are then -1.
void OnlineBackup::end() {
  if (slot_ >= 0 && control_ >= 0) {
    number_ = 0;
    prefix_.clear();
    company_.clear();
    write_state(kBackupFree);
    const std::string side = dir_ + side_file_name(slot_);
    folder_remove(side.c_str());
  }
  if (side_ >= 0) raw_close(side_);
  if (control_ >= 0) raw_close(control_);
  side_ = control_ = slot_ = -1;
}
