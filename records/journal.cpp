#include "records/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/change_counters.h"
#include "platform/dos_files.h"
#include "platform/raw_files.h"
#include "records/backup_capture.h"
#include "records/journal_file.h"
#include "records/journal_slots.h"
#include "records/key_index.h"
#include "records/log_anchor.h"
#include "records/log_file.h"
#include "records/record_op.h"
#include "services/error_map.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/file_slot.h"

namespace {

// A unit keeps at most this many bytes of changed records in memory;
// beyond them they go to its journal record at the end of a step.
constexpr size_t kUnitMemory = size_t{8} << 20;
size_t unit_memory_limit = kUnitMemory;
std::chrono::milliseconds unit_lock_wait = kUnitLockWait;

// One record (or node) place of a file that the unit writes.
struct Page {
  int handle = -1;
  int32_t number = 0;
  int length = 0;             // the slot's record length
  std::vector<uint8_t> data;  // as the unit has it; empty while out of memory
  // What the file held before the unit; empty once the page went out of
  // memory (the file still holds it until the unit is written in place).
  std::vector<uint8_t> before;
  bool in_memory = true;
  int exists = 0;  // bytes of the page the file held before the unit
  int extent = 0;  // bytes that exist: in the file, or written
  int lo = 0;      // bytes written since they last went to the record
  int hi = 0;
  int wlo = 0;  // bytes the unit has written at all
  int whi = 0;
  int64_t after_at = -1;  // the whole page as it last went to the record
  unsigned step = 0;      // the step that last saved it for taking back
};

struct UnitFile {
  int handle = -1;
  std::string path;
  int index = -1;  // among the record's files, once named there
  int64_t size_before = kSizeNotGrown;
  // Grown by unit_extend to this many bytes, every new place `image`.
  int64_t grow_to = 0;
  std::vector<uint8_t> image;
  bool growth_written = false;  // its 'F' entry is in the record
  bool in_place = false;        // written in place by this unit
};

struct HeldLock {
  int handle;
  int32_t record_no;
  int size;
  bool index;  // an index's record 0: its transfers were trusted
};

// What a step saved of a page it found in the unit, to take it back.
struct Saved {
  size_t page;
  std::vector<uint8_t> data;
  int extent, lo, hi, wlo, whi;
};

struct Unit {
  int depth = 0;  // begin_unit levels open
  int steps = 0;  // steps in hand
  std::vector<Page> pages;
  std::unordered_map<uint64_t, size_t> where;
  std::vector<UnitFile> files;
  std::vector<HeldLock> locks;
  std::unordered_set<uint64_t> lock_keys;  // of `locks`, to find one at once
  std::vector<int> closes;
  size_t memory = 0;
  // The record in the journal: open once its head is written.
  bool record_open = false;
  int64_t head = 0;
  int64_t end = 0;  // where the record's next piece goes
  UnitWriter writer;
  int record_files = 0;
  // The step in hand: pages it added from this index on, and what it saved.
  unsigned step = 0;
  size_t step_first_page = 0;
  std::vector<Saved> saved;
  // An online backup has been handed what the unit writes in place.
  bool captured = false;
  // A byte of the unit has been written in place.
  bool in_place = false;
};

Unit unit;
unsigned step_counter = 0;
int sync_setting = -1;

std::vector<std::vector<uint8_t>> spare_buffers;
std::vector<uint8_t> piece;  // a piece of the record being written

std::vector<uint8_t> take_buffer() {
  if (spare_buffers.empty()) return {};
  std::vector<uint8_t> b = std::move(spare_buffers.back());
  spare_buffers.pop_back();
  return b;
}

void give_buffer(std::vector<uint8_t>& b) {
  if (b.capacity() != 0 && spare_buffers.size() < 4096) spare_buffers.push_back(std::move(b));
  b = {};
}

// Empties the unit, keeping what it allocated for the next. The unit is
// over: nothing more of it is written in place.
void reset_unit() {
  backup_unit_over();
  for (Page& p : unit.pages) {
    give_buffer(p.data);
    give_buffer(p.before);
  }
  Unit fresh;
  std::swap(fresh.pages, unit.pages);
  fresh.pages.clear();
  unit = Unit{};
  unit.pages = std::move(fresh.pages);
}

uint64_t page_key(int handle, int32_t number) {
  return (static_cast<uint64_t>(handle) << 40) | static_cast<uint32_t>(number);
}

bool is_data_file(int handle) {
  const FileSlot* slot = slot_of(handle);
  return slot != nullptr && has_records(slot->kind);
}

// A log's records, once in the file, are never written again.
bool is_log(int handle) {
  const FileSlot* slot = slot_of(handle);
  return slot != nullptr && slot->kind == kLogFileKind;
}

int page_length(int handle) {
  const FileSlot* slot = slot_of(handle);
  return slot == nullptr ? 0 : slot->record_length;
}

Page* find_page(int handle, int32_t number) {
  auto it = unit.where.find(page_key(handle, number));
  return it == unit.where.end() ? nullptr : &unit.pages[it->second];
}

UnitFile* listed_file(int handle) {
  for (UnitFile& f : unit.files)
    if (f.handle == handle) return &f;
  return nullptr;
}

bool holds_pages_of(int handle) { return listed_file(handle) != nullptr; }

void note_lock(int handle, int32_t record_no, int size, bool index) {
  const uint64_t key = (static_cast<uint64_t>(handle & 0xff) << 48) |
                       (static_cast<uint64_t>(size & 0xffff) << 32) |
                       static_cast<uint32_t>(record_no);
  if (!unit.lock_keys.insert(key).second) return;
  unit.locks.push_back({handle, record_no, size, index});
}

// What fails here is the writing of a unit: a transfer cut short is a write
// that did not reach the file, not the end of one.
int unit_write_error(int error) { return error == kFopShort ? kMsgWriteCutShort : error; }

std::string own_journal_name() {
  return journal_file_name(journal_slot() < 0 ? 0 : journal_slot());
}

int claim_slot() {
  if (journal_slot() >= 0) return kFopOk;
  const int e = claim_journal_slot();
  if (e == 0) return kFopOk;
  return e == ENOENT ? kFopNotFound : map_error(kFileOpOpen, e);
}

// The file as the unit first touches it: its size then, and whether a
// damaged journal keeps changes of it out.
int unit_file(int handle, UnitFile** out) {
  *out = listed_file(handle);
  if (*out != nullptr) return kFopOk;
  UnitFile f;
  f.handle = handle;
  f.path = dos_file_path(handle);
  std::string journal;
  // The marker is read once a unit (on a network file system it costs a
  // round trip).
  if (journal_refuses(f.path, &journal, unit.files.empty())) {
    return report_condition(kPlaceRecordOp, kMsgJournalDamaged, journal.c_str());
  }
  DosDiskSpace disk;
  const int e = dos_disk_space(handle, &disk);
  if (e != 0) return map_error(kFileOpRead, e);
  f.size_before = disk.file_size;
  unit.files.push_back(std::move(f));
  *out = &unit.files.back();
  return kFopOk;
}

// The lock that keeps other stations off page `number`: its own record in a
// data file, record 0 (which covers every node) in an index, and in a log
// its header, under which every new record is appended.
int lock_page(int handle, int32_t number, int length) {
  const bool data = is_data_file(handle);
  // No other station can open a data file held exclusively: its records
  // need no locks, and a unit over all of them (more than the lock table
  // of some OS types holds) keeps none.
  if (data && dos_handle_exclusive(handle)) return kFopOk;
  const int32_t record = data && !is_log(handle) ? number : 0;
  if (file_lock_held(record, length, handle)) return kFopOk;
  const int rc = file_lock(record, length, handle);
  if (rc == kFopOk) note_lock(handle, record, length, !data);
  return rc;
}

// Bytes the file of `f` holds at `offset` as the unit sees them beyond
// what is in its pages: the file's own, or a place it grows by.
int read_file_bytes(const UnitFile* f, int handle, int64_t offset, uint8_t* buffer, int size,
                    int* count) {
  int got = 0;
  const int e = dos_read_at(handle, offset, buffer, size, &got);
  if (e != 0) return e;
  if (f != nullptr && f->grow_to > 0 && got < size && offset + got >= f->size_before) {
    const int length = static_cast<int>(f->image.size());
    const int64_t until = std::min<int64_t>(offset + size, f->grow_to);
    for (int64_t at = offset + got; at < until; ++at) {
      buffer[at - offset] = f->image[static_cast<size_t>(at % length)];
    }
    got = static_cast<int>(std::max<int64_t>(got, until - offset));
  }
  *count = got;
  return 0;
}

// Brings a page that went out of memory back in, from the record.
int bring_in(Page& p) {
  if (p.in_memory) return kFopOk;
  p.data = take_buffer();
  p.data.assign(static_cast<size_t>(p.length), 0);
  int count = 0;
  int e = 0;
  if (p.after_at >= 0) {
    e = raw_read(own_journal_file(), p.after_at, p.data.data(), p.extent, &count);
    if (e == 0 && count != p.extent) e = EIO;
  } else {
    e = read_file_bytes(listed_file(p.handle), p.handle, int64_t{p.number} * p.length,
                        p.data.data(), p.length, &count);
  }
  if (e != 0) {
    give_buffer(p.data);
    return map_error(kFileOpRead, e);
  }
  // Never written to the record yet: the file still holds what it held.
  if (p.after_at < 0) {
    p.before = take_buffer();
    p.before.assign(p.data.begin(), p.data.begin() + p.exists);
  }
  p.in_memory = true;
  unit.memory += p.data.size() + p.before.size();
  return kFopOk;
}

// The page of the unit, read from the file at its first write.
int load_page(int handle, int32_t number, int length, Page** out) {
  *out = find_page(handle, number);
  if (*out != nullptr) return bring_in(**out);
  UnitFile* f = nullptr;
  int rc = unit_file(handle, &f);
  if (rc != kFopOk) return rc;
  rc = lock_page(handle, number, length);
  if (rc != kFopOk) return rc;
  if (dos_station_lock(handle, journal_slot()) != 0) return kFopLocked;
  Page p;
  p.handle = handle;
  p.number = number;
  p.length = length;
  p.data = take_buffer();
  p.data.assign(static_cast<size_t>(length), 0);
  const int64_t at = int64_t{number} * length;
  int count = 0;
  // A page wholly past the file's end (a log's new record) is nothing yet.
  const bool beyond = at >= f->size_before && (f->grow_to == 0 || at >= f->grow_to);
  const int e = beyond ? 0 : read_file_bytes(f, handle, at, p.data.data(), length, &count);
  if (e != 0) {
    give_buffer(p.data);
    return map_error(kFileOpRead, e);
  }
  p.exists = static_cast<int>(std::clamp<int64_t>(f->size_before - at, 0, length));
  p.extent = count;
  p.before = take_buffer();
  p.before.assign(p.data.begin(), p.data.begin() + p.exists);
  unit.memory += 2 * static_cast<size_t>(length);
  unit.where[page_key(handle, number)] = unit.pages.size();
  unit.pages.push_back(std::move(p));
  *out = &unit.pages.back();
  return kFopOk;
}

// Keeps what the step in hand may have to take back of a page that an
// earlier step left in the unit.
void save_for_step(size_t index) {
  Page& p = unit.pages[index];
  if (unit.steps == 0 || index >= unit.step_first_page || p.step == unit.step) return;
  p.step = unit.step;
  unit.saved.push_back({index, p.data, p.extent, p.lo, p.hi, p.wlo, p.whi});
}

template <typename Piece>
int for_pages(int64_t offset, int size, int length, Piece piece_of) {
  int done = 0;
  while (done < size) {
    const int64_t at = offset + done;
    const int32_t number = static_cast<int32_t>(at / length);
    const int in_page = static_cast<int>(at % length);
    const int n = std::min(size - done, length - in_page);
    const int rc = piece_of(number, in_page, n, done);
    if (rc != kFopOk) return rc;
    done += n;
  }
  return kFopOk;
}

bool unit_sees_more(int handle, int64_t offset, int size, int length) {
  const UnitFile* f = listed_file(handle);
  if (f == nullptr) return false;
  if (f->grow_to > 0 && offset + size > f->size_before) return true;
  bool any = false;
  for_pages(offset, size, length, [&](int32_t number, int, int, int) -> int {
    any = any || find_page(handle, number) != nullptr;
    return kFopOk;
  });
  return any;
}

int file_read_at(uint8_t* buffer, int64_t offset, int size, int handle) {
  if (offset > INT32_MAX) return kFopShort;
  int rc = file_seek(handle, static_cast<int32_t>(offset));
  if (rc != kFopOk) return rc;
  return file_read(buffer, -1, size, handle);
}

int file_write_at(const uint8_t* buffer, int64_t offset, int size, int handle) {
  if (offset > INT32_MAX) return kFopShort;
  int rc = file_seek(handle, static_cast<int32_t>(offset));
  if (rc != kFopOk) return rc;
  return file_write(buffer, -1, size, handle);
}

int read_through_unit(uint8_t* buffer, int64_t offset, int size, int handle, bool test) {
  const int length = page_length(handle);
  if (length <= 0 || !unit_sees_more(handle, offset, size, length)) {
    if (test) return file_read_at(buffer, offset, size, handle);
    int count = 0;
    const int e = dos_read_at(handle, offset, buffer, size, &count);
    if (e != 0) return map_error(kFileOpRead, e);
    return count < size ? kFopShort : kFopOk;
  }
  const UnitFile* f = listed_file(handle);
  bool short_read = false;
  const int rc =
      for_pages(offset, size, length, [&](int32_t number, int in_page, int n, int at) -> int {
        if (Page* p = find_page(handle, number)) {
          const int have = std::clamp(p->extent - in_page, 0, n);
          if (p->in_memory) {
            std::memcpy(buffer + at, p->data.data() + in_page, static_cast<size_t>(have));
          } else if (have > 0) {
            int count = 0;
            int e = 0;
            if (p->after_at >= 0) {
              e = raw_read(own_journal_file(), p->after_at + in_page, buffer + at, have, &count);
            } else {
              e = read_file_bytes(f, handle, int64_t{number} * length + in_page, buffer + at, have,
                                  &count);
            }
            if (e != 0 || count != have) return e != 0 ? map_error(kFileOpRead, e) : kFopShort;
          }
          if (have < n) short_read = true;
          return kFopOk;
        }
        const int64_t from = int64_t{number} * length + in_page;
        if (test && (f->grow_to == 0 || from + n <= f->size_before)) {
          return file_read_at(buffer + at, from, n, handle);
        }
        int count = 0;
        const int e = read_file_bytes(f, handle, from, buffer + at, n, &count);
        if (e != 0) return map_error(kFileOpRead, e);
        if (count < n) short_read = true;
        return kFopOk;
      });
  if (rc != kFopOk) return rc;
  return short_read ? kFopShort : kFopOk;
}

int write_into_unit(const uint8_t* buffer, int64_t offset, int size, int handle) {
  const int length = page_length(handle);
  if (const int rc = claim_slot(); rc != kFopOk) return rc;
  return for_pages(offset, size, length, [&](int32_t number, int in_page, int n, int at) -> int {
    Page* p = nullptr;
    const int rc = load_page(handle, number, length, &p);
    if (rc != kFopOk) return rc;
    if (number > 0 && p->exists > 0 && is_log(handle)) return kErrLogEntryFixed;
    save_for_step(static_cast<size_t>(p - unit.pages.data()));
    std::memcpy(p->data.data() + in_page, buffer + at, static_cast<size_t>(n));
    if (p->lo >= p->hi) {
      p->lo = in_page;
      p->hi = in_page + n;
    } else {
      p->lo = std::min(p->lo, in_page);
      p->hi = std::max(p->hi, in_page + n);
    }
    if (p->wlo >= p->whi) {
      p->wlo = in_page;
      p->whi = in_page + n;
    } else {
      p->wlo = std::min(p->wlo, in_page);
      p->whi = std::max(p->whi, in_page + n);
    }
    p->extent = std::max(p->extent, in_page + n);
    return kFopOk;
  });
}

// --- The unit's record in the journal.

int append_piece() {
  int count = 0;
  const int e =
      raw_write(own_journal_file(), unit.end, piece.data(), static_cast<int>(piece.size()), &count);
  if (e != 0) return map_error(kFileOpWrite, e);
  if (count != static_cast<int>(piece.size())) return kFopShort;
  unit.end += static_cast<int64_t>(piece.size());
  return kFopOk;
}

// Opens the record: its place in the journal (the slot's entry says so when
// `mark`), and its head.
int start_record(bool mark) {
  int64_t head = 0;
  uint64_t number = 0;
  const int e = begin_own_record(&head, &number, -1, mark);
  if (e != 0) return map_error(kFileOpWrite, e);
  unit.record_open = true;
  unit.head = head;
  unit.end = head;
  unit.writer = UnitWriter{};
  unit.writer.unit = number;
  unit.writer.flags = journal_sync() ? kUnitSynced : 0;
  return kFopOk;
}

int write_head() {
  piece.clear();
  unit.writer.head(piece);
  return append_piece();
}

int open_record() {
  if (unit.record_open) return kFopOk;
  const int rc = start_record(true);
  return rc == kFopOk ? write_head() : rc;
}

// One entry written to the record at once; answers where its bytes lie.
int write_entry(EntryKind kind, int file, int64_t offset, int64_t extra, const uint8_t* bytes,
                int length, int64_t* bytes_at) {
  piece.clear();
  unit.writer.entry(kind, file, offset, extra, bytes, length, piece);
  if (bytes_at != nullptr) *bytes_at = unit.end + kEntryHeadSize;
  return append_piece();
}

// Names the file in the record before its first entry.
int name_file(UnitFile& f) {
  if (f.index >= 0) return kFopOk;
  const int rc = write_entry(EntryKind::kFile, unit.record_files, 0, f.size_before,
                             reinterpret_cast<const uint8_t*>(f.path.data()),
                             static_cast<int>(f.path.size()), nullptr);
  if (rc == kFopOk) f.index = unit.record_files++;
  return rc;
}

int write_growths() {
  for (UnitFile& f : unit.files) {
    if (f.grow_to == 0 || f.growth_written) continue;
    int rc = name_file(f);
    if (rc == kFopOk) {
      rc = write_entry(EntryKind::kFill, f.index, f.size_before, f.grow_to, f.image.data(),
                       static_cast<int>(f.image.size()), nullptr);
    }
    if (rc != kFopOk) return rc;
    f.growth_written = true;
  }
  return kFopOk;
}

std::vector<size_t> pages_in_order(bool dirty_only) {
  std::vector<size_t> order;
  for (size_t i = 0; i < unit.pages.size(); ++i) {
    const Page& p = unit.pages[i];
    if (!dirty_only || (p.in_memory && p.lo < p.hi)) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [](size_t a, size_t b) {
    const Page& x = unit.pages[a];
    const Page& y = unit.pages[b];
    return x.handle != y.handle ? x.handle < y.handle : x.number < y.number;
  });
  return order;
}

// Writes what the unit holds in memory to its record and lets it go: each
// changed page whole (and, the first time, what it held before), so that
// it can be read back from there.
int spill_pages() {
  int rc = open_record();
  if (rc == kFopOk) rc = write_growths();
  for (size_t i : pages_in_order(false)) {
    if (rc != kFopOk) return rc;
    Page& p = unit.pages[i];
    if (!p.in_memory) continue;
    if (p.lo < p.hi) {
      UnitFile& f = *listed_file(p.handle);
      rc = name_file(f);
      const int64_t at = int64_t{p.number} * p.length;
      if (rc == kFopOk) {
        rc = write_entry(EntryKind::kBytes, f.index, at, 0, p.data.data(), p.extent, &p.after_at);
      }
      if (rc != kFopOk) return rc;
      p.lo = p.hi = 0;
    }
    give_buffer(p.before);
    give_buffer(p.data);
    p.in_memory = false;
  }
  unit.memory = 0;
  for (const Page& p : unit.pages) {
    if (p.in_memory) unit.memory += p.data.size() + p.before.size();
  }
  return rc;
}

// The rest of the record: what changed since the last spill, then its
// trailer with the unit's sequence.
// The bytes the rest of the record takes before its trailer (what
// end_record writes): the head when it is not yet written, the names of the
// files not yet named, the growths and the changed pages.
int64_t rest_of_record(bool head) {
  int64_t bytes = head ? kUnitHeadSize : 0;
  for (const UnitFile& f : unit.files) {
    const bool named = f.index >= 0;
    bool needed = f.grow_to > 0 && !f.growth_written;
    for (const Page& p : unit.pages)
      needed = needed || (p.handle == f.handle && p.in_memory && p.lo < p.hi);
    if (needed && !named) bytes += entry_bytes(static_cast<int>(f.path.size()));
    if (f.grow_to > 0 && !f.growth_written) bytes += entry_bytes(static_cast<int>(f.image.size()));
  }
  for (const Page& p : unit.pages) {
    if (p.in_memory && p.lo < p.hi) bytes += entry_bytes(p.hi - p.lo);
  }
  return bytes;
}

int end_record(uint64_t* sequence, int64_t* trailer) {
  int rc = kFopOk;
  bool sequenced = false;
  if (!unit.record_open) {
    // A record written whole at the end takes its sequence first, with the
    // place of its trailer: the slot's entry is written once for both.
    rc = start_record(false);
    if (rc != kFopOk) return rc;
    *trailer = unit.end + rest_of_record(true);
    const int e = take_own_sequence(sequence, *trailer);
    if (e != 0) return map_error(kFileOpWrite, e);
    rc = write_head();
    sequenced = true;
  }
  if (rc == kFopOk) rc = write_growths();
  for (size_t i : pages_in_order(true)) {
    if (rc != kFopOk) return rc;
    Page& p = unit.pages[i];
    UnitFile& f = *listed_file(p.handle);
    rc = name_file(f);
    if (rc == kFopOk) {
      rc = write_entry(EntryKind::kBytes, f.index, int64_t{p.number} * p.length + p.lo, 0,
                       p.data.data() + p.lo, p.hi - p.lo, nullptr);
    }
  }
  if (rc != kFopOk) return rc;
  if (!sequenced) {
    *trailer = unit.end;
    const int e = take_own_sequence(sequence, *trailer);
    if (e != 0) return map_error(kFileOpWrite, e);
  } else if (unit.end != *trailer) {
    return kFopSystemError;
  }
  std::vector<JournalFileEntry> table(static_cast<size_t>(unit.record_files));
  for (const UnitFile& f : unit.files) {
    if (f.index >= 0) table[static_cast<size_t>(f.index)] = {f.path, f.size_before};
  }
  piece.clear();
  unit.writer.trailer(*sequence, unit.head, table, piece);
  return append_piece();
}

// --- Writing the unit in place.

int write_in_place(int handle, int64_t offset, const uint8_t* bytes, int size) {
  int count = 0;
  const int e = dos_write_at(handle, offset, bytes, size, &count);
  if (e != 0) return map_error(kFileOpWrite, e);
  return count == size ? kFopOk : kFopShort;
}

// Pages that the unit writes without a record lock of their own (an index's
// nodes under its record 0, a log's new records under its header, a grown
// file's new places) are announced to the stations that read without locks
// from before the first of them reaches the file until the unit is in
// place. The records of a shared data file need not be: their locks are
// published, and held to the end of the unit. A file held exclusively has
// no other readers.
bool announces_writes(const UnitFile& f) {
  if (dos_handle_exclusive(f.handle)) return false;
  return !is_data_file(f.handle) || is_log(f.handle) || f.grow_to > 0;
}

// The before-image of page `p` (what the file held before the unit), from
// memory or from the record.
// (A page that went out of memory is read from the file, which holds it as
// it was until the unit writes in place; after that it is not known.)
int before_image(const Page& p, std::vector<uint8_t>& bytes, const uint8_t** out) {
  if (!p.before.empty() || p.exists == 0) {
    *out = p.before.data();
    return kFopOk;
  }
  if (unit.in_place) return kFopSystemError;
  bytes.assign(static_cast<size_t>(p.exists), 0);
  int count = 0;
  const int e = dos_read_at(p.handle, int64_t{p.number} * p.length, bytes.data(), p.exists, &count);
  if (e != 0 || count != p.exists) return e != 0 ? map_error(kFileOpRead, e) : kFopShort;
  *out = bytes.data();
  return kFopOk;
}

// Hands an online backup (records/backup_capture.h) what every range the
// unit writes in place held before, in batches of the unit's memory, before
// any of it is written.
int capture_unit() {
  if (unit.captured) return kFopOk;
  std::vector<JournalFileEntry> files;
  std::vector<int> index(unit.files.size(), -1);
  for (size_t i = 0; i < unit.files.size(); ++i) {
    index[i] = static_cast<int>(files.size());
    files.push_back({unit.files[i].path, unit.files[i].size_before});
  }
  std::vector<uint8_t> stream;
  std::vector<uint8_t> bytes;
  int rc = kFopOk;
  for (size_t i : pages_in_order(false)) {
    const Page& p = unit.pages[i];
    const int hi = std::min(p.whi, p.exists);
    if (p.wlo >= hi) continue;
    const uint8_t* before = nullptr;
    rc = before_image(p, bytes, &before);
    if (rc != kFopOk) return rc;
    const size_t f = static_cast<size_t>(listed_file(p.handle) - unit.files.data());
    append_page_entry(index[f], int64_t{p.number} * p.length + p.wlo, before + p.wlo, hi - p.wlo,
                      stream);
    if (stream.size() >= unit_memory_limit) {
      rc = backup_capture_batch(files, stream.data(), stream.size());
      if (rc != kFopOk) return rc;
      stream.clear();
    }
  }
  rc = backup_capture_batch(files, stream.data(), stream.size());
  if (rc == kFopOk) unit.captured = true;
  return rc;
}

// The unit's changes written into the files: growths first, then every
// page's changed bytes. `failed` receives the handle of a file that failed.
int apply_unit(int* failed) {
  int rc = capture_unit();
  if (rc != kFopOk) return rc;
  for (UnitFile& f : unit.files) {
    if (!announces_writes(f)) continue;
    if (change_begin(f.handle) != 0) {
      *failed = f.handle;
      return map_error(kFileOpWrite, ENOLCK);
    }
  }
  unit.in_place = true;
  for (UnitFile& f : unit.files) {
    if (f.grow_to == 0) continue;
    f.in_place = true;
    constexpr int kChunkBytes = 64 * 1024;
    const int length = static_cast<int>(f.image.size());
    const int per_chunk = std::max(1, kChunkBytes / length);
    std::vector<uint8_t> chunk(static_cast<size_t>(per_chunk + 1) * length);
    for (int i = 0; i <= per_chunk; ++i) {
      std::memcpy(chunk.data() + static_cast<size_t>(i) * length, f.image.data(), length);
    }
    for (int64_t at = f.size_before; at < f.grow_to;) {
      // From where the file ended, which need not be a record's start.
      const int in_record = static_cast<int>(at % length);
      const int size = static_cast<int>(
          std::min<int64_t>(f.grow_to - at, static_cast<int64_t>(per_chunk) * length));
      rc = write_in_place(f.handle, at, chunk.data() + in_record, size);
      if (rc != kFopOk) {
        *failed = f.handle;
        return rc;
      }
      at += size;
    }
  }
  std::vector<uint8_t> spilled;
  for (size_t i : pages_in_order(false)) {
    Page& p = unit.pages[i];
    if (p.wlo >= p.whi) continue;
    listed_file(p.handle)->in_place = true;
    const uint8_t* bytes = p.data.data();
    if (!p.in_memory) {
      spilled.assign(static_cast<size_t>(p.extent), 0);
      int count = 0;
      const int e = raw_read(own_journal_file(), p.after_at, spilled.data(), p.extent, &count);
      if (e != 0 || count != p.extent) return e != 0 ? map_error(kFileOpRead, e) : kFopShort;
      bytes = spilled.data();
    }
    rc = write_in_place(p.handle, int64_t{p.number} * p.length + p.wlo, bytes + p.wlo,
                        p.whi - p.wlo);
    if (rc != kFopOk) {
      *failed = p.handle;
      return rc;
    }
  }
  // On a network file system a client's cache dies with it: the files are
  // on the server before the unit ends.
  for (const UnitFile& f : unit.files) {
    if (!f.in_place || !dos_on_network(f.handle)) continue;
    if (const int e = dos_sync(f.handle); e != 0) {
      *failed = f.handle;
      return map_error(kFileOpWrite, e);
    }
  }
  return kFopOk;
}

// The files are whole: their readers may trust their counters again.
void end_announcements() {
  for (const UnitFile& f : unit.files) change_end(f.handle);
}

bool has_changes() {
  for (const UnitFile& f : unit.files)
    if (f.grow_to > 0) return true;
  for (const Page& p : unit.pages)
    if (p.wlo < p.whi) return true;
  return false;
}

void release_unit_locks() {
  for (const HeldLock& l : unit.locks) {
    if (l.index) file_trust_transfers(l.handle, false);
    (void)file_unlock(l.record_no, l.size, l.handle);  // fails only for a lock not held
  }
  for (int h : unit.closes) (void)file_close(h);  // the unit is in place
  unit.locks.clear();
  unit.lock_keys.clear();
  unit.closes.clear();
}

// Gives the record up: nothing of it was written in place.
void drop_record() {
  if (unit.record_open) drop_own_record(unit.head);
  unit.record_open = false;
}

// The station lets go of its slot and of its slot's locks on the files, as
// a dead station's are gone: the next station to touch them (this one
// included) ends what the journal holds.
// (The file that could not be written is `broken_name`, told by the caller.)
std::string broken_name;

int give_up(int handle_or_journal) {
  broken_name = handle_or_journal >= 0 ? slot_file_name(handle_or_journal) : own_journal_name();
  const int rc = kErrJournalBroken;
  for (const UnitFile& f : unit.files) {
    change_hold(f.handle);
    dos_station_unlock(f.handle);
  }
  give_up_journal_slot();
  return rc;
}

// A unit whose record was written whole failed before it was all in place:
// a second unit writes back what the files held before it, so that the
// files are as before the first both now and after any replay, which meets
// the two in their order. Returns 0, or kErrJournalBroken (reported) when
// that failed as well.
int take_back_unit(int64_t first_end) {
  // Ends where the first unit's record ends; the slot's entry still names
  // the first until the second is whole.
  unit.end = first_end;
  int64_t head = 0;
  uint64_t number = 0;
  int e = begin_own_record(&head, &number, first_end);
  if (e != 0) return give_up(-1);
  unit.head = head;
  unit.end = head;
  unit.writer = UnitWriter{};
  unit.writer.unit = number;
  unit.writer.flags = journal_sync() ? kUnitSynced : 0;
  piece.clear();
  unit.writer.head(piece);
  int rc = append_piece();
  for (UnitFile& f : unit.files) f.index = -1;
  unit.record_files = 0;
  std::vector<uint8_t> before;
  for (size_t i : pages_in_order(false)) {
    if (rc != kFopOk) break;
    Page& p = unit.pages[i];
    const int hi = std::min(p.whi, p.exists);
    if (p.wlo >= hi) continue;
    UnitFile& f = *listed_file(p.handle);
    rc = name_file(f);
    // A page out of memory whose place was written already: what it held is
    // not known any more; the next station finishes the unit instead.
    const uint8_t* bytes = nullptr;
    if (rc == kFopOk) rc = before_image(p, before, &bytes);
    if (rc == kFopOk) {
      rc = write_entry(EntryKind::kBytes, f.index, int64_t{p.number} * p.length + p.wlo, 0,
                       bytes + p.wlo, hi - p.wlo, nullptr);
    }
  }
  for (UnitFile& f : unit.files) {
    if (rc != kFopOk) break;
    if (!f.in_place) continue;
    rc = name_file(f);
    if (rc == kFopOk)
      rc = write_entry(EntryKind::kCut, f.index, f.size_before, 0, nullptr, 0, nullptr);
  }
  uint64_t sequence = 0;
  if (rc == kFopOk) {
    e = take_own_sequence(&sequence, unit.end, false);
    if (e != 0) rc = map_error(kFileOpWrite, e);
  }
  std::vector<JournalFileEntry> table(static_cast<size_t>(unit.record_files));
  for (const UnitFile& f : unit.files) {
    if (f.index >= 0) table[static_cast<size_t>(f.index)] = {f.path, f.size_before};
  }
  const int64_t trailer = unit.end;
  if (rc == kFopOk) {
    piece.clear();
    unit.writer.trailer(sequence, unit.head, table, piece);
    rc = append_piece();
  }
  if (rc == kFopOk && journal_sync() && raw_sync(own_journal_file()) != 0) rc = kFopSystemError;
  if (rc == kFopOk && mark_own_applying(trailer, sequence, head, number) != 0) rc = kFopSystemError;
  if (rc != kFopOk) return give_up(-1);
  if (capture_unit() != kFopOk) return give_up(-1);
  for (const UnitFile& f : unit.files) {
    if (announces_writes(f) && change_begin(f.handle) != 0) return give_up(f.handle);
  }
  // Back in place: what the first wrote, and the files cut to their sizes.
  std::vector<uint8_t> undo;
  for (size_t i : pages_in_order(false)) {
    Page& p = unit.pages[i];
    const int hi = std::min(p.whi, p.exists);
    if (p.wlo >= hi) continue;
    const uint8_t* bytes = nullptr;
    if (before_image(p, undo, &bytes) != kFopOk) return give_up(p.handle);
    if (write_in_place(p.handle, int64_t{p.number} * p.length + p.wlo, bytes + p.wlo, hi - p.wlo) !=
        kFopOk) {
      return give_up(p.handle);
    }
  }
  for (const UnitFile& f : unit.files) {
    if (!f.in_place) continue;
    DosDiskSpace disk;
    if (dos_disk_space(f.handle, &disk) != 0) return give_up(f.handle);
    if (disk.file_size > f.size_before && dos_truncate(f.handle, f.size_before) != 0) {
      return give_up(f.handle);
    }
    if (dos_on_network(f.handle) && dos_sync(f.handle) != 0) return give_up(f.handle);
  }
  if (end_own_record(unit.end, sequence, journal_sync()) != 0) return give_up(-1);
  end_announcements();
  return 0;
}

// Writes and ends the unit in hand. Returns 0 or the error number,
// reported, with the files as before the unit.
int commit_unit() {
  if (!has_changes()) {
    anchor_unit_put_back();
    drop_record();
    release_unit_locks();
    reset_unit();
    return 0;
  }
  const bool sync = journal_sync();
  uint64_t sequence = 0;
  int64_t trailer = 0;
  // The logs' anchors announce the unit before its record can be whole (a
  // unit that the next station finishes must find its log announced), and
  // confirm it while the unit still holds the logs' header locks.
  int rc = anchor_unit_writing();
  if (rc == kFopOk) rc = end_record(&sequence, &trailer);
  // A failure is told once the files are as before and the unit's locks
  // are gone: a message that waits for a key holds nothing up, and a
  // station ended while it shows leaves nothing half done.
  if (rc != kFopOk) {
    const std::string journal = own_journal_name();
    anchor_unit_put_back();
    drop_record();
    release_unit_locks();
    reset_unit();
    report_condition(kPlaceRecordOp, unit_write_error(rc), journal.c_str());
    return rc;
  }
  const int64_t record_end = unit.end;
  int failed = -1;
  // The one barrier of the unit: once its record is on the disk it is
  // there after a power cut, whatever reached the files in place.
  if (sync) {
    const int e = raw_sync(own_journal_file());
    if (e != 0) rc = map_error(kFileOpWrite, e);
  }
  if (rc == kFopOk) {
    if (const int e = mark_own_applying(trailer); e != 0) rc = map_error(kFileOpWrite, e);
  }
  for (UnitFile& f : unit.files) f.in_place = false;
  if (rc == kFopOk) rc = apply_unit(&failed);
  if (rc == kFopOk) {
    if (const int e = end_own_record(record_end, sequence, sync); e != 0) {
      rc = map_error(kFileOpWrite, e);
    }
  }
  if (rc != kFopOk) {
    const std::string name = failed >= 0 ? slot_file_name(failed) : own_journal_name();
    const int back = take_back_unit(record_end);
    // (Given up, the unit may yet be finished by the next station: its P
    // line stands either way.)
    anchor_unit_put_back();
    release_unit_locks();
    reset_unit();
    if (back != 0) {
      report_condition(kPlaceRecordOp, back, broken_name.c_str());
      return back;
    }
    report_condition(kPlaceRecordOp, unit_write_error(rc), name.c_str());
    return rc;
  }
  end_announcements();
  anchor_unit_written();
  release_unit_locks();
  reset_unit();
  if (sync && own_journal_full()) take_checkpoint();
  return 0;
}

bool step_failed(int status) { return status != kFopOk && status != kErrKeyNotFound; }

// Takes back what the step in hand changed inside the unit.
void undo_step() {
  for (auto it = unit.saved.rbegin(); it != unit.saved.rend(); ++it) {
    Page& p = unit.pages[it->page];
    p.data = std::move(it->data);
    p.extent = it->extent;
    p.lo = it->lo;
    p.hi = it->hi;
    p.wlo = it->wlo;
    p.whi = it->whi;
  }
  while (unit.pages.size() > unit.step_first_page) {
    Page& p = unit.pages.back();
    unit.memory -= p.data.size() + p.before.size();
    give_buffer(p.data);
    give_buffer(p.before);
    unit.where.erase(page_key(p.handle, p.number));
    unit.pages.pop_back();
  }
  unit.saved.clear();
}

int drop_unit() {
  anchor_unit_put_back();
  drop_record();
  release_unit_locks();
  reset_unit();
  return 0;
}

}  // namespace

