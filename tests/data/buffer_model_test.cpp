// Long random runs of typed writes, reads, peeks, pokes and seeks on fixed, grow and
// wrap buffers, compared after every operation with a byte-array model: the same bytes,
// cursor, size and used size, and every value read back as the model decodes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_half.h"

namespace {

constexpr int32_t kFixedTypes[] = {buffer_u8,  buffer_s8,  buffer_u16, buffer_s16,
                                   buffer_u32, buffer_s32, buffer_f16, buffer_f32,
                                   buffer_f64, buffer_bool, buffer_u64};

// The model: plain bytes, positions moved by hand. Wrap buffers are modelled at
// alignment 1, where no phase is carried.
struct Model {
  std::vector<uint8_t> bytes;
  int32_t cursor = 0, used = 0, alignment = 1, kind = buffer_fixed;

  int32_t Size() const { return int32_t(bytes.size()); }
  void Align() {
    cursor = (cursor + alignment - 1) & ~(alignment - 1);
    if (kind == buffer_wrap && Size() > 0) cursor %= Size();
  }
  int32_t Write(int32_t type, const RValue* v) {
    Align();
    if (cursor >= Size() && kind != buffer_grow) return kBufferNoRoom;
    uint8_t small[8];
    const uint8_t* in;
    int32_t n;
    Buffer_EncodeValue(type, v, small, &in, &n);
    if (cursor + n > Size()) {
      if (kind == buffer_grow) {
        int64_t grown = Size() > 0 ? Size() : cursor + n;
        while (grown < cursor + n) grown *= 2;
        bytes.resize(size_t(grown), 0);
      } else if (kind != buffer_wrap) {
        return kBufferNoRoom;
      }
    }
    for (int32_t k = 0; k < n; ++k) {
      bytes[size_t(cursor)] = in[k];
      ++cursor;
      if (kind == buffer_wrap && cursor == Size()) {
        cursor = 0;
        used = Size();
      }
    }
    used = std::max(used, std::min(cursor, Size()));
    return kBufferOk;
  }
  // The bytes a read meets, or false where the read is refused.
  bool Read(int32_t type, uint8_t out[8]) {
    Align();
    const int32_t n = Buffer_SizeOfType(type);
    if (cursor >= Size() || (cursor + n > Size() && kind != buffer_wrap)) return false;
    // A value that ends at the end leaves the cursor there; one that runs past it goes
    // round.
    const bool straddles = cursor + n > Size();
    for (int32_t k = 0; k < n; ++k) {
      out[k] = bytes[size_t(cursor++)];
      if (straddles && cursor == Size()) cursor = 0;
    }
    return true;
  }
};

// What a read of the bytes gives, as (kind, payload).
void Decode(int32_t type, const uint8_t* in, uint32_t* kind, double* number, int64_t* integer) {
  *number = 0;
  *integer = 0;
  auto take = [&](auto v) {
    memcpy(&v, in, sizeof v);
    return v;
  };
  switch (type) {
    case buffer_u8:
    case buffer_bool:
      *kind = KIND_INT32, *integer = in[0];
      break;
    case buffer_s8:
      *kind = KIND_INT32, *integer = int8_t(in[0]);
      break;
    case buffer_u16:
      *kind = KIND_INT32, *integer = take(uint16_t());
      break;
    case buffer_s16:
      *kind = KIND_INT32, *integer = take(int16_t());
      break;
    case buffer_u32:
      *kind = KIND_INT64, *integer = take(uint32_t());
      break;
    case buffer_s32:
      *kind = KIND_INT32, *integer = take(int32_t());
      break;
    case buffer_f16:
      *kind = KIND_NUMBER, *number = Half_ToFloat(take(uint16_t()));
      break;
    case buffer_f32:
      *kind = KIND_NUMBER, *number = take(float());
      break;
    case buffer_f64:
      *kind = KIND_NUMBER, *number = take(double());
      break;
    default:
      *kind = KIND_INT64, *integer = take(int64_t());
      break;
  }
}

void ExpectRead(int32_t type, const uint8_t* bytes, const RValue& got) {
  uint32_t kind;
  double number;
  int64_t integer;
  Decode(type, bytes, &kind, &number, &integer);
  ASSERT_EQ(got.Kind(), kind) << "type " << type;
  if (kind == KIND_NUMBER) {
    if (number == number) ASSERT_EQ(got.val, number) << "type " << type;
  } else if (kind == KIND_INT32) {
    ASSERT_EQ(got.v32, int32_t(integer)) << "type " << type;
  } else {
    ASSERT_EQ(got.v64, integer) << "type " << type;
  }
}

RValue RandomValue(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return RValue(double(int32_t(rng())) / 64.0);
    case 1:
      return RValue(int32_t(rng()));
    case 2: {
      RValue v;
      v.kind = KIND_INT64;
      v.v64 = int64_t(uint64_t(rng()) << 32 | rng());
      return v;
    }
    default:
      return RValue(double(rng() % 300));
  }
}

