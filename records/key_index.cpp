#include "records/key_index.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/change_counters.h"
#include "platform/dos_files.h"
#include "platform/mapped_file.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/index_node.h"
#include "records/journal.h"
#include "records/record_op.h"
#include "services/arena.h"
#include "services/big_endian.h"
#include "services/error_map.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/file_slot.h"

namespace {

constexpr int kMaxArenaBlock = 65535;
// A node is one record of the index file, whose length is 16 bits.
constexpr int kMaxNodeLength = 65535;
constexpr int kDataGroup = 2;
constexpr int kKeyFieldsGroup = 1;
// The insert and delete descents keep these many node buffers.
constexpr int kWorkNodes = 4;
// A found node is not below the bottom of the tree.
constexpr int kNotFound = -1;

// The work state of one insert or delete, inside the lock of record 0.
struct IndexWork {
  int handle = -1;
  int node_length = 0;
  uint8_t raw_header[kIndexHeaderSize] = {};
  IndexHeader h;
  bool header_changed = false;
  int key_length = 0;
  int entry = 0;
  uint8_t* cur = nullptr;
  uint8_t* par = nullptr;
  uint8_t* right = nullptr;
  uint8_t* left = nullptr;
  uint8_t* item = nullptr;  // an entry: a key and its right child
  // The node whose bytes, as they are in the file, w.par holds; 0 for none.
  // A descent leaves the bottom node's parent there, so a rotation, borrow
  // or merge need not read it again.
  int32_t par_node = 0;
};

// The path of a descent: per level (0 = root) the node, the child position
// taken in it, its key count as read and its neighbours under the parent.
struct IndexPath {
  int32_t node[kMaxIndexLevels] = {};
  int pos[kMaxIndexLevels] = {};
  int count[kMaxIndexLevels] = {};
  int32_t left[kMaxIndexLevels] = {};
  int32_t right[kMaxIndexLevels] = {};
};

int slot_node_length(int handle) {
  const FileSlot* slot = slot_of(handle);
  return slot == nullptr ? 0 : slot->record_length;
}

// Record 0 is the index's lock: a change holds it exclusively, a search
// shared, so searches run side by side and never see a half-changed tree.
// No station locks index nodes, so while it is held the platform need not
// test node transfers for other stations' locks. The lock is waited for in
// the kernel: a waiting station costs the holder nothing.
Status lock_index(int handle, int node_length, bool shared) {
  const bool held_before = file_lock_held(0, node_length, handle);
  // Held already (a unit that changed the tree keeps it): a shared request
  // through the same open would turn the exclusive lock into a shared one.
  Status status = held_before
                      ? file_lock(0, node_length, handle)
                      : file_lock_wait(0, node_length, handle, shared, unit_wait_limit_ms());
  if (status != kFopOk) return status;
  if (!held_before) {
    // The lock may have been a dead station's, its change of the tree half
    // written: that is put back before anything is read under it.
    const int checked = journal_check(handle);
    if (checked != 0 && checked != 1) {
      (void)file_unlock(0, node_length, handle);  // fails only for a lock not held
      return Status{checked};
    }
  }
  file_trust_transfers(handle, true);
  return status;
}

void unlock_index(int handle, int node_length) {
  // A unit that changed the tree keeps it locked until it ends.
  if (unit_keeps_lock(0, node_length, handle)) return;
  file_trust_transfers(handle, false);
  (void)file_unlock(0, node_length, handle);  // fails only for a lock not held
}

}  // namespace

bool index_header_sound(const IndexHeader& h, int node_length) {
  if (h.key_length < kRecordNumberSize || h.key_length > kMaxKeyLength) return false;
  if (h.node_keys < 2 || h.node_keys % 2 != 0) return false;
  if (node_bytes(h.node_keys, h.key_length) > node_length) return false;
  if (h.max_levels < 1 || h.levels < 0) return false;
  if (h.levels > h.max_levels || h.levels > kMaxIndexLevels) return false;
  if (h.capacity < 0 || h.record_count < 0 || h.record_count > h.capacity) return false;
  if (h.levels == 0) return h.root == 0;
  return h.root >= 1 && h.root <= h.capacity;
}

