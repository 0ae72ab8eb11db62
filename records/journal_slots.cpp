#include "records/journal_slots.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/change_counters.h"
#include "platform/dos_files.h"
#include "platform/raw_files.h"
#include "records/backup_capture.h"
#include "records/journal.h"
#include "records/journal_file.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "services/error_map.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/system_state.h"

namespace {

// Console numbers run from 0 to 31; a second station that answers the same
// number takes a slot from here on.
constexpr int kConsoleSlots = 32;
// How long a station waits for a dying station to be gone, for another
// station to finish recovering a journal, or for the marker's bytes.
constexpr std::chrono::seconds kRecoveryWait{10};
// How long a checkpoint or a replay waits for the stations in the middle of
// a unit, and a station for a checkpoint or replay in hand.
constexpr std::chrono::seconds kCheckpointWait{60};
constexpr std::chrono::milliseconds kRecoveryPause{1};
constexpr std::chrono::microseconds kMarkerPause{100};
constexpr int64_t kConsoleClaimLock = int64_t{1} << 62;
constexpr int64_t kCheckpointLock = kConsoleClaimLock + kJournalSlots;
// A momentary shared lock of this byte of another station's journal makes
// a network file system's client read it afresh.
constexpr int64_t kJournalLookLock = kJournalRecoveryLock + 1;

constexpr int kEntrySize = 32;
constexpr int kEntriesSize = kJournalSlots * kEntrySize;
constexpr int64_t kMetaOffset = kEntriesSize;
constexpr int kMetaMagic = 0;
constexpr int kMetaSequence = 8;
constexpr int kMetaHorizon = 16;
constexpr int kMetaBoot = 24;
constexpr int kMetaSize = 40;
constexpr int kBootSize = 16;
constexpr char kMarkerMagic[] = "VNMARK02";
// A journal that holds more than this takes a checkpoint at its unit's end.
constexpr int64_t kJournalFull = kJournalStartSize - (int64_t{1} << 20);
// A journal is emptied, once every unit in it is in the files for good,
// when it holds more than this (a look at the checkpoint for every unit
// would cost a network file system a round trip each).
constexpr int64_t kJournalEmptyAt = kJournalStartSize / 4;
// A journal that a large unit made longer than this is cut back when empty.
constexpr int64_t kJournalKeep = 2 * kJournalStartSize;
constexpr int kLayoutChunk = static_cast<int>(kJournalStartSize);

struct SlotEntry {
  uint64_t word = 0;
  int64_t head = 0;
  uint64_t unit = 0;
  int64_t trailer = 0;
  uint64_t sequence() const { return word >> 2; }
  uint64_t phase() const { return word & 3; }
};

struct Meta {
  bool sound = false;
  uint64_t sequence = 0;
  uint64_t horizon = 0;
  uint8_t boot[kBootSize] = {};
};

struct Damaged {
  uint64_t word = 0;
  std::vector<std::string> files;
  bool files_known = false;
};

struct Slots {
  unsigned generation = 0;
  std::string dir;  // the user directory the files below belong to
  bool ready = false;
  bool network = false;
  int marker = -1;
  uint8_t* view = nullptr;      // the marker mapped; null on a network file system
  int journals[kJournalSlots];  // raw files of the journals opened so far, -1 none
  int own = -1;
  // This station's journal: where the next record goes, the number it
  // takes, the highest sequence of a synced unit in it since it was emptied.
  int64_t own_end = kJournalUnitsStart;
  uint64_t own_next_unit = 1;
  uint64_t own_last_synced = 0;
  SlotEntry own_entry;
  JournalRecovery since_start;  // not yet told to recover_all_journals
  bool boot_known = false;
  uint8_t boot[kBootSize] = {};
  std::map<int, Damaged> damaged;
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

// After a fork the parent's files are not this process's, nor is its slot.
void follow_process() {
  if (slots.generation != raw_process_generation()) forget_all();
}

std::string journal_path(int slot) { return slots.dir + journal_file_name(slot); }

// Where the trailer of the unit an entry names lies: the entry says so once
// the unit has its sequence; before that it has none.
int64_t trailer_of(const SlotEntry& entry) {
  return entry.sequence() != 0 && entry.trailer > 0 ? entry.trailer : kNoTrailer;
}

int journal_of(int slot, bool create) {
  if (slots.journals[slot] >= 0) return slots.journals[slot];
  int file = -1;
  if (raw_open(journal_path(slot).c_str(), create, &file) != 0) return -1;
  slots.journals[slot] = file;
  return file;
}

// A lock of the marker's bytes: on a network file system its reads and
// writes revalidate there; everywhere it orders the stations' sequences. A
// refusal is waited out, never taken for an answer.
int lock_marker_range(int64_t offset, int64_t length, bool write) {
  const auto until = std::chrono::steady_clock::now() + kRecoveryWait;
  for (;;) {
    const int e = raw_lock_range(slots.marker, offset, length, write);
    if (e != EAGAIN || std::chrono::steady_clock::now() >= until) return e;
    std::this_thread::sleep_for(kMarkerPause);
  }
}

// A lock held by another process, waited for as long as `wait` allows.
int lock_waiting(int file, int64_t offset, std::chrono::seconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int e = raw_lock(file, offset);
    if (e != EAGAIN || std::chrono::steady_clock::now() >= until) return e;
    std::this_thread::sleep_for(kRecoveryPause);
  }
}

int read_marker_bytes(int64_t offset, uint8_t* bytes, int size) {
  if (slots.view != nullptr) {
    std::memcpy(bytes, slots.view + offset, static_cast<size_t>(size));
    return 0;
  }
  int e = lock_marker_range(offset, size, false);
  if (e != 0) return e;
  int count = 0;
  e = raw_read(slots.marker, offset, bytes, size, &count);
  raw_unlock_range(slots.marker, offset, size);
  if (e == 0 && count < size) std::memset(bytes + count, 0, static_cast<size_t>(size - count));
  return e;
}

SlotEntry decode_entry(const uint8_t* p) {
  SlotEntry e;
  e.word = get_be64(p);
  e.head = static_cast<int64_t>(get_be64(p + 8));
  e.unit = get_be64(p + 16);
  e.trailer = static_cast<int64_t>(get_be64(p + 24));
  return e;
}

int read_entries(SlotEntry* entries) {
  uint8_t bytes[kEntriesSize];
  const int e = read_marker_bytes(0, bytes, kEntriesSize);
  if (e != 0) return e;
  for (int s = 0; s < kJournalSlots; ++s) entries[s] = decode_entry(bytes + kEntrySize * s);
  return 0;
}

SlotEntry entry_of(int slot) {
  uint8_t bytes[kEntrySize];
  if (read_marker_bytes(int64_t{kEntrySize} * slot, bytes, kEntrySize) != 0) return {};
  return decode_entry(bytes);
}

int write_entry(int slot, const SlotEntry& entry) {
  uint8_t bytes[kEntrySize];
  put_be64(bytes, entry.word);
  put_be64(bytes + 8, static_cast<uint64_t>(entry.head));
  put_be64(bytes + 16, entry.unit);
  put_be64(bytes + 24, static_cast<uint64_t>(entry.trailer));
  const int64_t at = int64_t{kEntrySize} * slot;
  // On a network file system the write reaches the server when the lock
  // is released, and a reader's lock sees it.
  if (slots.view == nullptr) {
    const int e = lock_marker_range(at, kEntrySize, true);
    if (e != 0) return e;
  }
  int count = 0;
  int e = raw_write(slots.marker, at, bytes, kEntrySize, &count);
  if (e == 0 && count != kEntrySize) e = EIO;
  if (slots.view == nullptr) raw_unlock_range(slots.marker, at, kEntrySize);
  return e;
}

// With the meta lock held (lock_meta).
int read_meta(Meta* m) {
  uint8_t bytes[kMetaSize];
  int count = 0;
  const int e = slots.view != nullptr
                    ? (std::memcpy(bytes, slots.view + kMetaOffset, kMetaSize), 0)
                    : raw_read(slots.marker, kMetaOffset, bytes, kMetaSize, &count);
  if (e != 0) return e;
  if (slots.view == nullptr && count < kMetaSize) std::memset(bytes + count, 0, kMetaSize - count);
  m->sound = std::memcmp(bytes + kMetaMagic, kMarkerMagic, 8) == 0;
  m->sequence = get_be64(bytes + kMetaSequence);
  m->horizon = get_be64(bytes + kMetaHorizon);
  std::memcpy(m->boot, bytes + kMetaBoot, kBootSize);
  return 0;
}

int write_meta(const Meta& m) {
  uint8_t bytes[kMetaSize] = {};
  std::memcpy(bytes + kMetaMagic, kMarkerMagic, 8);
  put_be64(bytes + kMetaSequence, m.sequence);
  put_be64(bytes + kMetaHorizon, m.horizon);
  std::memcpy(bytes + kMetaBoot, m.boot, kBootSize);
  int count = 0;
  int e = raw_write(slots.marker, kMetaOffset, bytes, kMetaSize, &count);
  return e == 0 && count != kMetaSize ? EIO : e;
}

int lock_meta() { return lock_marker_range(kMetaOffset, kMetaSize, true); }
void unlock_meta() { raw_unlock_range(slots.marker, kMetaOffset, kMetaSize); }

int read_meta_locked(Meta* m) {
  int e = lock_meta();
  if (e != 0) return e;
  e = read_meta(m);
  unlock_meta();
  return e;
}

// Whether the replay after a start of the system has been done: the marker
// is sound and names this boot (on a network file system a client's start
// loses nothing: its units were synced before they ended).
bool marker_current(const Meta& m) {
  if (!m.sound) return false;
  if (slots.network) return true;
  return slots.boot_known && std::memcmp(slots.boot, m.boot, kBootSize) == 0;
}

bool owner_alive(int file) {
  bool held = false;
  raw_lock_held(file, kJournalOwnerLock, &held);
  return held;
}

int report_recovery_failure(const std::string& path) {
  return report_condition(kPlaceRecordOp, kErrJournalBroken, path.c_str());
}

// Files opened by path while units are replayed, kept open to the end;
// readers that copy without locks are sent to the lock path while they are
// written (platform/change_counters.h).
class ReplayFiles {
 public:
  ~ReplayFiles() {
    for (auto& [path, f] : opened_) {
      raw_close(f.raw);
      change_end_path(&f.mark);
    }
  }
  int open(const std::string& path, int* raw) {
    auto it = opened_.find(path);
    if (it != opened_.end()) {
      *raw = it->second.raw;
      return 0;
    }
    Opened f;
    int e = change_begin_path(path.c_str(), &f.mark);
    if (e == 0) e = raw_open(path.c_str(), false, &f.raw);
    if (e != 0) {
      change_end_path(&f.mark);
      return e;
    }
    opened_[path] = f;
    *raw = f.raw;
    return 0;
  }
  int sync_all(std::string* failed) {
    for (auto& [path, f] : opened_) {
      if (const int e = raw_sync(f.raw); e != 0) {
        *failed = path;
        return e;
      }
    }
    return 0;
  }

