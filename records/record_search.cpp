/*
 * Bisects a sorted range of records, reading each probe into the caller's buffer, so the buffer is
 * overwritten even when nothing is found. The search for the first of equal keys starts from
 * whichever match the bisection hits and walks down one record at a time.
 */
#include "records/record_search.h"

#include <cstring>

#include "records/data_file_header.h"
#include "services/failure_report.h"
#include "services/file_op.h"

namespace {

int compare_key(const uint8_t* key, int key_length, const uint8_t* record, int key_offset) {
  // Negative means the key sorts below the record, which sends the search to the lower half.
  return std::memcmp(key, record + key_offset, static_cast<size_t>(key_length));
}

}  // namespace

FoundRecord search_records(int32_t low, int32_t high, const uint8_t* key, int key_length,
                           uint8_t* buffer, int record_size, int key_offset, int handle, int place,
                           int message) {
  while (low <= high) {
    // Halving the difference keeps the sum from overflowing for large record numbers; 5 and 8 give
    // 6.
    int32_t middle = low + (high - low) / 2;
    int32_t r = middle;
    bool past_high = false;
    for (;;) {
      const Status rc = file_read(buffer, r, record_size, handle);
      if (rc != kOk) return {0, report_condition(place, rc, "")};
      if (!is_free_image(buffer)) break;
      if (++r > high) {
        past_high = true;
        break;
      }
    }
    // Only free records from the middle up: the key can only lie below.
    if (past_high) {
      // With 1 to 8 and records 4 to 8 free, high becomes 3.
      high = middle - 1;
      continue;
    }
    int c = compare_key(key, key_length, buffer, key_offset);
    if (c == 0) return {r, kOk};
    if (c < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  (void)report_condition(place, message, "");  // answered as not found
  return {0, kErrKeyNotFound};
}

FoundRecord search_first(int32_t low, int32_t high, const uint8_t* key, int key_length,
                         uint8_t* buffer, int record_size, int key_offset, int handle, int place,
                         int message) {
  const FoundRecord found = search_records(low, high, key, key_length, buffer, record_size,
                                           key_offset, handle, place, message);
  // Record 1 has no predecessor, and the buffer still holds it.
  if (!found.found() || found.record == 1) return found;
  int32_t r = found.record;
  bool moved = false;
  while (r > 1) {
    const Status rc = file_read(buffer, r - 1, record_size, handle);
    if (rc != kOk) return {0, report_condition(place, rc, "")};
    if (is_free_image(buffer) || compare_key(key, key_length, buffer, key_offset) != 0) break;
    --r;
    moved = true;
  }
  // The probe that ended the walk left record r - 1 in the buffer, so r is read again; a walk that
  // reached record 1 read it last.
  if (!moved || r > 1) {
    const Status rc = file_read(buffer, r, record_size, handle);
    if (rc != kOk) return {0, report_condition(place, rc, "")};
  }
  return {r, kOk};
}
