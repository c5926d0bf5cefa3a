// Bounds-checked access to the game data file image held in memory. Every offset a
// reader follows goes through these checks first, so a damaged file cannot make a
// reader step outside the image.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the game data file is read in place as little-endian words");

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t LoadI32(const uint8_t* p) {
  return int32_t(LoadU32(p));
}
inline uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline void StoreI16(uint8_t* p, int16_t v) {
  std::memcpy(p, &v, 2);
}

// A byte range: the whole image, or one chunk's data inside it.
struct ByteRange {
  uint8_t* data = nullptr;
  uint32_t length = 0;

  // True when `size` bytes starting at `offset` lie inside the range.
  bool Has(uint32_t offset, uint64_t size) const {
    return offset <= length && size <= uint64_t(length - offset);
  }
  uint32_t U32(uint32_t offset) const { return LoadU32(data + offset); }
  int32_t I32(uint32_t offset) const { return LoadI32(data + offset); }
  bool Contains(const void* p) const {
    auto* b = static_cast<const uint8_t*>(p);
    return data && b >= data && b <= data + length;
  }
};

// The file image. Offsets inside chunk data count from its start; 0 means "none".
struct GameImage : ByteRange {
  // The NUL-terminated string at `offset`. Offset 0 gives null and true; an offset
  // whose string runs past the end of the image gives null and false.
  bool String(uint32_t offset, const char** out) const {
    *out = nullptr;
    if (offset == 0) return true;
    if (offset >= length) return false;
    if (!std::memchr(data + offset, 0, length - offset)) return false;
    *out = reinterpret_cast<const char*>(data + offset);
    return true;
  }
};
