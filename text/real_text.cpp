#include "text/real_text.h"

#include <cmath>

namespace {

// 5 x 10^-k for k = 0 .. 16: added once before the digits are taken, so that
// truncating k digits rounds half up at the last one.
constexpr double kRoundingTable[17] = {5.0,  0.5,   0.05,  5e-3,  5e-4,  5e-5,  5e-6,  5e-7, 5e-8,
                                       5e-9, 5e-10, 5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16};
constexpr int kLastRoundingIndex = 16;

// A double holds about sixteen exact decimal digits; later ones are noise.
constexpr int kExactDigits = 16;

constexpr int kDefaultPrecision = 6;
constexpr int kGeExponentLow = -4;

struct TextSink {
  char* text;
  int length = 0;
  void put(char c) {
    if (length < kRealTextSize - 1) text[length++] = c;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
};

// Brings x (not negative) into [1, 10) by tenfold steps, as the digits are
// taken from it; returns the decimal exponent (0 for 0).
int normalise(double& x) {
  int n = 0;
  if (x > 0) {
    while (x < 1) {
      x *= 10;
      --n;
    }
    while (x >= 10) {
      x /= 10;
      ++n;
    }
  }
  return n;
}

}  // namespace

int convert_real(double value, char* buffer, int precision, int style) {
  TextSink out{buffer};
  if (precision < 0) precision = kDefaultPrecision;
  if (precision > kRealTextSize) precision = kRealTextSize;

  double x = value;
  if (std::isnan(x)) {
    out.put("nan");
    buffer[out.length] = '\0';
    return out.length;
  }
  if (x < 0) {
    out.put('-');
    x = -x;
  }
  if (std::isinf(x)) {
    out.put("inf");
    buffer[out.length] = '\0';
    return out.length;
  }

  int n = normalise(x);

  int k;
  if (style == kRealStyleE) {
    k = precision + 1;
  } else if (style == kRealStyleF) {
    k = n + precision + 1;
  } else {
    // No significant digit at all would show no number.
    if (precision == 0) precision = 1;
    k = precision;
    // From n == precision on, the p digits of the fixed form would end
    // before the units digit and show a wrong value.
    if (n < kGeExponentLow || n >= precision) style = kRealStyleE;
  }

  if (k >= 0) {
    double sum = x + kRoundingTable[k < kLastRoundingIndex ? k : kLastRoundingIndex];
    if (sum >= 10) {
      ++n;
      if (style != kRealStyleE) ++k;
      x = 1;
    } else {
      x = sum;
    }
  }

  // Digits written before the point; -1 when the point is already out.
  int point_after = -1;
  if (style == kRealStyleE) {
    point_after = 1;
  } else if (n < 0 && precision == 0) {
    // No decimals: the whole part only, without a dangling point.
    out.put('0');
  } else if (n < 0) {
    out.put("0.");
    int zeros = k <= 0 ? precision : -n - 1;
    for (int i = 0; i < zeros; ++i) out.put('0');
  } else {
    point_after = n + 1;
  }

  for (int i = 0; i < k && out.length < kRealTextSize - 1; ++i) {
    if (i == point_after) out.put('.');
    if (i >= kExactDigits) {
      out.put('0');
      continue;
    }
    int digit = static_cast<int>(x);
    if (digit > 9) digit = 9;
    out.put(static_cast<char>('0' + digit));
    x = (x - digit) * 10;
  }

  if (style == kRealStyleE) {
    out.put('e');
    int exponent = n;
    if (exponent < 0) {
      out.put('-');
      exponent = -exponent;
    } else {
      out.put('+');
    }
    if (exponent >= 100) out.put(static_cast<char>('0' + exponent / 100));
    out.put(static_cast<char>('0' + exponent / 10 % 10));
    out.put(static_cast<char>('0' + exponent % 10));
  }
  buffer[out.length] = '\0';
  return out.length;
}

bool fixed_digits(double magnitude, int precision, int64_t* digits) {
  constexpr int kMostDigits = 18;
  // The digits are those of floor(x * 10^p + 1/2), reached through steps
  // whose errors stay far below a quarter of the last digit while there are
  // at most twelve: away from a half, the nearest whole number is the answer.
  constexpr double kTenTo[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  constexpr double kFewDigits = 1e12;
  if (precision >= 0 && precision <= 6) {
    const double scaled = magnitude * kTenTo[precision];
    if (scaled < kFewDigits) {
      const double nearest = std::nearbyint(scaled);
      if (std::fabs(scaled - nearest) < 0.25) {
        *digits = static_cast<int64_t>(nearest);
        return true;
      }
    }
  }
  double x = magnitude;
  int n = normalise(x);
  int k = n + precision + 1;
  if (k > kMostDigits) return false;
  if (k >= 0) {
    const double sum = x + kRoundingTable[k < kLastRoundingIndex ? k : kLastRoundingIndex];
    if (sum >= 10) {
      ++k;
      x = 1;
    } else {
      x = sum;
    }
  }
  if (k > kMostDigits) return false;
  // Below 1 the text is "0." and zeros before these k digits; either way the
  // digits, read together, are the whole number.
  int64_t whole = 0;
  for (int i = 0; i < k; ++i) {
    if (i >= kExactDigits) {
      whole *= 10;
      continue;
    }
    int digit = static_cast<int>(x);
    if (digit > 9) digit = 9;
    whole = whole * 10 + digit;
    x = (x - digit) * 10;
  }
  *digits = whole;
  return true;
}
