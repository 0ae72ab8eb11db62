// vndata's reader of a company's change log on damaged bytes: every fault
// is reported, the entries it can read are decoded, nothing is read beyond
// the file and nothing crashes; and its check against anchors, with the
// same bytes as the anchor file's text.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "payroll/change_log_entry.h"
#include "tools/change_log_tool.h"
#include "tools/record_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader reads files: the input becomes one, in the scratch folder
  // that goes with the process.
  const std::string path = put_fuzz_file("VNPY0118.DAT", data, size);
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
