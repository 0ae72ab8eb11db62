// The checksum of a run of bytes is the same however the run is cut into
// pieces, and tells a run from one with a byte changed, one byte more or
// one byte less.
#include "services/byte_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> run_of(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

TEST(ByteChecksum, PiecesOfAnySizeGiveTheChecksumOfTheWhole) {
  const std::vector<uint8_t> bytes = run_of(1000);
  const uint64_t whole = byte_checksum(bytes.data(), bytes.size());
  for (size_t piece : {1, 3, 31, 32, 33, 64, 999}) {
    ByteChecksum sum;
    for (size_t at = 0; at < bytes.size(); at += piece)
      sum.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(sum.value(), whole) << "pieces of " << piece;
  }
}

TEST(ByteChecksum, EveryChangedByteAndEveryOtherLengthChangesIt) {
  for (size_t length : {0, 1, 31, 32, 33, 100}) {
    const std::vector<uint8_t> bytes = run_of(length);
    const uint64_t whole = byte_checksum(bytes.data(), bytes.size());
    for (size_t i = 0; i < length; ++i) {
      for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
        std::vector<uint8_t> changed = bytes;
        changed[i] ^= bit;
        EXPECT_NE(byte_checksum(changed.data(), changed.size()), whole)
            << "length " << length << ", byte " << i << ", bit " << int(bit);
      }
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_NE(byte_checksum(longer.data(), longer.size()), whole) << "a zero more";
    if (length > 0) {
      EXPECT_NE(byte_checksum(bytes.data(), length - 1), whole) << "one less";
    }
  }
}

}  // namespace
