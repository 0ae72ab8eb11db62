/*
 * An external merge sort. Keys gather in one flat buffer; when it is full they are sorted and
 * appended as a run to a single scratch file, and reading back merges the runs through a heap of
 * run numbers. If no run was ever written, the keys are sorted and read where they lie. The calls
 * go in order: add, with put_aside in between if wanted, then finish once, then next until it
 * gives null. The first failure sticks and makes later calls fail.
 */
#include "tools/key_sorter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

namespace {

// Each run is read back through a buffer of this size while merging.
constexpr size_t kRunBuffer = 64 * 1024;

// Keeps sorters of this process that share a folder from using the same file name; it does not
// tell processes apart.
std::atomic<int> scratch_number{0};

}  // namespace

KeySorter::KeySorter(int key_length, std::string scratch_folder, size_t memory)
    : key_length_(key_length), folder_(std::move(scratch_folder)), memory_(memory) {
  // At least a few keys per run, whatever the budget.
  memory_ = std::max(memory_, static_cast<size_t>(key_length_) * 4);
}

KeySorter::~KeySorter() {
  if (scratch_) std::fclose(scratch_);
  // An anonymous temporary file has no path here and disappears when it is closed.
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
}

// Keeps the first message, so a later call on a failed sorter does not hide the cause. The
// constant false lets callers return the result directly.
bool KeySorter::fail(const std::string& what) {
  failed_ = true;
  if (error_.empty()) error_ = what;
  return false;
}

bool KeySorter::add(const uint8_t* key) {
  if (failed_ || finished_) return fail("keys added after the sort was finished");
  // A run holds as many keys as fit the budget with their place in the
  // sort order.
  const size_t run_keys = memory_ / (key_length_ + sizeof(uint32_t));
  // Reserving a whole run at once keeps the vector from growing past the budget. With 20-byte keys
  // and 16 MiB a run is 16777216 / 24 = 699050 keys. After put_aside the capacity is gone and the
  // next add reserves again.
  if (held_.capacity() == 0) held_.reserve(run_keys * key_length_);
  held_.insert(held_.end(), key, key + key_length_);
  ++count_;
  if (held_.size() >= run_keys * key_length_) return spill();
  return true;
}

namespace {

// Sorts the held keys into `order`.
void sort_held(const std::vector<uint8_t>& held, int key_length, std::vector<uint32_t>& order) {
  // Places in the buffer are sorted instead of the keys, whose length is known only at run time.
  const size_t n = held.size() / key_length;
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  const uint8_t* base = held.data();
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(base + static_cast<size_t>(a) * key_length,
                       base + static_cast<size_t>(b) * key_length, key_length) < 0;
  });
}

}  // namespace

bool KeySorter::spill() {
  // Nothing held means no run, so empty runs do not reach the merge.
  if (held_.empty()) return true;
  if (!scratch_) {
    if (folder_.empty()) {
      scratch_ = std::tmpfile();
    } else {
      path_ =
          (std::filesystem::path(folder_) / ("sort" + std::to_string(scratch_number++) + ".tmp"))
              .string();
      scratch_ = std::fopen(path_.c_str(), "w+b");
    }
    if (!scratch_) return fail("no scratch file for sorting keys in " + folder_);
  }
  sort_held(held_, key_length_, order_);
  Run run;
  if (std::fseek(scratch_, 0, SEEK_END) != 0) return fail("the scratch file cannot be written");
  // Runs lie one after another in the file, so the end of the file is where this one starts.
  run.offset = std::ftell(scratch_);
  run.keys = static_cast<int64_t>(order_.size());
  for (uint32_t i : order_) {
    if (std::fwrite(held_.data() + static_cast<size_t>(i) * key_length_, 1, key_length_,
                    scratch_) != static_cast<size_t>(key_length_))
      return fail("the scratch file cannot be written (disk full?)");
  }
  runs_.push_back(std::move(run));
  held_.clear();
  order_.clear();
  return true;
}

bool KeySorter::put_aside() {
  if (failed_ || finished_) return false;
  if (!spill()) return false;
  // clear would keep the capacity; swapping with an empty vector gives the memory back.
  std::vector<uint8_t>().swap(held_);
  std::vector<uint32_t>().swap(order_);
  return true;
}

bool KeySorter::refill(Run& run) {
  const int64_t left = run.keys - run.read;
  // With 20-byte keys a fill takes 65536 / 20 = 3276 keys. A key longer than the buffer size is
  // still read one at a time.
  const int64_t take = std::min<int64_t>(left, std::max<int64_t>(1, kRunBuffer / key_length_));
  run.buffer.resize(static_cast<size_t>(take) * key_length_);
  run.at = 0;
  // An empty buffer is the sign that the run is used up; finish and next both test for it.
  if (take == 0) return true;
  if (std::fseek(scratch_, run.offset + run.read * key_length_, SEEK_SET) != 0 ||
      std::fread(run.buffer.data(), 1, run.buffer.size(), scratch_) != run.buffer.size())
    return fail("the scratch file cannot be read back");
  run.read += take;
  return true;
}

bool KeySorter::finish() {
  if (failed_) return false;
  finished_ = true;
  if (runs_.empty()) {
    // Everything fits the budget: sorted where it is.
    sort_held(held_, key_length_, order_);
    return true;
  }
  // Once one run is on file the remaining keys must join it there, because the merge reads only
  // from runs. The flush brings out write errors before reading starts.
  if (!spill() || std::fflush(scratch_) != 0) return fail("the scratch file cannot be written");
  std::vector<uint8_t>().swap(held_);
  std::vector<uint32_t>().swap(order_);
  for (size_t r = 0; r < runs_.size(); ++r) {
    if (!refill(runs_[r])) return false;
    if (!runs_[r].buffer.empty()) heap_.push_back(r);
  }
  // The standard heap keeps the largest element in front, so the comparison is reversed to bring
  // the smallest key there.
  auto later = [&](size_t a, size_t b) {
    return std::memcmp(runs_[a].buffer.data() + runs_[a].at, runs_[b].buffer.data() + runs_[b].at,
                       key_length_) > 0;
  };
  std::make_heap(heap_.begin(), heap_.end(), later);
  return true;
}

const uint8_t* KeySorter::next() {
  if (failed_ || !finished_) return nullptr;
  if (runs_.empty()) {
    if (next_held_ >= order_.size()) return nullptr;
    return held_.data() + static_cast<size_t>(order_[next_held_++]) * key_length_;
  }
  if (heap_.empty()) return nullptr;
  auto later = [&](size_t a, size_t b) {
    return std::memcmp(runs_[a].buffer.data() + runs_[a].at, runs_[b].buffer.data() + runs_[b].at,
                       key_length_) > 0;
  };
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Run& run = runs_[heap_.back()];
  // The key is copied out, so its run's buffer may be refilled at once.
  last_.assign(run.buffer.data() + run.at, run.buffer.data() + run.at + key_length_);
  // The heap compares runs through this position, so it may move only while the run is out of the
  // heap, between pop_heap and push_heap.
  run.at += key_length_;
  if (run.at >= run.buffer.size()) {
    // Null here means a read error, not the end; a caller tells them apart by error().
    if (!refill(run)) return nullptr;
  }
  if (run.buffer.empty()) {
    heap_.pop_back();
  } else {
    std::push_heap(heap_.begin(), heap_.end(), later);
  }
  return last_.data();
}
