#include "records/record_op.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/dos_files.h"
#include "records/catalogue.h"
#include "records/damage_mark.h"
#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/key_index.h"
#include "records/log_file.h"
#include "records/record_locks.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/system_state.h"

namespace {

// The pause between two reads of a record another station holds.
constexpr std::chrono::milliseconds kLockedRetryDelay{20};

struct Op {
  int handle;
  FileSlot* slot;
  int size;
  uint8_t* image;  // the group's view: where the record image starts
  int group;
};

Status report(const Op& op, int error) {
  return Status{report_condition(kPlaceRecordOp, error, slot_file_name(op.handle).c_str())};
}

// A write cut short did not reach the file: it is no end of a file read.
Status report_write(const Op& op, int error) {
  return report(op, error == kFopShort ? kMsgWriteCutShort : error);
}

// After a transfer the previous values of the group's key fields equal the
// current ones.
void snapshot(const Op& op) {
  FieldDesc* table = slot_fields(op.handle);
  for (FieldDesc* f = table; f->field_no != kFieldTableEnd; ++f) {
    if (f->group != op.group) continue;
    if (f->key_flag != kKeyUnchanged && f->key_flag != kKeyChanged) continue;
    f->key_flag = kKeyUnchanged;
    uint8_t* prev = field_prev(*f);
    uint8_t* data = field_data(*f);
    if (prev != nullptr && data != nullptr) std::memcpy(prev, data, f->length);
  }
}

bool maintained(char key_class) {
  return key_class == kClassPrimary || key_class == kClassSecondary;
}

// The handle of index pair k, or -1 when its file is not open.
int index_handle(const Op& op, int k) {
  std::string_view prefix(op.slot->file_prefix, strnlen(op.slot->file_prefix, 5));
  std::string_view company(op.slot->file_company, strnlen(op.slot->file_company, 3));
  return find_slot(prefix, company, index_file_no(*op.slot, k));
}

bool pair_ends(const Op& op, int k) {
  int no = index_file_no(*op.slot, k);
  return no == kNoIndex || no == kIndexListEnd;
}

// Before an add or delete changes anything: every maintained index must be
// open, or the file and its indexes would part.
Status check_indexes_open(const Op& op) {
  for (int k = 0; k < kIndexPairs && !pair_ends(op, k); ++k) {
    if (maintained(index_key_class(*op.slot, k)) && index_handle(op, k) < 0) {
      return report(op, kErrIndexNotOpen);
    }
  }
  return kOk;
}

// The start of an add or a delete: its indexes open, the header locked and
// read. On failure the status is reported and the header is not left locked.
Status lock_and_read_header(const Op& op, DataFileHeader& header) {
  Status rc = check_indexes_open(op);
  if (rc != 0) return rc;
  rc = lock_header(op.handle);
  if (rc != 0) return report(op, rc);
  rc = read_header(header, op.handle);
  if (rc != 0) {
    unlock_record(0, op.handle);
    return report(op, rc);
  }
  return kOk;
}

// Waits until the station that holds record n has let it go: a shared lock
// of the record, waited for in the kernel and let go at once. When the
// wait cannot be made (a signal that ends the program came, the unit's
// time is up), a short pause instead; the caller tries the read again.
void wait_for_record(const Op& op, int32_t n, std::chrono::steady_clock::time_point since) {
  int limit = unit_wait_limit_ms();
  if (limit >= 0) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - since);
    limit = std::max(1, limit - static_cast<int>(spent.count()));
  }
  if (file_lock_wait(n, op.size, op.handle, true, limit) == kFopOk) {
    (void)file_unlock(n, op.size, op.handle);  // fails only for a lock not held
    return;
  }
  std::this_thread::sleep_for(kLockedRetryDelay);
}

