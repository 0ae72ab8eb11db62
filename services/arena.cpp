/*
 * Hands out memory from one static region through a chain of headers that link by offset in rising
 * order and end at a sentinel. Allocation takes the first free block that is large enough and
 * splits it; freeing marks the block and merges free neighbours. The chain is laid out by the
 * first arena_alloc, and again by the first one after arena_reset.
 */
#include "services/arena.h"

#include "services/big_endian.h"
#include "services/failure_report.h"
#include "services/lock_table.h"

namespace {

constexpr int kNextOffset = 0;
constexpr int kInUseOffset = 4;
constexpr int kFree = 0;
constexpr int kUsed = 1;
constexpr int kSentinel = -1;
// 64506 is a multiple of 6, so the sentinel keeps to the same 6-byte grid as the other headers.
constexpr uint32_t kSentinelAt = kArenaSize;
// What is left of a split block must hold a header of its own.
constexpr uint32_t kSplitReserve = 2 * kArenaHeaderSize;
constexpr uint32_t kUnit = kArenaHeaderSize;

// The region and, behind it, the sentinel header.
alignas(8) uint8_t region[kArenaSize + kArenaHeaderSize];
uint32_t arena_head = kArenaNull;

uint32_t next_of(uint32_t h) { return get_be32(region + h + kNextOffset); }
int in_use_of(uint32_t h) { return get_be16s(region + h + kInUseOffset); }
void set_header(uint32_t h, uint32_t next, int in_use) {
  put_be32(region + h + kNextOffset, next);
  put_be16(region + h + kInUseOffset, static_cast<uint16_t>(in_use));
}
void set_in_use(uint32_t h, int in_use) {
  put_be16(region + h + kInUseOffset, static_cast<uint16_t>(in_use));
}

// Starts with one free block that spans the whole region. The sentinel's in_use of -1 is neither
// free nor used, so it is never handed out or merged.
void start_arena() {
  arena_head = 0;
  set_header(0, kSentinelAt, kFree);
  set_header(kSentinelAt, kArenaNull, kSentinel);
}

uint8_t* first_fit(uint32_t size) {
  for (uint32_t h = arena_head; next_of(h) != kArenaNull; h = next_of(h)) {
    uint32_t next = next_of(h);
    // The first size test keeps the unsigned subtraction after it from wrapping below 0. A block
    // must span more than size + 12 bytes: a request of 12 needs a span of 30, which leaves a rest
    // of 12, a header and 6 usable bytes. An empty arena can thus serve at most 64488 bytes.
    if (in_use_of(h) != kFree || next - h <= kSplitReserve || next - h - kSplitReserve <= size)
      continue;
    uint32_t rest = h + kArenaHeaderSize + size;
    if (rest != next) {
      set_header(rest, next, kFree);
      set_header(h, rest, kUsed);
    } else {
      set_in_use(h, kUsed);
    }
    return region + h + kArenaHeaderSize;
  }
  return nullptr;
}

// The header of a user address, or kArenaNull when the address is not the
// user area of a block in the chain.
uint32_t header_of(const void* address) {
  const uint8_t* p = static_cast<const uint8_t*>(address);
  if (arena_head == kArenaNull || p < region + kArenaHeaderSize || p > region + kArenaSize)
    return kArenaNull;
  // Being on the 6-byte grid is not enough, since an address inside a block can be on it too. The
  // walk accepts real headers alone, and can stop once past h because offsets rise.
  uint32_t h = static_cast<uint32_t>(p - region) - kArenaHeaderSize;
  if (h % kUnit != 0) return kArenaNull;
  for (uint32_t b = arena_head; b != kArenaNull && b <= h; b = next_of(b))
    if (b == h) return h;
  return kArenaNull;
}

}  // namespace

// Rounding up keeps later headers on the grid: 7 becomes 12. When the first search fails, free
// neighbours are merged and the search is run once more.
uint8_t* arena_alloc(int size) {
  if (size < 0) return nullptr;
  if (arena_head == kArenaNull) start_arena();
  // Rounded in 32 bits: a request near 65535 must not wrap round to 0.
  uint32_t rounded = (static_cast<uint32_t>(size) + kUnit - 1) / kUnit * kUnit;
  uint8_t* p = first_fit(rounded);
  if (p) return p;
  arena_coalesce();
  return first_fit(rounded);
}

void arena_coalesce() {
  if (arena_head == kArenaNull) return;
  uint32_t h = arena_head;
  while (next_of(h) != kArenaNull) {
    uint32_t next = next_of(h);
    // After a merge h stays where it is, so a run of several free blocks becomes one in a single
    // pass.
    if (in_use_of(h) == kFree && in_use_of(next) == kFree) {
      set_header(h, next_of(next), kFree);
    } else {
      h = next;
    }
  }
}

void arena_free(void* address) {
  if (!address) return;
  uint32_t h = header_of(address);
  if (h == kArenaNull || in_use_of(h) != kUsed) {
    uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(region);
    report_allocation_error(static_cast<int>(offset & 0xffff));
  }
  set_in_use(h, kFree);
  arena_coalesce();
}

// Gives the rounded size: 12 for a request of 7. An address that is no block also gives 0.
int arena_block_size(const void* address) {
  uint32_t h = header_of(address);
  if (h == kArenaNull || in_use_of(h) <= 0) return 0;
  return static_cast<int>(next_of(h) - h - kArenaHeaderSize);
}

// The bytes stay as they are; dropping the head is enough to make the next allocation start a new
// chain.
void arena_reset() {
  arena_head = kArenaNull;
  // The table's records lived in the arena.
  clear_lock_table();
}

uint32_t arena_ref(const void* address) {
  if (!address) return 0;
  return static_cast<uint32_t>(static_cast<const uint8_t*>(address) - region);
}

// Tests the range alone, so the caller must know that the block behind the reference is still in
// use.
uint8_t* arena_ptr(uint32_t ref) {
  if (ref == 0 || ref > kArenaSize) return nullptr;
  return region + ref;
}
