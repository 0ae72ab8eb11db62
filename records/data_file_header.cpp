/*
 * Turns the 16 header bytes of a data file into a DataFileHeader and back, and tests headers and
 * record images. Reads and writes go through the unit of work, so while a unit is open read_header
 * sees what an earlier write_header left pending in it.
 */
#include "records/data_file_header.h"

#include "records/journal.h"
#include "records/record_locks.h"
#include "services/big_endian.h"
#include "services/file_op.h"

DataFileHeader decode_header(const uint8_t* p) {
  DataFileHeader h;
  h.next_free = get_be32s(p + kHeaderNextFree);
  h.record_count = get_be32s(p + kHeaderRecordCount);
  h.capacity = get_be32s(p + kHeaderCapacity);
  h.highest_record = get_be32s(p + kHeaderHighestRecord);
  return h;
}

void encode_header(const DataFileHeader& header, uint8_t* p) {
  put_be32(p + kHeaderNextFree, static_cast<uint32_t>(header.next_free));
  put_be32(p + kHeaderRecordCount, static_cast<uint32_t>(header.record_count));
  put_be32(p + kHeaderCapacity, static_cast<uint32_t>(header.capacity));
  put_be32(p + kHeaderHighestRecord, static_cast<uint32_t>(header.highest_record));
}

bool data_header_sound(const DataFileHeader& h) {
  // A new file's 1, 0, 0, 0 passes; a record_count of 11 in a capacity of 10 does not.
  return h.capacity >= 0 && h.record_count >= 0 && h.record_count <= h.capacity &&
         h.highest_record >= 0 && h.highest_record <= h.capacity;
}

bool is_free_image(const uint8_t* record) {
  for (int i = 0; i < kFreeMarkLength; ++i) {
    if (record[i] != kFreeByte) return false;
  }
  return true;
}

Status read_header(DataFileHeader& header, int handle) {
  uint8_t bytes[kHeaderSize];
  const Status rc = unit_read(bytes, 0, kHeaderSize, handle);
  if (rc != kOk) return rc;
  header = decode_header(bytes);
  return kOk;
}

Status write_header(const DataFileHeader& header, int handle) {
  uint8_t bytes[kHeaderSize];
  encode_header(header, bytes);
  const Status rc = unit_write(bytes, 0, kHeaderSize, handle);
  // Reached after a failed write too, so an error does not skip the release.
  unlock_record(0, handle);
  return rc;
}