Status get(const Op& op, int32_t n, char letter) {
  if (op.image == nullptr) return report(op, kErrGroupEmpty);
  const auto since = std::chrono::steady_clock::now();
  for (;;) {
    Status rc;
    dos_note_reads();
    while ((rc = unit_read(op.image, n, op.size, op.handle)) == kFopLocked) {
      if (letter == kOpGetNoWait) return kFopLocked;
      if (unit_wait_expired(since)) return report(op, rc);
      // The screen shows what led here while the record is waited for.
      flush_console();
      wait_for_record(op, n, since);
      dos_note_reads();
    }
    if (rc != 0) return report(op, rc);
    // A record read under the change counters cannot hold a dead station's
    // change: its marks stay until that is put back. One read the other
    // way may hold half of it: once that is put back it is read again.
    if (dos_reads_quiet()) break;
    const int checked = journal_check(op.handle);
    if (checked == 1) continue;
    if (checked != 0) return Status{checked};
    break;
  }
  snapshot(op);
  return kOk;
}

// A next_free outside the file only starts the search at 1, and places
// beyond the end of the file count as in use; but counts outside the
// capacity, or a record beyond it (every record of a zeroed header), cannot
// be the file's.
bool holds_bytes(int handle, int64_t bytes) {
  bool ok = false;
  return dos_size_at_least(handle, bytes, &ok) == 0 && ok;
}

bool sound_data_header(const DataFileHeader& h, int32_t n, char letter) {
  return data_header_sound(h) && (letter == kOpAdd || n <= h.capacity);
}

// Before anything of a change is written: a header that cannot be the
// file's would file the record wrongly, and a damaged index of the file
// (or one shorter than its header says) would lose its key.
// Both refuse the change, and the message says how to rebuild; reads go
// on. The headers are looked at where they lie, without a system call.
Status check_before_change(const Op& op, int32_t n, char letter) {
  // A file whose chains were found broken keeps the damage from spreading.
  if (const int marked = file_damage_mark(op.handle); marked != 0) {
    return report(op, marked);
  }
  uint8_t raw[kIndexHeaderSize];
  bool sound = unit_peek(raw, 0, kHeaderSize, op.handle) == kFopOk &&
               sound_data_header(decode_header(raw), n, letter);
  if (!sound) {
    return report(op, kMsgDataFileDamaged);
  }
  for (int k = 0; k < kIndexPairs && !pair_ends(op, k); ++k) {
    if (!maintained(index_key_class(*op.slot, k))) continue;
    const int ih = index_handle(op, k);
    if (ih < 0) continue;
    const int node_length = slot_of(ih)->record_length;
    bool index_sound = unit_peek(raw, 0, kIndexHeaderSize, ih) == kFopOk;
    if (index_sound) {
      const IndexHeader ixh = get_index_header(raw);
      index_sound = ixh.damaged != kIndexDamagedMark && index_header_sound(ixh, node_length) &&
                    holds_bytes(ih, (int64_t{ixh.capacity} + 1) * node_length);
    }
    if (!index_sound) {
      return report_condition(kPlaceRecordOp, kMsgIndexDamaged, slot_file_name(ih).c_str());
    }
  }
  return kOk;
}

// Record 0 also holds the header, which other stations change under its
// lock while this one holds the control record in its buffer: only the
// bytes after the header are written, so a put of the control record
// cannot undo their adds and deletes.
Status write_control_record(const Op& op) {
  if (op.size <= kHeaderSize) return kOk;
  return Status{
      unit_write_at(op.image + kHeaderSize, kHeaderSize, op.size - kHeaderSize, op.handle)};
}

// Moves record n's key in index pair k: the old key out (for 'P'), the new
// one in. An old key that is missing does not keep the new one out; any
// other failure (reported by the index routines) takes the whole put back.
Status reindex(const Op& op, int32_t n, int k, char letter) {
  Status status = kFopOk;
  if (letter == kOpPut) status = update_indexes(n, op.handle, k, kIndexDeleteOld);
  if (status == kFopOk || status == kErrKeyNotFound) {
    status = update_indexes(n, op.handle, k, kIndexInsert);
  }
  return status;
}

