/*
 * Checks the structure of a whole key index and returns the faults as lines of text. check_index
 * locks record 0 and tests the header; if its values fit together, walk_node follows the tree from
 * the root in key order. A last pass then reads the places the walk did not mark, which have to be
 * free. One IndexWalk carries the header, the marks, the last key and the problem list through the
 * recursion.
 */
#include "records/index_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "records/data_file_header.h"
#include "records/index_node.h"
#include "records/key_index.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "services/file_slot.h"

namespace {

// Enough lines to see what is wrong without flooding the data tool.
constexpr size_t kMaxProblems = 50;

struct IndexWalk {
  int handle = -1;
  int node_length = 0;
  IndexHeader h;
  // One mark per node place reached, grown as far as a node was read: a
  // damaged capacity names more places than the file holds.
  std::vector<bool> reached;
  int32_t reached_count = 0;
  std::vector<uint8_t> last_key;  // the greatest key met so far, in order
  bool have_last = false;
  std::vector<std::string>* problems = nullptr;
};

__attribute__((format(printf, 2, 3))) void note(IndexWalk& w, const char* format, ...) {
  // Further faults are dropped while the check runs on, so a list of 50 lines may be incomplete.
  if (w.problems->size() >= kMaxProblems) return;
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  w.problems->emplace_back(line);
}

std::string hex_key(const uint8_t* key, int length) {
  std::string text;
  char byte[3];
  for (int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", key[i]);
    text += byte;
  }
  return text;
}

// The subtree of node `number` at `depth` (0 = root), in key order.
void walk_node(IndexWalk& w, int32_t number, int depth) {
  const int kl = w.h.key_length;
  // Place 0 is the header, so nodes start at 1.
  if (number < 1 || number > w.h.capacity) {
    note(w, "node %d at depth %d is outside places 1..%d", number, depth, w.h.capacity);
    return;
  }
  // Stopping here also keeps children that lead back to an earlier node from being followed round
  // and round.
  if (number < static_cast<int32_t>(w.reached.size()) && w.reached[number]) {
    note(w, "node %d is reached twice", number);
    return;
  }
  // Counted before the read, so a node that cannot be read still counts as part of the tree; it
  // gets no mark, and the last pass tries its place again.
  ++w.reached_count;
  std::vector<uint8_t> node(static_cast<size_t>(w.node_length));
  const int status = file_read(node.data(), number, w.node_length, w.handle);
  if (status != kFopOk) {
    note(w, "node %d cannot be read (error %d)", number, status);
    return;
  }
  if (number >= static_cast<int32_t>(w.reached.size())) w.reached.resize(number + 1);
  w.reached[number] = true;
  if (is_free_image(node.data())) {
    note(w, "node %d is in the tree but marked free", number);
    return;
  }
  const int n = node_count(node.data());
  // With node_keys 10 a node needs 5 to 10 keys, the root 1 to 10.
  const int fewest = depth == 0 ? 1 : w.h.node_keys / 2;
  if (n < fewest || n > w.h.node_keys) {
    note(w, "node %d holds %d keys, not %d..%d", number, n, fewest, w.h.node_keys);
    // A node that is merely too empty can still be walked. A count above node_keys could lead
    // reads past the node's buffer.
    if (n > w.h.node_keys || n < 1) return;
  }
  const bool leaf = depth == w.h.levels - 1;
  // Child faults are noted in a pass of their own, before the walk descends. A leaf's stray
  // children are noted but not followed, so the recursion never goes deeper than the header's
  // levels.
  for (int j = 0; j <= n; ++j) {
    const int32_t child = node_child(node.data(), j, kl);
    if (leaf && child != 0) {
      note(w, "leaf %d at depth %d has child %d = %d", number, depth, j, child);
    } else if (!leaf && child == 0) {
      note(w, "node %d ends at depth %d, above the bottom (levels %d)", number, depth, w.h.levels);
    }
  }
  // With two keys the order is child 0, key 1, child 1, key 2, child 2; the last child has no key
  // after it.
  for (int j = 0; j <= n; ++j) {
    const int32_t child = node_child(node.data(), j, kl);
    if (!leaf && child != 0) walk_node(w, child, depth + 1);
    if (j == n) break;
    const uint8_t* key = node_key(node.data(), j + 1, kl);
    // A key ends in the number of the data record it points to, and record 0 is that file's
    // header.
    if (get_be32(key + kl - kRecordNumberSize) == 0) {
      note(w, "node %d key %d points to record 0", number, j + 1);
    }
    // Equal keys are a fault too: the record number is part of the key, so entries with the same
    // field value still differ.
    if (w.have_last && compare_keys(w.last_key.data(), key, kl) >= 0) {
      note(w, "node %d key %d (%s) is not above the key before it", number, j + 1,
           hex_key(key, kl).c_str());
    }
    // Kept even after a fault, so each key is measured against its direct predecessor: 5, 9, 7, 8
    // reports the 7 alone.
    w.last_key.assign(key, key + kl);
    w.have_last = true;
  }
}

}  // namespace