namespace {

bool header_is_sound(const IndexHeader& h, int node_length) {
  return index_header_sound(h, node_length);
}

Status update_each_index(int32_t record, int data_handle, int key_number, int action);

// A node read on the way down must hold 1..node_keys keys, and its children
// must be node places on every level but the bottom, 0 there.
bool node_is_sound(const uint8_t* node, const IndexHeader& h, bool leaf) {
  const int n = node_count(node);
  if (n < 1 || n > h.node_keys) return false;
  for (int j = 0; j <= n; ++j) {
    const int32_t child = node_child(node, j, h.key_length);
    if (leaf ? child != 0 : (child < 1 || child > h.capacity)) return false;
  }
  return true;
}

Status read_node(IndexWork& w, int32_t number, uint8_t* node, bool leaf) {
  if (number < 1 || number > w.h.capacity) return kErrIndexDamaged;
  const Status status = unit_read(node, number, w.node_length, w.handle);
  if (status != kFopOk) return status;
  return node_is_sound(node, w.h, leaf) ? kFopOk : kErrIndexDamaged;
}

Status write_node(IndexWork& w, int32_t number, const uint8_t* node) {
  return unit_write(node, number, w.node_length, w.handle);
}

Status load_parent(IndexWork& w, int32_t parent) {
  if (w.par_node == parent) return kFopOk;
  w.par_node = 0;
  const Status status = read_node(w, parent, w.par, false);
  if (status == kFopOk) w.par_node = parent;
  return status;
}

// Moves on down from the node in w.cur, keeping it in w.par.
void step_down(IndexWork& w, int32_t number) {
  std::swap(w.cur, w.par);
  w.par_node = number;
}

// Notes node `number`, just read into w.cur at `level`, and the child
// position `p` the descent takes in it; above the leaves, steps down to that
// child. Returns the node to read next (`number` itself at the bottom).
int32_t note_step(IndexWork& w, IndexPath& path, int level, int32_t number, int p) {
  const int kl = w.key_length;
  const int n = node_count(w.cur);
  path.node[level] = number;
  path.pos[level] = p;
  path.count[level] = n;
  if (level == w.h.levels - 1) return number;
  const int32_t child = node_child(w.cur, p, kl);
  path.left[level + 1] = p > 0 ? node_child(w.cur, p - 1, kl) : 0;
  path.right[level + 1] = p < n ? node_child(w.cur, p + 1, kl) : 0;
  step_down(w, number);
  return child;
}

Status free_node(IndexWork& w, int32_t number, uint8_t* scratch) {
  make_free_node(scratch, w.node_length);
  return write_node(w, number, scratch);
}

// Counts node `place` into the tree once it is written.
void note_taken(IndexWork& w, int32_t place) {
  w.h.next_free = place + 1;
  w.h.record_count += 1;
  w.header_changed = true;
}

// Counts node `number` out of the tree once it is written free; the search
// for a free place starts there next time.
void note_freed(IndexWork& w, int32_t number) {
  w.h.next_free = number;
  w.h.record_count -= 1;
  w.header_changed = true;
}

void set_item(IndexWork& w, const uint8_t* key, int32_t child) {
  std::memcpy(w.item, key, static_cast<size_t>(w.key_length));
  put_be32(w.item + w.key_length, static_cast<uint32_t>(child));
}

// Appends key j.. of `src`, `count` entries, to the end of `dst`.
void append_entries(IndexWork& w, uint8_t* dst, const uint8_t* src, int from, int count) {
  const int n = node_count(dst);
  std::memcpy(node_key(dst, n + 1, w.key_length), node_key(src, from, w.key_length),
              static_cast<size_t>(count * w.entry));
  set_node_count(dst, n + count);
}

// Drops child 0 and key 1 of `node`: child 1 becomes child 0.
void drop_first(IndexWork& w, uint8_t* node) {
  set_node_child(node, 0, w.key_length, node_child(node, 1, w.key_length));
  remove_entry(node, 1, w.key_length);
}

void clear_node(IndexWork& w, uint8_t* node) {
  std::memset(node, 0, static_cast<size_t>(w.node_length + 2 * w.entry));
}

// A new root over `old_root` (0 for an empty index) holding the entry in
// w.item.
Status make_root(IndexWork& w, int32_t old_root) {
  int32_t place = 0;
  Status status = find_node_place(w.h, w.handle, w.node_length, w.left, &place);
  if (status != kFopOk) return status;
  clear_node(w, w.left);
  set_node_child(w.left, 0, w.key_length, old_root);
  insert_entry(w.left, 0, w.item, w.key_length);
  status = write_node(w, place, w.left);
  if (status != kFopOk) return status;
  note_taken(w, place);
  w.h.root = place;
  w.h.levels += 1;
  return w.h.levels > w.h.max_levels ? kErrIndexDamaged : kFopOk;
}

// Reads node `number` of a descent into w.cur: `at` is the first of its keys
// not below `key`, `equal` whether that one is `key`.
Status read_level(IndexWork& w, int32_t number, bool leaf, const uint8_t* key, int* at,
                  bool* equal) {
  const Status status = read_node(w, number, w.cur, leaf);
  if (status != kFopOk) return status;
  const int kl = w.key_length;
  *at = first_key_not_below(w.cur, key, kl);
  *equal = *at <= node_count(w.cur) && compare_keys(node_key(w.cur, *at, kl), key, kl) == 0;
  return kOk;
}

// Reads the neighbour `number` into `node`; when it has room for a key, also
// the parent, and `room` is set.
Status neighbour_with_room(IndexWork& w, int32_t number, uint8_t* node, bool leaf, int32_t parent,
                           bool* room) {
  *room = false;
  Status status = read_node(w, number, node, leaf);
  if (status != kFopOk || node_count(node) >= w.h.node_keys) return status;
  status = load_parent(w, parent);
  *room = status == kFopOk;
  return status;
}

// Writes the three nodes a rotation or a borrow changed, the first failure
// ending it.
Status write_three(IndexWork& w, int32_t a, const uint8_t* a_node, int32_t b, const uint8_t* b_node,
                   int32_t c, const uint8_t* c_node) {
  Status status = write_node(w, a, a_node);
  if (status == kFopOk) status = write_node(w, b, b_node);
  if (status == kFopOk) status = write_node(w, c, c_node);
  return status;
}

// Moves one key of the overfull node at `level` (in w.cur) into a
// neighbour with room, through the parent; `moved` tells whether one had
// room. 0 or an error.
Status rotate_out(IndexWork& w, const IndexPath& path, int level, bool* moved) {
  const int kl = w.key_length;
  const int p = path.pos[level - 1];
  const int32_t parent = path.node[level - 1];
  const bool leaf = level == w.h.levels - 1;
  bool room = false;
  *moved = true;
  if (path.left[level] != 0) {
    const Status status = neighbour_with_room(w, path.left[level], w.left, leaf, parent, &room);
    if (status != kFopOk) return status;
    if (room) {
      set_item(w, node_key(w.par, p, kl), node_child(w.cur, 0, kl));
      insert_entry(w.left, node_count(w.left), w.item, kl);
      std::memcpy(node_key(w.par, p, kl), node_key(w.cur, 1, kl), static_cast<size_t>(kl));
      drop_first(w, w.cur);
      return write_three(w, path.left[level], w.left, parent, w.par, path.node[level], w.cur);
    }
  }
  if (path.right[level] != 0) {
    const Status status = neighbour_with_room(w, path.right[level], w.right, leaf, parent, &room);
    if (status != kFopOk) return status;
    if (room) {
      const int n = node_count(w.cur);
      set_item(w, node_key(w.par, p + 1, kl), node_child(w.right, 0, kl));
      insert_entry(w.right, 0, w.item, kl);
      set_node_child(w.right, 0, kl, node_child(w.cur, n, kl));
      std::memcpy(node_key(w.par, p + 1, kl), node_key(w.cur, n, kl), static_cast<size_t>(kl));
      remove_entry(w.cur, n, kl);
      return write_three(w, path.right[level], w.right, parent, w.par, path.node[level], w.cur);
    }
  }
  *moved = false;
  return kOk;
}

// Node places a split at `level` may take before the tree is sound again:
// this node, every full ancestor above it, and a new root when the chain
// reaches it. Checked before the first split so that no split half is
// written that could not be hung into the tree.
int places_needed(const IndexWork& w, const IndexPath& path, int level) {
  int needed = 1;
  int l = level - 1;
  while (l >= 0 && path.count[l] == w.h.node_keys) {
    ++needed;
    --l;
  }
  return l < 0 ? needed + 1 : needed;
}

Status insert_body(IndexWork& w, const uint8_t* key) {
  const int kl = w.key_length;
  set_item(w, key, 0);
  if (w.h.levels == 0) return make_root(w, 0);

  IndexPath path;
  const int bottom = w.h.levels - 1;
  int32_t number = w.h.root;
  for (int level = 0; level <= bottom; ++level) {
    int at = 0;
    bool equal = false;
    const Status status = read_level(w, number, level == bottom, key, &at, &equal);
    if (status != kFopOk) return status;
    // The key is there already (a re-insert of every key): nothing to do.
    if (equal) return kFopOk;
    // p: the keys of the node below the new key.
    const int p = at - 1;
    number = note_step(w, path, level, number, p);
  }

  bool checked_room = false;
  for (int level = bottom;;) {
    insert_entry(w.cur, path.pos[level], w.item, kl);
    const int n = node_count(w.cur);
    if (n <= w.h.node_keys) return write_node(w, path.node[level], w.cur);
    if (level > 0) {
      bool moved = false;
      const Status rotated = rotate_out(w, path, level, &moved);
      if (rotated != kOk || moved) return rotated;
    }
    if (!checked_room) {
      if (w.h.capacity - w.h.record_count < places_needed(w, path, level)) return kErrNoFreeNode;
      checked_room = true;
    }
    int32_t place = 0;
    Status status = find_node_place(w.h, w.handle, w.node_length, w.right, &place);
    if (status != kFopOk) return status;
    const int q = (n - 1) / 2;
    clear_node(w, w.right);
    set_node_child(w.right, 0, kl, node_child(w.cur, q + 1, kl));
    append_entries(w, w.right, w.cur, q + 2, n - q - 1);
    set_item(w, node_key(w.cur, q + 1, kl), place);
    std::memset(node_key(w.cur, q + 1, kl), 0, static_cast<size_t>((n - q) * w.entry));
    set_node_count(w.cur, q);
    status = write_node(w, path.node[level], w.cur);
    if (status == kFopOk) status = write_node(w, place, w.right);
    if (status != kFopOk) return status;
    note_taken(w, place);
    if (level == 0) return make_root(w, path.node[0]);
    --level;
    if (w.par_node == path.node[level]) {
      std::swap(w.cur, w.par);
      w.par_node = 0;
    } else {
      status = read_node(w, path.node[level], w.cur, false);
      if (status != kFopOk) return status;
    }
  }
}

// Restores the node at `level` (in w.cur, after a removal) by borrowing or
// merging, up the tree as far as merges reach.
Status rebalance(IndexWork& w, const IndexPath& path, int level) {
  const int kl = w.key_length;
  const int m = w.h.node_keys / 2;
  for (;;) {
    const int n = node_count(w.cur);
    const int32_t number = path.node[level];
    if (level == 0) {
      if (n > 0) return write_node(w, number, w.cur);
      if (w.h.levels != 1) return kErrIndexDamaged;
      w.h.root = 0;
      w.h.levels = 0;
      w.h.next_free = 1;
      w.h.record_count -= 1;
      w.header_changed = true;
      return free_node(w, number, w.cur);
    }
    if (n >= m) return write_node(w, number, w.cur);

    const bool leaf = level == w.h.levels - 1;
    const int32_t parent = path.node[level - 1];
    const int p = path.pos[level - 1];
    const int32_t rnum = path.right[level];
    const int32_t lnum = path.left[level];
    int rn = 0;
    int ln = 0;
    Status status;
    if (rnum != 0) {
      status = read_node(w, rnum, w.right, leaf);
      if (status != kFopOk) return status;
      rn = node_count(w.right);
    }
    if (rn != m && lnum != 0) {
      status = read_node(w, lnum, w.left, leaf);
      if (status != kFopOk) return status;
      ln = node_count(w.left);
    }
    status = load_parent(w, parent);
    if (status != kFopOk) return status;

    if (lnum != 0 && ln == m) {
      set_item(w, node_key(w.par, p, kl), node_child(w.cur, 0, kl));
      insert_entry(w.left, ln, w.item, kl);
      append_entries(w, w.left, w.cur, 1, n);
      status = write_node(w, lnum, w.left);
      if (status == kFopOk) status = free_node(w, number, w.cur);
      if (status != kFopOk) return status;
      note_freed(w, number);
      remove_entry(w.par, p, kl);
    } else if (rnum != 0 && rn > m) {
      set_item(w, node_key(w.par, p + 1, kl), node_child(w.right, 0, kl));
      insert_entry(w.cur, n, w.item, kl);
      std::memcpy(node_key(w.par, p + 1, kl), node_key(w.right, 1, kl), static_cast<size_t>(kl));
      drop_first(w, w.right);
      return write_three(w, parent, w.par, number, w.cur, rnum, w.right);
    } else if (rnum == 0 && ln > m) {
      set_item(w, node_key(w.par, p, kl), node_child(w.cur, 0, kl));
      insert_entry(w.cur, 0, w.item, kl);
      set_node_child(w.cur, 0, kl, node_child(w.left, ln, kl));
      std::memcpy(node_key(w.par, p, kl), node_key(w.left, ln, kl), static_cast<size_t>(kl));
      remove_entry(w.left, ln, kl);
      return write_three(w, parent, w.par, number, w.cur, lnum, w.left);
    } else if (rnum != 0 && rn <= m) {
      set_item(w, node_key(w.par, p + 1, kl), node_child(w.right, 0, kl));
      insert_entry(w.cur, n, w.item, kl);
      append_entries(w, w.cur, w.right, 1, rn);
      status = write_node(w, number, w.cur);
      if (status == kFopOk) status = free_node(w, rnum, w.right);
      if (status != kFopOk) return status;
      note_freed(w, rnum);
      remove_entry(w.par, p + 1, kl);
    } else {
      // A node without a neighbour to borrow from or merge with: the tree
      // is not what its counts say.
      return kErrIndexDamaged;
    }

    if (level - 1 == 0 && node_count(w.par) == 0) {
      const int32_t merged = (lnum != 0 && ln == m) ? lnum : number;
      status = free_node(w, parent, w.par);
      if (status != kFopOk) return status;
      w.h.root = merged;
      w.h.levels -= 1;
      note_freed(w, parent);
      return kFopOk;
    }
    std::swap(w.cur, w.par);
    w.par_node = 0;
    --level;
  }
}

Status delete_body(IndexWork& w, const uint8_t* key) {
  const int kl = w.key_length;
  IndexPath path;
  const int bottom = w.h.levels - 1;
  if (w.h.levels == 0) return kErrKeyNotFound;
  int found_level = kNotFound;
  int found_at = 0;
  int32_t number = w.h.root;
  for (int level = 0; level <= bottom; ++level) {
    int at = 0;
    bool equal = false;
    const Status status = read_level(w, number, level == bottom, key, &at, &equal);
    if (status != kFopOk) return status;
    // p: the keys of the node not above the key; the descent goes right of
    // the key itself, towards its successor.
    int p = at - 1;
    if (equal) {
      found_level = level;
      found_at = at;
      p = at;
      if (level < bottom) std::memcpy(w.left, w.cur, static_cast<size_t>(w.node_length));
    }
    number = note_step(w, path, level, number, p);
  }
  if (found_level == kNotFound) return kErrKeyNotFound;

  int remove_at = found_at;
  if (found_level < bottom) {
    // Keys live in inner nodes too: the in-order successor, key 1 of the
    // leftmost leaf right of the key, takes its place there.
    const uint8_t* successor = node_key(w.cur, 1, kl);
    std::memcpy(node_key(w.left, found_at, kl), successor, static_cast<size_t>(kl));
    const Status status = write_node(w, path.node[found_level], w.left);
    if (status != kFopOk) return status;
    if (w.par_node == path.node[found_level]) {
      std::memcpy(node_key(w.par, found_at, kl), successor, static_cast<size_t>(kl));
    }
    remove_at = 1;
  }
  remove_entry(w.cur, remove_at, kl);
  return rebalance(w, path, bottom);
}

Status show_index_error(int place, Status error, int handle) {
  return report_condition(place, error, slot_file_name(handle).c_str());
}

using IndexBody = Status (*)(IndexWork&, const uint8_t*);

// Failures that come of the index itself (no free node, a tree beyond
// max_levels or not what its counts say, a key that does not fit) mark it
// damaged; a failing transfer does not, as the change is taken back and
// the index is as it was.
bool marks_damaged(Status status) {
  return status == kErrNoFreeNode || status == kErrIndexDamaged || status == kErrFieldMissing;
}

// The common frame of insert and delete: lock record 0, read and check the
// header, run the change, write the header back when it changed, unlock.
// The change is one step of the unit in hand (records/journal.h): when it
// fails, nothing of it is kept. Every error other than 33 is shown at
// `place`. `length` is the length of the key as built, or -1 when unknown.
Status change_index(const uint8_t* key, int length, int handle, int place, int work_place,
                    IndexBody body) {
  const int node_length = slot_node_length(handle);
  if (node_length <= 0) return show_index_error(place, kErrIndexNotOpen, handle);

  IndexWork w;
  w.handle = handle;
  w.node_length = node_length;
  Status status = unit_step_begin();
  if (status != kFopOk) return status;
  status = lock_index(handle, node_length, false);
  if (status != kFopOk) return show_index_error(place, unit_step_end(status), handle);
  status = unit_read(w.raw_header, 0, kIndexHeaderSize, handle);
  if (status != kFopOk) {
    unlock_index(handle, node_length);
    return show_index_error(place, unit_step_end(status), handle);
  }
  w.h = get_index_header(w.raw_header);
  if (w.h.damaged == kIndexDamagedMark) {
    unlock_index(handle, node_length);
    return show_index_error(place, unit_step_end(kErrIndexDamaged), handle);
  }

  uint8_t* work = nullptr;
  if (!header_is_sound(w.h, node_length)) {
    status = kErrIndexDamaged;
  } else if (length >= 0 && length != w.h.key_length) {
    status = kErrFieldMissing;
  } else {
    w.key_length = w.h.key_length;
    w.entry = entry_size(w.key_length);
    const int buffer = node_length + 2 * w.entry;
    const int size = kWorkNodes * buffer + w.entry;
    if (size > kMaxArenaBlock) out_of_memory(work_place, size);
    work = arena_alloc(size);
    if (work == nullptr) out_of_memory(work_place, size);
    w.cur = work;
    w.par = work + buffer;
    w.right = work + 2 * buffer;
    w.left = work + 3 * buffer;
    w.item = work + kWorkNodes * buffer;
    status = body(w, key);
  }
  arena_free(work);

  const bool failed = status != kFopOk && status != kErrKeyNotFound;
  if (!failed && w.header_changed) {
    put_index_header(w.raw_header, w.h);
    status = unit_write(w.raw_header, 0, kIndexHeaderSize, handle);
  }
  if (!failed) {
    unlock_index(handle, node_length);
    status = unit_step_end(status);
  } else {
    status = unit_step_end(status);
    // Record 0 is still held: the mark goes straight to the file.
    if (marks_damaged(status)) {
      uint8_t raw[kIndexHeaderSize];
      if (unit_read(raw, 0, kIndexHeaderSize, handle) == kFopOk) {
        raw[kIhDamaged] = static_cast<uint8_t>(kIndexDamagedMark);
        // The failure is shown below, marked or not.
        (void)unit_write_through(raw + kIhDamaged, kIhDamaged, 1, handle);
      }
    }
    unlock_index(handle, node_length);
  }
  if (status != kFopOk && status != kErrKeyNotFound) return show_index_error(place, status, handle);
  return status;
}

Status insert_key_sized(const uint8_t* key, int length, int handle) {
  return change_index(key, length, handle, kPlaceInsertKey, kPlaceInsertKey, insert_body);
}

Status delete_key_sized(const uint8_t* key, int length, int handle) {
  return change_index(key, length, handle, kPlaceDeleteKey, kPlaceDeleteWork, delete_body);
}

// A fault met by a search: the index is marked damaged (record 0 is held).
// Returns the write's answer.
Status mark_damaged(int handle, uint8_t* raw_header, IndexHeader& h) {
  h.damaged = kIndexDamagedMark;
  put_index_header(raw_header, h);
  return unit_write_through(raw_header + kIhDamaged, kIhDamaged, 1, handle);
}

// Shows a search's fault, and then a mark that could not be written: the
// next search must not take that index for sound.
void show_search_fault(int handle, Status marked) {
  // The search answers the fault; these only show it.
  (void)report_condition(kPlaceFindKey, kErrIndexDamaged, slot_file_name(handle).c_str());
  if (marked != kFopOk) {
    (void)report_condition(kPlaceFindKey, marked, slot_file_name(handle).c_str());
  }
}

// The sought key: its bytes after the known ones cleared. Returns the
// known length, within the key.
int sought_key(uint8_t* key, int known, int key_length) {
  if (known < 0) known = 0;
  if (known > key_length) known = key_length;
  std::memset(key + known, 0, static_cast<size_t>(key_length - known));
  return known;
}

enum class Descent { kDone, kFault, kReadError };

// One search from the root down: `result` receives the nearest key met by
// the mode (all zero bytes when none). `read(number, status)` gives node
// `number` (null after a read error, left in `status`); `sound(node, leaf,
// number)` says whether it can be what the header says, which ends the
// search with kFault when it cannot.
template <typename ReadNode, typename SoundNode>
Descent descend(const IndexHeader& h, const uint8_t* key, int mode, uint8_t* result, Status* status,
                ReadNode read, SoundNode sound) {
  const int kl = h.key_length;
  std::memset(result, 0, static_cast<size_t>(kl));
  int32_t number = h.root;
  for (int level = 0; level < h.levels && number != 0; ++level) {
    const bool leaf = level == h.levels - 1;
    if (number < 1 || number > h.capacity) return Descent::kFault;
    const uint8_t* node = read(number, status);
    if (node == nullptr) return Descent::kReadError;
    if (!sound(node, leaf, number)) return Descent::kFault;
    const int n = node_count(node);
    // j: the first key of the node at or above the sought one (above it in
    // mode 1). Modes 0 and 1 keep the nearest key above met on the way
    // down, mode -1 the nearest below; an equal key ends mode 0 at once.
    const int j = mode > 0 ? first_key_above(node, key, kl) : first_key_not_below(node, key, kl);
    if (mode >= 0 && j <= n) {
      const uint8_t* kj = node_key(node, j, kl);
      std::memcpy(result, kj, static_cast<size_t>(kl));
      if (mode == kFindEqual && compare_keys(key, kj, kl) == 0) break;
    } else if (mode < 0 && j > 1) {
      std::memcpy(result, node_key(node, j - 1, kl), static_cast<size_t>(kl));
    }
    number = node_child(node, j - 1, kl);
  }
  return Descent::kDone;
}

// The record of the key found, or kErrKeyNotFound.
FoundRecord found_record(const uint8_t* result, const uint8_t* key, int known, int mode, int kl) {
  const int32_t n = get_be32s(result + kl - kRecordNumberSize);
  if (n <= 0 || (mode == kFindEqual && std::memcmp(result, key, static_cast<size_t>(known)) != 0)) {
    return {0, kErrKeyNotFound};
  }
  return {n, kOk};
}

// The nodes of an index a search without the lock has found sound (every
// child in range, as the locked search checks each node it reads) since
// the index last changed: a node is checked whole once, not at each search.
struct CheckedNodes {
  int fd = -1;
  int node_length = 0;
  ChangeWatch watch;
  std::vector<uint64_t> bits;

