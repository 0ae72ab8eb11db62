#include "records/journal_slots.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/change_counters.h"
#include "platform/dos_files.h"
#include "platform/raw_files.h"
#include "records/journal.h"
#include "records/journal_file.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "services/error_map.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/system_state.h"

namespace {

// Console numbers run from 0 to 31; a second station that answers the same
// number takes a slot from here on.
constexpr int kConsoleSlots = 32;
// How long a station waits for a dying station to be gone, or for another
// station to finish putting a journal back.
constexpr std::chrono::seconds kRecoveryWait{10};
constexpr std::chrono::milliseconds kRecoveryPause{1};
constexpr std::chrono::microseconds kMarkerPause{100};
// In the marker file: one byte per console number, locked by the station
// that runs as that console.
constexpr int64_t kConsoleClaimLock = int64_t{1} << 62;

struct Slots {
  unsigned generation = 0;
  std::string dir;  // the user directory the files below belong to
  bool ready = false;
  int marker = -1;
  const uint8_t* view = nullptr;  // the marker mapped; null on a network file system
  int journals[kJournalSlots];    // raw files of the journals opened so far, -1 none
  int own = -1;
  uint64_t last_sequence = 0;
  int put_back_at_start = 0;  // by the first look, not yet told to recover_journals
  Slots() {
    for (int& j : journals) j = -1;
  }
};

Slots slots;

void forget_all() {
  if (raw_process_generation() == slots.generation) {
    for (int& j : slots.journals)
      if (j >= 0) raw_close(j);
    if (slots.marker >= 0) raw_close(slots.marker);
  }
  slots = Slots{};
  slots.generation = raw_process_generation();
}

std::string journal_path(int slot) { return slots.dir + journal_file_name(slot); }

// The raw file of slot `slot`'s journal; -1 when it does not exist (and
// `create` is not set).
int journal_of(int slot, bool create) {
  if (slots.journals[slot] >= 0) return slots.journals[slot];
  int file = -1;
  if (raw_open(journal_path(slot).c_str(), create, &file) != 0) return -1;
  slots.journals[slot] = file;
  return file;
}

// On a network file system the marker is read and written under a lock of
// its bytes, which another station holds only while it reads or writes
// them: a refusal is waited out, never taken for an answer (a reader that
// gave up would miss a dead station's journal).
int lock_marker_range(int64_t offset, int64_t length, bool write) {
  const auto until = std::chrono::steady_clock::now() + kRecoveryWait;
  for (;;) {
    const int e = raw_lock_range(slots.marker, offset, length, write);
    if (e != EAGAIN || std::chrono::steady_clock::now() >= until) return e;
    std::this_thread::sleep_for(kMarkerPause);
  }
}

int read_marker(uint64_t* sequences) {
  uint8_t bytes[kMarkerSize];
  if (slots.view != nullptr) {
    std::memcpy(bytes, slots.view, kMarkerSize);
  } else {
    int e = lock_marker_range(0, kMarkerSize, false);
    if (e != 0) return e;
    int count = 0;
    e = raw_read(slots.marker, 0, bytes, kMarkerSize, &count);
    raw_unlock_range(slots.marker, 0, kMarkerSize);
    if (e != 0) return e;
    if (count < kMarkerSize)
      std::memset(bytes + count, 0, static_cast<size_t>(kMarkerSize - count));
  }
  for (int s = 0; s < kJournalSlots; ++s) sequences[s] = get_be64(bytes + 8 * s);
  return 0;
}

uint64_t marker_of(int slot) {
  uint64_t sequences[kJournalSlots];
  return read_marker(sequences) == 0 ? sequences[slot] : 0;
}

int write_marker(int slot, uint64_t sequence) {
  uint8_t bytes[8];
  put_be64(bytes, sequence);
  // On a network file system the write reaches the server when the lock
  // is released, and a reader's lock sees it.
  const bool network = slots.view == nullptr;
  if (network) {
    const int e = lock_marker_range(8 * slot, 8, true);
    if (e != 0) return e;
  }
  int count = 0;
  int e = raw_write(slots.marker, 8 * slot, bytes, 8, &count);
  if (e == 0 && count != 8) e = EIO;
  if (network) raw_unlock_range(slots.marker, 8 * slot, 8);
  return e;
}

int write_empty_header(int file, const JournalHeader& from, bool sync) {
  JournalHeader h = from;
  h.state = kJournalEmpty;
  uint8_t bytes[kJournalHeaderSize];
  encode_journal_header(h, bytes);
  int count = 0;
  int e = raw_write(file, 0, bytes, kJournalHeaderSize, &count);
  if (e == 0 && count != kJournalHeaderSize) e = EIO;
  if (e == 0 && sync) e = raw_sync(file);
  return e;
}

// Whether the journal `file` holds a unit that must be put back once its
// owner is gone: whole, written, and either synced or still marked.
int journal_is_hot(int file, uint64_t marked, JournalHeader* h,
                   std::vector<JournalFileEntry>* files, bool* hot) {
  *hot = false;
  bool whole = false;
  int e = read_journal_head(file, h, files, &whole);
  if (e != 0 || !whole || h->state != kJournalHot) return e;
  if (h->mode != kJournalSynced && (marked == 0 || marked != h->sequence)) return 0;
  e = journal_stream_whole(file, *h, &whole);
  *hot = e == 0 && whole;
  return e;
}

int report_put_back_failure(int error, const std::string& path) {
  (void)error;
  return report_condition(kPlaceRecordOp, kErrJournalBroken, path.c_str());
}

// What a dead station of journal slot `slot` published to the readers
// without locks (platform/change_counters.h) may go once its slot has no
// unit left to put back: the marker entry is cleared only after that.
void follow_process();

bool nothing_to_put_back(int slot) {
  follow_process();
  return slots.ready && slot >= 0 && slot < kJournalSlots && marker_of(slot) == 0;
}

// With the recovery lock of `slot` held and its owner gone: puts its
// journal back when it is hot and clears its marker entry. 1 when it was
// put back, 0 when there was nothing to do, or an error number (reported).
int put_back_slot(int slot, int file) {
  const uint64_t marked = marker_of(slot);
  JournalHeader h;
  std::vector<JournalFileEntry> files;
  bool hot = false;
  int e = journal_is_hot(file, marked, &h, &files, &hot);
  if (e != 0) return report_put_back_failure(e, journal_path(slot));
  if (hot) {
    std::string failed;
    e = put_back_journal(file, h, files, &failed);
    if (e != 0) return report_put_back_failure(e, failed);
    e = write_empty_header(file, h, true);
    if (e != 0) return report_put_back_failure(e, journal_path(slot));
  }
  if (marked != 0) {
    e = write_marker(slot, 0);
    if (e != 0) return report_put_back_failure(e, slots.dir + kMarkerFileName);
  }
  change_release_dead();
  return hot ? 1 : 0;
}

enum class Outcome { kDone, kOwnerAlive, kBusy };

// One attempt to put back the journal of `slot`, whose owner seems gone.
Outcome try_put_back(int slot, int* result) {
  *result = 0;
  const int file = journal_of(slot, false);
  if (file < 0) return Outcome::kDone;
  if (raw_lock(file, kJournalRecoveryLock) != 0) return Outcome::kBusy;
  bool owner = false;
  raw_lock_held(file, kJournalOwnerLock, &owner);
  if (!owner) *result = put_back_slot(slot, file);
  raw_unlock(file, kJournalRecoveryLock);
  return owner ? Outcome::kOwnerAlive : Outcome::kDone;
}

// Puts back the journal of `slot`, waiting while its owner is still dying
// or another station is putting it back. Returns 1, 0 or an error number.
int put_back_waiting(int slot, bool wait_for_owner) {
  const auto until = std::chrono::steady_clock::now() + kRecoveryWait;
  for (;;) {
    int result = 0;
    const Outcome o = try_put_back(slot, &result);
    if (o == Outcome::kDone) return result;
    if (o == Outcome::kOwnerAlive && !wait_for_owner) return 0;
    if (o == Outcome::kBusy && marker_of(slot) == 0) return 0;
    if (std::chrono::steady_clock::now() >= until) {
      return report_condition(kPlaceRecordOp, kFopLocked, journal_path(slot).c_str());
    }
    std::this_thread::sleep_for(kRecoveryPause);
  }
}

// Every journal of the directory that is hot and whose owner is gone.
int put_back_all(int* count) {
  *count = 0;
  uint64_t marked[kJournalSlots];
  int e = read_marker(marked);
  if (e != 0) return map_error(kFileOpRead, e);
  for (int s = 0; s < kJournalSlots; ++s) {
    if (s == slots.own) continue;
    const int file = journal_of(s, false);
    if (file < 0) continue;
    JournalHeader h;
    std::vector<JournalFileEntry> files;
    bool whole = false;
    if (read_journal_head(file, &h, &files, &whole) != 0) continue;
    const bool written = whole && h.state == kJournalHot &&
                         (h.mode == kJournalSynced || (marked[s] != 0 && marked[s] == h.sequence));
    if (!written && marked[s] == 0) continue;
    const int r = put_back_waiting(s, false);
    if (r < 0 || r > 1) return r;
    *count += r;
  }
  return 0;
}

int preferred_slot() {
  const char* termno = std::getenv("TERMNO");
  long n = termno != nullptr ? std::strtol(termno, nullptr, 10) % kConsoleSlots : 0;
  if (n < 0) n += kConsoleSlots;
  return static_cast<int>(n);
}

// After a fork the parent's files are not this process's, nor is its slot;
// another user directory has other journals (looked at where a station
// first turns to the journals in an operation).
void follow_process() {
  if (slots.generation != raw_process_generation()) forget_all();
}

}  // namespace

