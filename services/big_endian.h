#pragma once
// Integers in every file of the system are stored high byte first, whatever
// the host order. These are the only routines that turn file bytes into
// numbers and back; never cast a host struct over file bytes.
#include <cstdint>
#include <cstring>

inline uint16_t get_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t get_be16s(const uint8_t* p) { return static_cast<int16_t>(get_be16(p)); }
inline uint32_t get_be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline int32_t get_be32s(const uint8_t* p) { return static_cast<int32_t>(get_be32(p)); }
inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint64_t get_be64(const uint8_t* p) {
  return (static_cast<uint64_t>(get_be32(p)) << 32) | get_be32(p + 4);
}
inline void put_be64(uint8_t* p, uint64_t v) {
  put_be32(p, static_cast<uint32_t>(v >> 32));
  put_be32(p + 4, static_cast<uint32_t>(v));
}

// Doubles are stored in host form; copy them bytewise so nothing is read
// misaligned.
inline double get_host_double(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}
inline void put_host_double(uint8_t* p, double d) { std::memcpy(p, &d, sizeof d); }