  bool holds(int32_t n) const {
    const size_t word = static_cast<size_t>(n) / 64;
    return word < bits.size() && (bits[word] >> (n % 64) & 1) != 0;
  }
  void note(int32_t n) {
    const size_t word = static_cast<size_t>(n) / 64;
    if (word >= bits.size()) bits.resize(word + 1, 0);
    bits[word] |= uint64_t{1} << (n % 64);
  }
};

CheckedNodes checked_nodes[kMaxHandles];

// One search without the index's lock, its nodes read in place in the
// file's mapping (the work of mapped_guarded).
// How long a search waits on the processor for a unit writing the tree.
constexpr long kWriterWaitNs = 20000;

struct UnlockedSearch {
  uint8_t* key;
  int known;
  int mode;
  int handle;
  int node_length;
  FoundRecord answer;
  bool again = false;  // a unit began or ended writing meanwhile
};

bool search_unlocked(void* context) {
  UnlockedSearch& s = *static_cast<UnlockedSearch*>(context);
  static uint8_t result[kMaxKeyLength];
  ChangeWatch watch;
  if (!change_watch(s.handle, &watch)) {
    // Another station's unit is writing the tree: it ends in a few
    // microseconds unless it syncs, and the locked search would only wait
    // for it, in the kernel.
    s.again = change_wait_quiet(watch, kWriterWaitNs);
    return false;
  }
  const uint8_t* at = dos_view_at(s.handle, 0, kIndexHeaderSize);
  if (at == nullptr) return false;
  uint8_t raw[kIndexHeaderSize];
  std::memcpy(raw, at, sizeof raw);
  const IndexHeader h = get_index_header(raw);
  const bool sound = header_is_sound(h, s.node_length);
  if (h.damaged == kIndexDamagedMark || (sound && h.levels == 0)) {
    if (!change_watch_holds(watch)) {
      s.again = true;
      return false;
    }
    if (h.damaged == kIndexDamagedMark) {
      s.answer = {0, kErrIndexDamaged};
    } else {
      std::memset(s.key, 0, static_cast<size_t>(h.key_length));
      s.answer = {0, kErrKeyNotFound};
    }
    return true;
  }
  if (!sound) {
    s.again = !change_watch_holds(watch);
    return false;
  }
  CheckedNodes& checked = checked_nodes[s.handle];
  const int fd = dos_descriptor(s.handle);
  if (checked.fd != fd || checked.node_length != s.node_length ||
      checked.watch.file != watch.file || checked.watch.entry != watch.entry ||
      checked.watch.version != watch.version) {
    checked = CheckedNodes{fd, s.node_length, watch, {}};
  }
  int32_t fresh[kMaxIndexLevels];
  int fresh_count = 0;
  const int kl = h.key_length;
  const int sought = sought_key(s.key, s.known, kl);
  Status status = kFopOk;
  const Descent d = descend(
      h, s.key, s.mode, result, &status,
      [&](int32_t number, Status* st) {
        const uint8_t* node = dos_view_at(s.handle, int64_t{number} * s.node_length, s.node_length);
        if (node == nullptr) *st = kFopShort;
        return node;
      },
      [&](const uint8_t* node, bool leaf, int32_t number) {
        if (checked.holds(number)) {
          const int n = node_count(node);
          return n >= 1 && n <= h.node_keys;
        }
        if (!node_is_sound(node, h, leaf)) return false;
        fresh[fresh_count++] = number;
        return true;
      });
  if (!change_watch_holds(watch)) {
    s.again = true;
    return false;
  }
  if (d != Descent::kDone) return false;
  for (int i = 0; i < fresh_count; ++i) checked.note(fresh[i]);
  s.answer = found_record(result, s.key, sought, s.mode, kl);
  std::memcpy(s.key, result, static_cast<size_t>(kl));
  return true;
}

// A search without the index's lock, on a local file whose change counters
// say that no unit is writing it: the header and the nodes are read where
// they lie, and the answer stands when no unit has begun or ended writing
// the tree since (otherwise it is tried again, a few times). True with the
// answer; false when the search must be made under the lock: a unit of this
// station has changed the index, its counters are not known, writers kept
// at it, or the index showed a fault, which the locked search shows and
// marks.
bool find_unlocked(uint8_t* key, int known, int mode, int handle, int node_length,
                   FoundRecord* answer) {
  constexpr int kTries = 4;
  if (unit_holds_pages(handle) || file_lock_held(0, node_length, handle)) return false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    UnlockedSearch s{key, known, mode, handle, node_length, {}};
    if (mapped_guarded(search_unlocked, &s)) {
      *answer = s.answer;
      return true;
    }
    if (!s.again) return false;
  }
  return false;
}

}  // namespace

