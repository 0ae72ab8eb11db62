// Key decoding: any station key sequences and any typed bytes give key codes
// until the typed keys run out, never a crash.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "screen/console.h"
#include "screen/key_code.h"
#include "services/station_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte: a PC display (its keyboard turns the terminal's
  // sequences into scan codes) or a terminal station, and how many of the
  // next bytes replace the station's key sequences; the rest is typed.
  const bool pc = data[0] & 0x80;
  const size_t keys = std::min<size_t>(data[0] & 0x7f, size - 1);
  FuzzConsole fuzz(
      !pc, std::string_view(reinterpret_cast<const char*>(data + 1 + keys), size - 1 - keys));
  std::memcpy(station_record.bytes + kStationKeys, data + 1,
              std::min<size_t>(keys, kStationKeyCount * kStationSequenceWidth));
  load_key_table();
  run_guarded([&] {
    for (size_t n = 0; n <= size; ++n) translate_key(0);
  });
  clear_key_replay();
  return 0;
}
