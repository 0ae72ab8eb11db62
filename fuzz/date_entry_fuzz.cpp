// complete_date_entry on any typed text and station date: the work text
// comes back "00/00/00" or a date of the calendar that reads back as itself.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "text/calendar.h"
#include "text/work_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  char station[9] = {};
  std::memcpy(station, data, 8);
  const std::string typed(reinterpret_cast<const char*>(data + 8),
                          std::min<size_t>(size - 8, kWorkTextSize - 1));
  std::memset(work_text, 0, kWorkTextSize);
  std::memcpy(work_text, typed.data(), typed.size());
  complete_date_entry(station);
  const std::string result(work_text);
  if (result != kNoDateText) {
    const int32_t day = text_to_date(work_text);
    if (result.size() != 8 || day < 1 || day > kLastDay || result != date_to_text(day))
      __builtin_trap();
  }
  return 0;
}
