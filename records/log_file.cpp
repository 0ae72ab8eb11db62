#include "records/log_file.h"

#include <cstring>
#include <vector>

#include "records/data_file_header.h"
#include "records/journal.h"
#include "records/log_anchor.h"
#include "records/record_locks.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/file_slot.h"

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

int report(int error, int handle) {
  return report_condition(kPlaceRecordOp, error, slot_file_name(handle).c_str());
}

// A log's header counts every record; none is free.
bool sound_log_header(const DataFileHeader& h) {
  // After three records the counts are 3, 3, 3 and next_free is 4; an empty log has 0, 0, 0 and 1.
  return h.highest_record >= 0 && h.record_count == h.highest_record &&
         h.capacity == h.highest_record && h.next_free == h.highest_record + 1;
}

// The checksum that the next record continues: the last record's, read
// through the unit (it may be one this unit appended). 0 or an error.
int last_checksum(const DataFileHeader& h, int length, int handle, uint64_t* sum) {
  *sum = kLogChecksumStart;
  // With no record yet, kLogChecksumStart stays in sum and record 1 chains from it.
  if (h.highest_record == 0) return 0;
  std::vector<uint8_t> last(static_cast<size_t>(length));
  const int rc = unit_read(last.data(), h.highest_record, length, handle);
  // The header counts this record, so a short read means damage rather than an ordinary read
  // error.
  if (rc == kFopShort) return kMsgLogDamaged;
  if (rc != 0) return rc;
  if (is_free_image(last.data())) return kMsgLogDamaged;
  *sum = get_be64(last.data() + length - kLogChecksumSize);
  return 0;
}

int append(const uint8_t* records, int count, int handle) {
  const int length = slot_of(handle)->record_length;
  int rc = lock_header(handle);
  if (rc != 0) return report(rc, handle);
  DataFileHeader h;
  rc = read_header(h, handle);
  if (rc == 0 && !sound_log_header(h)) rc = kMsgLogDamaged;
  uint64_t sum = 0;
  if (rc == 0) rc = last_checksum(h, length, handle, &sum);
  // A log that does not end where its anchors say was written outside the
  // programs: it takes no entry that would anchor what was written there.
  if (rc == 0) rc = anchor_check_head(handle, h.highest_record, sum);
  if (rc != 0) {
    unlock_record(0, handle);
    return report(rc, handle);
  }
  std::vector<uint8_t> record(static_cast<size_t>(length));
  for (int i = 0; i < count; ++i) {
    std::memcpy(record.data(), records + static_cast<size_t>(i) * length, record.size());
    sum = log_checksum(sum, record.data(), length);
    put_be64(record.data() + length - kLogChecksumSize, sum);
    rc = unit_write(record.data(), h.highest_record + 1, length, handle);
    if (rc != 0) {
      unlock_record(0, handle);
      return report(rc, handle);
    }
    ++h.highest_record;
  }
  h.record_count = h.capacity = h.highest_record;
  h.next_free = h.highest_record + 1;
  rc = write_header(h, handle);
  if (rc != 0) return report(rc, handle);
  anchor_note(handle, h.highest_record, sum);
  return 0;
}

}  // namespace

uint64_t log_checksum(uint64_t previous, const uint8_t* record, int length) {
  // FNV-1a over the previous checksum's bytes and the record's.
  uint64_t h = 0xcbf29ce484222325ULL;
  uint8_t seed[kLogChecksumSize];
  put_be64(seed, previous);
  for (uint8_t b : seed) h = (h ^ b) * kFnvPrime;
  // The last 8 bytes are skipped because append fills them only after this call.
  for (int i = 0; i < length - kLogChecksumSize; ++i) h = (h ^ record[i]) * kFnvPrime;
  return h;
}

bool is_log_file(int handle) {
  const FileSlot* slot = slot_of(handle);
  return slot != nullptr && slot->kind == kLogFileKind;
}

int log_append(const uint8_t* records, int count, int handle) {
  if (!is_log_file(handle) || count < 1) return kFopBadCode;
  const int length = slot_of(handle)->record_length;
  if (length <= kLogChecksumSize + kFreeMarkLength) return kFopBadCode;
  // A record that looks free would read as a hole in the log.
  for (int i = 0; i < count; ++i) {
    if (is_free_image(records + static_cast<size_t>(i) * length)) return kFopBadCode;
  }
  const int rc = unit_step_begin();
  if (rc != 0) return rc;
  return unit_step_end(Status{append(records, count, handle)});
}
