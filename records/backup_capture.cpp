#include "records/backup_capture.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/raw_files.h"
#include "records/backup_control.h"
#include "records/path_table.h"
#include "services/big_endian.h"
#include "services/error_map.h"
#include "services/file_op.h"
#include "services/system_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// A backup wants the gate for a few seconds at a time at most; a unit that
// cannot have it for a minute reports the control file locked.
constexpr int kGateWaitMs = 60000;
constexpr std::chrono::milliseconds kGatePause{1};
// How long an append waits for the other stations' appends.
constexpr std::chrono::seconds kAppendWait{10};
constexpr int kSideAtNumber = 8;
constexpr int kSideAtEnd = 16;

int gate_wait_ms = kGateWaitMs;
bool moment_in_hand = false;

struct Capture {
  unsigned generation = 0;
  std::string dir;  // the user directory the files below belong to
  int control = -1;
  const uint8_t* view = nullptr;  // the control file mapped; null on a network file system
  bool held = false;
  int side[kBackupSlots];
  uint64_t side_number[kBackupSlots];
  Capture() {
    for (int s = 0; s < kBackupSlots; ++s) {
      side[s] = -1;
      side_number[s] = 0;
    }
  }
};

Capture capture;

// After a fork the parent's opens are not this process's (the platform has
// let go of them); another user directory has another control file.
void follow_process() {
  if (capture.generation == raw_process_generation() && capture.dir == user_dir()) return;
  if (capture.generation == raw_process_generation() && !capture.held) {
    for (int f : capture.side)
      if (f >= 0) raw_close(f);
    if (capture.control >= 0) raw_close(capture.control);
  }
  capture = Capture{};
  capture.generation = raw_process_generation();
}

int open_control() {
  follow_process();
  if (capture.control >= 0) return 0;
  capture.dir = user_dir();
  const std::string path = capture.dir + kBackupControlName;
  int e = raw_open(path.c_str(), true, &capture.control);
  if (e != 0) return e;
  int64_t size = 0;
  e = raw_size(capture.control, &size);
  if (e == 0 && size < kBackupControlSize) {
    // The first station to come makes it; a backup that starts finds it.
    static const uint8_t kMagic[8] = {'V', 'N', 'B', 'K', 'U', 'P', '0', '1'};
    e = raw_truncate(capture.control, kBackupControlSize);
    int count = 0;
    if (e == 0 && size < 8) {
      e = raw_write(capture.control, 0, kMagic, 8, &count);
      // Every station, of whichever user, opens it as it opens the path table.
      const std::string model = capture.dir + kPathTableName;
      if (e == 0) raw_take_access(capture.control, model.c_str(), false);
    }
  }
  if (e != 0) {
    raw_close(capture.control);
    capture.control = -1;
    return e;
  }
  if (!raw_on_network(capture.control)) capture.view = raw_map(capture.control, kBackupControlSize);
  return 0;
}

// The slots as they stand; on a network file system read after a lock of
// the file, which makes the client read what the backup last wrote.
int read_slots(BackupSlotState* slots) {
  uint8_t bytes[kBackupSlots * kBackupSlotSize];
  if (capture.view != nullptr) {
    std::memcpy(bytes, capture.view + kBackupSlotOffset, sizeof bytes);
  } else {
    int count = 0;
    const int e = raw_read(capture.control, kBackupSlotOffset, bytes, sizeof bytes, &count);
    if (e != 0) return e;
    if (count < static_cast<int>(sizeof bytes))
      std::memset(bytes + count, 0, sizeof bytes - static_cast<size_t>(count));
  }
  for (int s = 0; s < kBackupSlots; ++s) slots[s] = decode_backup_slot(bytes + s * kBackupSlotSize);
  return 0;
}

bool owner_alive(int slot) {
  bool held = false;
  // A lock that cannot be looked at is taken for a live backup's.
  if (raw_lock_held(capture.control, kBackupOwnerLock + slot, &held) != 0) return true;
  return held;
}

// Whether the control file open is still the one its name names: one made
// anew after it was removed is the one a backup uses. (A name put over it
// by a rename is not looked for: nothing renames it.)
bool control_current() {
  int64_t links = 0;
  return raw_links(capture.control, &links) == 0 && links > 0;
}

void forget_control() {
  for (int& f : capture.side) {
    if (f >= 0) raw_close(f);
    f = -1;
  }
  raw_close(capture.control);
  capture.control = -1;
  capture.view = nullptr;
}

int enter_gate() {
  const auto until = Clock::now() + std::chrono::milliseconds(gate_wait_ms);
  for (;;) {
    int e = open_control();
    if (e != 0) return e == ENOENT ? kFopNotFound : map_error(kFileOpOpen, e);
    e = raw_lock_range(capture.control, kBackupGateLock, 1, false);
    if (e == 0 && !control_current()) {
      raw_unlock_range(capture.control, kBackupGateLock, 1);
      forget_control();
      if (Clock::now() >= until) return kFopLocked;
      continue;
    }
    if (e == 0) {
      BackupSlotState slots[kBackupSlots];
      e = read_slots(slots);
      bool wanted = false;
      for (int s = 0; s < kBackupSlots && e == 0 && !wanted; ++s)
        wanted = slots[s].state == kBackupWaiting && owner_alive(s);
      if (e == 0 && !wanted) {
        capture.held = true;
        return 0;
      }
      raw_unlock_range(capture.control, kBackupGateLock, 1);
      if (e != 0) return map_error(kFileOpRead, e);
    } else if (e != EAGAIN) {
      return map_error(kFileOpLock, e);
    }
    if (Clock::now() >= until) return kFopLocked;
    std::this_thread::sleep_for(kGatePause);
  }
}

