/*
 * Spreads the input over four 64-bit lanes, eight bytes to each per 32-byte block, then folds the
 * lanes and the total length into one number. add() mixes whole blocks and keeps the 0 to 31 bytes
 * left over in pending_, so the way a run is cut into pieces does not matter. value() finishes on
 * copies, which leaves the sum open for more.
 */
#include "services/byte_checksum.h"

#include <cstring>

namespace {

// Must stay odd: only then can the multiplication be undone modulo 2^64, as mix_word needs.
constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
constexpr size_t kBlock = 32;

// A bijection of the lane for each word, so that two runs that differ in
// one word leave the lane different whatever follows.
uint64_t mix_word(uint64_t lane, uint64_t word) {
  lane = (lane ^ word) * kMix;
  return lane ^ (lane >> 29);
}

uint64_t word_at(const uint8_t* p) {
  uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
  return w;
}

}  // namespace

void ByteChecksum::take_block(const uint8_t* block) {
  for (int i = 0; i < 4; ++i) lanes_[i] = mix_word(lanes_[i], word_at(block + 8 * i));
}

void ByteChecksum::add(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  length_ += length;
  if (held_ > 0) {
    const size_t n = length < kBlock - held_ ? length : kBlock - held_;
    std::memcpy(pending_ + held_, bytes, n);
    held_ += n;
    bytes += n;
    length -= n;
    if (held_ < kBlock) return;
    take_block(pending_);
    held_ = 0;
  }
  while (length >= kBlock) {
    take_block(bytes);
    bytes += kBlock;
    length -= kBlock;
  }
  std::memcpy(pending_, bytes, length);
  held_ = length;
}

uint64_t ByteChecksum::value() const {
  uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
  // Zero padding alone would make "A" and "A" plus a zero byte equal; the length mixed in below
  // separates them.
  uint8_t tail[kBlock] = {};
  std::memcpy(tail, pending_, held_);
  for (int i = 0; i < 4; ++i) lanes[i] = mix_word(lanes[i], word_at(tail + 8 * i));
  uint64_t h = length_ * kMix;
  for (uint64_t lane : lanes) h = mix_word(h, lane);
  return mix_word(h, length_);
}

uint64_t byte_checksum(const uint8_t* bytes, size_t length) {
  ByteChecksum sum;
  sum.add(bytes, length);
  return sum.value();
}