Status put(const Op& op, int32_t n, char letter) {
  if (op.image == nullptr) return report(op, kErrGroupEmpty);
  Status rc = n == 0 ? write_control_record(op) : unit_write(op.image, n, op.size, op.handle);
  if (rc != 0) return report_write(op, rc);
  if (op.group != kIndexedGroup) return kOk;
  for (int k = 0; k < kIndexPairs && !pair_ends(op, k); ++k) {
    int ih = index_handle(op, k);
    FieldDesc* components = ih >= 0 ? slot_fields(ih) : nullptr;
    if (components == nullptr || components[0].field_no == kFieldTableEnd) continue;
    for (FieldDesc* c = components; c->field_no != kFieldTableEnd; ++c) {
      FieldDesc* f = find_field(kIndexedGroup, c->field_no, op.handle);
      if (f == nullptr) return report(op, kErrFieldMissing);
      if (f->key_flag == kKeyChanged || letter == kOpPutReindex) {
        if (const Status status = reindex(op, n, k, letter); status != kFopOk) return status;
        break;
      }
    }
  }
  snapshot(op);
  return kOk;
}

Status add(const Op& op, int32_t& n) {
  if (op.image == nullptr) return report(op, kErrFieldMissing);
  DataFileHeader header;
  Status rc = lock_and_read_header(op, header);
  if (rc != 0) return rc;
  if (header.record_count >= header.capacity) {
    unlock_record(0, op.handle);
    return report(op, kErrFileFull);
  }

  int32_t candidate = header.next_free;
  if (candidate < 1 || candidate > header.capacity) candidate = 1;
  // Adds and deletes are serialised by the header lock, so no free mark
  // changes while this add holds it: a record seen free stays free until
  // this add fills it, and once locked it need not be read again. The mark
  // is only looked at, without the test for other stations' locks: whether
  // a free record is held elsewhere is what lock_record answers. It is
  // looked at before it is locked, as a record in use may be held by the
  // station that owns it, which must not meet this add's lock.
  bool restarted = false;
  bool locked_since_restart = false;
  int32_t taken = 0;
  while (taken == 0) {
    if (candidate > header.capacity) {
      if (restarted && !locked_since_restart) break;
      restarted = true;
      locked_since_restart = false;
      candidate = 1;
    }
    file_trust_transfers(op.handle, true);
    Status state = record_is_free(candidate, op.handle);
    file_trust_transfers(op.handle, false);
    if (state == 0) state = lock_record(candidate, op.handle);
    if (state == 0) {
      taken = candidate;
      break;
    }
    if (state == kFopLocked) {
      locked_since_restart = true;
    } else if (state != kRecordInUse) {
      unlock_record(0, op.handle);
      return report(op, state);
    }
    ++candidate;
  }
  if (taken == 0) {
    unlock_record(0, op.handle);
    return report(op, kErrFileFull);
  }
  rc = unit_write(op.image, taken, op.size, op.handle);
  if (rc != 0) {
    unlock_record(taken, op.handle);
    unlock_record(0, op.handle);
    return report_write(op, rc);
  }
  n = taken;
  if (taken > header.highest_record) header.highest_record = taken;
  ++header.record_count;
  header.next_free = taken + 1;
  // An index update that fails (reported by the index) takes the whole add
  // back at the end of its step.
  Status index_rc = update_indexes(taken, op.handle, -1, kIndexInsert);
  rc = write_header(header, op.handle);
  unlock_record(taken, op.handle);
  snapshot(op);
  if (rc != 0) return report_write(op, rc);
  return index_rc;
}

