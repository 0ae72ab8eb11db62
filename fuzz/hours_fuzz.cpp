// parse_hours and check_hours_text on any text, with the hours stored as
// decimal hours or as hours and minutes.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "payroll/control_record.h"
#include "payroll/hours.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Selected in = select(data, size, 4);
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);
  control_record.hours_stored_hmm = in.choice & 1;
  control_record.hours_shown_hmm = in.choice & 2;
  const double hours = parse_hours(text.c_str());
  if (check_hours_text(text.c_str()) == 0 && !std::isfinite(hours)) __builtin_trap();
  return 0;
}
