/*
 * Turns the records of a data file into a finished B-tree index without inserting keys one at a
 * time. Keys are made from the records, sorted, and streamed through IndexWriter, which works out
 * the whole tree's shape from the key count in its constructor and so can number a node's children
 * before they are written. The count must therefore be exact and the keys ascending. One path
 * sorts and builds in memory, the other goes through KeySorter and writes straight to disk; both
 * check that the tree fits before adding a key.
 */
#include "tools/index_builder.h"

#include <algorithm>
#include <cstring>

#include "records/data_file_header.h"
#include "records/index_node.h"
#include "records/record_op.h"
#include "services/big_endian.h"
#include "tools/key_sorter.h"
#include "tools/record_reader.h"

// The record number at the end keeps keys with equal fields distinct and, being high byte first,
// puts them in record order when compared as bytes. `key` needs room for the fields' lengths plus
// these four bytes.
void put_record_key(const CatFile& data, const CatFile& index, const uint8_t* record,
                    int32_t record_number, uint8_t* key) {
  int at = 0;
  for (const auto& k : index.fields) {
    const CatField* f = data.find(kIndexedGroup, k.number);
    if (!f) continue;  // the catalogue compiler refuses such an index
    std::memcpy(key + at, record + f->offset, f->length);
    at += f->length;
  }
  put_be32(key + at, static_cast<uint32_t>(record_number));
}

// Divides by fewer keys than a half-full node holds, so the result errs on the large side: with 10
// keys a node, 10 levels and 1000 records, 1000 / 4 + 20 + 2 gives 272 places.
int index_capacity(const CatFile& index, int data_capacity) {
  int least = std::max(index.node_keys / 2 - 1, 1);
  return data_capacity / least + 2 * index.max_levels + 2;
}

IndexWriter::IndexWriter(const CatFile& index, int64_t count, NodeSink put_node)
    : index_(index), count_(count), put_node_(std::move(put_node)) {
  const int most = index.node_keys;
  // A node of most + 1 keys keeps the first half_, sends the next one up
  // and keeps the rest as the node that goes on filling; in the stream of a
  // level's keys every completed node is half_ keys and one that went up.
  half_ = (most + 1) / 2;
  for (int64_t keys = count; keys > 0;) {
    Level level;
    level.keys = keys;
    // The last node keeps up to `most` keys, so a cut comes only once it would overflow. With most
    // 4 and half_ 2, 7 keys give one cut (2, one up, 4) and 8 give two (2, one up, 2, one up, 2);
    // the cuts are the next level's keys.
    level.cuts = keys > most ? (keys - most - 1) / (half_ + 1) + 1 : 0;
    level.bytes.assign(static_cast<size_t>(index.record_length), 0);
    levels_.push_back(std::move(level));
    keys = levels_.back().cuts;
    if (keys == 0) break;
  }
  // Breadth first from the root: the top level first.
  int64_t next = 1;
  // For those 8 keys the root is node 1 and the leaves are nodes 2 to 4.
  for (size_t l = levels_.size(); l-- > 0;) {
    levels_[l].first_node = static_cast<int32_t>(next);
    next += levels_[l].cuts + 1;
  }
  nodes_ = next - 1;
}

bool IndexWriter::put(size_t l) {
  Level& level = levels_[l];
  uint8_t* rec = level.bytes.data();
  set_node_count(rec, level.count);
  if (l > 0) {
    // The children of node j of a level are the nodes of the level below
    // from j * (half_ + 1) on, one more than its keys.
    const Level& below = levels_[l - 1];
    const int64_t first_child = level.node * (half_ + 1);
    for (int c = 0; c <= level.count; ++c) {
      set_node_child(rec, c, index_.key_length,
                     static_cast<int32_t>(below.first_node + first_child + c));
    }
  }
  if (!put_node_(static_cast<int32_t>(level.first_node + level.node), rec)) failed_ = true;
  // The buffer is used again for the level's next node, so old keys and children must not stay in
  // it.
  std::memset(rec, 0, level.bytes.size());
  level.count = 0;
  ++level.node;
  return !failed_;
}

bool IndexWriter::route(size_t l, const uint8_t* key) {
  Level& level = levels_[l];
  const int64_t p = level.seen++;
  const int64_t node = p / (half_ + 1);
  // With half_ 2, the keys at positions 2, 5, 8 and so on go up while cuts remain; after the last
  // cut every key stays in the open node. A cut means the level above exists, so the recursion
  // ends at the root at the latest.
  if (node < level.cuts && p % (half_ + 1) == half_) {
    // The key after a completed node's keys goes up a level.
    if (!put(l)) return false;
    return route(l + 1, key);
  }
  std::memcpy(node_key(level.bytes.data(), level.count + 1, index_.key_length), key,
              index_.key_length);
  ++level.count;
  return true;
}

