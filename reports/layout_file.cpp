/*
 * Finds and opens a print layout file, checks its record count and looks up the name of one
 * layout. The company's file is tried first, and the "00" default only when that one is not found.
 * The name lookup borrows layout_list_handle when it is open, else opens and closes a file itself;
 * the count from the header then bounds its search.
 */
#include "reports/layout_file.h"

#include <cstdint>
#include <cstring>

#include "records/record_search.h"
#include "reports/layout_record.h"
#include "reports/print_layout.h"
#include "services/big_endian.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/run_context.h"
#include "services/system_state.h"
#include "text/format.h"

namespace {

constexpr int kPlaceLayoutName = 52;
constexpr Status kMsgNoLayout{55};
constexpr int kHeaderLastRecord = 12;
constexpr int kNameSize = 160;
// Keeps a record's byte offset within 32 bits: record 59652322 starts at 2147483592, just below
// INT32_MAX.
constexpr int32_t kMaxLayoutRecords = INT32_MAX / kLayoutRecordSize - 1;

std::string layout_file_name(const char* dir, const char* prefix, const char* company) {
  char name[kNameSize];
  format_text(name, "%4s%2sPL.DAT", prefix, company);
  return std::string(dir) + name;
}

}  // namespace

int layout_list_handle = -1;

Status open_layout_file(const char* prefix, const char* company, int* handle, std::string* name) {
  *name = layout_file_name(user_dir(), prefix, company);
  // file_open gets a writable copy, and what it holds afterwards reaches `name` only on success;
  // after a failure `name` is still the name as built.
  std::string path = *name;
  Status status = file_open(path.data(), kModeShared, handle);
  if (status == kFopOk) {
    *name = path;
    return kOk;
  }
  // Any failure other than not found ends here, so the default never stands in for a company file
  // that exists but would not open.
  if (status != kFopNotFound) return status;
  *name = layout_file_name(files_dir(), prefix, "00");
  path = *name;
  status = file_open(path.data(), kModeShared, handle);
  if (status == kFopOk) *name = path;
  return status;
}

Status read_layout_count(int handle, int32_t* count) {
  uint8_t header[kLayoutFileHeaderSize];
  Status status = file_read(header, 0, kLayoutFileHeaderSize, handle);
  if (status != kFopOk) return status;
  *count = get_be32s(header + kHeaderLastRecord);
  // A count of 0 passes, so callers have to skip the search of records 1 to 0 themselves.
  if (*count < 0 || *count > kMaxLayoutRecords) return kFopShort;
  return kOk;
}

// `name` needs 17 bytes: 16 from the record and the NUL. It is emptied first, so every failure
// leaves an empty string.
Status layout_name(const char* prefix, const char* company, int layout_number, char* name) {
  name[0] = '\0';
  int handle = layout_list_handle;
  bool own = handle < 0;
  if (own) {
    std::string file;
    Status status = open_layout_file(prefix, company, &handle, &file);
    if (status != kFopOk) return report_condition(kPlaceLayoutName, status, file.c_str());
  }
  int32_t count = 0;
  Status status = read_layout_count(handle, &count);
  if (status == kFopOk) {
    const uint8_t key[3] = {run_context.program_number, static_cast<uint8_t>(layout_number), 0};
    uint8_t record[kLayoutRecordSize];
    // The range is tested because the key holds the number in one byte: 300 would become 44 and
    // find another layout.
    const FoundRecord found = layout_number < 1 || layout_number > 255 || count == 0
                                  ? FoundRecord{0, kErrKeyNotFound}
                                  : search_first(1, count, key, sizeof key, record,
                                                 kLayoutRecordSize, 0, handle, kPlaceLayoutName, 0);
    // A key that is not found becomes message 55 below; other search failures keep their own
    // status.
    if (!found.found() && found.status != kErrKeyNotFound) {
      status = found.status;
    } else if (!found.found() || record[kDiskLaySubLine] != 0 ||
               record[kDiskLayType] != kItemHeader) {
      status = kMsgNoLayout;
    } else {
      std::memcpy(name, record + kLayName, kLayNameWidth);
      name[kLayNameWidth] = '\0';
    }
  }
  if (own) (void)file_close(handle);  // only read
  return status;
}
