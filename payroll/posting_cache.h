#pragma once
// What a posting holds in memory, so that it reads each thing once.
//
// UnitRecords: the records a unit of work reads and changes. A record is
// read from its file the first time the unit asks for it and written back
// once, when the unit ends, however many steps changed it; a unit put back
// forgets them all, as the journal puts the files back. The program holds
// its files exclusively, so no other station changes them meanwhile.
//
// RunLookups: for the whole run, what the run learns once and never
// changes: each file's record places, and the records that the codes of
// the work compensation and union file and the cost center and job file
// name (the posting adds none of them).
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class UnitRecords {
 public:
  // Record `n` of `handle` into the file's record buffer (the view of
  // `group`): the unit's own image when it has one, else read with the
  // waiting get. Returns 0 or the record_op error, reported.
  int get(int handle, int group, int32_t n);
  // The record buffer is record `n`'s image from now on; it is written when
  // the unit ends.
  void put(int handle, int group, int32_t n);
  // The record buffer holds record `n` as the file holds it now (the unit
  // has just added it).
  void hold(int handle, int group, int32_t n);
  // Writes every changed record back through the record layer, each once,
  // in the order they were first changed. Returns 0 or the error reported.
  int flush();
  // Forgets every record (the unit has been written or put back).
  void clear();

  long records_written() const { return written_; }

 private:
  struct Held {
    int handle;
    int group;
    int32_t record_no;
    std::vector<uint8_t> image;
    bool changed = false;
  };
  static uint64_t key(int handle, int32_t n) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(handle)) << 32) | static_cast<uint32_t>(n);
  }
  Held* find(int handle, int32_t n);
  Held& take(int handle, int group, int32_t n, bool changed);

  std::unordered_map<uint64_t, size_t> at_;
  std::vector<Held> held_;
  std::vector<size_t> changed_;  // in the order first changed
  long written_ = 0;
};

class RunLookups {
 public:
  // The record places of the file of `handle` (its header's capacity),
  // read once. A header that cannot be the file's is reported
  // (kMsgDataFileDamaged) and its number returned.
  int places(int handle, int32_t* capacity);
  // The record of `key` (its first `length` bytes) in the index of
  // `index_handle`, found once a run: 0 when there is none. Returns 0 or
  // the search's error, reported.
  int find(int index_handle, const std::string& key, int length, int32_t* record_no);
  void clear();

 private:
  std::unordered_map<int, int32_t> places_;
  std::map<std::pair<int, std::string>, int32_t> found_;
};
