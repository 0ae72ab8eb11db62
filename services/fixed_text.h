#pragma once
// Fixed-width texts of file records: blank-padded to their width on the
// file, NUL-terminated when read. One routine pads, one trims, one compares.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes `text` into `dst` of `width` bytes, blank-padded, cut at `width`.
void pad_text(uint8_t* dst, size_t width, std::string_view text);

// The field of `width` bytes at `src` up to its first NUL, without trailing
// blanks.
std::string trim_text(const uint8_t* src, size_t width);
// The same for a text in memory (an edit buffer, a key shown).
std::string trim_text(std::string_view text);

// Compares the field of `width` bytes at `src` with `text` padded to that
// width: <0, 0 or >0 as memcmp.
int compare_text(const uint8_t* src, size_t width, std::string_view text);

// Copies the NUL-terminated `src` into `dst` of `size` bytes, cut to
// size - 1 characters; `dst` is always NUL-terminated. REQUIRES: size > 0.
void bounded_copy(char* dst, size_t size, const char* src);