void set_journal_sync(bool on) { sync_setting = on ? 1 : 0; }

bool journal_sync() {
  if (sync_setting < 0) {
    const char* value = std::getenv("AFSYNC");
    const bool off =
        value != nullptr && (std::strcmp(value, "0") == 0 || strcasecmp(value, "off") == 0);
    sync_setting = off ? 0 : 1;
  }
  return sync_setting == 1;
}

Status begin_unit() {
  ++unit.depth;
  return kOk;
}

Status end_unit() {
  if (unit.depth == 0) return kOk;
  if (--unit.depth > 0 || unit.steps > 0) return kOk;
  return Status{commit_unit()};
}

Status abort_unit() {
  unit.depth = 0;
  unit.steps = 0;
  return Status{drop_unit()};
}

bool unit_open() { return unit.depth > 0 || unit.steps > 0; }

Status unit_step_begin() {
  if (unit.steps++ == 0) {
    unit.step = ++step_counter;
    unit.step_first_page = unit.pages.size();
    unit.saved.clear();
  }
  return kOk;
}

Status unit_step_end(Status status) {
  if (unit.steps == 0 || --unit.steps > 0) return status;
  const bool failed = step_failed(status);
  if (unit.depth == 0) {
    if (failed) {
      drop_unit();
      return status;
    }
    const Status rc = Status{commit_unit()};
    return rc != 0 ? rc : status;
  }
  if (failed) {
    undo_step();
    return status;
  }
  unit.saved.clear();
  // A large unit goes to its record in batches of the memory limit; none of
  // it reaches the files before the unit ends.
  if (unit.memory > unit_memory_limit) {
    const Status rc = Status{spill_pages()};
    if (rc != kFopOk) {
      const std::string journal = own_journal_name();
      (void)abort_unit();  // a put-back that fails is shown by it
      report_condition(kPlaceRecordOp, unit_write_error(rc), journal.c_str());
      return rc;
    }
  }
  return status;
}