void RunModel(uint32_t seed, int32_t kind, int32_t alignment, int32_t size) {
  std::mt19937 rng(seed);
  Buffer_Standard b(size, kind, alignment);
  Model m;
  m.bytes.assign(size_t(size), 0);
  m.alignment = b.alignment;
  m.kind = kind;
  for (int step = 0; step < 3000; ++step) {
    const int32_t type = kFixedTypes[rng() % std::size(kFixedTypes)];
    const int what = int(rng() % 10);
    if (what < 5) {
      RValue v = RandomValue(rng);
      ASSERT_EQ(b.Write(type, &v), m.Write(type, &v)) << "step " << step;
    } else if (what < 8) {
      RValue got;
      uint8_t expect[8];
      const bool readable = m.Read(type, expect);
      ASSERT_EQ(b.Read(type, &got), readable ? kBufferOk : kBufferBadValue) << "step " << step;
      if (readable) ASSERT_NO_FATAL_FAILURE(ExpectRead(type, expect, got));
    } else if (what == 8) {
      // Peek and poke at any offset, the end and beyond included.
      const int32_t n = Buffer_SizeOfType(type);
      const int32_t at = int32_t(rng() % uint32_t(m.Size() + 12));
      RValue v = RandomValue(rng);
      b.Poke(at, type, &v);
      if (kind != buffer_wrap && at <= m.Size() - n) {
        uint8_t small[8];
        const uint8_t* in;
        int32_t length;
        Buffer_EncodeValue(type, &v, small, &in, &length);
        memcpy(m.bytes.data() + at, in, size_t(n));
        m.used = std::max(m.used, at + n);
      } else if (kind == buffer_wrap && m.Size() > 0) {
        uint8_t small[8];
        const uint8_t* in;
        int32_t length;
        Buffer_EncodeValue(type, &v, small, &in, &length);
        const int32_t from = at % m.Size();
        for (int32_t k = 0; k < n; ++k) m.bytes[size_t((from + k) % m.Size())] = in[k];
        m.used = std::max(m.used, std::min(from + n, m.Size()));
      }
      RValue got;
      b.Peek(at, type, &got);
      if (kind != buffer_wrap && at <= m.Size() - n) {
        ASSERT_NO_FATAL_FAILURE(ExpectRead(type, m.bytes.data() + at, got));
      }
    } else {
      const int32_t to = int32_t(rng() % uint32_t(m.Size() + 4));
      b.Seek(buffer_seek_start, to);
      m.cursor = to;
    }
    ASSERT_EQ(b.size, m.Size()) << "step " << step;
    ASSERT_EQ(b.cursor, m.cursor) << "step " << step;
    ASSERT_EQ(b.usedSize, m.used) << "step " << step;
    // An empty buffer may hold no block at all (memcmp takes no null pointer).
    if (!m.bytes.empty())
      ASSERT_EQ(0, memcmp(b.data, m.bytes.data(), m.bytes.size())) << "step " << step;
    if (kind == buffer_grow && b.size > 1 << 16) {
      b.Resize(size);
      m.bytes.resize(size_t(size));
      if (m.cursor >= size) m.cursor = 0;
      m.used = std::max(std::min(m.used, size), m.cursor);
    }
  }
}

TEST(BufferModel, RandomRunsMatchTheByteModel) {
  struct Case {
    int32_t kind, alignment, size;
  };
  const Case cases[] = {
      {buffer_fixed, 1, 64},  {buffer_fixed, 2, 61},  {buffer_fixed, 4, 64},
      {buffer_fixed, 8, 203}, {buffer_grow, 1, 0},    {buffer_grow, 4, 3},
      {buffer_grow, 8, 100},  {buffer_wrap, 1, 1},    {buffer_wrap, 1, 7},
      {buffer_wrap, 1, 64},   {buffer_wrap, 1, 1001},
  };
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " alignment " << c.alignment
                                      << " size " << c.size << " seed " << seed);
      ASSERT_NO_FATAL_FAILURE(RunModel(seed, c.kind, c.alignment, c.size));
    }
  }
}

}  // namespace
