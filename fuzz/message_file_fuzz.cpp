// The message file and the help files on damaged bytes: every message number
// and help key the programs ask for is shown or reported, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogs/help.h"
#include "dialogs/message.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool help = data[0] & 1;
  const int number = data[1] | (data[2] & 0x7f) << 8;
  setenv("AFILES", fuzz_folder().c_str(), 1);
  unsetenv("AHELP");
  put_fuzz_file(help ? "VNPYHELP.DAT" : "UTMESSAG.DAT", data + 3, size - 3);
  FuzzConsole fuzz(data[0] & 2);
  message_pending = false;
  run_guarded([&] {
    if (help) {
      (void)show_help(number & 0x3f, number >> 6 & 0x1f, "FOMS"[data[0] >> 2 & 3], data[0] >> 4);
    } else {
      load_message_cache();
      show_message(1, number, "fuzz");
      message_pending = false;
      show_message(2, kMsgInvalidEntry, nullptr);
    }
  });
  for (auto& s : message_cache) s = MessageCacheSlot{};
  message_cache_loaded = false;
  message_pending = false;
  return 0;
}
