// Small steps that the model generator's phases share: numbers of script values, the
// integer half, and raw access to the text vertex at its byte offsets.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/value_convert.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_generator.h"
#include "game/inkstand/inkstand_generator_names.h"
#include "game/inkstand/inkstand_helpers.h"

namespace inkstand::gen {

// The text vertex: eleven 4-byte fields, six vertices a quad.
constexpr int32_t kVertexBytes = 44;
constexpr int32_t kQuadBytes = 6 * kVertexBytes;
constexpr int32_t kOffsetX = 0;
constexpr int32_t kOffsetY = 4;
constexpr int32_t kOffsetPackedIndex = 8;

// The number a script value holds, for the layout's arithmetic on plain doubles; it
// raises as the runtime does for what holds no number. Comparisons go through
// kvc::Value, which compares within the runtime's epsilon.
inline double D(const RValue& v) {
  return RValue_ToReal(&v);
}
inline bool IsUndefined(const RValue& v) {
  return v.Kind() == KIND_UNDEFINED;
}
inline double Max(double a, double b) {
  return a > b ? a : b;
}
inline double Min(double a, double b) {
  return a < b ? a : b;
}

// The buffer behind a buffer index; null for an index that names none.
inline IBuffer* BufferOf(const RValue& index) {
  return Buffer_Get(RValue_ToInt32(&index));
}

// 32-bit floats and words, little-endian, at a byte offset of a buffer's data.
inline float PeekF32(const IBuffer* b, int32_t offset) {
  uint8_t bytes[4];
  std::memcpy(bytes, b->data + offset, 4);
  const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline void PutU32(uint8_t* at, uint32_t bits) {
  at[0] = uint8_t(bits);
  at[1] = uint8_t(bits >> 8);
  at[2] = uint8_t(bits >> 16);
  at[3] = uint8_t(bits >> 24);
}
inline void PutF32(uint8_t* at, double value) {
  const float f = float(value);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(at, bits);
}
inline void PokeF32(IBuffer* b, int32_t offset, double value) {
  PutF32(b->data + offset, value);
}

// The write position of a record's raw vertex data.
inline int32_t TellOf(const IBuffer* b) {
  return b ? b->cursor : 0;
}

// The model's character count.
inline double Characters(const GeneratorState& s) {
  return D(s.me[gen::member::characters]);
}

}  // namespace inkstand::gen

// Short names for the generator's files, which also see the library's names.
namespace inkstand {
namespace gm = gen::member;
namespace gf = gen::fn;
namespace gg = gen::global;
}  // namespace inkstand