 private:
  struct Opened {
    int raw = -1;
    ChangeMark mark;
  };
  std::map<std::string, Opened> opened_;
};

// Hands an online backup what unit `u` of journal `file` is about to write
// over (what the files hold there now), before any of it is written: the
// station that made the unit may have died before it handed them.
int capture_replay(int file, const UnitRecord& u, int64_t limit) {
  std::vector<JournalFileEntry> files;
  std::vector<int> raw;
  std::vector<uint8_t> stream;
  std::vector<uint8_t> bytes;
  UnitRecord again;
  const int e = read_unit(
      file, u.head, limit, u.unit, true, kNoTrailer,
      [&](const UnitRecord& r, const UnitEntry& entry) {
        if (entry.kind == EntryKind::kFile) {
          files.push_back(r.files.back());
          int h = -1;
          if (raw_open(r.files.back().path.c_str(), false, &h) != 0) h = -1;
          raw.push_back(h);
          return 0;
        }
        const int h = raw[static_cast<size_t>(entry.file)];
        if (h < 0 || entry.kind != EntryKind::kBytes) return 0;
        bytes.assign(static_cast<size_t>(entry.length), 0);
        int count = 0;
        if (raw_read(h, entry.offset, bytes.data(), entry.length, &count) != 0) return EIO;
        if (count > 0) append_page_entry(entry.file, entry.offset, bytes.data(), count, stream);
        return 0;
      },
      &again);
  for (int h : raw)
    if (h >= 0) raw_close(h);
  if (e != 0) return e;
  return backup_capture_batch(files, stream.data(), stream.size()) == 0 ? 0 : EIO;
}

// Writes unit `u` of journal `file` in place. Returns 0, or an errno value
// with `failed` naming the file.
int replay(int file, const UnitRecord& u, ReplayFiles& files, std::string* failed) {
  std::vector<int> raw;
  UnitRecord again;
  int64_t limit = 0;
  int e = raw_size(file, &limit);
  if (e == 0) e = capture_replay(file, u, limit);
  if (e != 0) return e;
  e = read_unit(
      file, u.head, limit, u.unit, true, kNoTrailer,
      [&](const UnitRecord& r, const UnitEntry& entry) {
        if (entry.kind == EntryKind::kFile) {
          int h = -1;
          const std::string& path = r.files.back().path;
          int status = files.open(path, &h);
          // A file removed since holds nothing to write.
          if (status == ENOENT) status = 0;
          if (status != 0) *failed = path;
          raw.push_back(h);
          return status;
        }
        const int h = raw[static_cast<size_t>(entry.file)];
        if (h < 0) return 0;
        const int status = apply_entry(file, entry, h);
        if (status != 0) *failed = r.files[static_cast<size_t>(entry.file)].path;
        return status;
      },
      &again);
  if (e == 0 && again.state != UnitState::kWhole) e = EIO;
  return e;
}

std::vector<std::string> paths_of(const std::vector<JournalFileEntry>& files) {
  std::vector<std::string> paths;
  for (const JournalFileEntry& f : files) paths.push_back(f.path);
  return paths;
}

// Marks the unit a dead station left at `entry` of its journal discarded,
// for good: a later replay of every journal after a start of the system
// must not take it for a unit that ended.
int discard_unit(int file, const SlotEntry& entry, const UnitRecord& u) {
  if (u.state == UnitState::kNone && u.end <= entry.head) return 0;
  uint8_t head[kUnitHeadSize];
  discarded_head(entry.unit, u.flags, head);
  int count = 0;
  int e = raw_write(file, entry.head, head, kUnitHeadSize, &count);
  if (e == 0 && count != kUnitHeadSize) e = EIO;
  if (e == 0 && journal_sync()) e = raw_sync(file);
  return e;
}

enum class Recovered { kNothing, kDiscarded, kCompleted, kDamaged };

// With the recovery lock of `slot` held and its owner gone: ends what the
// slot's entry says it was writing. The result, or an error number
// (reported) in `error`.
Recovered recover_slot(int slot, int file, int* error) {
  *error = 0;
  const SlotEntry entry = entry_of(slot);
  if (entry.word == 0) return Recovered::kNothing;
  int64_t limit = 0;
  int e = raw_size(file, &limit);
  UnitRecord u;
  if (e == 0) e = read_unit(file, entry.head, limit, entry.unit, true, trailer_of(entry), {}, &u);
  if (e != 0) {
    *error = report_recovery_failure(journal_path(slot));
    return Recovered::kNothing;
  }
  const bool whole =
      u.state == UnitState::kWhole && (entry.sequence() == 0 || entry.sequence() == u.sequence);
  Recovered result = Recovered::kNothing;
  if (whole) {
    // Synced first, so that what other stations build on it survives a
    // power cut too.
    if (journal_sync()) e = raw_sync(file);
    std::string failed;
    {
      ReplayFiles files;
      if (e == 0) e = replay(file, u, files, &failed);
      if (e == 0 && slots.network) e = files.sync_all(&failed);
    }
    backup_unit_over();
    if (e != 0) {
      *error = report_recovery_failure(failed.empty() ? journal_path(slot) : failed);
      return Recovered::kNothing;
    }
    result = Recovered::kCompleted;
  } else if (u.state == UnitState::kDiscarded) {
    result = Recovered::kNothing;
  } else if (entry.phase() == kPhaseLogging) {
    // Nothing of it was written in place yet.
    if (discard_unit(file, entry, u) != 0) {
      *error = report_recovery_failure(journal_path(slot));
      return Recovered::kNothing;
    }
    const bool begun = u.state != UnitState::kNone || u.end > entry.head;
    result = begun ? Recovered::kDiscarded : Recovered::kNothing;
  } else {
    // Written whole, partly in place, and unreadable now: never cleared by
    // a program; its files take no change until an administrator decides.
    Damaged& d = slots.damaged[slot];
    d.word = entry.word;
    d.files = paths_of(u.files);
    d.files_known = u.files_known;
    return Recovered::kDamaged;
  }
  e = write_entry(slot, {});
  if (e != 0) *error = report_recovery_failure(slots.dir + kMarkerFileName);
  // What the dead station published to the readers without locks may go.
  if (e == 0) change_release_dead();
  return result;
}

enum class Outcome { kDone, kOwnerAlive, kBusy };

Outcome try_recover(int slot, Recovered* result, int* error) {
  *result = Recovered::kNothing;
  *error = 0;
  const int file = journal_of(slot, false);
  if (file < 0) return Outcome::kDone;
  if (raw_lock(file, kJournalRecoveryLock) != 0) return Outcome::kBusy;
  const bool owner = owner_alive(file);
  if (!owner) *result = recover_slot(slot, file, error);
  raw_unlock(file, kJournalRecoveryLock);
  return owner ? Outcome::kOwnerAlive : Outcome::kDone;
}

void count(Recovered r, JournalRecovery& into) {
  if (r == Recovered::kDiscarded) ++into.discarded;
  if (r == Recovered::kCompleted) ++into.completed;
}

// Recovers the slot, waiting while its owner is still dying (when asked)
// or another station is recovering it. Returns 1 when the files may have
// changed (what was read must be read again), 0, or an error number.
int recover_waiting(int slot, bool wait_for_owner, JournalRecovery* counts) {
  const auto until = std::chrono::steady_clock::now() + kRecoveryWait;
  for (;;) {
    Recovered r = Recovered::kNothing;
    int error = 0;
    const Outcome o = try_recover(slot, &r, &error);
    if (error != 0) return error;
    if (o == Outcome::kDone) {
      if (counts != nullptr) count(r, *counts);
      return r == Recovered::kCompleted ? 1 : 0;
    }
    if (o == Outcome::kOwnerAlive && !wait_for_owner) return 0;
    // Another station recovered it while this one waited.
    if (o == Outcome::kBusy && entry_of(slot).word == 0) return 1;
    if (std::chrono::steady_clock::now() >= until) {
      return report_condition(kPlaceRecordOp, kFopLocked, journal_path(slot).c_str());
    }
    std::this_thread::sleep_for(kRecoveryPause);
  }
}

// Every dead station's unit in hand.
int recover_dead(JournalRecovery* counts) {
  SlotEntry entries[kJournalSlots];
  int e = read_entries(entries);
  if (e != 0) return map_error(kFileOpRead, e);
  for (int s = 0; s < kJournalSlots; ++s) {
    if (s == slots.own || entries[s].word == 0) continue;
    auto d = slots.damaged.find(s);
    if (d != slots.damaged.end() && d->second.word == entries[s].word) continue;
    const int r = recover_waiting(s, false, counts);
    if (r != 0 && r != 1) return r;
  }
  return 0;
}

// A unit found in a journal while every journal is read.
struct FoundUnit {
  int slot = 0;
  UnitRecord unit;
};

// Reads the units of journal `slot` from its start: `visit` gets each
// unit that is whole or damaged, in order. Returns its header's horizon.
template <typename Visit>
uint64_t walk_journal(int slot, Visit visit) {
  const int file = journal_of(slot, false);
  if (file < 0) return 0;
  int64_t limit = 0;
  if (raw_size(file, &limit) != 0) return 0;
  uint8_t bytes[kJournalHeaderSize];
  int count = 0;
  JournalHeader h;
  const bool sound = raw_read(file, 0, bytes, kJournalHeaderSize, &count) == 0 &&
                     count == kJournalHeaderSize && decode_journal_header(bytes, &h);
  uint64_t expected = 0;
  for (int64_t at = kJournalUnitsStart; at < limit;) {
    UnitRecord u;
    if (read_unit(file, at, limit, expected, false, kTrailerAnywhere, {}, &u) != 0) break;
    if (u.state == UnitState::kNone || u.state == UnitState::kOpen) break;
    if (u.state != UnitState::kDiscarded) visit(file, u);
    if (u.state == UnitState::kDiscarded && u.trailer == 0) break;
    if (u.end <= at) break;
    at = u.end;
    expected = u.unit + 1;
  }
  return sound ? h.horizon : 0;
}

// Waits until no other living station is writing a unit whose sequence is
// `most` or less in place or into its journal's end, recovering dead ones
// (a unit still gathering its record has no sequence and has written
// nothing in place). False when one stays.
bool wait_for_units(uint64_t most) {
  const auto until = std::chrono::steady_clock::now() + kCheckpointWait;
  for (;;) {
    SlotEntry entries[kJournalSlots];
    if (read_entries(entries) != 0) return false;
    bool waiting = false;
    for (int s = 0; s < kJournalSlots; ++s) {
      const SlotEntry& en = entries[s];
      if (s == slots.own || en.word == 0) continue;
      if (en.sequence() == 0 || en.sequence() > most) continue;
      auto d = slots.damaged.find(s);
      if (d != slots.damaged.end() && d->second.word == en.word) continue;
      const int file = journal_of(s, false);
      if (file < 0) continue;
      if (!owner_alive(file)) {
        const int r = recover_waiting(s, false, &slots.since_start);
        if (r != 0 && r != 1) return false;
        if (slots.damaged.count(s) != 0 && slots.damaged[s].word == en.word) continue;
      }
      waiting = true;
    }
    if (!waiting) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kRecoveryPause);
  }
}

