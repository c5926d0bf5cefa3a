// The keystream that scrambles the skeleton JSON and atlas texts stored in sprite
// records. It only keeps the texts from being read at a glance in the game file: it is
// obfuscation, not protection, and the seed is no secret. The game-data writer and the
// loader both use this one definition, so the two cannot drift apart.
#pragma once
#include <cstddef>
#include <cstdint>

// The seed every text's keystream restarts from.
constexpr uint32_t kSkeletonTextSeed = 0x5EC7A11Du;

// XORs the bytes with the keystream (xorshift32 from the seed, one byte per step);
// applying it twice gives back the text.
inline void SkeletonText_Scramble(uint8_t* bytes, size_t length,
                                  uint32_t seed = kSkeletonTextSeed) {
  uint32_t s = seed ? seed : 1u;
  for (size_t i = 0; i < length; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    bytes[i] ^= uint8_t(s >> 24);
  }
}
