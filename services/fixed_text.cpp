/*
 * Converts between blank-padded record fields and ordinary strings, and compares the two without
 * building a padded copy.
 */
#include "services/fixed_text.h"

#include <cstring>

void pad_text(uint8_t* dst, size_t width, std::string_view text) {
  size_t n = text.size() < width ? text.size() : width;
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, ' ', width - n);
}

std::string trim_text(const uint8_t* src, size_t width) {
  // The NUL is looked for first and blanks are dropped only before it: "AB", a blank, a NUL and
  // "CD" give "AB".
  size_t n = 0;
  while (n < width && src[n] != 0) ++n;
  while (n > 0 && src[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(src), n);
}

std::string trim_text(std::string_view text) {
  return trim_text(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int compare_text(const uint8_t* src, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) {
    // Blanks stand in past the end of `text`, and text beyond `width` is ignored. A NUL in the
    // field sorts below a blank.
    uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
    if (src[i] != c) return src[i] < c ? -1 : 1;
  }
  return 0;
}

void bounded_copy(char* dst, size_t size, const char* src) {
  size_t n = strnlen(src, size - 1);
  std::memmove(dst, src, n);
  dst[n] = '\0';
}