Status mark_index_damaged(int index_handle) {
  uint8_t mark = static_cast<uint8_t>(kIndexDamagedMark);
  return unit_write_through(&mark, kIhDamaged, 1, index_handle);
}

IndexHeader get_index_header(const uint8_t* bytes) {
  IndexHeader h;
  h.next_free = get_be32s(bytes + kIhNextFree);
  h.record_count = get_be32s(bytes + kIhRecordCount);
  h.capacity = get_be32s(bytes + kIhCapacity);
  h.highest_record = get_be32s(bytes + kIhHighestRecord);
  h.root = get_be32s(bytes + kIhRoot);
  h.levels = get_be16(bytes + kIhLevels);
  h.key_length = get_be16(bytes + kIhKeyLength);
  h.node_keys = get_be16(bytes + kIhNodeKeys);
  h.max_levels = get_be16(bytes + kIhMaxLevels);
  h.damaged = static_cast<char>(bytes[kIhDamaged]);
  return h;
}

void put_index_header(uint8_t* bytes, const IndexHeader& h) {
  put_be32(bytes + kIhNextFree, static_cast<uint32_t>(h.next_free));
  put_be32(bytes + kIhRecordCount, static_cast<uint32_t>(h.record_count));
  put_be32(bytes + kIhCapacity, static_cast<uint32_t>(h.capacity));
  put_be32(bytes + kIhHighestRecord, static_cast<uint32_t>(h.highest_record));
  put_be32(bytes + kIhRoot, static_cast<uint32_t>(h.root));
  put_be16(bytes + kIhLevels, static_cast<uint16_t>(h.levels));
  put_be16(bytes + kIhKeyLength, static_cast<uint16_t>(h.key_length));
  put_be16(bytes + kIhNodeKeys, static_cast<uint16_t>(h.node_keys));
  put_be16(bytes + kIhMaxLevels, static_cast<uint16_t>(h.max_levels));
  bytes[kIhDamaged] = static_cast<uint8_t>(h.damaged);
}

