#pragma once
// The byte layout of one node of a key index, a record of the index file.
//
// Node (E = key_length + 4, the size of one entry):
//   offset               size        meaning
//   0                    2           n, number of keys
//   2                    4           child 0
//   6 + (j - 1) * E      key_length  key j, for j = 1..n, ascending
//   6 + (j - 1) * E + kl 4           child j
//
// Children are node numbers, 0 in leaves; child j - 1 leads to keys smaller
// than key j, child j to keys greater. Key j and child j lie together, so an
// entry (a key and the child right of it) moves as one block of E bytes.
// A free node place is a free record: its first six bytes are 255.
#include <cstdint>

constexpr int kNodeCountOffset = 0;
constexpr int kNodeChild0Offset = 2;
constexpr int kNodeEntriesOffset = 6;
constexpr int kChildSize = 4;

// Bytes of one entry (a key and its right child).
inline int entry_size(int key_length) { return key_length + kChildSize; }

// Bytes a node of `keys` keys takes.
inline int node_bytes(int keys, int key_length) {
  return kNodeEntriesOffset + keys * entry_size(key_length);
}

int node_count(const uint8_t* node);
void set_node_count(uint8_t* node, int n);

// Child j (0..n).
int32_t node_child(const uint8_t* node, int j, int key_length);
void set_node_child(uint8_t* node, int j, int key_length, int32_t child);

// Key j (1..n); entry j is key j followed by child j.
uint8_t* node_key(uint8_t* node, int j, int key_length);
const uint8_t* node_key(const uint8_t* node, int j, int key_length);

// Keys compare byte by byte, unsigned, over key_length bytes.
int compare_keys(const uint8_t* a, const uint8_t* b, int key_length);

// The first j in 1..n whose key is not below `key` (n + 1 when none is);
// and the first whose key is above it.
int first_key_not_below(const uint8_t* node, const uint8_t* key, int key_length);
int first_key_above(const uint8_t* node, const uint8_t* key, int key_length);

// Puts the entry (key_length + 4 bytes: a key and its right child) at
// position `pos` (0..n: the number of keys before it), moving the entries
// from there one place right; n + 1.
// REQUIRES: the buffer holds node_bytes(n + 1, key_length) bytes.
void insert_entry(uint8_t* node, int pos, const uint8_t* entry, int key_length);

// Removes key j and child j (1..n), moving the entries after it one place
// left and clearing the place that falls empty; n - 1.
void remove_entry(uint8_t* node, int j, int key_length);

// Fills `length` bytes with 255, the image of a free node place.
void make_free_node(uint8_t* node, int length);
