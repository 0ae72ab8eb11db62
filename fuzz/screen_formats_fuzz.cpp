// The screen format loader on a damaged file, then drawing every section it
// loaded: a damaged file is reported, never a crash.
#include <cstdint>

#include "dialogs/message.h"
#include "fuzz/fuzz_support.h"
#include "screen/screen_format.h"
#include "services/arena.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int program = data[0] % 32;
  const std::string path = put_fuzz_file("VNPYSCFM.DAT", data + 1, size - 1);
  FuzzConsole fuzz;
  message_pending = false;
  // The reports come from the cache alone: no message file is read.
  message_cache_loaded = true;
  run_guarded([&] {
    if (load_screen_formats_from(path.c_str(), "VNPYSCFM.DAT", program) != 0) return;
    for (int section = 0; section < 256; ++section) {
      if (!find_format_entry(section, 'T') && !find_format_entry(section, 'F')) continue;
      draw_section_text(section);
      int count = 0;
      (void)occurrence_count(section, &count);
      (void)show_section_values(section, 0);
      message_pending = false;
    }
  });
  free_screen_formats();
  message_cache_loaded = false;
  message_pending = false;
  return 0;
}