Status insert_key(const uint8_t* key, int index_handle) {
  return insert_key_sized(key, -1, index_handle);
}

Status delete_key(const uint8_t* key, int index_handle) {
  return delete_key_sized(key, -1, index_handle);
}

FoundRecord find_key(uint8_t* key, int known, int mode, int index_handle) {
  const int node_length = slot_node_length(index_handle);
  if (node_length <= 0) return {0, kErrIndexNotOpen};
  FoundRecord answer;
  if (find_unlocked(key, known, mode, index_handle, node_length, &answer)) return answer;
  Status status = lock_index(index_handle, node_length, true);
  if (status != kFopOk) return {0, status};
  uint8_t raw[kIndexHeaderSize];
  status = unit_read(raw, 0, kIndexHeaderSize, index_handle);
  if (status != kFopOk) {
    unlock_index(index_handle, node_length);
    return {0, status};
  }
  IndexHeader h = get_index_header(raw);
  if (h.damaged == kIndexDamagedMark) {
    unlock_index(index_handle, node_length);
    return {0, kErrIndexDamaged};
  }
  if (!header_is_sound(h, node_length)) {
    const Status marked = mark_damaged(index_handle, raw, h);
    unlock_index(index_handle, node_length);
    show_search_fault(index_handle, marked);
    return {0, kErrIndexDamaged};
  }
  if (h.levels == 0) {
    unlock_index(index_handle, node_length);
    std::memset(key, 0, static_cast<size_t>(h.key_length));
    return {0, kErrKeyNotFound};
  }
  const int kl = h.key_length;
  known = sought_key(key, known, kl);

  const int size = node_length + kl;
  uint8_t* work = size > kMaxArenaBlock ? nullptr : arena_alloc(size);
  if (work == nullptr) out_of_memory(kPlaceFindKey, size);
  uint8_t* node = work;
  uint8_t* result = work + node_length;
  const Descent d = descend(
      h, key, mode, result, &status,
      [&](int32_t number, Status* st) {
        *st = unit_read(node, number, node_length, index_handle);
        return *st == kFopOk ? node : nullptr;
      },
      [&](const uint8_t* n, bool leaf, int32_t) { return node_is_sound(n, h, leaf); });
  const Status marked = d == Descent::kFault ? mark_damaged(index_handle, raw, h) : kFopOk;
  unlock_index(index_handle, node_length);

  if (d == Descent::kFault) {
    show_search_fault(index_handle, marked);
    std::memset(result, 0, static_cast<size_t>(kl));
    answer = {0, kErrIndexDamaged};
  } else if (d == Descent::kReadError) {
    std::memset(result, 0, static_cast<size_t>(kl));
    answer = {0, status};
  } else {
    answer = found_record(result, key, known, mode, kl);
  }
  std::memcpy(key, result, static_cast<size_t>(kl));
  arena_free(work);
  return answer;
}

