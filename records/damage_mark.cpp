#include "records/damage_mark.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos_files.h"
#include "platform/raw_files.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/run_context.h"

namespace {

constexpr int kPlaceRecordOp = 58;
constexpr int kLongestMark = 4096;

// The mark of the file of `handle` as its path names it; "" without one.
std::string mark_path_of(int handle) {
  const char* path = dos_file_path(handle);
  return path == nullptr || *path == '\0' ? std::string() : damage_mark_path(path);
}

// Marks are the record layer's own files, outside the twenty handles a
// program may hold (a posting holds nearly all of them).
int read_mark(const std::string& path) {
  int mark = -1;
  if (raw_open_reading(path.c_str(), &mark) != 0) return 0;
  std::vector<uint8_t> bytes(kLongestMark);
  int count = 0;
  const int e = raw_read(mark, 0, bytes.data(), kLongestMark, &count);
  raw_close(mark);
  // A mark that cannot be read is still a mark: the file stays refused.
  if (e != 0 || count <= 0) return kMsgChainDamaged;
  std::string what;
  const int message = parse_damage_mark(std::string(bytes.begin(), bytes.begin() + count), &what);
  return message != 0 ? message : kMsgChainDamaged;
}

}  // namespace

std::string damage_mark_path(const std::string& data_path) {
  const size_t dot = data_path.find_last_of('.');
  const size_t slash = data_path.find_last_of('/');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? data_path.substr(0, dot) : data_path) + kDamageMarkExtension;
}

int parse_damage_mark(const std::string& text, std::string* what) {
  char* end = nullptr;
  const long message = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || (message != kMsgChainDamaged && message != kMsgLineChainDamaged))
    return 0;
  std::string rest(end);
  while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  if (what != nullptr) *what = rest;
  return static_cast<int>(message);
}

int mark_file_damaged(int handle, int message, const std::string& what) {
  FileSlot* slot = slot_of(handle);
  if (slot != nullptr) slot->damage = static_cast<uint8_t>(message);
  const std::string path = mark_path_of(handle);
  if (!path.empty()) {
    char date[16] = {};
    char time[16] = {};
    static_cast<void>(file_date_time(date, time));
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "; found by %s%02d at console %d on %s %s",
                  run_context.prefix, static_cast<int>(run_context.program_number),
                  file_console_number(), date, time);
    const std::string line = std::to_string(message) + " " + what + stamp + "\n";
    int mark = -1;
    // The refusal holds in this program whether or not the mark reaches the
    // disk; the next one finds the chain broken again.
    if (raw_open(path.c_str(), true, &mark) == 0) {
      int count = 0;
      if (raw_truncate(mark, 0) == 0 &&
          raw_write(mark, 0, reinterpret_cast<const uint8_t*>(line.data()),
                    static_cast<int>(line.size()), &count) == 0) {
        static_cast<void>(raw_sync(mark));
      }
      raw_close(mark);
    }
  }
  return report_condition(kPlaceRecordOp, message, slot_file_name(handle).c_str());
}

int file_damage_mark(int handle) {
  FileSlot* slot = slot_of(handle);
  if (slot == nullptr) return 0;
  if (slot->damage == 0) {
    const std::string path = mark_path_of(handle);
    const int message = path.empty() ? 0 : read_mark(path);
    slot->damage = message == 0 ? kNoDamageMark : static_cast<uint8_t>(message);
  }
  return slot->damage == kNoDamageMark ? 0 : slot->damage;
}
