#include "text/number_parse.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "services/fixed_text.h"

namespace {

constexpr char kThousands = ',';
constexpr char kPoint = '.';
constexpr int kThousandsGroup = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Truncates toward zero and keeps the low bits, as a 16-bit or 32-bit store
// of the value does; a value beyond any integer is held at the nearest end.
int64_t truncate_to_integer(double v) {
  constexpr double kLimit = 9.2e18;
  if (v >= kLimit) return INT64_MAX;
  if (v <= -kLimit) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(v));
}

// The digits of the whole part, [begin, end), without their thousands
// separators; false when a separator is out of place. Separators are taken
// only as the amounts of the calculator show them: every group after the
// first holds three digits ("1,500", "12,345,678"), so "1,50" (a decimal
// comma) is not read as 150.
bool whole_digits(const char* begin, const char* end, std::string* out) {
  const char* comma = static_cast<const char*>(std::memchr(begin, kThousands, end - begin));
  if (comma == nullptr) {
    out->append(begin, end);
    return true;
  }
  int group = 0;
  bool grouped = false;
  for (const char* p = begin; p < end; ++p) {
    if (*p == kThousands) {
      if (group == 0 || (grouped && group != kThousandsGroup) || group > kThousandsGroup) {
        return false;
      }
      grouped = true;
      group = 0;
    } else {
      out->push_back(*p);
      ++group;
    }
  }
  return group == kThousandsGroup;
}

// Reads the unsigned number [begin, end): digits, thousands separators in
// the whole part, at most one point; at least one digit. Exponents and every
// other character make it not a number.
bool read_magnitude(const char* begin, const char* end, double* value) {
  const char* point = static_cast<const char*>(std::memchr(begin, kPoint, end - begin));
  const char* whole_end = point != nullptr ? point : end;
  std::string digits;
  for (const char* p = begin; p < end; ++p) {
    if (!is_digit(*p) && *p != kThousands && *p != kPoint) return false;
  }
  if (!whole_digits(begin, whole_end, &digits)) return false;
  size_t whole_count = digits.size();
  if (point != nullptr) {
    digits.push_back(kPoint);
    for (const char* p = point + 1; p < end; ++p) {
      if (!is_digit(*p)) return false;
      digits.push_back(*p);
    }
  }
  if (whole_count == 0 && (point == nullptr || point + 1 == end)) return false;
  auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value,
                                       std::chars_format::fixed);
  return error == std::errc() && last == digits.data() + digits.size();
}

}  // namespace

int parse_number(const char* text, void* destination, int type) {
  if (type != kParseInt && type != kParseLong && type != kParseDouble && type != kParseFixed) {
    return kMsgNotANumber;
  }
  const std::string copy = trim_text(std::string_view(text != nullptr ? text : ""));
  const char* begin = copy.c_str();
  const char* end = begin + copy.size();
  while (begin < end && *begin == ' ') ++begin;

  bool negative = false;
  if (end > begin && end[-1] == '-') {
    negative = true;
    --end;
  }
  if (begin < end && (*begin == '-' || *begin == '+')) {
    negative = negative || *begin == '-';
    ++begin;
  }

  double value = 0;
  if (begin < end && !read_magnitude(begin, end, &value)) return kMsgNotANumber;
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