Status find_node_place(const IndexHeader& header, int index_handle, int node_length, uint8_t* node,
                       int32_t* place) {
  if (header.record_count >= header.capacity) return kErrNoFreeNode;
  int32_t start = header.next_free;
  if (start < 1 || start > header.capacity) start = 1;
  // A place beyond the end of the file counts as in use, and so do all
  // after it: the scan goes on from 1.
  for (int32_t n = start; n <= header.capacity; ++n) {
    const Status status = unit_read(node, n, node_length, index_handle);
    if (status == kFopShort) break;
    if (status != kFopOk) return status;
    if (is_free_image(node)) {
      *place = n;
      return kFopOk;
    }
  }
  for (int32_t n = 1; n < start; ++n) {
    const Status status = unit_read(node, n, node_length, index_handle);
    if (status == kFopShort) break;
    if (status != kFopOk) return status;
    if (is_free_image(node)) {
      *place = n;
      return kFopOk;
    }
  }
  return kErrNoFreeNode;
}

Status build_key(uint8_t* key, int* length, int32_t record, int data_handle, int index_handle) {
  const bool old = record < 0;
  const int32_t number = old ? -record : record;
  *length = 0;
  const FieldDesc* table = slot_fields(index_handle);
  if (table == nullptr) return show_index_error(kPlaceRecordOp, kErrFieldMissing, data_handle);
  int i = 0;
  while (table[i].field_no != kFieldTableEnd && table[i].group != kKeyFieldsGroup) ++i;
  int at = 0;
  for (; table[i].field_no != kFieldTableEnd; ++i) {
    const FieldDesc* field =
        table[i].field_no > 0 ? find_field(kDataGroup, table[i].field_no, data_handle) : nullptr;
    if (field == nullptr || at + field->length + kRecordNumberSize > kMaxKeyLength) {
      return show_index_error(kPlaceRecordOp, kErrFieldMissing, data_handle);
    }
    const uint8_t* prev = field_prev(*field);
    const uint8_t* from =
        (old && field->key_flag != kKeyPrimary && prev != nullptr) ? prev : field_data(*field);
    if (from == nullptr) return show_index_error(kPlaceRecordOp, kErrFieldMissing, data_handle);
    std::memcpy(key + at, from, field->length);
    at += field->length;
  }
  put_be32(key + at, static_cast<uint32_t>(number));
  *length = at + kRecordNumberSize;
  return kFopOk;
}

