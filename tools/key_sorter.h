#pragma once
// Sorts fixed-length keys of any number in bounded memory: keys are held
// up to a budget, then sorted and written out as a run to a scratch file;
// the runs are merged as the keys are read back. Keys compare byte by byte,
// unsigned, as the key index routines compare them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr size_t kSortMemory = 16u << 20;

class KeySorter {
 public:
  // Keys of `key_length` bytes. Runs go to a file in `scratch_folder`
  // (removed again by the destructor), or to an anonymous temporary file
  // when the folder is empty.
  KeySorter(int key_length, std::string scratch_folder, size_t memory = kSortMemory);
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;
  ~KeySorter();

  // False (and the sorter is spent) when a run cannot be written.
  bool add(const uint8_t* key);
  // Writes the keys held in memory out as a run and gives their memory
  // back, for a sorter that waits while others work.
  bool put_aside();
  // Ends the adding; the keys can then be read in order.
  bool finish();
  // The next key in ascending order, nullptr after the last; the bytes stay
  // valid until the next call.
  const uint8_t* next();

  int64_t count() const { return count_; }
  int key_length() const { return key_length_; }
  // What went wrong, when add, finish or next failed.
  const std::string& error() const { return error_; }

 private:
  struct Run {
    int64_t offset = 0;  // first byte in the scratch file
    int64_t keys = 0;
    int64_t read = 0;  // keys taken into `buffer` so far
    std::vector<uint8_t> buffer;
    size_t at = 0;  // next key in `buffer`
  };

  bool spill();
  bool refill(Run& run);
  bool fail(const std::string& what);

  int key_length_;
  std::string folder_;
  std::string path_;
  size_t memory_;
  std::FILE* scratch_ = nullptr;
  std::vector<uint8_t> held_;
  std::vector<uint32_t> order_;
  std::vector<Run> runs_;
  std::vector<size_t> heap_;   // runs by their next key, smallest first
  std::vector<uint8_t> last_;  // the key handed out last, when merging
  size_t next_held_ = 0;
  bool finished_ = false;
  bool failed_ = false;
  int64_t count_ = 0;
  std::string error_;
};