// After a start of the system (or when the marker was lost): every unit of
// every journal above the checkpoint, written in place again in sequence
// order, then synced, and the checkpoint moved past them. Called with the
// checkpoint lock held.
int replay_all_journals() {
  Meta m;
  int e = read_meta_locked(&m);
  if (e != 0) return e;
  if (marker_current(m)) return 0;
  if (!wait_for_units(UINT64_MAX)) return EAGAIN;
  uint64_t horizon = m.sound ? m.horizon : 0;
  uint64_t highest = m.sound ? m.sequence : 0;
  std::vector<FoundUnit> units;
  std::vector<FoundUnit> damaged;
  for (int s = 0; s < kJournalSlots; ++s) {
    const uint64_t h = walk_journal(s, [&](int, const UnitRecord& u) {
      highest = std::max(highest, u.sequence);
      if ((u.flags & kUnitSynced) == 0) return;
      (u.state == UnitState::kWhole ? units : damaged).push_back({s, u});
    });
    horizon = std::max(horizon, h);
  }
  highest = std::max(highest, horizon);
  std::sort(units.begin(), units.end(), [](const FoundUnit& a, const FoundUnit& b) {
    return a.unit.sequence < b.unit.sequence;
  });
  std::string failed;
  {
    ReplayFiles files;
    for (const FoundUnit& f : units) {
      if (f.unit.sequence <= horizon) continue;
      e = replay(journal_of(f.slot, false), f.unit, files, &failed);
      if (e != 0) break;
    }
    if (e == 0) e = files.sync_all(&failed);
  }
  backup_unit_over();
  if (e != 0) return report_recovery_failure(failed);
  // The entries of the stations that were running are of no use now; a
  // damaged unit above the checkpoint keeps its files refused.
  SlotEntry entries[kJournalSlots];
  if (read_entries(entries) != 0) std::memset(static_cast<void*>(entries), 0, sizeof entries);
  for (int s = 0; s < kJournalSlots; ++s) {
    if (s == slots.own || entries[s].word == 0) continue;
    const int file = journal_of(s, false);
    if (file >= 0 && owner_alive(file)) continue;
    write_entry(s, {});
  }
  for (const FoundUnit& f : damaged) {
    if (f.unit.sequence <= horizon) continue;
    SlotEntry en;
    en.word = f.unit.sequence << 2 | kPhaseApplying;
    en.head = f.unit.head;
    en.unit = f.unit.unit;
    en.trailer = f.unit.trailer;
    write_entry(f.slot, en);
  }
  e = lock_meta();
  if (e != 0) return e;
  Meta now;
  read_meta(&now);
  m.sound = true;
  m.sequence = std::max(highest, now.sound ? now.sequence : 0);
  m.horizon = highest;
  std::memcpy(m.boot, slots.boot, kBootSize);
  e = write_meta(m);
  unlock_meta();
  if (e == 0) e = raw_sync(slots.marker);
  return e;
}

