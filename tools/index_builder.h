#pragma once
// Key index files: a B-tree of the keys of a data file's records, laid out
// as the key index routines read it (records/key_index.h,
// records/index_node.h), every node but the root at least half full.
//
// The tree is the one that inserting the keys in ascending order one by one
// builds (a node of node_keys + 1 keys splits into the first half, the key
// that goes up and the rest), its nodes numbered breadth first from the
// root. Since that shape follows from the number of keys alone, the nodes
// are written as the sorted keys stream past, one open node per level.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/key_index.h"
#include "tools/catalogue_compiler.h"
#include "tools/framework_file.h"

using IndexKey = std::vector<uint8_t>;

// The key of data record `record_number` whose group-2 image is `record`
// into `key` (the index's key_length bytes): the index's key fields' stored
// bytes, then the record number high byte first.
void put_record_key(const CatFile& data, const CatFile& index, const uint8_t* record,
                    int32_t record_number, uint8_t* key);

// Node places an index needs to hold a key for every one of `data_capacity`
// records, whatever the order of inserts and deletes.
int index_capacity(const CatFile& index, int data_capacity);

// Writes the nodes of the tree of `count` keys handed to add() in ascending
// order. `put_node` receives each node (its number and record_length bytes)
// once, when it is complete.
class IndexWriter {
 public:
  using NodeSink = std::function<bool(int32_t number, const uint8_t* node)>;

  IndexWriter(const CatFile& index, int64_t count, NodeSink put_node);

  // The tree's nodes and height, known before any key comes.
  int64_t nodes() const { return nodes_; }
  int levels() const { return static_cast<int>(levels_.size()); }

  bool add(const uint8_t* key);
  // Writes the nodes still open; false when fewer keys came than counted or
  // a node could not be written.
  bool finish();
  // The header of the finished tree in a file of `capacity` node places.
  IndexHeader header(int32_t capacity) const;

 private:
  struct Level {
    int64_t keys = 0;  // keys that reach this level
    int64_t cuts = 0;  // nodes completed before the last one
    int32_t first_node = 0;
    int64_t seen = 0;  // keys met so far
    int64_t node = 0;  // the open node, counted from 0 within the level
    int count = 0;     // its keys so far
    std::vector<uint8_t> bytes;
  };

  bool route(size_t level, const uint8_t* key);
  bool put(size_t level);

  const CatFile& index_;
  int64_t count_;
  int64_t added_ = 0;
  int half_;  // keys kept by the left part of a split
  int64_t nodes_ = 0;
  std::vector<Level> levels_;  // levels_[0] the leaves
  NodeSink put_node_;
  bool failed_ = false;
};

// The index file holding `keys` (any order, all of the index's key length)
// in a file of `capacity` node places; false when they do not fit.
bool build_index(const CatFile& index, std::vector<IndexKey> keys, int capacity,
                 FrameworkFile& out);

// Writes the index file `index` of the data file at `data_path`, described
// by `data`, to `index_path`: the keys of every record in use, in
// index_capacity() places of the data file's capacity. Keys are sorted in
// bounded memory with scratch files in `scratch_folder`. False with `error`.
bool build_index_file(const CatFile& data, const CatFile& index, const std::string& data_path,
                      const std::string& index_path, const std::string& scratch_folder,
                      std::string& error);