bool journal_marker_ready() {
  follow_process();
  if (slots.ready) return true;
  slots.dir = user_dir();
  const std::string path = slots.dir + kMarkerFileName;
  if (raw_open(path.c_str(), true, &slots.marker) != 0) return false;
  int64_t size = 0;
  if (raw_size(slots.marker, &size) != 0 ||
      (size < kMarkerSize && raw_truncate(slots.marker, kMarkerSize) != 0)) {
    raw_close(slots.marker);
    slots.marker = -1;
    return false;
  }
  if (!raw_on_network(slots.marker)) slots.view = raw_map(slots.marker, kMarkerSize);
  slots.ready = true;
  change_set_release_check(slots.dir.c_str(), nothing_to_put_back);
  if (put_back_all(&slots.put_back_at_start) == 0) {
    // Every dead station's unit is whole or put back: what the counters
    // say of the files can be trusted from now on, and what the dead
    // stations published can go.
    change_journals_checked();
    change_release_dead();
  }
  return true;
}

int claim_journal_slot() {
  if (!journal_marker_ready()) return ENOENT;
  if (slots.own >= 0) return 0;
  const int first = preferred_slot();
  std::vector<int> order{first};
  for (int s = kConsoleSlots; s < kJournalSlots; ++s) order.push_back(s);
  for (int s = 0; s < kConsoleSlots; ++s)
    if (s != first) order.push_back(s);
  for (int s : order) {
    const int file = journal_of(s, true);
    if (file < 0) continue;
    if (raw_lock(file, kJournalRecoveryLock) != 0) continue;
    if (raw_lock(file, kJournalOwnerLock) != 0) {
      raw_unlock(file, kJournalRecoveryLock);
      continue;
    }
    int64_t size = 0;
    int e = raw_size(file, &size);
    if (e == 0 && size < kJournalStartSize) e = raw_truncate(file, kJournalStartSize);
    JournalHeader h;
    if (e == 0) {
      const int r = put_back_slot(s, file);
      if (r != 0 && r != 1) e = EIO;
      std::vector<JournalFileEntry> files;
      bool whole = false;
      if (e == 0 && read_journal_head(file, &h, &files, &whole) == 0) {
        slots.last_sequence = h.sequence;
      }
    }
    raw_unlock(file, kJournalRecoveryLock);
    if (e != 0) {
      raw_unlock(file, kJournalOwnerLock);
      continue;
    }
    if (!raw_on_network(file)) raw_map(file, kJournalStartSize);
    slots.own = s;
    change_tag_station(slots.dir.c_str(), s);
    return 0;
  }
  return EAGAIN;
}

