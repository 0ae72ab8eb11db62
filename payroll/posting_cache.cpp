/*
 * Keeps in memory the record images a unit of work has read or changed, and the capacities and
 * index searches a run has already looked up. A record travels through its file's record buffer:
 * get fills the buffer, the caller edits it there, and put copies it into the held image. Until
 * flush writes the changed images the files still show the old values, so a step that reads around
 * get misses them.
 */
#include "payroll/posting_cache.h"

#include <cstring>

#include "dialogs/message.h"
#include "records/catalogue.h"
#include "records/data_file_header.h"
#include "records/key_index.h"
#include "records/record_op.h"
#include "services/file_slot.h"

namespace {

// Where the record image of `group` starts in `handle`'s record buffer, and
// how long it is; null when the file has no such view.
uint8_t* view_of(int handle, int group, size_t* length) {
  FileSlot* slot = slot_of(handle);
  FieldDesc* view = find_field(group, 0, handle);
  if (slot == nullptr || view == nullptr) return nullptr;
  *length = slot->record_length;
  return field_data(*view);
}

}  // namespace

// at_ holds positions in held_, not pointers, because held_ moves its elements as it grows. For
// the same reason the pointer returned here is good only until take adds another record.
UnitRecords::Held* UnitRecords::find(int handle, int32_t n) {
  auto it = at_.find(key(handle, n));
  return it == at_.end() ? nullptr : &held_[it->second];
}

// Copies what the file's buffer holds at this moment, so it must be called before another record
// of that file is read. The changed mark is not taken off here: a record put twice and then held
// stands once in changed_, with its newest image.
UnitRecords::Held& UnitRecords::take(int handle, int group, int32_t n, bool changed) {
  Held* h = find(handle, n);
  if (h == nullptr) {
    at_[key(handle, n)] = held_.size();
    held_.push_back(Held{handle, group, n, {}, false});
    h = &held_.back();
  }
  size_t length = 0;
  const uint8_t* view = view_of(handle, group, &length);
  if (view != nullptr) h->image.assign(view, view + length);
  h->group = group;
  if (changed && !h->changed) {
    h->changed = true;
    changed_.push_back(at_[key(handle, n)]);
  }
  return *h;
}

int UnitRecords::get(int handle, int group, int32_t n) {
  if (const Held* h = find(handle, n)) {
    size_t length = 0;
    uint8_t* view = view_of(handle, group, &length);
    if (view == nullptr || h->image.size() != length) {
      return record_op(group, n, handle, kOpGet);
    }
    std::memcpy(view, h->image.data(), length);
    return 0;
  }
  int32_t record_no = n;
  const int r = record_op(group, record_no, handle, kOpGet);
  if (r == 0) take(handle, group, n, false);
  return r;
}

void UnitRecords::put(int handle, int group, int32_t n) { take(handle, group, n, true); }

void UnitRecords::hold(int handle, int group, int32_t n) { take(handle, group, n, false); }

int UnitRecords::flush() {
  for (size_t i : changed_) {
    const Held& h = held_[i];
    // Read first, so that the record layer's previous values are the
    // record's own (no key of it is moved), then written whole.
    int32_t n = h.record_no;
    int r = record_op(h.group, n, h.handle, kOpGet);
    size_t length = 0;
    uint8_t* view = view_of(h.handle, h.group, &length);
    if (r == 0 && view != nullptr && h.image.size() == length) {
      std::memcpy(view, h.image.data(), length);
      r = record_op(h.group, n, h.handle, kOpPut);
      ++written_;
    }
    // Stopping here leaves the held images and the list as they were, with the earlier records
    // already written.
    if (r != 0) return r;
  }
  clear();
  return 0;
}

void UnitRecords::clear() {
  at_.clear();
  held_.clear();
  changed_.clear();
}

int RunLookups::places(int handle, int32_t* capacity) {
  auto it = places_.find(handle);
  if (it != places_.end()) {
    *capacity = it->second;
    return 0;
  }
  DataFileHeader header;
  int r = read_header(header, handle);
  if (r != 0) return show_message(kPlaceRecordOp, r, slot_file_name(handle).c_str());
  // A capacity beyond the file would be read past its end.
  if (!data_header_sound(header) ||
      (header.capacity > 0 && !file_holds_record(header.capacity, handle))) {
    return show_message(kPlaceRecordOp, kMsgDataFileDamaged, slot_file_name(handle).c_str());
  }
  // Stored only after both checks, so a bad header is reported again at each request. A capacity
  // of 0 passes.
  places_[handle] = header.capacity;
  *capacity = header.capacity;
  return 0;
}

// A miss is remembered as 0 and not searched again; a failed search is not remembered. A key
// shorter than length is filled up with zero bytes, and length must not exceed kMaxKeyLength.
int RunLookups::find(int index_handle, const std::string& key, int length, int32_t* record_no) {
  const auto at = std::make_pair(index_handle, key.substr(0, static_cast<size_t>(length)));
  auto it = found_.find(at);
  if (it != found_.end()) {
    *record_no = it->second;
    return 0;
  }
  *record_no = 0;
  uint8_t search[kMaxKeyLength] = {};
  std::memcpy(search, at.second.data(), at.second.size());
  const FoundRecord n = find_key(search, length, kFindEqual, index_handle);
  if (!n.found() && n.status != kErrKeyNotFound) {
    return show_message(kPlaceFindKey, n.status, slot_file_name(index_handle).c_str());
  }
  if (n.found()) *record_no = n.record;
  found_[at] = *record_no;
  return 0;
}

void RunLookups::clear() {
  places_.clear();
  found_.clear();
}