std::vector<std::string> check_index(int index_handle) {
  std::vector<std::string> problems;
  const FileSlot* slot = slot_of(index_handle);
  if (slot == nullptr || slot->record_length == 0) {
    problems.emplace_back("the index file is not open");
    return problems;
  }
  IndexWalk w;
  w.handle = index_handle;
  w.node_length = slot->record_length;
  w.problems = &problems;

  int status;
  while ((status = file_lock(0, w.node_length, index_handle)) == kFopLocked) {
  }
  // Trust is given only under the lock on record 0, which covers every node, and is withdrawn
  // before that lock is released.
  if (status == kFopOk) file_trust_transfers(index_handle, true);
  if (status != kFopOk) {
    note(w, "record 0 cannot be locked (error %d)", status);
    return problems;
  }
  uint8_t raw[kIndexHeaderSize];
  status = file_read(raw, 0, kIndexHeaderSize, index_handle);
  if (status != kFopOk) {
    file_trust_transfers(index_handle, false);
    (void)file_unlock(0, w.node_length, index_handle);  // fails only for a lock not held
    note(w, "the header cannot be read (error %d)", status);
    return problems;
  }
  w.h = get_index_header(raw);
  const IndexHeader& h = w.h;
  bool sound = true;
  // Noted without clearing sound, so a marked index is still walked.
  if (h.damaged == kIndexDamagedMark) note(w, "the index is marked damaged");
  // A shorter key could not hold its record number, and walk_node would look for it before the
  // key's start.
  if (h.key_length < kRecordNumberSize || h.key_length > kMaxKeyLength) {
    note(w, "key length %d is outside %d..%d", h.key_length, kRecordNumberSize, kMaxKeyLength);
    sound = false;
  }
  if (h.node_keys < 2 || h.node_keys % 2 != 0) {
    note(w, "node_keys %d is not an even number of at least 2", h.node_keys);
    sound = false;
  }
  // 20 keys of 12 bytes need 6 + 20 * 16 = 326 bytes. This bound keeps the key reads in walk_node
  // inside the node's buffer.
  if (sound && node_bytes(h.node_keys, h.key_length) > w.node_length) {
    note(w, "a node of %d keys needs %d bytes, the record length is %d", h.node_keys,
         node_bytes(h.node_keys, h.key_length), w.node_length);
    sound = false;
  }
  if (h.levels > h.max_levels || h.levels > kMaxIndexLevels) {
    note(w, "levels %d exceeds max_levels %d", h.levels, h.max_levels);
    sound = false;
  }
  if (h.capacity < 0 || h.record_count < 0 || h.record_count > h.capacity) {
    note(w, "record_count %d does not fit capacity %d", h.record_count, h.capacity);
    sound = false;
  }
  // An empty index has neither root nor levels; one without the other is a fault.
  if ((h.levels == 0) != (h.root == 0)) {
    note(w, "root %d does not fit levels %d", h.root, h.levels);
    sound = false;
  }

  if (sound) {
    if (h.levels > 0) walk_node(w, h.root, 0);
    // An empty index is not walked, so its record_count has to be 0.
    if (w.reached_count != h.record_count) {
      note(w, "record_count is %d, %d nodes are in the tree", h.record_count, w.reached_count);
    }
    std::vector<uint8_t> node(static_cast<size_t>(w.node_length));
    for (int32_t n = 1; n <= h.capacity; ++n) {
      if (n < static_cast<int32_t>(w.reached.size()) && w.reached[n]) continue;
      status = file_read(node.data(), n, w.node_length, index_handle);
      // The places after this one are missing as well, so one line stands for them all.
      if (status == kFopShort) {
        note(w, "the file ends before place %d of capacity %d", n, h.capacity);
        break;
      }
      if (status != kFopOk) {
        note(w, "place %d cannot be read (error %d)", n, status);
        break;
      }
      // Nodes below a fault that stopped the walk turn up here too, so one broken link can give
      // several lines.
      if (!is_free_image(node.data())) note(w, "place %d is not in the tree but not free", n);
    }
  }
  file_trust_transfers(index_handle, false);
  (void)file_unlock(0, w.node_length, index_handle);  // fails only for a lock not held
  return problems;
}
