#pragma once
// A 64-bit checksum of a run of bytes, for telling a damaged or cut copy
// from a whole one (a backup's files, the records of a backup's side file):
// any change of one byte, or of the length, changes it. It is no guard
// against a change made on purpose. The bytes may come in pieces of any
// size; the answer is that of the whole run.
#include <cstddef>
#include <cstdint>

class ByteChecksum {
 public:
  void add(const uint8_t* bytes, size_t length);
  // The checksum of everything added so far (more may be added after).
  uint64_t value() const;

 private:
  void take_block(const uint8_t* block);

  uint64_t lanes_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                        0x082EFA98EC4E6C89ull};
  uint8_t pending_[32] = {};
  size_t held_ = 0;
  uint64_t length_ = 0;
};

// The checksum of one run of bytes.
uint64_t byte_checksum(const uint8_t* bytes, size_t length);
