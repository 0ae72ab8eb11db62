/*
 * Turns a path index into directory text: each lookup opens the table, checks the index against
 * its header, reads one record and closes again, keeping nothing cached. A missing table is
 * created on the way, and the lookup goes on through the creating handle.
 */
#include "records/path_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/data_file_header.h"
#include "services/failure_report.h"
#include "services/file_op.h"
#include "services/system_state.h"

int path_table_reads = 0;

PathRecord make_path_record(std::string_view directory) {
  PathRecord r{};
  // At most 51 bytes are copied, so the zeroed last byte still ends the text; a longer directory
  // is cut.
  size_t n = std::min(directory.size(), static_cast<size_t>(kPathRecordSize - 1));
  std::memcpy(r.data(), directory.data(), n);
  return r;
}

namespace {

// A new table holds only its header: next free 1, everything else 0.
Status create_path_table(char* name, int* handle) {
  Status rc = file_create(name, kModeExclusive, handle);
  if (rc != 0) return rc;
  uint8_t record0[kPathRecordSize] = {};
  encode_header(DataFileHeader{}, record0);
  rc = file_write(record0, 0, kPathRecordSize, *handle);
  if (rc != 0) {
    (void)file_close(*handle);  // the write's failure is the answer
    *handle = -1;
  }
  return rc;
}

}  // namespace

Status path_lookup(int index, char* directory) {
  directory[0] = '\0';
  std::string path = std::string(user_dir()) + kPathTableName;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  Status rc = file_open(name.data(), kModeShared, &handle);
  // A new table's highest record is 0, so this lookup ends in kNoSuchPath for any index.
  if (rc == kFopNotFound) rc = create_path_table(name.data(), &handle);
  if (rc != 0) return report_condition(kPlacePathTable, rc, kPathTableName);

  ++path_table_reads;
  DataFileHeader header;
  rc = read_header(header, handle);
  // Record 0 is the header, so indexes start at 1.
  if (rc == 0 && index > 0 && index <= header.highest_record) {
    uint8_t record[kPathRecordSize];
    rc = file_read(record, index, kPathRecordSize, handle);
    if (rc == 0) {
      std::memcpy(directory, record, kPathRecordSize);
      directory[kPathRecordSize - 1] = '\0';
    }
  } else if (rc == 0) {
    rc = kNoSuchPath;
  }
  // A table made just now had its header written through this handle.
  const Status closed = file_close(handle);
  // An earlier error outranks the close's; if only the close fails, the directory is already
  // filled in.
  return rc != 0 ? rc : closed;
}
