/*
 * Turns a printf-like format and its arguments into text, either in a buffer or one character at a
 * time through an output routine. format_to and vformat_text each set up an Engine for their
 * destination and pass it to run_engine, which reads a conversion, makes text of the argument and
 * lets justify pad it. The buffer's size is not known here, so the caller must provide room for
 * the whole result and its closing NUL.
 */
#include "text/format.h"

#include <cstdint>
#include <cstring>

#include "text/real_text.h"

namespace {

// Width and precision are 16-bit values; longer digit strings are held there.
constexpr int kMaxWidth = 32767;
// Differs from a precision of 0, which is a real limit: "%.0s" prints no characters.
constexpr int kNoLimit = -1;
constexpr int kIntegerTextSize = 24;

struct Conversion {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = kNoLimit;
  bool has_precision = false;
  bool is_long = false;
  char kind = 0;
};

// Moves the caller's pointer past the digits and gives 0 when there are none. Holding the value at
// each digit keeps the multiplication from overflowing, however long the string.
int read_count(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > kMaxWidth) value = kMaxWidth;
    ++p;
  }
  return value;
}

// Digits of `value` in `base`, from the right, into the end of `text`.
// Returns the first character of the digits.
char* unsigned_text(uint32_t value, int base, char* end, bool negative) {
  static const char kDigits[] = "0123456789abcdef";
  char* p = end;
  *p = '\0';
  // Runs at least once, so that 0 gives "0" and not an empty text.
  do {
    *--p = kDigits[value % base];
    value /= base;
  } while (value != 0);
  // The sign is part of the text before justify pads it, so "%05d" of -42 gives "00-42".
  if (negative) *--p = '-';
  return p;
}

// Where the produced characters go: one call of the output routine each,
// or straight into a buffer (format_text), which is the same text.
class Engine {
 public:
  Engine(FormatOutput out, void* context) : out_(out), context_(context) {}
  explicit Engine(char* buffer) : direct_(buffer) {}

  void emit(int ch) {
    if (direct_ != nullptr) {
      *direct_++ = static_cast<char>(ch & 0xff);
    } else {
      out_(ch & 0xff, context_);
    }
    ++count_;
  }

  void emit_run(int ch, int n) {
    if (n <= 0) return;
    // emit does the counting on this path; the direct path below adds n in one step.
    if (direct_ == nullptr) {
      for (int i = 0; i < n; ++i) emit(ch);
      return;
    }
    std::memset(direct_, ch & 0xff, static_cast<size_t>(n));
    direct_ += n;
    count_ += n;
  }

  void emit_text(const char* text, int n) {
    if (direct_ == nullptr) {
      for (int i = 0; i < n; ++i) emit(static_cast<unsigned char>(text[i]));
      return;
    }
    std::memcpy(direct_, text, static_cast<size_t>(n));
    direct_ += n;
    count_ += n;
  }

  void justify(const Conversion& c, const char* text, int fill) {
    // A precision bounds the read too: "%.60s" may point at a slot of 60
    // characters that has no NUL.
    int length = c.precision != kNoLimit ? static_cast<int>(strnlen(text, c.precision))
                                         : static_cast<int>(std::strlen(text));
    const int pad = c.width > length ? c.width - length : 0;
    // Padding on the right is always blanks, so "%-05d" of 42 gives "42" and three blanks. The run
    // conversions ignore '-', since their padding is the output itself.
    if (!c.left || c.kind == 'r' || c.kind == 'R') {
      emit_run(fill, pad);
      emit_text(text, length);
    } else {
      emit_text(text, length);
      emit_run(' ', pad);
    }
  }

  int count() const { return count_; }
  char* end() const { return direct_; }

 private:
  FormatOutput out_ = nullptr;
  void* context_ = nullptr;
  // Doubles as the switch between the two destinations: null means the output routine is used.
  char* direct_ = nullptr;
  int count_ = 0;
};

int run_engine(Engine& engine, const char* format, va_list args);

}  // namespace

int format_to(FormatOutput out, void* context, const char* format, va_list args) {
  Engine engine(out, context);
  return run_engine(engine, format, args);
}