int with_checkpoint_lock(int (*work)()) {
  int e = lock_waiting(slots.marker, kCheckpointLock, kCheckpointWait);
  if (e != 0) return e;
  e = work();
  raw_unlock(slots.marker, kCheckpointLock);
  return e;
}

// Replays the journals when the marker does not name this boot.
int ensure_replayed() {
  Meta m;
  int e = read_meta_locked(&m);
  if (e != 0 || marker_current(m)) return e;
  return with_checkpoint_lock(replay_all_journals);
}

// The counters' question (platform/change_counters.h): whether what a dead
// station of journal slot `slot` published to the readers without locks
// may go. Not while the slot names a unit: one not yet wholly in place, or
// a damaged one whose files must keep sending readers to the lock path.
bool nothing_to_recover(int slot) {
  follow_process();
  return slots.ready && slot >= 0 && slot < kJournalSlots && entry_of(slot).word == 0;
}

int preferred_slot() {
  const char* termno = std::getenv("TERMNO");
  long n = termno != nullptr ? std::strtol(termno, nullptr, 10) % kConsoleSlots : 0;
  if (n < 0) n += kConsoleSlots;
  return static_cast<int>(n);
}

uint64_t fresh_unit_number() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// Lays the journal out to its start size with written zeros.
int lay_out(int file) {
  int64_t size = 0;
  int e = raw_size(file, &size);
  if (e != 0 || size >= kJournalStartSize) return e;
  const std::vector<uint8_t> zeros(kLayoutChunk, 0);
  for (int64_t at = size; at < kJournalStartSize;) {
    const int n = static_cast<int>(std::min<int64_t>(kLayoutChunk, kJournalStartSize - at));
    int count = 0;
    e = raw_write(file, at, zeros.data(), n, &count);
    if (e == 0 && count != n) e = EIO;
    if (e != 0) return e;
    at += n;
  }
  return 0;
}

