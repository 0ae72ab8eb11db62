#include "records/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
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
// beyond it they are written (journalled first) at the end of a step.
constexpr size_t kUnitMemory = size_t{8} << 20;
size_t unit_memory_limit = kUnitMemory;
std::chrono::milliseconds unit_lock_wait = kUnitLockWait;

// One record (or node) place of a file that the unit has written.
struct Page {
  int handle = -1;
  int32_t number = 0;
  int length = 0;             // the slot's record length
  std::vector<uint8_t> data;  // as the unit has it
  int exists = 0;             // bytes of the page the file held before the unit
  // What the file held before the unit, read when the range jlo..jhi is
  // journalled (as far as the file held it).
  std::vector<uint8_t> before;
  int extent = 0;  // bytes that exist: in the file, or written
  int lo = 0;      // the range not yet written to the file
  int hi = 0;
  bool journalled = false;  // its before-image is in the journal file,
  int jlo = 0;              // over this range
  int jhi = 0;
  unsigned step = 0;  // the step that last saved it for taking back
};

struct UnitFile {
  int handle = -1;
  const char* path = "";  // the platform's, while the unit keeps the file open
  int table_index = -1;   // in the journal's file table
  int64_t size_before = kSizeNotGrown;
  bool unsynced = false;  // written since the last sync
  bool extended = false;  // grown by unit_extend: cut back on a put-back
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
  int extent, lo, hi;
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
  // What `memory` was when the unit's pages were last written: only pages
  // taken in since then wait to be written.
  size_t memory_written = 0;
  // The journal file's side.
  bool started = false;
  uint64_t sequence = 0;
  int stream_offset = 0;
  int64_t stream_bytes = 0;
  uint64_t stream_sum = kStreamSumStart;
  bool table_changed = false;  // by unit_extend, since the journal was last written
  // The step in hand: pages it added from this index on, and what it saved.
  unsigned step = 0;
  size_t step_first_page = 0;
  std::vector<Saved> saved;
};

Unit unit;
unsigned step_counter = 0;

// Buffers kept from one unit to the next, so that a unit of one operation
// allocates next to nothing.
std::vector<std::vector<uint8_t>> spare_buffers;
std::vector<uint8_t> journal_buffer;
std::vector<uint8_t> table_buffer;
std::vector<size_t> dirty_pages;
std::vector<JournalFileEntry> captured_files;

std::vector<uint8_t> take_buffer() {
  if (spare_buffers.empty()) return {};
  std::vector<uint8_t> b = std::move(spare_buffers.back());
  spare_buffers.pop_back();
  return b;
}

void give_buffer(std::vector<uint8_t>& b) {
  if (b.capacity() != 0) spare_buffers.push_back(std::move(b));
}

// Empties the unit, keeping what it allocated for the next. The unit is
// over: nothing more of it is written in place.
void reset_unit() {
  backup_unit_over();
  for (Page& p : unit.pages) {
    give_buffer(p.data);
    give_buffer(p.before);
  }
  unit.pages.clear();
  unit.where.clear();
  unit.files.clear();
  unit.locks.clear();
  unit.lock_keys.clear();
  unit.closes.clear();
  unit.saved.clear();
  unit.depth = 0;
  unit.steps = 0;
  unit.memory = 0;
  unit.memory_written = 0;
  unit.started = false;
  unit.sequence = 0;
  unit.stream_offset = 0;
  unit.stream_bytes = 0;
  unit.stream_sum = kStreamSumStart;
  unit.table_changed = false;
  unit.step = 0;
  unit.step_first_page = 0;
}

int sync_setting = -1;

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

UnitFile& unit_file(int handle) {
  for (UnitFile& f : unit.files)
    if (f.handle == handle) return f;
  UnitFile f;
  f.handle = handle;
  f.path = dos_file_path(handle);
  unit.files.push_back(f);
  return unit.files.back();
}

bool holds_pages_of(int handle) {
  for (const UnitFile& f : unit.files)
    if (f.handle == handle) return true;
  return false;
}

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

int report_file(int error, int handle) {
  return report_condition(kPlaceRecordOp, unit_write_error(error), slot_file_name(handle).c_str());
}

