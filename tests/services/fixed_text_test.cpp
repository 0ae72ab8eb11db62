#include "services/fixed_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BoundedCopy, CutsToTheBufferAndTerminates) {
  struct Case {
    const char* src;
    size_t size;
    const char* expected;
  };
  const Case cases[] = {{"VNPY", 5, "VNPY"}, {"VNPY12", 5, "VNPY"}, {"", 5, ""},
                        {"abc", 1, ""},      {"abc", 4, "abc"},     {"abcd", 4, "abc"}};
  for (const Case& c : cases) {
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    bounded_copy(dst, c.size, c.src);
    EXPECT_STREQ(dst, c.expected) << c.src << " into " << c.size;
    EXPECT_EQ(dst[c.size], 'x') << "wrote past the buffer: " << c.src << " into " << c.size;
  }
}

}  // namespace