Status unit_read(uint8_t* buffer, int32_t record_no, int size, int handle) {
  size &= 0xffff;
  if (!unit_open() || record_no < 0) return file_read(buffer, record_no, size, handle);
  return Status{read_through_unit(buffer, int64_t{record_no} * size, size, handle, true)};
}

Status unit_write(const uint8_t* buffer, int32_t record_no, int size, int handle) {
  size &= 0xffff;
  if (is_log(handle) && !unit_open()) return kErrLogEntryFixed;
  if (!unit_open() || record_no < 0 || page_length(handle) <= 0) {
    return file_write(buffer, record_no, size, handle);
  }
  return Status{write_into_unit(buffer, int64_t{record_no} * size, size, handle)};
}

Status unit_read_at(uint8_t* buffer, int64_t offset, int size, int handle) {
  if (!unit_open()) return Status{file_read_at(buffer, offset, size, handle)};
  return Status{read_through_unit(buffer, offset, size, handle, true)};
}

Status unit_write_at(const uint8_t* buffer, int64_t offset, int size, int handle) {
  if (is_log(handle) && !unit_open()) return kErrLogEntryFixed;
  if (!unit_open() || page_length(handle) <= 0)
    return Status{file_write_at(buffer, offset, size, handle)};
  return Status{write_into_unit(buffer, offset, size, handle)};
}