// Finds where this station's journal ends, as the slot is taken, and
// writes its header when it has none.
int find_own_end(int file) {
  slots.own_end = kJournalUnitsStart;
  slots.own_last_synced = 0;
  uint64_t last = 0;
  int64_t limit = 0;
  int e = raw_size(file, &limit);
  if (e != 0) return e;
  for (int64_t at = kJournalUnitsStart; at < limit;) {
    UnitRecord u;
    e = read_unit(file, at, limit, last + 1, false, kNoTrailer, {}, &u);
    if (e != 0) return e;
    // A unit's head where the journal ends (one given up or torn) keeps its
    // number from being taken again.
    if (u.state != UnitState::kNone) last = std::max(last, u.unit);
    if (u.state != UnitState::kWhole) break;
    slots.own_end = u.end;
    if ((u.flags & kUnitSynced) != 0) slots.own_last_synced = u.sequence;
    at = u.end;
  }
  slots.own_next_unit = std::max(last + 1, fresh_unit_number());
  // The header carries the checkpoint as the station found it, for the
  // replay after a marker that was lost: every unit of the journal's
  // earlier owners up to it is in the files for good.
  Meta m;
  e = slots.view != nullptr ? read_meta(&m) : read_meta_locked(&m);
  if (e != 0) return e;
  uint8_t bytes[kJournalHeaderSize];
  int count = 0;
  JournalHeader h;
  const bool sound = raw_read(file, 0, bytes, kJournalHeaderSize, &count) == 0 &&
                     count == kJournalHeaderSize && decode_journal_header(bytes, &h);
  JournalHeader fresh;
  fresh.horizon = std::max(sound ? h.horizon : 0, m.sound ? m.horizon : 0);
  if (sound && fresh.horizon == h.horizon) return 0;
  encode_journal_header(fresh, bytes);
  e = raw_write(file, 0, bytes, kJournalHeaderSize, &count);
  return e == 0 && count != kJournalHeaderSize ? EIO : e;
}

