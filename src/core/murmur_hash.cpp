// MurmurHash3, 32-bit x86 variant.
#include "core/murmur_hash.h"

#include <cstring>

namespace {

// Hashes a byte range to 32 bits: whole four-byte blocks are mixed into the running state in
// order, then the one to three leftover bytes, then the length, before a last round of shifts and
// multiplications spreads the bits.
constexpr uint32_t kC1 = 0xcc9e2d51u;
constexpr uint32_t kC2 = 0x1b873593u;

inline uint32_t Rotl(uint32_t x, int r) {
  return (x << r) | (x >> (32 - r));
}

inline uint32_t MixBlock(uint32_t k) {
  k *= kC1;
  k = Rotl(k, 15);
  return k * kC2;
}

}  // namespace

uint32_t MurmurHash3_x86_32(const void* data, int32_t length, uint32_t seed) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Negative length or null data counts as empty input, so the result depends on the seed alone.
  if (length < 0 || bytes == nullptr) length = 0;
  uint32_t h = seed;
  const int32_t blocks = length / 4;
  for (int32_t i = 0; i < blocks; ++i) {
    // Blocks are read little-endian, as the x86 variant defines them.
    const uint8_t* p = bytes + i * 4;
    uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    h ^= MixBlock(k);
    h = Rotl(h, 13);
    h = h * 5 + 0xe6546b64u;
  }
  const uint8_t* tail = bytes + blocks * 4;
  uint32_t k = 0;
  switch (length & 3) {
    case 3:
      k ^= uint32_t(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= uint32_t(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      h ^= MixBlock(k);
  }
  // A tail of zero bytes leaves h unchanged, so only the length tells it from a shorter input.
  h ^= uint32_t(length);
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}