Status unit_extend(int handle, int32_t places, const uint8_t* image) {
  if (is_log(handle)) return kErrLogEntryFixed;
  const int length = page_length(handle);
  if (!unit_open() || length <= 0 || places < 0) return kFopBadCode;
  if (const int rc = claim_slot(); rc != kFopOk) return Status{rc};
  UnitFile* f = nullptr;
  Status rc = Status{unit_file(handle, &f)};
  if (rc != kFopOk) return rc;
  const int64_t end = (int64_t{places} + 1) * length;
  if (end <= std::max(f->size_before, f->grow_to)) return kFopOk;
  // The disk must hold the new places when the unit writes them.
  DosDiskSpace disk;
  const int e = dos_disk_space(handle, &disk);
  if (e != 0) return map_error(kFileOpRead, e);
  if (end - disk.file_size > disk.free_bytes) return kFopDiskFull;
  if (dos_station_lock(handle, journal_slot()) != 0) return kFopLocked;
  // Grown once the unit is written; until then its reads see the places.
  f->grow_to = end;
  f->image.assign(image, image + length);
  f->growth_written = false;
  return kFopOk;
}

Status unit_peek(uint8_t* buffer, int64_t offset, int size, int handle) {
  return Status{read_through_unit(buffer, offset, size, handle, false)};
}

