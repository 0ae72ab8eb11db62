/*
 * Reads and edits one index node in place, in a buffer the caller owns. The two offset helpers
 * turn an entry number into a byte position, and the accessors, searches and edits build on them.
 * The stored key count bounds both searches and sizes both moves, so it must be right before any
 * of them runs.
 */
#include "records/index_node.h"

#include <cstring>

#include "records/data_file_header.h"
#include "services/big_endian.h"

namespace {

// With 8-byte keys an entry takes 12 bytes: child 2 is at 2 + 24 = 26, just after key 2 at 18..25.
int child_offset(int j, int key_length) { return kNodeChild0Offset + j * entry_size(key_length); }

int key_offset(int j, int key_length) {
  return kNodeEntriesOffset + (j - 1) * entry_size(key_length);
}

}  // namespace

int node_count(const uint8_t* node) { return get_be16(node + kNodeCountOffset); }

void set_node_count(uint8_t* node, int n) {
  put_be16(node + kNodeCountOffset, static_cast<uint16_t>(n));
}

int32_t node_child(const uint8_t* node, int j, int key_length) {
  return get_be32s(node + child_offset(j, key_length));
}

void set_node_child(uint8_t* node, int j, int key_length, int32_t child) {
  put_be32(node + child_offset(j, key_length), static_cast<uint32_t>(child));
}

uint8_t* node_key(uint8_t* node, int j, int key_length) { return node + key_offset(j, key_length); }

const uint8_t* node_key(const uint8_t* node, int j, int key_length) {
  return node + key_offset(j, key_length);
}

int compare_keys(const uint8_t* a, const uint8_t* b, int key_length) {
  return std::memcmp(a, b, static_cast<size_t>(key_length));
}

int first_key_not_below(const uint8_t* node, const uint8_t* key, int key_length) {
  int low = 1;
  // One past the last key, so n + 1 can come out and an empty node gives 1.
  int high = node_count(node) + 1;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (compare_keys(node_key(node, mid, key_length), key, key_length) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

int first_key_above(const uint8_t* node, const uint8_t* key, int key_length) {
  int low = 1;
  int high = node_count(node) + 1;
  while (low < high) {
    const int mid = (low + high) / 2;
    // Equal keys are passed over here: for keys 10, 20, 30 and key 20 this gives 3,
    // first_key_not_below 2.
    if (compare_keys(node_key(node, mid, key_length), key, key_length) <= 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void insert_entry(uint8_t* node, int pos, const uint8_t* entry, int key_length) {
  const int n = node_count(node);
  const int e = entry_size(key_length);
  uint8_t* at = node + key_offset(pos + 1, key_length);
  // The ranges overlap, hence memmove; at pos = n nothing moves. Child 0 stays put.
  std::memmove(at + e, at, static_cast<size_t>((n - pos) * e));
  std::memcpy(at, entry, static_cast<size_t>(e));
  set_node_count(node, n + 1);
}

void remove_entry(uint8_t* node, int j, int key_length) {
  const int n = node_count(node);
  const int e = entry_size(key_length);
  uint8_t* at = node + key_offset(j, key_length);
  std::memmove(at, at + e, static_cast<size_t>((n - j) * e));
  std::memset(node + key_offset(n, key_length), 0, static_cast<size_t>(e));
  set_node_count(node, n - 1);
}

void make_free_node(uint8_t* node, int length) {
  std::memset(node, kFreeByte, static_cast<size_t>(length));
}