namespace {

int run_engine(Engine& engine, const char* format, va_list args) {
  if (format == nullptr) return 0;
  va_list ap;
  // Reads from a copy, so the caller's list stays where it was and the caller still ends it.
  va_copy(ap, args);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      engine.emit(static_cast<unsigned char>(*p));
      continue;
    }
    ++p;
    Conversion c;
    // The parts are accepted in one order only. In "%0-5d" the '-' is taken as the conversion
    // character and "5d" is printed as plain text.
    if (*p == '-') {
      c.left = true;
      ++p;
    }
    if (*p == '0') {
      c.zero = true;
      ++p;
    }
    if (*p == '*') {
      // A negative width from the argument gives no padding; it does not switch to left alignment.
      c.width = static_cast<int16_t>(va_arg(ap, int));
      ++p;
    } else {
      c.width = read_count(p);
    }
    if (*p == '.') {
      ++p;
      c.has_precision = true;
      if (*p == '*') {
        c.precision = static_cast<int16_t>(va_arg(ap, int));
        ++p;
      } else {
        c.precision = read_count(p);
      }
      if (c.precision < 0) {
        c.precision = kNoLimit;
        c.has_precision = false;
      }
    }
    if (*p == 'l') {
      c.is_long = true;
      ++p;
    }
    c.kind = *p;
    // A format that ends inside a conversion stops here, before the loop can step past the NUL.
    if (c.kind == '\0') break;

    int fill = c.zero ? '0' : ' ';
    char integer[kIntegerTextSize];
    char* end = integer + kIntegerTextSize - 1;
    switch (c.kind) {
      case 'd': {
        // Without 'l' only the low 16 bits count, so 40000 prints as -25536.
        int32_t v = c.is_long ? static_cast<int32_t>(va_arg(ap, int))
                              : static_cast<int16_t>(va_arg(ap, int));
        // Negating as unsigned also works for -2147483648, whose magnitude does not fit an
        // int32_t.
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        engine.justify(c, unsigned_text(magnitude, 10, end, v < 0), fill);
        break;
      }
      case 'u':
      case 'o':
      case 'x': {
        uint32_t v = c.is_long ? static_cast<uint32_t>(va_arg(ap, int))
                               : static_cast<uint16_t>(va_arg(ap, int));
        int base = c.kind == 'u' ? 10 : c.kind == 'o' ? 8 : 16;
        engine.justify(c, unsigned_text(v, base, end, false), fill);
        break;
      }
      case 'c': {
        // A character of value 0 makes an empty text, so only the padding is produced.
        char text[2] = {static_cast<char>(va_arg(ap, int) & 0xff), '\0'};
        engine.justify(c, text, fill);
        break;
      }
      case 's': {
        const char* text = va_arg(ap, const char*);
        engine.justify(c, text != nullptr ? text : "", fill);
        break;
      }
      case 'e':
      case 'f':
      case 'g': {
        double v = va_arg(ap, double);
        char text[kRealTextSize];
        int style = c.kind == 'e' ? kRealStyleE : c.kind == 'f' ? kRealStyleF : kRealStyleG;
        convert_real(v, text, c.has_precision ? c.precision : -1, style);
        // The precision is already used up by convert_real. Left in place, it would make justify
        // cut "3.14" from "%.2f" down to "3.".
        Conversion whole = c;
        whole.precision = kNoLimit;
        engine.justify(whole, text, fill);
        break;
      }
      case 'r':
      case 'R': {
        // Repeats the argument's character over the width: "%5r" with '*' gives five stars. With
        // "%*r" the width is taken first, then the character.
        int run = va_arg(ap, int) & 0xff;
        engine.justify(c, "", run);
        break;
      }
      default: {
        // An unknown conversion prints its own character and takes no argument, which is also how
        // "%%" gives '%'.
        char text[2] = {c.kind, '\0'};
        engine.justify(c, text, fill);
        break;
      }
    }
  }
  va_end(ap);
  return engine.count();
}

}  // namespace

int vformat_text(char* buffer, const char* format, va_list args) {
  Engine engine(buffer);
  // Must run before the NUL is stored, because it moves the engine's end. The count leaves the NUL
  // out, and a null format gives an empty text.
  const int count = run_engine(engine, format, args);
  *engine.end() = '\0';
  return count;
}

int format_text(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int count = vformat_text(buffer, format, args);
  va_end(args);
  return count;
}