Status unit_write_through(const uint8_t* buffer, int64_t offset, int size, int handle) {
  if (is_log(handle)) return kErrLogEntryFixed;
  const int length = page_length(handle);
  if (length > 0 && unit_open()) {
    for_pages(offset, size, length, [&](int32_t number, int in_page, int n, int at) -> int {
      Page* p = find_page(handle, number);
      if (p == nullptr) return kFopOk;
      // The mark stays through the unit's end and any replay of it.
      if (bring_in(*p) != kFopOk) return kFopOk;
      std::memcpy(p->data.data() + in_page, buffer + at, static_cast<size_t>(n));
      if (in_page + n <= static_cast<int>(p->before.size())) {
        std::memcpy(p->before.data() + in_page, buffer + at, static_cast<size_t>(n));
      }
      p->lo = p->lo < p->hi ? std::min(p->lo, in_page) : in_page;
      p->hi = std::max(p->hi, in_page + n);
      p->wlo = p->wlo < p->whi ? std::min(p->wlo, in_page) : in_page;
      p->whi = std::max(p->whi, in_page + n);
      for (Saved& s : unit.saved) {
        if (&unit.pages[s.page] == p) std::memcpy(s.data.data() + in_page, buffer + at, n);
      }
      return kFopOk;
    });
  }
  int count = 0;
  const int e = dos_write_at(handle, offset, buffer, size, &count);
  if (e != 0) return map_error(kFileOpWrite, e);
  return count < size ? kFopShort : kFopOk;
}