int report_journal(int error) {
  const std::string name = journal_file_name(journal_slot() < 0 ? 0 : journal_slot());
  return report_condition(kPlaceRecordOp, unit_write_error(error), name.c_str());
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

// Pages that the unit writes without a record lock of their own (an index's
// nodes under its record 0, a log's new records under its header) are
// announced to the stations that read without locks: from before the first
// of them reaches the file until the unit is whole or put back. The records
// of a shared data file need not be: their locks are published, and held
// to the end of the unit. A file held exclusively has no other readers.
bool announces_writes(int handle) {
  if (dos_handle_exclusive(handle)) return false;
  return !is_data_file(handle) || is_log(handle);
}

int announce_writes(int handle) {
  const int e = change_begin(handle);
  return e == 0 ? kFopOk : map_error(kFileOpWrite, e);
}

// The page of the unit, read from the file at its first write.
int load_page(int handle, int32_t number, int length, Page** out) {
  *out = find_page(handle, number);
  if (*out != nullptr) return kFopOk;
  int rc = lock_page(handle, number, length);
  if (rc != kFopOk) return rc;
  if (dos_station_lock(handle, journal_slot()) != 0) return kFopLocked;
  Page p;
  p.handle = handle;
  p.number = number;
  p.length = length;
  p.data = take_buffer();
  p.data.resize(static_cast<size_t>(length));
  int count = 0;
  const int e = dos_read_at(handle, int64_t{number} * length, p.data.data(), length, &count);
  if (e != 0) {
    give_buffer(p.data);
    return map_error(kFileOpRead, e);
  }
  std::memset(p.data.data() + count, 0, static_cast<size_t>(length - count));
  p.exists = count;
  p.extent = count;
  unit_file(handle);
  unit.memory += static_cast<size_t>(length);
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
  unit.saved.push_back({index, p.data, p.extent, p.lo, p.hi});
}

// Calls `piece` for every part of bytes offset..offset+size that lies in one
// page of `length` bytes: page number, offset in the page, bytes, and how far
// into the caller's buffer.
template <typename Piece>
int for_pages(int64_t offset, int size, int length, Piece piece) {
  int done = 0;
  while (done < size) {
    const int64_t at = offset + done;
    const int32_t number = static_cast<int32_t>(at / length);
    const int in_page = static_cast<int>(at % length);
    const int n = std::min(size - done, length - in_page);
    const int rc = piece(number, in_page, n, done);
    if (rc != kFopOk) return rc;
    done += n;
  }
  return kFopOk;
}

bool pages_cached(int handle, int64_t offset, int size, int length) {
  if (unit.pages.empty()) return false;
  bool any = false;
  for_pages(offset, size, length, [&](int32_t number, int, int, int) {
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
  if (length <= 0 || !pages_cached(handle, offset, size, length)) {
    if (test) return file_read_at(buffer, offset, size, handle);
    int count = 0;
    const int e = dos_read_at(handle, offset, buffer, size, &count);
    if (e != 0) return map_error(kFileOpRead, e);
    return count < size ? kFopShort : kFopOk;
  }
  bool short_read = false;
  const int rc =
      for_pages(offset, size, length, [&](int32_t number, int in_page, int n, int at) -> int {
        if (const Page* p = find_page(handle, number)) {
          const int have = std::clamp(p->extent - in_page, 0, n);
          std::memcpy(buffer + at, p->data.data() + in_page, static_cast<size_t>(have));
          if (have < n) short_read = true;
          return kFopOk;
        }
        const int64_t from = int64_t{number} * length + in_page;
        if (test) return file_read_at(buffer + at, from, n, handle);
        int count = 0;
        const int e = dos_read_at(handle, from, buffer + at, n, &count);
        if (e != 0) return map_error(kFileOpRead, e);
        if (count < n) short_read = true;
        return kFopOk;
      });
  if (rc != kFopOk) return rc;
  return short_read ? kFopShort : kFopOk;
}

int write_into_unit(const uint8_t* buffer, int64_t offset, int size, int handle) {
  const int length = page_length(handle);
  if (journal_slot() < 0) {
    const int e = claim_journal_slot();
    if (e != 0) return e == ENOENT ? kFopNotFound : map_error(kFileOpOpen, e);
  }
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
    p->extent = std::max(p->extent, in_page + n);
    return kFopOk;
  });
}

int write_whole(int file, int64_t offset, const uint8_t* bytes, size_t size) {
  int count = 0;
  const int e = raw_write(file, offset, bytes, static_cast<int>(size), &count);
  if (e != 0) return map_error(kFileOpWrite, e);
  return static_cast<size_t>(count) == size ? kFopOk : kFopShort;
}

// The file table in table_buffer, the files by their table index.
void build_file_table() {
  table_buffer.clear();
  for (int index = 0;; ++index) {
    const UnitFile* found = nullptr;
    for (const UnitFile& f : unit.files)
      if (f.table_index == index) found = &f;
    if (found == nullptr) return;
    append_file_entry({found->path, found->size_before}, table_buffer);
  }
}

int table_files() {
  int n = 0;
  for (const UnitFile& f : unit.files)
    if (f.table_index >= 0) ++n;
  return n;
}

// Appends to `stream` the before-image of bytes lo..hi of page `p` (as far
// as the file held them), keeping the stream's checksum.
void journal_range(const Page& p, int table_index, int lo, int hi, std::vector<uint8_t>& stream) {
  hi = std::min(hi, p.exists);
  if (lo >= hi) return;
  const size_t at = stream.size();
  append_page_entry(table_index, int64_t{p.number} * p.length + lo, p.before.data() + lo, hi - lo,
                    stream);
  unit.stream_sum =
      checksum_entry(unit.stream_sum, stream.data() + at, static_cast<int>(stream.size() - at));
}

// Reads what the file holds of bytes lo..hi of page `p` (not yet written
// by the unit) into its before-image.
int read_before(Page& p, int lo, int hi) {
  hi = std::min(hi, p.exists);
  if (lo >= hi) return kFopOk;
  if (p.before.empty()) {
    p.before = take_buffer();
    p.before.resize(static_cast<size_t>(p.length));
  }
  int count = 0;
  const int e = dos_read_at(p.handle, int64_t{p.number} * p.length + lo, p.before.data() + lo,
                            hi - lo, &count);
  if (e != 0) return map_error(kFileOpRead, e);
  return count == hi - lo ? kFopOk : kFopShort;
}

UnitFile* listed_file(int handle) {
  for (UnitFile& f : unit.files)
    if (f.handle == handle) return &f;
  return nullptr;
}

// Writes the journal: the before-images of what the pages in `dirty` are
// about to overwrite, then the header and table. Answers 0 or a framework
// error number.
int write_journal(const std::vector<size_t>& dirty, bool sync) {
  bool table_changed = !unit.started || unit.table_changed;
  for (size_t i : dirty) {
    Page& p = unit.pages[i];
    UnitFile& f = *listed_file(p.handle);
    if (f.table_index < 0) {
      f.table_index = table_files();
      table_changed = true;
    }
    if (p.exists < p.length) {
      const int64_t size = int64_t{p.number} * p.length + p.exists;
      if (f.size_before == kSizeNotGrown || size < f.size_before) {
        f.size_before = size;
        table_changed = true;
      }
    }
  }
  build_file_table();
  const std::vector<uint8_t>& table = table_buffer;
  if (static_cast<int>(table.size()) > kJournalTableRoom) return kFopTooManyFiles;
  // A table that outgrows its room, as a first write, lays the journal out
  // anew: every range journalled so far follows the table.
  const bool anew =
      !unit.started || kJournalHeaderSize + static_cast<int>(table.size()) > unit.stream_offset;
  // The journal's bytes from the stream offset on (the front is filled in
  // below when it is written anew).
  std::vector<uint8_t>& stream = journal_buffer;
  stream.clear();
  if (anew) {
    unit.stream_sum = kStreamSumStart;
    unit.stream_bytes = 0;
    for (Page& p : unit.pages) {
      if (p.journalled) journal_range(p, listed_file(p.handle)->table_index, p.jlo, p.jhi, stream);
    }
  }
  for (size_t i : dirty) {
    Page& p = unit.pages[i];
    const int table_index = listed_file(p.handle)->table_index;
    if (!p.journalled) {
      const int rc = read_before(p, p.lo, p.hi);
      if (rc != kFopOk) return rc;
      journal_range(p, table_index, p.lo, p.hi, stream);
      p.jlo = p.lo;
      p.jhi = p.hi;
    } else if (p.lo < p.jlo || p.hi > p.jhi) {
      // Bytes outside what is journalled were never written: the file still
      // holds them as they were.
      const int lo = std::min(p.jlo, p.lo);
      const int hi = std::max(p.jhi, p.hi);
      int rc = read_before(p, lo, p.jlo);
      if (rc == kFopOk) rc = read_before(p, p.jhi, hi);
      if (rc != kFopOk) return rc;
      journal_range(p, table_index, lo, p.jlo, stream);
      journal_range(p, table_index, p.jhi, hi, stream);
      p.jlo = lo;
      p.jhi = hi;
    }
  }
  // An online backup gets the before-images before any byte of the batch
  // is written in place.
  std::vector<JournalFileEntry>& captured = captured_files;
  captured.assign(static_cast<size_t>(table_files()), JournalFileEntry{});
  for (const UnitFile& f : unit.files)
    if (f.table_index >= 0) captured[f.table_index] = {f.path, f.size_before};
  if (const int rc = backup_capture_batch(captured, stream.data(), stream.size()); rc != 0)
    return rc;
  if (stream.empty() && !table_changed) return kFopOk;

  JournalHeader h;
  h.sequence = unit.sequence;
  h.state = kJournalHot;
  h.mode = sync ? kJournalSynced : kJournalMarked;
  h.files = table_files();
  h.table_bytes = static_cast<int>(table.size());
  h.stream_offset = anew ? (kJournalHeaderSize + h.table_bytes + kJournalTableSpare + 7) / 8 * 8
                         : unit.stream_offset;
  h.stream_bytes = unit.stream_bytes + static_cast<int64_t>(stream.size());
  uint8_t head[kJournalHeaderSize];
  encode_journal_header(h, head);
  h.checksum = journal_checksum(head, table.data(), h.table_bytes, unit.stream_sum);
  encode_journal_header(h, head);

  const int file = own_journal_file();
  int rc;
  if (!unit.started) {
    // The marker first: a journal is only ever hot while its owner's
    // entry is there, so a journal written by a station killed before it
    // marked nothing is never put back.
    const int e = write_own_marker(unit.sequence);
    if (e != 0) return map_error(kFileOpWrite, e);
    unit.started = true;
  }
  if (anew) {
    stream.insert(stream.begin(), static_cast<size_t>(h.stream_offset), 0);
    std::memcpy(stream.data(), head, kJournalHeaderSize);
    std::memcpy(stream.data() + kJournalHeaderSize, table.data(), table.size());
    rc = write_whole(file, 0, stream.data(), stream.size());
  } else {
    rc = write_whole(file, h.stream_offset + unit.stream_bytes, stream.data(), stream.size());
    std::vector<uint8_t> front(head, head + kJournalHeaderSize);
    front.insert(front.end(), table.begin(), table.end());
    if (rc == kFopOk) rc = write_whole(file, 0, front.data(), front.size());
  }
  if (rc != kFopOk) return rc;
  unit.table_changed = false;
  unit.stream_offset = h.stream_offset;
  unit.stream_bytes = h.stream_bytes;
  if (sync) {
    const int e = raw_sync(file);
    if (e != 0) return map_error(kFileOpWrite, e);
  }
  return kFopOk;
}

// Writes the unit's changed pages (journalled first). With `last`, also
// syncs them and marks the journal empty. Answers 0 or an error number;
// `failed` receives the handle of a data file that failed, -1 for the
// journal.
int write_unit(bool last, int* failed) {
  *failed = -1;
  const bool sync = journal_sync();
  std::vector<size_t>& dirty = dirty_pages;
  dirty.clear();
  for (size_t i = 0; i < unit.pages.size(); ++i)
    if (unit.pages[i].lo < unit.pages[i].hi) dirty.push_back(i);
  std::sort(dirty.begin(), dirty.end(), [](size_t a, size_t b) {
    const Page& x = unit.pages[a];
    const Page& y = unit.pages[b];
    return x.handle != y.handle ? x.handle < y.handle : x.number < y.number;
  });
  if (!dirty.empty()) {
    if (!unit.started) unit.sequence = next_unit_sequence();
    int rc = write_journal(dirty, sync);
    if (rc != kFopOk) return rc;
    for (size_t i : dirty) {
      Page& p = unit.pages[i];
      if (announces_writes(p.handle)) {
        rc = announce_writes(p.handle);
        if (rc != kFopOk) {
          *failed = p.handle;
          return rc;
        }
      }
      int count = 0;
      const int e = dos_write_at(p.handle, int64_t{p.number} * p.length + p.lo,
                                 p.data.data() + p.lo, p.hi - p.lo, &count);
      p.journalled = true;
      unit_file(p.handle).unsynced = true;
      if (e != 0 || count != p.hi - p.lo) {
        *failed = p.handle;
        return e != 0 ? map_error(kFileOpWrite, e) : kFopShort;
      }
      p.lo = p.hi = 0;
    }
  }
  if (!last || !unit.started) return kFopOk;
  for (UnitFile& f : unit.files) {
    if (!sync || !f.unsynced) continue;
    const int e = dos_sync(f.handle);
    if (e != 0) {
      *failed = f.handle;
      return map_error(kFileOpWrite, e);
    }
    f.unsynced = false;
  }
  if (sync) {
    JournalHeader h;
    h.sequence = unit.sequence;
    h.state = kJournalEmpty;
    h.mode = kJournalSynced;
    uint8_t head[kJournalHeaderSize];
    encode_journal_header(h, head);
    int rc = write_whole(own_journal_file(), 0, head, kJournalHeaderSize);
    if (rc != kFopOk) return rc;
    const int e = raw_sync(own_journal_file());
    if (e != 0) return map_error(kFileOpWrite, e);
  }
  // Without syncing the marker entry is what makes the journal hot: clearing
  // it ends the unit.
  const int e = write_own_marker(0);
  if (e != 0) return map_error(kFileOpWrite, e);
  unit.started = false;
  return kFopOk;
}

void release_unit_locks(Unit& u) {
  // Whole or put back: the files' readers may trust their counters again.
  for (const UnitFile& f : u.files) change_end(f.handle);
  for (const HeldLock& l : u.locks) {
    if (l.index) file_trust_transfers(l.handle, false);
    (void)file_unlock(l.record_no, l.size, l.handle);  // fails only for a lock not held
  }
  for (int h : u.closes) (void)file_close(h);  // synced by the unit
  u.locks.clear();
  u.lock_keys.clear();
  u.closes.clear();
}

// Takes the changes of `u` that reached the files out of them again, from
// the before-images it keeps, and marks its journal empty.
int take_back(Unit& u) {
  int error = 0;
  std::vector<int> touched;
  for (const Page& p : u.pages) {
    const int hi = std::min(p.jhi, p.exists);
    if (!p.journalled || p.jlo >= hi) continue;
    int count = 0;
    const int e = dos_write_at(p.handle, int64_t{p.number} * p.length + p.jlo,
                               p.before.data() + p.jlo, hi - p.jlo, &count);
    if (error == 0 && (e != 0 || count != hi - p.jlo)) error = e ? e : EIO;
    if (std::find(touched.begin(), touched.end(), p.handle) == touched.end())
      touched.push_back(p.handle);
  }
  for (const UnitFile& f : u.files) {
    if (f.size_before == kSizeNotGrown) continue;
    bool grown = f.extended;
    for (const Page& p : u.pages) grown = grown || (p.handle == f.handle && p.journalled);
    if (!grown) continue;
    const int e = dos_truncate(f.handle, f.size_before);
    if (error == 0 && e != 0) error = e;
    if (std::find(touched.begin(), touched.end(), f.handle) == touched.end())
      touched.push_back(f.handle);
  }
  for (int h : touched) {
    const int e = dos_sync(h);
    if (error == 0 && e != 0) error = e;
  }
  if (error == 0 && u.started) {
    JournalHeader h;
    h.sequence = u.sequence;
    h.state = kJournalEmpty;
    uint8_t head[kJournalHeaderSize];
    encode_journal_header(h, head);
    int count = 0;
    error = raw_write(own_journal_file(), 0, head, kJournalHeaderSize, &count);
    if (error == 0 && count != kJournalHeaderSize) error = EIO;
    if (error == 0) error = raw_sync(own_journal_file());
    if (error == 0) error = write_own_marker(0);
    if (error == 0) u.started = false;
  }
  return error;
}

// Ends the unit in hand without keeping it. Returns 0, or kErrJournalBroken
// after reporting it when its changes could not be taken out of the files.
// Then the station gives up its journal slot and its slot's locks on the
// files, as a dead station's are gone: the next station to touch them (this
// one included) puts the journal back, once what stood in the way is over.
int drop_unit() {
  anchor_unit_put_back();
  int rc = 0;
  if (unit.started && take_back(unit) != 0) {
    rc = report_journal(kErrJournalBroken);
    for (const UnitFile& f : unit.files) {
      change_hold(f.handle);
      dos_station_unlock(f.handle);
    }
    give_up_journal_slot();
  }
  release_unit_locks(unit);
  reset_unit();
  return rc;
}

// Writes and ends the unit in hand. Returns 0 or the error number, reported,
// after taking the unit back out of the files.
int commit_unit() {
  int failed = -1;
  // The logs' anchors announce the unit before any of it is written, and
  // confirm it while the unit still holds the logs' header locks.
  int rc = anchor_unit_writing();
  if (rc == kFopOk) rc = write_unit(true, &failed);
  if (rc == kFopOk) {
    anchor_unit_written();
    release_unit_locks(unit);
    reset_unit();
    return 0;
  }
  if (failed >= 0) {
    report_file(rc, failed);
  } else {
    report_journal(rc);
  }
  const int dropped = drop_unit();
  return dropped != 0 ? dropped : rc;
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
  }
  while (unit.pages.size() > unit.step_first_page) {
    Page& p = unit.pages.back();
    give_buffer(p.data);
    give_buffer(p.before);
    unit.memory -= static_cast<size_t>(p.length);
    unit.where.erase(page_key(p.handle, p.number));
    unit.pages.pop_back();
  }
  unit.saved.clear();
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

int begin_unit() {
  ++unit.depth;
  return 0;
}

int end_unit() {
  if (unit.depth == 0) return 0;
  if (--unit.depth > 0 || unit.steps > 0) return 0;
  return commit_unit();
}

int abort_unit() {
  unit.depth = 0;
  unit.steps = 0;
  return drop_unit();
}

bool unit_open() { return unit.depth > 0 || unit.steps > 0; }

int unit_step_begin() {
  if (unit.steps++ == 0) {
    unit.step = ++step_counter;
    unit.step_first_page = unit.pages.size();
    unit.saved.clear();
  }
  return 0;
}

int unit_step_end(int status) {
  if (unit.steps == 0 || --unit.steps > 0) return status;
  const bool failed = step_failed(status);
  if (unit.depth == 0) {
    if (failed) {
      drop_unit();
      return status;
    }
    const int rc = commit_unit();
    return rc != 0 ? rc : status;
  }
  if (failed) {
    undo_step();
    return status;
  }
  unit.saved.clear();
  // A large unit is written in batches of the memory limit: its journal
  // grows (and is synced) once a batch, not once a step.
  if (unit.memory > unit.memory_written + unit_memory_limit) {
    int failed_handle = -1;
    const int rc = write_unit(false, &failed_handle);
    if (rc != kFopOk) {
      failed_handle >= 0 ? report_file(rc, failed_handle) : report_journal(rc);
      abort_unit();
      return rc;
    }
    unit.memory_written = unit.memory;
  }
  return status;
}

int unit_read(uint8_t* buffer, int32_t record_no, int size, int handle) {
  size &= 0xffff;
  if (!unit_open() || record_no < 0) return file_read(buffer, record_no, size, handle);
  return read_through_unit(buffer, int64_t{record_no} * size, size, handle, true);
}

int unit_write(const uint8_t* buffer, int32_t record_no, int size, int handle) {
  size &= 0xffff;
  if (is_log(handle) && !unit_open()) return kErrLogEntryFixed;
  if (!unit_open() || record_no < 0 || page_length(handle) <= 0) {
    return file_write(buffer, record_no, size, handle);
  }
  return write_into_unit(buffer, int64_t{record_no} * size, size, handle);
}

int unit_read_at(uint8_t* buffer, int64_t offset, int size, int handle) {
  if (!unit_open()) return file_read_at(buffer, offset, size, handle);
  return read_through_unit(buffer, offset, size, handle, true);
}

int unit_write_at(const uint8_t* buffer, int64_t offset, int size, int handle) {
  if (is_log(handle) && !unit_open()) return kErrLogEntryFixed;
  if (!unit_open() || page_length(handle) <= 0) return file_write_at(buffer, offset, size, handle);
  return write_into_unit(buffer, offset, size, handle);
}

int unit_extend(int handle, int32_t places, const uint8_t* image) {
  if (is_log(handle)) return kErrLogEntryFixed;
  const int length = page_length(handle);
  if (!unit_open() || length <= 0 || places < 0) return kFopBadCode;
  DosDiskSpace disk;
  int e = dos_disk_space(handle, &disk);
  if (e != 0) return map_error(kFileOpRead, e);
  const int64_t end = (int64_t{places} + 1) * length;
  if (end <= disk.file_size) return kFopOk;
  if (journal_slot() < 0) {
    e = claim_journal_slot();
    if (e != 0) return e == ENOENT ? kFopNotFound : map_error(kFileOpOpen, e);
  }
  if (dos_station_lock(handle, journal_slot()) != 0) return kFopLocked;
  // The new places are written without locks.
  if (!dos_handle_exclusive(handle)) {
    const int rc = announce_writes(handle);
    if (rc != kFopOk) return rc;
  }
  UnitFile& f = unit_file(handle);
  if (f.table_index < 0) f.table_index = table_files();
  if (f.size_before == kSizeNotGrown || disk.file_size < f.size_before) {
    f.size_before = disk.file_size;
  }
  unit.table_changed = true;
  // The journal names the size to cut the file back to before any new
  // place is written.
  if (!unit.started) unit.sequence = next_unit_sequence();
  int rc = write_journal({}, journal_sync());
  if (rc != kFopOk) return rc;
  f.extended = true;
  f.unsynced = true;
  constexpr int kChunkBytes = 64 * 1024;
  const int per_chunk = std::max(1, kChunkBytes / length);
  std::vector<uint8_t> chunk(static_cast<size_t>(per_chunk) * length);
  for (int i = 0; i < per_chunk; ++i)
    std::memcpy(chunk.data() + static_cast<size_t>(i) * length, image, length);
  for (int64_t at = disk.file_size; at < end;) {
    // From where the file ends, which need not be a record's start.
    const int in_record = static_cast<int>(at % length);
    const int size = static_cast<int>(std::min<int64_t>(end - at, chunk.size() - in_record));
    int count = 0;
    e = dos_write_at(handle, at, chunk.data() + in_record, size, &count);
    if (e != 0) return map_error(kFileOpWrite, e);
    if (count != size) return kFopShort;
    at += size;
  }
  return kFopOk;
}

int unit_peek(uint8_t* buffer, int64_t offset, int size, int handle) {
  return read_through_unit(buffer, offset, size, handle, false);
}

int unit_write_through(const uint8_t* buffer, int64_t offset, int size, int handle) {
  if (is_log(handle)) return kErrLogEntryFixed;
  const int length = page_length(handle);
  if (length > 0 && unit_open()) {
    for_pages(offset, size, length, [&](int32_t number, int in_page, int n, int at) {
      Page* p = find_page(handle, number);
      if (p == nullptr) return kFopOk;
      std::memcpy(p->data.data() + in_page, buffer + at, static_cast<size_t>(n));
      // The mark stays through a put-back; bytes not yet journalled are read
      // from the file, which has it now.
      if (!p->before.empty() && in_page >= p->jlo && in_page + n <= std::min(p->jhi, p->exists)) {
        std::memcpy(p->before.data() + in_page, buffer + at, static_cast<size_t>(n));
      }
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

void set_unit_memory(size_t bytes) { unit_memory_limit = bytes; }

void set_unit_lock_wait(std::chrono::milliseconds wait) { unit_lock_wait = wait; }
