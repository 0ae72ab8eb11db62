#include "text/number_parse.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "services/fixed_text.h"
#include "text/work_text.h"

namespace {

constexpr int kParseTextSize = kWorkTextSize;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Truncates toward zero and keeps the low bits, as a 16-bit or 32-bit store
// of the value does; a value beyond any integer is held at the nearest end.
int64_t truncate_to_integer(double v) {
  constexpr double kLimit = 9.2e18;
  if (v >= kLimit) return INT64_MAX;
  if (v <= -kLimit) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(v));
}

}  // namespace

int parse_number(const char* text, void* destination, int type) {
  if (type != kParseInt && type != kParseLong && type != kParseDouble && type != kParseFixed) {
    return kMsgNotANumber;
  }
  size_t length = text != nullptr ? strnlen(text, kParseTextSize - 1) : 0;
  std::string copy = trim_text(std::string_view(text != nullptr ? text : "", length));
  const char* p = copy.c_str();
  while (*p == ' ') ++p;

  char first = *p;
  if (first != '\0' && first != '+' && first != '-' && first != '.' && !is_digit(first)) {
    return kMsgNotANumber;
  }
  bool negative = false;
  if (!copy.empty() && copy.back() == '-') {
    negative = true;
    copy.pop_back();
  }
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }

  double value = 0;
  if (*p != '\0') {
    if (*p != '.' && !is_digit(*p)) return kMsgNotANumber;
    auto [end, error] = std::from_chars(p, copy.data() + copy.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) return kMsgNotANumber;
    if (error != std::errc()) value = 0;
  }
  if (negative) value = -value;

  if (type == kParseInt) {
    int16_t v = static_cast<int16_t>(truncate_to_integer(value));
    std::memcpy(destination, &v, sizeof v);
  } else if (type == kParseLong) {
    int32_t v = static_cast<int32_t>(truncate_to_integer(value));
    std::memcpy(destination, &v, sizeof v);
  } else {
    std::memcpy(destination, &value, sizeof value);
  }
  return 0;
}

int parse_int(const char* text, int16_t* destination) {
  return parse_number(text, destination, kParseInt);
}

int parse_long(const char* text, int32_t* destination) {
  return parse_number(text, destination, kParseLong);
}

int parse_double(const char* text, double* destination) {
  return parse_number(text, destination, kParseDouble);
}