// The side file of `slot`, opened for the backup numbered `number`.
int side_of(int slot, uint64_t number, int* file) {
  if (capture.side[slot] >= 0 && capture.side_number[slot] == number) {
    *file = capture.side[slot];
    return 0;
  }
  if (capture.side[slot] >= 0) raw_close(capture.side[slot]);
  capture.side[slot] = -1;
  const std::string path = capture.dir + side_file_name(slot);
  const int e = raw_open(path.c_str(), false, &capture.side[slot]);
  if (e != 0) return e;
  capture.side_number[slot] = number;
  *file = capture.side[slot];
  return 0;
}

int append_record(int slot, uint64_t number, const std::vector<uint8_t>& record) {
  int file = -1;
  int e = side_of(slot, number, &file);
  if (e != 0) return e;
  const auto until = Clock::now() + kAppendWait;
  while ((e = raw_lock_range(file, 0, kSideHeaderSize, true)) == EAGAIN && Clock::now() < until) {
  }
  if (e != 0) return e;
  uint8_t head[kSideHeaderSize];
  int count = 0;
  e = raw_read(file, 0, head, kSideHeaderSize, &count);
  if (e == 0 && (count != kSideHeaderSize || get_be64(head + kSideAtNumber) != number)) e = ESTALE;
  const int64_t end = static_cast<int64_t>(get_be64(head + kSideAtEnd));
  if (e == 0) {
    e = raw_write(file, kSideHeaderSize + end, record.data(), static_cast<int>(record.size()),
                  &count);
    if (e == 0 && count != static_cast<int>(record.size())) e = EIO;
  }
  // The record counts once the end says so: one cut short by a kill is
  // written over by the next.
  if (e == 0) {
    uint8_t after[8];
    put_be64(after, static_cast<uint64_t>(end) + record.size());
    e = raw_write(file, kSideAtEnd, after, 8, &count);
    if (e == 0 && count != 8) e = EIO;
  }
  raw_unlock_range(file, 0, kSideHeaderSize);
  return e;
}

// Tells the backup of `slot` that its copy cannot be made whole.
int mark_broken(int slot, int error) {
  uint8_t state = static_cast<uint8_t>(kBackupBroken);
  uint8_t code[4];
  put_be32(code, static_cast<uint32_t>(error));
  const int64_t at = kBackupSlotOffset + int64_t{kBackupSlotSize} * slot;
  int count = 0;
  int e = raw_write(capture.control, at + 16, code, 4, &count);
  if (e == 0 && count != 4) e = EIO;
  if (e == 0) e = raw_write(capture.control, at, &state, 1, &count);
  if (e == 0 && count != 1) e = EIO;
  return e;
}

// The entries of `stream` that lie in the files `keep` maps (to their index
// in the side record's table), with those indexes.
void company_entries(const uint8_t* stream, size_t bytes, const std::vector<int>& keep,
                     std::vector<uint8_t>& out) {
  out.clear();
  size_t at = 0;
  while (bytes - at >= static_cast<size_t>(kJournalEntryHead)) {
    const uint8_t* e = stream + at;
    const size_t length = get_be32(e + 10);
    const size_t whole = kJournalEntryHead + length;
    if (whole > bytes - at) return;
    const int file = get_be16(e);
    if (file < static_cast<int>(keep.size()) && keep[file] >= 0) {
      const size_t from = out.size();
      out.insert(out.end(), e, e + whole);
      put_be16(out.data() + from, static_cast<uint16_t>(keep[file]));
    }
    at += whole;
  }
}

}  // namespace

int backup_capture_batch(const std::vector<JournalFileEntry>& files, const uint8_t* stream,
                         size_t bytes) {
  if (moment_in_hand) {
    if (capture.control >= 0 && !control_current()) forget_control();
    if (const int e = open_control(); e != 0) return map_error(kFileOpOpen, e);
  } else if (!capture.held || capture.generation != raw_process_generation()) {
    capture.held = false;
    const int rc = enter_gate();
    if (rc != 0) return rc;
  }
  BackupSlotState slots[kBackupSlots];
  if (const int e = read_slots(slots); e != 0) return map_error(kFileOpRead, e);
  std::vector<int> keep;
  std::vector<JournalFileEntry> kept;
  std::vector<uint8_t> entries, record;
  for (int s = 0; s < kBackupSlots; ++s) {
    const BackupSlotState& slot = slots[s];
    if (slot.state != kBackupCapturing && slot.state != kBackupBroken) continue;
    keep.assign(files.size(), -1);
    kept.clear();
    for (size_t i = 0; i < files.size(); ++i) {
      if (!names_company_file(files[i].path, slot.prefix, slot.company)) continue;
      keep[i] = static_cast<int>(kept.size());
      kept.push_back(files[i]);
    }
    if (kept.empty()) continue;
    company_entries(stream, bytes, keep, entries);
    if (entries.empty() || slot.state == kBackupBroken || !owner_alive(s)) continue;
    encode_side_record(kept, entries, record);
    const int e = append_record(s, slot.number, record);
    if (e == 0) continue;
    // The backup learns that its copy cannot be made whole; the unit goes
    // on. Only when not even that can be said must the unit stop.
    if (mark_broken(s, e) != 0) return map_error(kFileOpWrite, e);
  }
  return 0;
}

void backup_unit_over() {
  if (!capture.held) return;
  capture.held = false;
  if (capture.generation != raw_process_generation()) return;
  raw_unlock_range(capture.control, kBackupGateLock, 1);
}

void set_backup_moment_in_hand(bool in_hand) { moment_in_hand = in_hand; }

void set_backup_gate_wait(int milliseconds) { gate_wait_ms = milliseconds; }

bool backup_gate_held() { return capture.held && capture.generation == raw_process_generation(); }