Status delete_record(const Op& op, int32_t n) {
  Status rc = record_is_free(n, op.handle);
  if (rc == 0) return kOk;
  if (rc != kRecordInUse) return report(op, rc);
  DataFileHeader header;
  rc = lock_and_read_header(op, header);
  if (rc != 0) return rc;
  if (op.image == nullptr) {
    unlock_record(0, op.handle);
    return report(op, kErrFieldMissing);
  }
  // Held while it is read and freed, so no station changes it in between.
  rc = lock_record(n, op.handle);
  if (rc == 0) rc = unit_read(op.image, n, op.size, op.handle);
  bool written = false;
  if (rc == 0) {
    // The buffer keeps the record's key values for removing its keys.
    uint8_t saved[kFreeMarkLength];
    int mark = op.size < kFreeMarkLength ? op.size : kFreeMarkLength;
    std::memcpy(saved, op.image, static_cast<size_t>(mark));
    std::memset(op.image, kFreeByte, static_cast<size_t>(mark));
    rc = unit_write(op.image, n, op.size, op.handle);
    written = true;
    std::memcpy(op.image, saved, static_cast<size_t>(mark));
  }
  if (rc != 0) {
    unlock_record(n, op.handle);
    unlock_record(0, op.handle);
    return written ? report_write(op, rc) : report(op, rc);
  }
  if (n == header.highest_record) {
    while (header.highest_record > 0 && record_is_free(header.highest_record, op.handle) == 0) {
      --header.highest_record;
    }
  }
  if (n < header.next_free) header.next_free = n;
  if (header.record_count > 0) --header.record_count;
  // The keys go while the header is still held: once it is released another
  // station may file a new record under this number, and an equal key of
  // that record would be removed instead.
  Status index_rc = update_indexes(n, op.handle, -1, kIndexDelete);
  rc = write_header(header, op.handle);
  unlock_record(n, op.handle);
  if (rc != 0) return report_write(op, rc);
  return index_rc;
}

}  // namespace

Status record_op(int group, int32_t& record_no, int handle, char letter) {
  Op op{};
  op.handle = handle;
  op.slot = slot_of(handle);
  op.group = group;
  if (op.slot == nullptr || op.slot->fields == 0) {
    return report_condition(kPlaceRecordOp, kFopBadHandle, slot_file_name(handle).c_str());
  }
  op.size = op.slot->record_length;
  FieldDesc* view = find_field(group, 0, handle);
  op.image = view != nullptr ? field_data(*view) : nullptr;

  // A negative number would make file_op transfer at the current position.
  // Record 0 of group 1 is the control record, which a delete would free
  // together with the header it holds.
  bool needs_number = letter != kOpAdd && (group != kControlGroup || letter == kOpDelete);
  if (letter != kOpAdd && (record_no < 0 || (needs_number && record_no == 0))) {
    return report(op, kErrBadRecordNumber);
  }
  switch (letter) {
    case kOpGet:
    case kOpGetNoWait:
      return get(op, record_no, letter);
    case kOpPut:
    case kOpPutReindex:
    case kOpAdd:
    case kOpDelete:
      break;
    default:
      return kFopBadCode;
  }
  // A log only grows, through log_append.
  if (op.slot->kind == kLogFileKind) return report(op, kErrLogEntryFixed);
  Status rc = check_before_change(op, record_no, letter);
  if (rc != 0) return rc;
  rc = unit_step_begin();
  if (rc != 0) return rc;
  if (letter == kOpAdd) {
    rc = add(op, record_no);
  } else if (letter == kOpDelete) {
    rc = delete_record(op, record_no);
  } else {
    rc = put(op, record_no, letter);
  }
  return unit_step_end(rc);
}

bool file_holds_record(int32_t record_no, int handle) {
  const FileSlot* slot = slot_of(handle);
  return slot != nullptr && record_no >= 0 &&
         holds_bytes(handle, (int64_t{record_no} + 1) * slot->record_length);
}

Status record_is_free(int32_t record_no, int handle) {
  FileSlot* slot = slot_of(handle);
  if (slot == nullptr) return kFopBadHandle;
  int64_t offset = int64_t{record_no} * slot->record_length;
  if (record_no < 0 || offset > INT32_MAX) return kRecordInUse;
  uint8_t mark[kFreeMarkLength];
  Status rc = unit_read_at(mark, offset, kFreeMarkLength, handle);
  if (rc == kFopShort) return kRecordInUse;
  if (rc != 0) return rc;
  return is_free_image(mark) ? kOk : kRecordInUse;
}

void fill_record_buffer(int handle) {
  FieldDesc* table = slot_fields(handle);
  FileSlot* slot = slot_of(handle);
  if (table == nullptr || table[0].data == 0) return;
  std::memset(field_data(table[0]), kFreeByte, slot->record_length);
}
