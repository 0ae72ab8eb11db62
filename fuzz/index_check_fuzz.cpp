// A damaged index file: the record layer's structural check and its key
// search, and the data tool's walk and check of the same file in an
// installation, report what is wrong and never read past a buffer.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "records/index_check.h"
#include "records/key_index.h"
#include "services/arena.h"
#include "services/file_op.h"
#include "services/file_slot.h"
#include "services/system_state.h"
#include "tools/data_tool.h"
#include "tools/install_builder.h"

namespace {

// An installation of the demo company without employees, made once.
const std::string& installation() {
  static const std::string dir = [] {
    const std::string d = fuzz_folder() + "installation";
    InstallOptions options;
    options.source_dir = VN_SOURCE_DIR "/install";
    options.target = d;
    options.demo.employees = 3;
    std::string error;
    if (build_installation(options, error) != 0) __builtin_trap();
    return d;
  }();
  return dir;
}

void record_layer_check(const std::string& path, int node_length, const uint8_t* key) {
  std::string name = path;
  int handle = -1;
  if (file_open(name.data(), kModeShared, &handle) != kFopOk) return;
  FileSlot* slot = slot_of(handle);
  if (slot) {
    slot->record_length = static_cast<uint16_t>(node_length);
    check_index(handle);
    uint8_t buffer[kMaxKeyLength] = {};
    std::memcpy(buffer, key, 8);
    for (int mode : {kFindEqual, kFindNext, kFindPrior}) {
      // A record number above 0 when found, a status and no record when
      // not, whatever the file holds.
      const FoundRecord f = find_key(buffer, 6, mode, handle);
      if (f.found() ? f.record <= 0 : f.record != 0) __builtin_trap();
    }
    *slot = FileSlot{};
  }
  (void)file_close(handle);  // only read
  arena_reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  // Two bytes of node length (the slot's record length), eight of a key to
  // search for, then the file.
  const int node_length = 16 + (data[0] << 8 | data[1]) % 1024;
  const uint8_t* key = data + 2;
  const std::string& dir = installation();
  system_checked = true;
  FuzzConsole fuzz;
  const std::string path = dir + "/data/VNPY0102.DAT";
  std::filesystem::remove(path);
  put_fuzz_file("index.dat", data + 10, size - 10);
  std::filesystem::copy_file(fuzz_folder() + "index.dat", path);
  run_guarded([&] { record_layer_check(path, node_length, key); });
  std::ostringstream out, err;
  walk_index(dir, 2, "01", out, err);
  // The whole check reads every file: one input in four.
  if ((data[0] & 0xc0) == 0xc0) {
    CheckOptions options;
    options.totals = true;
    check_company(dir, options, out);
  }
  return 0;
}