bool unit_keeps_lock(int32_t record_no, int size, int handle) {
  if (!unit_open() || !holds_pages_of(handle)) return false;
  size &= 0xffff;
  const bool data = is_data_file(handle);
  if (data) {
    if (dos_handle_exclusive(handle)) return false;
    if (size != page_length(handle) || find_page(handle, record_no) == nullptr) return false;
  } else if (record_no != 0) {
    return false;
  }
  note_lock(handle, record_no, size, !data);
  return true;
}

bool unit_holds_pages(int handle) { return unit_open() && holds_pages_of(handle); }

bool unit_keeps_open(int handle) {
  if (!unit_open() || !holds_pages_of(handle)) return false;
  if (std::find(unit.closes.begin(), unit.closes.end(), handle) == unit.closes.end()) {
    unit.closes.push_back(handle);
  }
  return true;
}

bool unit_wait_expired(std::chrono::steady_clock::time_point since) {
  if (unit.depth == 0 || unit.locks.empty()) return false;
  return std::chrono::steady_clock::now() - since >= unit_lock_wait;
}

int unit_wait_limit_ms() {
  if (unit.depth == 0 || unit.locks.empty()) return -1;
  return static_cast<int>(unit_lock_wait.count());
}

int journal_check(int handle) { return recover_for_file(handle); }

int recover_journals(int* count) {
  JournalRecovery r;
  const int rc = recover_journals(&r);
  *count = r.discarded;
  return rc;
}

int recover_journals(JournalRecovery* out) {
  const int e = recover_all_journals(out);
  return e == 0 ? 0 : map_error(kFileOpRead, e);
}

int settle_journal_slot(int slot, std::vector<std::string>* report, int* applied) {
  const int e = settle_journal(slot, report, applied);
  if (e == ENOENT) return kFopNotFound;
  if (e == EBUSY) return kFopInUse;
  return e == 0 ? 0 : map_error(kFileOpWrite, e);
}

Status journal_checkpoint() {
  if (unit_open()) return kFopBadCode;
  const int e = take_checkpoint();
  return e == 0 ? kOk : map_error(kFileOpWrite, e);
}

void set_unit_memory(size_t bytes) { unit_memory_limit = bytes; }

void set_unit_lock_wait(std::chrono::milliseconds wait) { unit_lock_wait = wait; }
