#include "tools/index_builder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "records/index_node.h"
#include "records/key_index.h"
#include "services/big_endian.h"

IndexKey record_key(const CatFile& data, const CatFile& index, const uint8_t* record,
                    int32_t record_number) {
  IndexKey key;
  for (const auto& k : index.fields) {
    const CatField* f = data.find(kIndexedGroup, k.number);
    if (!f) continue;  // the catalogue compiler refuses such an index
    key.insert(key.end(), record + f->offset, record + f->offset + f->length);
  }
  uint8_t n[4];
  put_be32(n, static_cast<uint32_t>(record_number));
  key.insert(key.end(), n, n + 4);
  return key;
}

int index_capacity(const CatFile& index, int data_capacity) {
  int least = std::max(index.node_keys / 2 - 1, 1);
  return data_capacity / least + 2 * index.max_levels + 2;
}

namespace {

struct Node {
  std::vector<IndexKey> keys;
  std::vector<std::unique_ptr<Node>> children;  // empty in leaves
};

// Inserts into the subtree; returns true when `node` now holds one key too
// many and must be split by its parent.
bool insert(Node& node, IndexKey key, int capacity) {
  auto pos = std::upper_bound(node.keys.begin(), node.keys.end(), key);
  if (node.children.empty()) {
    node.keys.insert(pos, std::move(key));
  } else {
    size_t i = static_cast<size_t>(pos - node.keys.begin());
    Node& child = *node.children[i];
    if (insert(child, std::move(key), capacity)) {
      // Split the child of 2Q + 1 keys: Q stay, the middle one comes up, Q move right.
      size_t q = child.keys.size() / 2;
      auto right = std::make_unique<Node>();
      right->keys.assign(child.keys.begin() + static_cast<long>(q) + 1, child.keys.end());
      IndexKey middle = child.keys[q];
      child.keys.resize(q);
      if (!child.children.empty()) {
        for (size_t c = q + 1; c < child.children.size(); ++c)
          right->children.push_back(std::move(child.children[c]));
        child.children.resize(q + 1);
      }
      node.keys.insert(node.keys.begin() + static_cast<long>(i), std::move(middle));
      node.children.insert(node.children.begin() + static_cast<long>(i) + 1, std::move(right));
    }
  }
  return node.keys.size() > static_cast<size_t>(capacity);
}

}  // namespace

bool build_index(const CatFile& index, std::vector<IndexKey> keys, int capacity,
                 FrameworkFile& out) {
  out = make_empty_data_file(index.record_length, capacity);
  IndexHeader h;
  h.capacity = capacity;
  h.key_length = index.key_length;
  h.node_keys = index.node_keys;
  h.max_levels = index.max_levels;
  std::sort(keys.begin(), keys.end());
  if (!keys.empty()) {
    auto root = std::make_unique<Node>();
    for (auto& k : keys) {
      if (insert(*root, std::move(k), index.node_keys)) {
        auto top = std::make_unique<Node>();
        top->children.push_back(std::move(root));
        Node& old = *top->children[0];
        size_t q = old.keys.size() / 2;
        auto right = std::make_unique<Node>();
        right->keys.assign(old.keys.begin() + static_cast<long>(q) + 1, old.keys.end());
        top->keys.push_back(old.keys[q]);
        old.keys.resize(q);
        if (!old.children.empty()) {
          for (size_t c = q + 1; c < old.children.size(); ++c)
            right->children.push_back(std::move(old.children[c]));
          old.children.resize(q + 1);
        }
        top->children.push_back(std::move(right));
        root = std::move(top);
      }
    }
    // Number the nodes breadth first from the root, then write them.
    std::vector<Node*> order;
    std::deque<Node*> queue{root.get()};
    while (!queue.empty()) {
      Node* n = queue.front();
      queue.pop_front();
      order.push_back(n);
      for (auto& c : n->children) queue.push_back(c.get());
    }
    if (static_cast<int>(order.size()) > capacity) return false;
    std::vector<int32_t> number(order.size());
    int levels = 1;
    for (Node* n = root.get(); !n->children.empty(); n = n->children[0].get()) ++levels;
    size_t next_child = 1;
    for (size_t i = 0; i < order.size(); ++i) {
      uint8_t* rec = out.record(static_cast<int>(i) + 1);
      std::memset(rec, 0, out.record_length);
      Node* n = order[i];
      set_node_count(rec, static_cast<int>(n->keys.size()));
      for (size_t j = 0; j < n->keys.size(); ++j) {
        std::memcpy(node_key(rec, static_cast<int>(j) + 1, index.key_length), n->keys[j].data(),
                    index.key_length);
      }
      for (size_t c = 0; c < n->children.size(); ++c) {
        set_node_child(rec, static_cast<int>(c), index.key_length,
                       static_cast<int32_t>(++next_child));
      }
    }
    h.root = 1;
    h.levels = levels;
    h.record_count = h.highest_record = static_cast<int32_t>(order.size());
    h.next_free = h.record_count + 1;
    if (levels > index.max_levels) return false;
  }
  h.damaged = ' ';
  uint8_t* r0 = out.record(0);
  std::memset(r0, 0, out.record_length);
  put_index_header(r0, h);
  return true;
}

std::vector<IndexKey> data_keys(const CatFile& data, const FrameworkFile& file,
                                const CatFile& index) {
  std::vector<IndexKey> keys;
  const DataFileHeader h = decode_header(file.record(0));
  const int32_t last = std::min<int32_t>(h.highest_record, file.records());
  for (int32_t n = 1; n <= last; ++n) {
    const uint8_t* r = file.record(n);
    if (is_free_image(r)) continue;
    keys.push_back(record_key(data, index, r, n));
  }
  return keys;
}
