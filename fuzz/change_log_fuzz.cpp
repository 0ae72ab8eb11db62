// vndata's reader of a company's change log on damaged bytes: every fault
// is reported, the entries it can read are decoded, nothing is read beyond
// the file and nothing crashes; and its check against anchors, with the
// same bytes as the anchor file's text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "payroll/change_log_entry.h"
#include "tools/change_log_tool.h"
#include "tools/record_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader reads files: the input becomes one, a file of this process.
  static const std::string path = "/tmp/vn_change_log_fuzz_" + std::to_string(::getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  RecordReader reader;
  std::string error;
  if (reader.open(path, kChangeLogRecordSize, error)) {
    size_t texts = 0;
    walk_change_log(
        reader, "VNPY0118.DAT",
        [&](int32_t, const ChangeLogEntry& e) { texts += e.text.size() + e.new_text.size(); },
        [&](const std::string& problem) { texts += problem.size(); });
    check_log_anchors(
        reader, "VNPY0118.DAT", path, [&](const std::string& problem) { texts += problem.size(); },
        [&](const std::string& note) { texts += note.size(); });
  }
  return 0;
}
