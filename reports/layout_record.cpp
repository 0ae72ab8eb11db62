/*
 * Rewrites one record from disk to memory form; the buffers must not overlap, so load_in_memory
 * copies the record first.
 */
#include "reports/layout_record.h"

#include <cstring>

void layout_record_to_memory(const uint8_t* disk, uint8_t* memory) {
  std::memcpy(memory, disk, kLayoutRecordSize);
  memory[kMemLayLine] = disk[kDiskLayLine];
  memory[kMemLayType] = disk[kDiskLayType];
  memory[kMemLaySubLine] = disk[kDiskLaySubLine];
  memory[kMemLayColumn] = disk[kDiskLayColumn];
  std::memset(memory + kMemLayValueRef, 0, 4);
}
