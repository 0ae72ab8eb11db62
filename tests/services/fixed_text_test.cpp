/*
 * Runs the sized copy and the field trimming through tables of inputs and expected strings.
 */
#include "services/fixed_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

TEST(BoundedCopy, CutsToTheBufferAndTerminates) {
  struct Case {
    const char* src;
    size_t size;
    const char* expected;
  };
  // The size counts the closing NUL: "abcd" into 4 leaves room for three characters, "abc", and a
  // size of 1 holds just the NUL.
  const Case cases[] = {{"VNPY", 5, "VNPY"}, {"VNPY12", 5, "VNPY"}, {"", 5, ""},
                        {"abc", 1, ""},      {"abc", 4, "abc"},     {"abcd", 4, "abc"}};
  for (const Case& c : cases) {
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    bounded_copy(dst, c.size, c.src);
    EXPECT_STREQ(dst, c.expected) << c.src << " into " << c.size;
    // The fill makes an overrun visible, so the sizes in the table must stay below 8 to keep this
    // index inside dst.
    EXPECT_EQ(dst[c.size], 'x') << "wrote past the buffer: " << c.src << " into " << c.size;
  }
}

TEST(TrimText, DropsTrailingBlanksUpToTheFirstNul) {
  struct Case {
    std::string_view field;  // the bytes, NULs included
    const char* expected;
  };
  // The NUL cuts first, then the blanks go: "AB  \0CD " becomes "AB  " and then "AB". Leading and
  // inner blanks stay.
  const Case cases[] = {{"ACME    ", "ACME"},
                        {"  ACME  ", "  ACME"},
                        {"A B C   ", "A B C"},
                        {"        ", ""},
                        {"", ""},
                        {std::string_view("AB\0CD   ", 8), "AB"},
                        {std::string_view("AB  \0CD ", 8), "AB"},
                        {"ACME", "ACME"}};
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.field.data());
    EXPECT_EQ(trim_text(bytes, c.field.size()), c.expected) << "'" << c.field << "'";
    EXPECT_EQ(trim_text(c.field), c.expected) << "'" << c.field << "'";
  }
  // The width bounds the field: bytes after it are not looked at.
  EXPECT_EQ(trim_text(reinterpret_cast<const uint8_t*>("AB  CD"), 4), "AB");
}

}  // namespace
