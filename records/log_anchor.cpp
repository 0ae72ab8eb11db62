#include "records/log_anchor.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/raw_files.h"
#include "platform/system_log.h"
#include "records/journal.h"
#include "records/log_file.h"
#include "records/record_op.h"
#include "services/error_map.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/system_state.h"

namespace {

// The tail of an anchor file a station reads before it appends: the lines
// of the units since the log was last written lie there.
constexpr int64_t kTailBytes = 64 * 1024;

// A log the unit in hand has appended to, and the head it leaves.
struct Pending {
  std::string anchor_file;
  std::string log_path;
  int32_t record = 0;
  uint64_t checksum = 0;
  bool announced = false;  // its P line is written
};
std::vector<Pending> pending;

std::string anchor_file_of(int log_handle) {
  const char* path = dos_file_path(log_handle);
  return anchor_path(anchor_dir(), path != nullptr ? path : "");
}

Pending* pending_of(const std::string& anchor_file) {
  for (Pending& p : pending) {
    if (p.anchor_file == anchor_file) return &p;
  }
  return nullptr;
}

// The anchor files are the record layer's own, outside the twenty handles
// a program may hold (a posting holds nearly all of them).
bool read_tail(const std::string& path, std::string* text) {
  int file = -1;
  if (raw_open_reading(path.c_str(), &file) != 0) return false;
  int64_t size = 0;
  if (raw_size(file, &size) != 0) size = 0;
  const int64_t from = size > kTailBytes ? size - kTailBytes : 0;
  std::string bytes(static_cast<size_t>(size - from), '\0');
  int count = 0;
  if (raw_read(file, from, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
               &count) != 0) {
    count = 0;
  }
  raw_close(file);
  bytes.resize(count > 0 ? static_cast<size_t>(count) : 0);
  // A tail that begins inside a line begins at the next whole one.
  if (from > 0) {
    const size_t line = bytes.find('\n');
    bytes.erase(0, line == std::string::npos ? bytes.size() : line + 1);
  }
  *text = bytes;
  return true;
}

// Appends `text` to the anchor file at `path`, synced when `sync`. Returns
// 0 or the system error.
int append_line(const std::string& path, const std::string& text, bool sync) {
  int file = -1;
  int e = raw_open(path.c_str(), true, &file);
  if (e != 0) return e;
  int64_t end = 0;
  e = raw_size(file, &end);
  int count = 0;
  if (e == 0) {
    e = raw_write(file, end, reinterpret_cast<const uint8_t*>(text.data()),
                  static_cast<int>(text.size()), &count);
  }
  if (e == 0 && count != static_cast<int>(text.size())) e = EIO;
  if (e == 0 && sync) e = raw_sync(file);
  raw_close(file);
  return e;
}

std::string line_of(char kind, int32_t record, uint64_t checksum) {
  char text[64];
  std::snprintf(text, sizeof text, "%c %ld %016" PRIx64, kind, static_cast<long>(record), checksum);
  return text;
}

// Who writes the unit, and when: for a P line.
std::string stamp() {
  char date[16] = {};
  char time[16] = {};
  static_cast<void>(file_date_time(date, time));
  char text[96];
  std::snprintf(text, sizeof text, " %d %s%02d %s %s", file_console_number(), run_context.prefix,
                static_cast<int>(run_context.program_number), date, time);
  return text;
}

// A write of the anchor file that failed (system error `e`), named here:
// the unit's own files are not what failed. Returns the error reported.
int report_anchor_failure(const std::string& file, int e) {
  const int error = map_error(kFileOpWrite, e);
  const std::string name = file.substr(file.find_last_of('/') + 1);
  return report_condition(kPlaceRecordOp, error, name.c_str());
}

}  // namespace

std::string anchor_path(const std::string& folder, const std::string& log_path) {
  std::string name = log_path.substr(log_path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return folder + name + kAnchorExtension;
}

std::vector<LogAnchor> parse_anchors(const std::string& text) {
  std::vector<LogAnchor> anchors;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 4 || std::strchr("PARB", line[0]) == nullptr || line[1] != ' ') continue;
    char* after = nullptr;
    const long record = std::strtol(line.c_str() + 2, &after, 10);
    if (after == line.c_str() + 2 || *after != ' ') continue;
    char* sum_end = nullptr;
    const unsigned long long sum = std::strtoull(after + 1, &sum_end, 16);
    if (sum_end != after + 1 + 16) continue;
    LogAnchor a;
    a.kind = line[0];
    a.record = static_cast<int32_t>(record);
    a.checksum = sum;
    a.rest = std::string(sum_end);
    anchors.push_back(a);
  }
  return anchors;
}

bool head_anchored(const std::vector<LogAnchor>& anchors, int32_t highest, uint64_t checksum) {
  if (anchors.empty()) return true;
  // The log ends where its last unit written left it, or where a unit
  // announced since then left it (its station stopped before saying so).
  for (auto it = anchors.rbegin(); it != anchors.rend(); ++it) {
    const bool here = it->record == highest && it->checksum == checksum;
    if (it->kind == 'P' && here) return true;
    if (it->kind == 'A' || it->kind == 'B') return here;
  }
  return false;
}

int append_anchor(const std::string& path, char kind, int32_t record, uint64_t checksum,
                  bool sync) {
  return append_line(path, line_of(kind, record, checksum) + "\n", sync);
}

int anchor_check_head(int log_handle, int32_t highest, uint64_t checksum) {
  const std::string file = anchor_file_of(log_handle);
  // The unit's later appends go on from its own.
  if (pending_of(file) != nullptr) return 0;
  std::string text;
  if (!read_tail(file, &text) || parse_anchors(text).empty()) {
    // The first anchor, of a new log or of one kept before anchors were:
    // it is anchored from here on.
    const int e = append_line(file, line_of('B', highest, checksum) + "\n", journal_sync());
    return e == 0 ? 0 : report_anchor_failure(file, e);
  }
  return head_anchored(parse_anchors(text), highest, checksum) ? 0 : kMsgLogDamaged;
}

void anchor_note(int log_handle, int32_t highest, uint64_t checksum) {
  const std::string file = anchor_file_of(log_handle);
  Pending* p = pending_of(file);
  if (p == nullptr) {
    pending.push_back(Pending{});
    p = &pending.back();
    p->anchor_file = file;
    const char* path = dos_file_path(log_handle);
    p->log_path = path != nullptr ? path : "";
  }
  p->record = highest;
  p->checksum = checksum;
}

int anchor_unit_writing() {
  for (Pending& p : pending) {
    const int e = append_line(p.anchor_file, line_of('P', p.record, p.checksum) + stamp() + "\n",
                              journal_sync());
    if (e != 0) return report_anchor_failure(p.anchor_file, e);
    p.announced = true;
  }
  return 0;
}

void anchor_unit_written() {
  for (const Pending& p : pending) {
    const std::string line = line_of('A', p.record, p.checksum);
    // The line confirms what the P line announced, which covers the unit
    // whether or not this one reaches the disk.
    static_cast<void>(append_line(p.anchor_file, line + "\n", false));
    const std::string logged = "change log " + p.log_path + ": " + line + stamp();
    system_log_line(logged.c_str());
  }
  pending.clear();
}

void anchor_unit_put_back() {
  for (const Pending& p : pending) {
    if (p.announced) {
      static_cast<void>(
          append_line(p.anchor_file, line_of('R', p.record, p.checksum) + "\n", false));
    }
  }
  pending.clear();
}
