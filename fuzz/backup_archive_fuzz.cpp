// A backup's archive on damaged bytes, read as vndata verify and restore
// read one: its manifest found and parsed, every member read within the
// archive and checked against the manifest, every fault reported, nothing
// written outside the folder the files go to, nothing crashes.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/backup_manifest.h"
#include "tools/backup_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Selected s = select(data, size, 2);
  std::string error;
  Manifest manifest;
  if (s.choice == 0) {
    // The manifest's text alone.
    parse_manifest(std::string(reinterpret_cast<const char*>(s.data), s.size), manifest, error);
    return 0;
  }
  const std::string path = put_fuzz_file("archive.tar", s.data, s.size);
  if (!read_backup_manifest(path, manifest, error)) return 0;
  // Members go to one file of the scratch folder, named for nothing the
  // archive says.
  extract_backup(
      path, manifest, [](const ManifestFile&) { return fuzz_folder() + "member"; }, error);
  return 0;
}
