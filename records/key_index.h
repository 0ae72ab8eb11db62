#pragma once
// B-tree key indexes. Each index is a file of fixed-length nodes (records of
// the index file, the record length of its slot) under a 32-byte header in
// record 0. Keys are fixed-length byte strings ending with the 4-byte number
// of the data record they point to, so every key is unique. Record 0 is the
// index's lock: an insert or delete holds it exclusively from the start
// until the header is written back, a search holds it shared for the whole
// descent (searches run side by side; a change waits for them and they for
// it). To every other station's lock request it is locked either way.
//
// The other error numbers used here (12 index file not open, 35 key field
// missing) are record_op's (records/record_op.h); a missing index file is
// shown at record_op's place.
#include <cstdint>

#include "services/status.h"

// Its own error numbers (services/status.h): kErrNoFreeNode 31,
// kErrIndexDamaged 32, kErrKeyNotFound 33.

// Places under which index failures are shown.
constexpr int kPlaceInsertKey = 2;
constexpr int kPlaceDeleteKey = 36;
constexpr int kPlaceDeleteWork = 3;
constexpr int kPlaceFindKey = 75;

// find_key modes.
constexpr int kFindEqual = 0;   // first key not below, equal over `known` bytes
constexpr int kFindNext = 1;    // first key above the given one
constexpr int kFindPrior = -1;  // last key below the given one

// update_indexes actions.
constexpr int kIndexInsert = 'I';
constexpr int kIndexDelete = 'D';
constexpr int kIndexDeleteOld = 'O';  // delete the key built from previous values

constexpr char kIndexDamagedMark = 'Y';
// Longest key build_key makes and the index routines accept (record number
// included); a key buffer handed to build_key must hold this many bytes.
constexpr int kMaxKeyLength = 512;
// Every key ends with the record number, four bytes high first.
constexpr int kRecordNumberSize = 4;
// Deepest tree the routines walk, whatever max_levels says: even with the
// smallest node (2 keys) a tree of 2^31 nodes is shallower.
constexpr int kMaxIndexLevels = 40;

// IndexHeader, the first 32 bytes of record 0 of an index file:
//   offset size meaning
//    0     4    next_free: node place where the search for a free one starts
//    4     4    record_count: nodes in use
//    8     4    capacity: node places in the file (records 1..capacity)
//   12     4    highest_record
//   16     4    root: node number of the root; 0 for an empty index
//   20     2    levels: height of the tree; 0 for an empty index
//   22     2    key_length: bytes per key, the 4-byte record number included
//   24     2    node_keys: most keys a node may hold; even
//   26     2    max_levels: greatest height allowed
//   28     1    damaged: 'Y' once an update has failed
//   29     3    not used
constexpr int kIndexHeaderSize = 32;
constexpr int kIhNextFree = 0;
constexpr int kIhRecordCount = 4;
constexpr int kIhCapacity = 8;
constexpr int kIhHighestRecord = 12;
constexpr int kIhRoot = 16;
constexpr int kIhLevels = 20;
constexpr int kIhKeyLength = 22;
constexpr int kIhNodeKeys = 24;
constexpr int kIhMaxLevels = 26;
constexpr int kIhDamaged = 28;

struct IndexHeader {
  int32_t next_free = 1;
  int32_t record_count = 0;
  int32_t capacity = 0;
  int32_t highest_record = 0;
  int32_t root = 0;
  int levels = 0;
  int key_length = 0;
  int node_keys = 0;
  int max_levels = 0;
  char damaged = ' ';
};

// Whether the header's values can describe an index of nodes of
// `node_length` bytes (key and node sizes, levels, counts, root).
bool index_header_sound(const IndexHeader& header, int node_length);

// Decodes the 32 bytes at `bytes`.
IndexHeader get_index_header(const uint8_t* bytes);
// Encodes `header` into the 32 bytes at `bytes`; the unused bytes 29-31 are
// left as they are.
void put_index_header(uint8_t* bytes, const IndexHeader& header);

// Inserts `key` (key_length bytes of the index) into the index open on
// `index_handle`. Returns 0, 31 (no free node), 32 (damaged, or the tree grew
// beyond max_levels), 12 or another file_op error. Every failure is shown at
// place 2 and leaves the index as it was (the insert is a step of the unit in
// hand, records/journal.h); one that comes of the index itself (31, 32, 35)
// also marks it damaged. A key already in the index is left as
// it is (0), so re-inserting every key of a record never files it twice.
// A split is only begun when the free node places suffice for it, so a
// full index answers 31 without losing a key.
Status insert_key(const uint8_t* key, int index_handle);

// Removes `key`. Returns 0, 33 when the key is absent (not shown, index
// unchanged), 32 or a file_op error; those are shown at place 36 and leave
// the index as it was, 32 marking it damaged.
Status delete_key(const uint8_t* key, int index_handle);

// Searches the index. `key` is in/out, key_length bytes: its bytes after
// `known` are cleared first; on return it holds the key found (all zero when
// none). Modes kFindEqual, kFindNext, kFindPrior. Answers the record number
// (positive), or the status kErrKeyNotFound when there is no such key,
// kErrIndexDamaged when the index is damaged (empty or not) or has no root,
// or a file_op error. A node that cannot be what its header says (a count or
// child out of range, a leaf above the bottom) answers kErrIndexDamaged, is
// shown at place 75 and marks the index damaged.
FoundRecord find_key(uint8_t* key, int known, int mode, int index_handle);

// Marks the index damaged, as a fault met by a search does, for a fault its
// caller met: a key that names no record in use of the data file. The mark
// is written through, whatever becomes of the unit in hand. Returns 0 or
// the write's error.
Status mark_index_damaged(int index_handle);

// Builds the key of data record `record` (negative: its old key, the key
// fields taken from their previous values unless the field is part of the
// primary key) of the data file on `data_handle` for the index on
// `index_handle`. `key` must hold kMaxKeyLength bytes; `length` receives the
// key's length, the 4-byte record number included. Returns 0, or 35 after
// showing it when a key field is missing from the data file or the key is
// longer than kMaxKeyLength.
Status build_key(uint8_t* key, int* length, int32_t record, int data_handle, int index_handle);

// Keeps the indexes of data record `record` of the file on `data_handle` in
// step: `key_number` 0..6 names one index pair, -1 all pairs whose class is
// 'P' or 'S'. `action` is kIndexInsert, kIndexDelete or kIndexDeleteOld.
// Returns 0 or the first error (12 after showing it when an index file is not
// open; the errors of build_key, insert_key and delete_key). A key missing
// from one index (33) does not stop the others: 33 is answered at the end.
Status update_indexes(int32_t record, int data_handle, int key_number, int action);

// Finds a free node place for a new node: scans from next_free (taken as 1
// when it is below 1 or above capacity) to capacity, then from 1 up to the
// starting point. `node` is a work buffer of `node_length` bytes. Sets
// `place` and returns 0; 31 when none is free or record_count has reached
// capacity; or a read error.
Status find_node_place(const IndexHeader& header, int index_handle, int node_length, uint8_t* node,
                       int32_t* place);
