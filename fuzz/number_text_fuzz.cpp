// The number texts built directly (the rounding without its six-decimal
// text, the field texts without the formatter's engine) against the forms
// they replace, on any value: the same bits, the same bytes.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/number_text_reference.h"
#include "text/number_text.h"

namespace {

// The value: any bits, or a decimal text of the input's digits (the amounts
// a payroll holds, where the rounding matters most).
double value_of(const Selected& in, size_t* used) {
  if (in.choice == 0) {
    double v = 0;
    *used = in.size < sizeof v ? in.size : sizeof v;
    std::memcpy(&v, in.data, *used);
    return v;
  }
  std::string text;
  size_t i = 0;
  for (; i < in.size && i < 20; ++i) {
    const int d = in.data[i] % 12;
    if (d == 11) break;
    text += d == 10 ? '.' : static_cast<char>('0' + d);
  }
  *used = i;
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return in.choice == 2 ? -v : v;
}

[[noreturn]] void differ(const char* what, double value, const std::string& got,
                         const std::string& want) {
  std::fprintf(stderr, "%s of %a: '%s' against '%s'\n", what, value, got.c_str(), want.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Selected in = select(data, size, 3);
  size_t used = 0;
  const double value = value_of(in, &used);
  const uint8_t* p = in.data + used;
  const size_t left = in.size - used;
  const int decimals = left > 0 ? p[0] : 2;
  const int modes[] = {'N', 'U', 'T', 'X'};
  const int mode = modes[left > 1 ? p[1] % 4 : 0];
  const int width = left > 2 ? p[2] % 40 : 12;
  const int format_byte = left > 3 ? p[3] : 2;

  double fast = value;
  double text = value;
  round_decimal(fast, decimals, mode);
  round_decimal_through_text(text, decimals, mode);
  if (std::memcmp(&fast, &text, sizeof fast) != 0) {
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%a", fast);
    std::snprintf(b, sizeof b, "%a", text);
    differ("round_decimal", value, a, b);
  }
  // Rounded again, as a shown amount is after its rounding to four.
  const int again = left > 4 ? p[4] : 4;
  round_decimal(fast, again, 'N');
  round_decimal_through_text(text, again, 'N');
  if (std::memcmp(&fast, &text, sizeof fast) != 0) {
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%a", fast);
    std::snprintf(b, sizeof b, "%a", text);
    differ("round_decimal again", value, a, b);
  }
  char buffer[512];
  format_amount(fast, buffer, width, format_byte, mode);
  const std::string shown = engine_form::amount(text, width, format_byte, mode);
  if (shown != buffer) differ("format_amount of a rounded value", fast, buffer, shown);
  format_amount(value, buffer, width, format_byte, mode);
  const std::string amount = engine_form::amount(value, width, format_byte, mode);
  if (amount != buffer) differ("format_amount", value, buffer, amount);

  int32_t whole = 0;
  std::memcpy(&whole, &value, sizeof whole);
  format_int(whole, buffer, width % 16, format_byte);
  const std::string small =
      engine_form::count(static_cast<int16_t>(whole), width % 16, format_byte, false);
  if (small != buffer) differ("format_int", whole, buffer, small);
  format_long(whole, buffer, width % 16, format_byte);
  const std::string large = engine_form::count(whole, width % 16, format_byte, true);
  if (large != buffer) differ("format_long", whole, buffer, large);
  return 0;
}