int own_journal_file() {
  follow_process();
  return slots.own >= 0 ? slots.journals[slots.own] : -1;
}

uint64_t next_unit_sequence() { return ++slots.last_sequence; }

int write_own_marker(uint64_t sequence) {
  follow_process();
  if (slots.own < 0) return EBADF;
  return write_marker(slots.own, sequence);
}

void give_up_journal_slot() {
  if (slots.own < 0) return;
  const int file = slots.journals[slots.own];
  raw_close(file);
  slots.journals[slots.own] = -1;
  slots.own = -1;
}

int journal_slot() {
  follow_process();
  return slots.own;
}

int journal_check(int handle) {
  if (!journal_marker_ready()) return 0;
  // The common case, one look at the mapped marker: no station is writing.
  static const uint8_t kNoneMarked[kMarkerSize] = {};
  if (slots.view != nullptr && std::memcmp(slots.view, kNoneMarked, kMarkerSize) == 0) return 0;
  uint64_t marked[kJournalSlots];
  if (read_marker(marked) != 0) return 0;
  int recovered = 0;
  for (int s = 0; s < kJournalSlots; ++s) {
    if (marked[s] == 0 || s == slots.own) continue;
    // A live station that has this file open holds its slot's lock on it.
    bool held = false;
    if (dos_station_lock_held(handle, s, &held) != 0 || held) continue;
    const int file = journal_of(s, false);
    if (file < 0) continue;
    JournalHeader h;
    std::vector<JournalFileEntry> files;
    bool whole = false;
    if (read_journal_head(file, &h, &files, &whole) != 0) continue;
    bool names = false;
    const std::string path = dos_file_path(handle);
    for (const JournalFileEntry& f : files) names = names || f.path == path;
    const bool current = whole && h.sequence == marked[s] && h.state == kJournalHot;
    if (current && !names) continue;
    // Named and not held: its owner is dead or dying (its record locks
    // and its slot's lock on the file went together). A marker entry
    // whose journal was never written is only cleared.
    const int r = put_back_waiting(s, current);
    if (r != 0 && r != 1) return r;
    if (r == 1) recovered = 1;
  }
  return recovered;
}

void forget_journal_files() { forget_all(); }

bool claim_console(int console) {
  static int claimed_file = -1;
  static int claimed = -1;
  static unsigned generation = 0;
  // After a fork the parent's claim is not this process's.
  if (generation != raw_process_generation()) {
    claimed_file = -1;
    claimed = -1;
    generation = raw_process_generation();
  }
  if (claimed == console) return true;
  const std::string path = std::string(user_dir()) + kMarkerFileName;
  int file = claimed_file;
  if (file < 0 && raw_open(path.c_str(), true, &file) != 0) return true;
  if (claimed >= 0) raw_unlock(file, kConsoleClaimLock + claimed);
  claimed_file = file;
  claimed = -1;
  if (raw_lock(file, kConsoleClaimLock + console) != 0) return false;
  claimed = console;
  return true;
}

int recover_journals(int* count) {
  *count = 0;
  if (!journal_marker_ready()) return 0;
  const int rc = put_back_all(count);
  *count += slots.put_back_at_start;
  slots.put_back_at_start = 0;
  return rc;
}