bool IndexWriter::add(const uint8_t* key) {
  if (failed_) return false;
  // One key too many would break the planned shape, so it fails the writer for good and finish()
  // reports it.
  if (added_ >= count_) {
    failed_ = true;
    return false;
  }
  ++added_;
  return route(0, key);
}

bool IndexWriter::finish() {
  if (failed_ || added_ != count_) return false;
  // The last node of each level is still open here, the root included. With no keys there are no
  // levels, and nothing is written.
  for (size_t l = 0; l < levels_.size(); ++l) {
    if (!put(l)) return false;
  }
  return true;
}

IndexHeader IndexWriter::header(int32_t capacity) const {
  IndexHeader h;
  h.capacity = capacity;
  h.key_length = index_.key_length;
  h.node_keys = index_.node_keys;
  h.max_levels = index_.max_levels;
  if (count_ > 0) {
    h.root = 1;
    h.levels = levels();
    // Nodes are numbered without gaps from 1, so the count is also the highest number and the next
    // place is the first free one.
    h.record_count = h.highest_record = static_cast<int32_t>(nodes_);
    h.next_free = h.record_count + 1;
  }
  h.damaged = ' ';
  return h;
}

namespace {

bool fits(const CatFile& index, const IndexWriter& writer, int capacity) {
  return writer.nodes() <= capacity && writer.levels() <= index.max_levels;
}

}  // namespace

bool build_index(const CatFile& index, std::vector<IndexKey> keys, int capacity,
                 FrameworkFile& out) {
  out = make_empty_data_file(index.record_length, capacity);
  std::sort(keys.begin(), keys.end());
  IndexWriter writer(index, static_cast<int64_t>(keys.size()),
                     [&](int32_t number, const uint8_t* node) {
                       std::memcpy(out.record(number), node, index.record_length);
                       return true;
                     });
  // Checked before the first add, since the sink copies nodes into `out` by number and needs their
  // places to exist.
  if (!fits(index, writer, capacity)) return false;
  for (const auto& k : keys) writer.add(k.data());
  if (!writer.finish()) return false;
  uint8_t* r0 = out.record(0);
  std::memset(r0, 0, out.record_length);
  put_index_header(r0, writer.header(capacity));
  return true;
}

bool build_index_file(const CatFile& data, const CatFile& index, const std::string& data_path,
                      const std::string& index_path, const std::string& scratch_folder,
                      std::string& error) {
  RecordReader in;
  if (!in.open(data_path, data.record_length, error)) return false;
  const DataFileHeader h = decode_header(in.record(0));
  KeySorter sorter(index.key_length, scratch_folder);
  std::vector<uint8_t> key(static_cast<size_t>(index.key_length));
  // The header's highest record is held to the places the file really has.
  const int32_t last = std::min<int32_t>(h.highest_record, in.places());
  for (int32_t n = 1; n <= last; ++n) {
    const uint8_t* r = in.record(n);
    if (!r) {
      error = data_path + ": record " + std::to_string(n) + " cannot be read";
      return false;
    }
    if (is_free_image(r)) continue;
    put_record_key(data, index, r, n, key.data());
    // A refused key ends the reading; finish() below then decides whether the sort failed.
    if (!sorter.add(key.data())) break;
  }
  if (!sorter.finish()) {
    error = index_path + ": " + sorter.error();
    return false;
  }
  const int capacity = index_capacity(index, h.capacity);
  FrameworkFileWriter out;
  // The sink refers to `out`, which is created only after the fit check, so an index that does not
  // fit leaves the file at index_path untouched.
  IndexWriter writer(index, sorter.count(),
                     [&](int32_t number, const uint8_t* node) { return out.write(number, node); });
  if (!fits(index, writer, capacity)) {
    error = "index file " + std::to_string(index.number) + " does not fit its places";
    return false;
  }
  if (!out.create(index_path, index.record_length, error)) return false;
  for (const uint8_t* k = sorter.next(); k; k = sorter.next()) writer.add(k);
  if (!sorter.error().empty()) {
    error = index_path + ": " + sorter.error();
    return false;
  }
  std::vector<uint8_t> r0(static_cast<size_t>(index.record_length), 0);
  put_index_header(r0.data(), writer.header(capacity));
  // A failed write shows in close(), which names the file.
  if (!writer.finish()) {
    if (out.close(error)) error = index_path + ": the keys did not come as counted";
    return false;
  }
  out.write_free(static_cast<int32_t>(writer.nodes()) + 1, capacity);
  // Record 0 goes last, after the nodes and the free places; the writer seeks back to the start
  // for it.
  out.write(0, r0.data());
  return out.close(error);
}
