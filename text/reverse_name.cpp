/*
 * Swaps the two sides of the first comma, working from a local copy so that the result can be
 * written over the source.
 */
#include "text/reverse_name.h"

#include <cstring>

namespace {
constexpr int kShortestName = 3;
constexpr int kLongestName = 80;
}  // namespace

void reverse_name(char* text, int width) {
  if (width < kShortestName || width > kLongestName) return;
  char name[kLongestName];
  bool ended = false;
  for (int i = 0; i < width; ++i) {
    ended = ended || text[i] == '\0';
    name[i] = ended ? ' ' : text[i];
  }
  int last = width - 1;
  while (last >= 0 && name[last] == ' ') --last;
  const void* found = std::memchr(name, ',', static_cast<size_t>(width));
  if (found == nullptr) return;
  const int comma = static_cast<int>(static_cast<const char*>(found) - name);
  if (comma == 0 || name[comma - 1] == ' ') return;
  char* out = text;
  std::memcpy(out, name + comma + 1, static_cast<size_t>(last - comma));
  out += last - comma;
  *out++ = ' ';
  std::memcpy(out, name, static_cast<size_t>(comma));
  out += comma;
  // The pieces take last + 1 characters, so the count is not negative: "SMITH, JOHN" in 12 gives "
  // JOHN SMITH" and one blank.
  std::memset(out, ' ', static_cast<size_t>(text + width - out));
  text[width] = '\0';
}