int write_own_header(uint64_t horizon) {
  JournalHeader h;
  h.horizon = horizon;
  uint8_t bytes[kJournalHeaderSize];
  encode_journal_header(h, bytes);
  int count = 0;
  const int e = raw_write(slots.journals[slots.own], 0, bytes, kJournalHeaderSize, &count);
  return e == 0 && count != kJournalHeaderSize ? EIO : e;
}

int checkpoint_work() {
  Meta m;
  int e = read_meta_locked(&m);
  if (e != 0) return e;
  if (!m.sound) return replay_all_journals();
  const uint64_t most = m.sequence;
  if (!wait_for_units(most)) return EAGAIN;
  if (!slots.network) {
    std::set<std::string> paths;
    for (int s = 0; s < kJournalSlots; ++s) {
      walk_journal(s, [&](int, const UnitRecord& u) {
        if (u.state == UnitState::kWhole && u.sequence > m.horizon && u.sequence <= most) {
          for (const JournalFileEntry& f : u.files) paths.insert(f.path);
        }
      });
    }
    for (const std::string& path : paths) {
      int raw = -1;
      e = raw_open(path.c_str(), false, &raw);
      if (e == ENOENT) continue;
      if (e == 0) {
        e = raw_sync(raw);
        raw_close(raw);
      }
      if (e != 0) return e;
    }
  }
  e = lock_meta();
  if (e != 0) return e;
  Meta now;
  e = read_meta(&now);
  if (e == 0 && now.horizon < most) {
    now.horizon = most;
    e = write_meta(now);
  }
  unlock_meta();
  if (e == 0) e = raw_sync(slots.marker);
  if (e == 0 && slots.own >= 0) e = write_own_header(most);
  return e;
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
  slots.network = raw_on_network(slots.marker);
  slots.boot_known = raw_boot_id(slots.boot);
  if (!slots.network) slots.view = raw_map(slots.marker, kMarkerSize);
  slots.ready = true;
  change_set_release_check(slots.dir.c_str(), nothing_to_recover);
  if (ensure_replayed() == 0 && recover_dead(&slots.since_start) == 0) {
    // Every dead station's unit is ended: what the counters say of the
    // files can be trusted from now on, and what the dead stations
    // published can go.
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
    int error = 0;
    const Recovered r = recover_slot(s, file, &error);
    count(r, slots.since_start);
    // A damaged journal stays as it is, for the administrator.
    if (error != 0 || r == Recovered::kDamaged) {
      raw_unlock(file, kJournalRecoveryLock);
      raw_unlock(file, kJournalOwnerLock);
      continue;
    }
    // A disk that cannot hold a journal is the station's answer, not a
    // reason to try another slot.
    int e = lay_out(file);
    if (e == 0) e = find_own_end(file);
    raw_unlock(file, kJournalRecoveryLock);
    if (e != 0) {
      raw_unlock(file, kJournalOwnerLock);
      return e;
    }
    // Kept mapped only when nothing is synced, where a unit's record is
    // then a copy: a sync of a journal written through its mapping costs
    // the disk two to three times a sync of the same bytes written (here).
    if (!slots.network && !journal_sync()) raw_map(file, kJournalStartSize);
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

int begin_own_record(int64_t* head, uint64_t* unit, int64_t after, bool mark) {
  follow_process();
  if (slots.own < 0) return EBADF;
  if (after >= 0) {
    *head = after;
    *unit = slots.own_next_unit++;
    return 0;
  }
  // Empty once nothing in it could be replayed: every synced unit is up to
  // the checkpoint, the others are only ever finished while marked. The
  // checkpoint only grows: a look without the lock at most waits a unit
  // longer.
  if (slots.own_end > kJournalEmptyAt) {
    Meta m;
    const int e = slots.view != nullptr ? read_meta(&m) : read_meta_locked(&m);
    if (e != 0) return e;
    if (m.sound && slots.own_last_synced <= m.horizon) {
      if (slots.own_end > kJournalKeep) raw_truncate(slots.journals[slots.own], kJournalStartSize);
      if (const int w = write_own_header(m.horizon); w != 0) return w;
      slots.own_end = kJournalUnitsStart;
      slots.own_last_synced = 0;
    }
  }
  SlotEntry en;
  en.word = kPhaseLogging;
  en.head = slots.own_end;
  en.unit = slots.own_next_unit;
  const int e = mark ? write_entry(slots.own, en) : 0;
  if (e != 0) {
    // A part of it may be there: nothing is being written.
    write_entry(slots.own, {});
    return e;
  }
  slots.own_entry = en;
  *head = en.head;
  *unit = en.unit;
  ++slots.own_next_unit;
  return 0;
}

int take_own_sequence(uint64_t* sequence, int64_t trailer, bool mark) {
  int e = lock_meta();
  if (e != 0) return e;
  Meta m;
  e = read_meta(&m);
  if (e == 0 && !m.sound) {
    // The marker was lost: what it said of every unit is found again in
    // the journals before this unit takes its place among them.
    unlock_meta();
    e = with_checkpoint_lock(replay_all_journals);
    if (e != 0) return e;
    e = lock_meta();
    if (e != 0) return e;
    e = read_meta(&m);
  }
  if (e == 0) {
    ++m.sequence;
    e = write_meta(m);
  }
  if (e == 0 && mark) {
    SlotEntry en = slots.own_entry;
    en.word = m.sequence << 2 | kPhaseLogging;
    en.trailer = trailer;
    e = write_entry(slots.own, en);
    if (e == 0) slots.own_entry = en;
  }
  unlock_meta();
  if (e == 0) *sequence = m.sequence;
  return e;
}

int mark_own_applying(int64_t trailer) {
  SlotEntry en = slots.own_entry;
  en.word = (en.word & ~uint64_t{3}) | kPhaseApplying;
  en.trailer = trailer;
  const int e = write_entry(slots.own, en);
  if (e == 0) slots.own_entry = en;
  return e;
}

int mark_own_applying(int64_t trailer, uint64_t sequence, int64_t head, uint64_t unit) {
  SlotEntry en;
  en.word = sequence << 2 | kPhaseApplying;
  en.head = head;
  en.unit = unit;
  en.trailer = trailer;
  const int e = write_entry(slots.own, en);
  if (e == 0) slots.own_entry = en;
  return e;
}

int end_own_record(int64_t end, uint64_t sequence, bool synced) {
  const int e = write_entry(slots.own, {});
  if (e != 0) return e;
  slots.own_entry = {};
  slots.own_end = end;
  if (synced) slots.own_last_synced = std::max(slots.own_last_synced, sequence);
  return 0;
}

int drop_own_record(int64_t head) {
  uint8_t bytes[kUnitHeadSize];
  discarded_head(slots.own_entry.unit, 0, bytes);
  int count = 0;
  int e = raw_write(slots.journals[slots.own], head, bytes, kUnitHeadSize, &count);
  if (e == 0 && count != kUnitHeadSize) e = EIO;
  const int cleared = write_entry(slots.own, {});
  if (cleared == 0) {
    slots.own_entry = {};
    slots.own_end = head;
  }
  return e != 0 ? e : cleared;
}

bool own_journal_full() { return slots.own >= 0 && slots.own_end > kJournalFull; }

int take_checkpoint() {
  if (!journal_marker_ready()) return 0;
  return with_checkpoint_lock(checkpoint_work);
}

void give_up_journal_slot() {
  if (slots.own < 0) return;
  raw_close(slots.journals[slots.own]);
  slots.journals[slots.own] = -1;
  slots.own = -1;
  slots.own_entry = {};
}

int journal_slot() {
  follow_process();
  return slots.own;
}

bool journal_refuses(const std::string& path, std::string* journal, bool fresh) {
  if (!journal_marker_ready()) return false;
  static const uint8_t kNoneMarked[kEntriesSize] = {};
  if (slots.view != nullptr && std::memcmp(slots.view, kNoneMarked, kEntriesSize) == 0) {
    return false;
  }
  static SlotEntry entries[kJournalSlots];
  static bool read = false;
  if (fresh || !read) read = read_entries(entries) == 0;
  if (!read) return false;
  for (int s = 0; s < kJournalSlots; ++s) {
    if (s == slots.own || entries[s].phase() != kPhaseApplying) continue;
    auto d = slots.damaged.find(s);
    if (d == slots.damaged.end() || d->second.word != entries[s].word) {
      if (recover_waiting(s, false, &slots.since_start) > 1) continue;
      d = slots.damaged.find(s);
      if (d == slots.damaged.end() || d->second.word != entries[s].word) continue;
    }
    const std::vector<std::string>& files = d->second.files;
    if (!d->second.files_known || std::find(files.begin(), files.end(), path) != files.end()) {
      *journal = journal_path(s);
      return true;
    }
  }
  return false;
}

int recover_for_file(int handle) {
  if (!journal_marker_ready()) return 0;
  // The common case, one look at the mapped marker: no station is writing.
  static const uint8_t kNoneMarked[kEntriesSize] = {};
  if (slots.view != nullptr && std::memcmp(slots.view, kNoneMarked, kEntriesSize) == 0) return 0;
  SlotEntry entries[kJournalSlots];
  if (read_entries(entries) != 0) return 0;
  const std::string path = dos_file_path(handle);
  int recovered = 0;
  for (int s = 0; s < kJournalSlots; ++s) {
    const SlotEntry& en = entries[s];
    if (s == slots.own || en.word == 0) continue;
    auto d = slots.damaged.find(s);
    if (d != slots.damaged.end() && d->second.word == en.word) continue;
    // A live station that has this file open for changes holds its slot's
    // lock on it.
    bool held = false;
    if (dos_station_lock_held(handle, s, &held) != 0 || held) continue;
    const int file = journal_of(s, false);
    if (file < 0) continue;
    // A unit whose record was not whole wrote nothing in place: a dead
    // station's is only let go of.
    if (en.phase() != kPhaseApplying) {
      if (!owner_alive(file)) recover_waiting(s, false, &slots.since_start);
      continue;
    }
    // On a network file system the other station's journal is read after a
    // lock of it, which makes the client read what the server holds.
    if (slots.network) raw_lock_range(file, kJournalLookLock, 1, false);
    std::vector<JournalFileEntry> files;
    const bool known = read_unit_files(file, en.trailer, en.head, en.unit, &files);
    if (slots.network) raw_unlock_range(file, kJournalLookLock, 1);
    bool names = false;
    for (const JournalFileEntry& f : files) names = names || f.path == path;
    if (known && !names) continue;
    // Named and not held: its owner is dead or dying (its record locks and
    // its slot's lock on the file went together). A trailer that cannot be
    // read does not say so: only a dead owner's unit is ended then.
    const int r = recover_waiting(s, known, &slots.since_start);
    if (r != 0 && r != 1) return r;
    if (r == 1) recovered = 1;
  }
  return recovered;
}

int recover_all_journals(JournalRecovery* out) {
  if (!journal_marker_ready()) return 0;
  int e = ensure_replayed();
  if (e != 0) return map_error(kFileOpRead, e);
  e = recover_dead(&slots.since_start);
  out->discarded += slots.since_start.discarded;
  out->completed += slots.since_start.completed;
  slots.since_start = JournalRecovery{};
  SlotEntry entries[kJournalSlots];
  if (read_entries(entries) == 0) {
    for (int s = 0; s < kJournalSlots; ++s) {
      auto d = slots.damaged.find(s);
      if (d == slots.damaged.end() || d->second.word != entries[s].word) continue;
      std::string text = journal_path(s) + " (";
      if (!d->second.files_known) text += "the files it names cannot all be read";
      for (size_t i = 0; d->second.files_known && i < d->second.files.size(); ++i) {
        text += (i > 0 ? ", " : "") + d->second.files[i];
      }
      out->damaged.push_back(text + ")");
    }
  }
  return e;
}

int settle_journal(int slot, std::vector<std::string>* report, int* applied) {
  *applied = 0;
  if (slot < 0 || slot >= kJournalSlots || !journal_marker_ready()) return ENOENT;
  const int file = journal_of(slot, false);
  if (file < 0) return ENOENT;
  if (raw_lock(file, kJournalRecoveryLock) != 0) return EBUSY;
  const auto unlock = [&](int e) {
    raw_unlock(file, kJournalRecoveryLock);
    return e;
  };
  if (owner_alive(file)) return unlock(EBUSY);
  const SlotEntry entry = entry_of(slot);
  if (entry.word == 0) return unlock(ENOENT);
  int64_t limit = 0;
  int e = raw_size(file, &limit);
  UnitRecord u;
  if (e == 0) e = read_unit(file, entry.head, limit, entry.unit, true, trailer_of(entry), {}, &u);
  if (e != 0) return unlock(e);
  if (u.state == UnitState::kWhole || entry.phase() != kPhaseApplying) {
    // Nothing of it is unreadable: ended as any station would.
    int error = 0;
    const Recovered r = recover_slot(slot, file, &error);
    if (r == Recovered::kCompleted) *applied = 1;
    return unlock(error != 0 ? EIO : 0);
  }
  const std::string journal = journal_file_name(slot);
  std::vector<std::string> paths = paths_of(u.files);
  const bool table = u.files_known;
  std::vector<int> raw(paths.size(), -1);
  ReplayFiles files;
  int64_t at = entry.head + kUnitHeadSize;
  // The entries end where the trailer lies, when it or the slot says.
  const int64_t bound = u.trailer > 0 ? u.trailer : entry.trailer > 0 ? entry.trailer : limit;
  int named = 0;
  for (;;) {
    UnitEntry en;
    const int64_t found = next_sound_entry(file, entry.unit, at, bound, &en);
    if (found != at && at < bound) {
      report->push_back(journal + ": bytes " + std::to_string(at) + " to " +
                        std::to_string(found < 0 ? bound : found) +
                        " cannot be read: the changes they held are not written");
    }
    if (found < 0) break;
    at = en.at + align8(en.length);
    if (en.kind == EntryKind::kFile) {
      std::vector<uint8_t> path;
      if (read_entry_bytes(file, en, &path) != 0) continue;
      if (!table && en.file == named) {
        paths.emplace_back(path.begin(), path.end());
        raw.push_back(-1);
      }
      named = std::max(named, en.file + 1);
      continue;
    }
    const size_t index = static_cast<size_t>(en.file);
    if (index >= paths.size()) {
      report->push_back(journal + ": a change at byte " + std::to_string(en.offset) +
                        " of a file whose name cannot be read is not written");
      continue;
    }
    if (raw[index] < 0) {
      e = files.open(paths[index], &raw[index]);
      if (e != 0) {
        report->push_back(paths[index] + ": cannot be opened; its changes are not written");
        continue;
      }
    }
    e = apply_entry(file, en, raw[index]);
    if (e != 0) {
      report->push_back(paths[index] + ": a change at byte " + std::to_string(en.offset) +
                        " cannot be written (system error " + std::to_string(e) + ")");
      continue;
    }
    ++*applied;
  }
  std::string failed;
  e = files.sync_all(&failed);
  if (e != 0) return unlock(e);
  e = discard_unit(file, entry, u);
  if (e == 0) e = write_entry(slot, {});
  if (e == 0) slots.damaged.erase(slot);
  return unlock(e);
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