Status update_indexes(int32_t record, int data_handle, int key_number, int action) {
  const FileSlot* slot = slot_of(data_handle);
  if (slot == nullptr) return kFopBadHandle;
  const Status status = unit_step_begin();
  if (status != kFopOk) return status;
  return unit_step_end(update_each_index(record, data_handle, key_number, action));
}

namespace {

Status update_each_index(int32_t record, int data_handle, int key_number, int action) {
  const FileSlot* slot = slot_of(data_handle);
  const int first = key_number < 0 ? 0 : key_number;
  const int last = key_number < 0 ? kIndexPairs - 1 : key_number;
  const bool deleting = action != kIndexInsert;
  Status result = kFopOk;
  uint8_t key[kMaxKeyLength];
  for (int k = first; k <= last && k < kIndexPairs; ++k) {
    const int file_no = index_file_no(*slot, k);
    if (file_no == kNoIndex || file_no == kIndexListEnd) break;
    const char key_class = index_key_class(*slot, k);
    if (key_number < 0 && key_class != kClassPrimary && key_class != kClassSecondary) continue;
    const std::string prefix(slot->file_prefix,
                             strnlen(slot->file_prefix, sizeof slot->file_prefix));
    const std::string company(slot->file_company,
                              strnlen(slot->file_company, sizeof slot->file_company));
    const int index_handle = find_slot(prefix, company, file_no);
    if (index_handle < 0) {
      char name[32];
      std::snprintf(name, sizeof name, "%s%s%02d.DAT", prefix.c_str(), company.c_str(), file_no);
      return report_condition(kPlaceRecordOp, kErrIndexNotOpen, name);
    }
    int length = 0;
    std::memset(key, 0, sizeof key);
    Status status = build_key(key, &length, action == kIndexDeleteOld ? -record : record,
                              data_handle, index_handle);
    if (status != kFopOk) return status;
    status = deleting ? delete_key_sized(key, length, index_handle)
                      : insert_key_sized(key, length, index_handle);
    // A key missing from one index must not leave the others holding keys
    // of a record that is gone: go on, and answer 33 at the end.
    if (status == kErrKeyNotFound) {
      if (result == kFopOk) result = status;
      continue;
    }
    if (status != kFopOk) return status;
  }
  return result;
}

}  // namespace
