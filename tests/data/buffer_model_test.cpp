// Long random runs of typed writes, reads, peeks, pokes and seeks on fixed, grow and
// wrap buffers, compared after every operation with a byte-array model: the same bytes,
// cursor, size and used size, and every value read back as the model decodes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_half.h"

namespace {

constexpr int32_t kFixedTypes[] = {buffer_u8,  buffer_s8,   buffer_u16, buffer_s16,
                                   buffer_u32, buffer_s32,  buffer_f16, buffer_f32,
                                   buffer_f64, buffer_bool, buffer_u64};

// The model: plain bytes, positions moved by hand. A wrap buffer carries the phase of
// its alignment across each turn, so alignment is measured along the stream.
struct Model {
  std::vector<uint8_t> bytes;
  int32_t cursor = 0, used = 0, alignment = 1, kind = buffer_fixed, phase = 0;

  int32_t Size() const { return int32_t(bytes.size()); }
  void Turn() {
    cursor = 0;
    phase = (phase + Size()) % alignment;
  }
  void Align() {
    cursor = ((cursor + phase + alignment - 1) & ~(alignment - 1)) - phase;
    if (kind != buffer_wrap || Size() == 0) return;
    while (cursor >= Size()) {
      cursor -= Size();
      phase = (phase + Size()) % alignment;
    }
  }
  void SeekRelative(int32_t offset) {
    cursor += offset;
    if (kind != buffer_wrap) {
      cursor = std::max(cursor, 0);
      return;
    }
    if (Size() == 0) {
      cursor = 0;
      return;
    }
    while (cursor < 0) {
      cursor += Size();
      phase = (phase + alignment - Size() % alignment) % alignment;
    }
    while (cursor >= Size()) {
      cursor -= Size();
      phase = (phase + Size()) % alignment;
    }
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
        Turn();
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
      if (straddles && cursor == Size()) Turn();
    }
    return true;
  }
  // The bytes a peek at an offset of a wrap buffer meets, going round the end.
  void PeekWrapped(int32_t at, int32_t n, uint8_t out[8]) const {
    for (int32_t k = 0; k < n; ++k) out[k] = bytes[size_t((at + k) % Size())];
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
    if (number == number) {
      ASSERT_EQ(got.val, number) << "type " << type;
    }
  } else if (kind == KIND_INT32) {
    ASSERT_EQ(got.v32, int32_t(integer)) << "type " << type;
  } else {
    ASSERT_EQ(got.v64, integer) << "type " << type;
  }
}

// Numbers of every range the conversions treat apart, int32 and int64 values, and values
// that only the general encoder takes (text).
RValue RandomValue(std::mt19937& rng) {
  static const double kEdges[] = {
      0.0,          -0.0,         0.5,           -0.5,         0.75,         -1.0,
      255.5,        256.0,        -129.0,        65535.9,      65536.0,      -32769.0,
      2147483647.0, 2147483648.0, -2147483648.5, 4294967295.0, 4294967296.0, -4294967297.0,
      1e19,         -1e19,        1e300,         HUGE_VAL,     -HUGE_VAL,    double(NAN)};
  switch (rng() % 7) {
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
    case 3: {
      RValue v;
      v.kind = KIND_INT32;
      v.v64 = 0;
      v.v32 = int32_t(rng());
      return v;
    }
    case 4:
      return RValue(kEdges[rng() % std::size(kEdges)]);
    case 5:
      return RValue(std::to_string(rng() % 1000).c_str());
    default:
      return RValue(double(rng() % 300));
  }
}

// The operations of a run, drawn with these weights.
enum Op { kWrite, kRead, kPeekPoke, kSeekStart, kSeekRelative, kSeekNearEnd };
constexpr int kOpWeights[] = {5, 3, 1, 1, 1, 1};

Op RandomOp(std::mt19937& rng) {
  int total = 0;
  for (int w : kOpWeights) total += w;
  int pick = int(rng() % uint32_t(total));
  int op = 0;
  while (pick >= kOpWeights[op]) pick -= kOpWeights[op++];
  return Op(op);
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
    switch (RandomOp(rng)) {
      case kWrite: {
        RValue v = RandomValue(rng);
        ASSERT_EQ(b.Write(type, &v), m.Write(type, &v)) << "step " << step;
        break;
      }
      case kRead: {
        RValue got;
        uint8_t expect[8];
        const bool readable = m.Read(type, expect);
        ASSERT_EQ(b.Read(type, &got), readable ? kBufferOk : kBufferBadValue) << "step " << step;
        if (readable) {
          ASSERT_NO_FATAL_FAILURE(ExpectRead(type, expect, got));
        }
        break;
      }
      case kPeekPoke: {
        // Peek and poke at any offset, the end and beyond included.
        const int32_t n = Buffer_SizeOfType(type);
        const int32_t at = int32_t(rng() % uint32_t(m.Size() + 12));
        RValue v = RandomValue(rng);
        b.Poke(at, type, &v);
        uint8_t small[8];
        const uint8_t* in;
        int32_t length;
        Buffer_EncodeValue(type, &v, small, &in, &length);
        if (kind != buffer_wrap && at <= m.Size() - n) {
          memcpy(m.bytes.data() + at, in, size_t(n));
          m.used = std::max(m.used, at + n);
        } else if (kind == buffer_wrap && m.Size() > 0) {
          const int32_t from = at % m.Size();
          for (int32_t k = 0; k < n; ++k) m.bytes[size_t((from + k) % m.Size())] = in[k];
          m.used = std::max(m.used, std::min(from + n, m.Size()));
        }
        RValue got;
        b.Peek(at, type, &got);
        if (kind != buffer_wrap && at <= m.Size() - n) {
          ASSERT_NO_FATAL_FAILURE(ExpectRead(type, m.bytes.data() + at, got));
        } else if (kind == buffer_wrap && m.Size() > 0) {
          uint8_t expect[8];
          m.PeekWrapped(at % m.Size(), n, expect);
          ASSERT_NO_FATAL_FAILURE(ExpectRead(type, expect, got));
        }
        break;
      }
      case kSeekStart: {
        const int32_t to = int32_t(rng() % uint32_t(m.Size() + 4));
        b.Seek(buffer_seek_start, to);
        m.cursor = to;
        m.phase = 0;
        break;
      }
      case kSeekRelative: {
        const int32_t by = int32_t(rng() % 41) - 20;
        ASSERT_EQ(b.Seek(buffer_seek_relative, by), (m.SeekRelative(by), m.cursor));
        break;
      }
      case kSeekNearEnd: {
        // Values that end at, straddle or pass the end: wrap-arounds and growth.
        const int32_t back = int32_t(rng() % 9);
        const int32_t to = std::max(m.Size() - back, 0);
        b.Seek(buffer_seek_start, to);
        m.cursor = to;
        m.phase = 0;
        break;
      }
    }
    ASSERT_EQ(b.size, m.Size()) << "step " << step;
    ASSERT_EQ(b.cursor, m.cursor) << "step " << step;
    ASSERT_EQ(b.wrapPhase, m.phase) << "step " << step;
    ASSERT_EQ(b.usedSize, m.used) << "step " << step;
    // An empty buffer may hold no block at all (memcmp takes no null pointer).
    if (!m.bytes.empty()) {
      ASSERT_EQ(0, memcmp(b.data, m.bytes.data(), m.bytes.size())) << "step " << step;
    }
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
      {buffer_fixed, 1, 64}, {buffer_fixed, 2, 61}, {buffer_fixed, 4, 64},  {buffer_fixed, 8, 203},
      {buffer_grow, 1, 0},   {buffer_grow, 4, 3},   {buffer_grow, 8, 100},  {buffer_wrap, 1, 1},
      {buffer_wrap, 1, 7},   {buffer_wrap, 1, 64},  {buffer_wrap, 1, 1001}, {buffer_wrap, 2, 9},
      {buffer_wrap, 4, 6},   {buffer_wrap, 4, 64},  {buffer_wrap, 8, 13},   {buffer_vbuffer, 4, 40},
  };
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " alignment " << c.alignment
                                      << " size " << c.size << " seed " << seed);
      ASSERT_NO_FATAL_FAILURE(RunModel(seed, c.kind, c.alignment, c.size));
    }
  }
}

// Every fixed-size type at every cursor offset 0 ... 7 from the buffer's start, in fixed,
// grow and wrap buffers: near the start (inside), at the end of a grow buffer (it grows)
// and across the end of a wrap buffer (the value goes round). Each value is written,
// read back, peeked and poked, and every byte matches the general encoder's.
TEST(BufferModel, RoundTripsAtEveryOffsetAndType) {
  struct Place {
    int32_t kind, size;
    bool nearEnd;  // offsets count back from the end instead of from the start
  };
  const Place places[] = {
      {buffer_fixed, 24, false}, {buffer_grow, 24, false}, {buffer_wrap, 24, false},
      {buffer_grow, 9, true},    {buffer_wrap, 13, true},  {buffer_fixed, 16, true},
  };
  const double values[] = {0.0, 1.0, -1.0, 200.75, -129.0, 40000.0, 3e9, -3e9, 1.5e19, double(NAN)};
  for (const Place& place : places) {
    for (int32_t type : kFixedTypes) {
      const int32_t n = Buffer_SizeOfType(type);
      for (int32_t k = 0; k < 8; ++k) {
        for (double d : values) {
          SCOPED_TRACE(testing::Message() << "kind " << place.kind << " size " << place.size
                                          << " type " << type << " offset " << k << " value " << d);
          Buffer_Standard b(place.size, place.kind, 1);
          const int32_t at = place.nearEnd ? place.size - 1 - k : k;
          const RValue v(d);
          uint8_t small[8];
          const uint8_t* expect;
          int32_t length;
          ASSERT_TRUE(Buffer_EncodeValue(type, &v, small, &expect, &length));
          const bool fits = at + n <= place.size;
          b.Seek(buffer_seek_start, at);
          const int32_t status = b.Write(type, &v);
          if (place.kind == buffer_fixed && !fits) {
            ASSERT_EQ(status, kBufferNoRoom);
            ASSERT_EQ(b.cursor, at);
            ASSERT_EQ(b.usedSize, 0);
            continue;
          }
          ASSERT_EQ(status, kBufferOk);
          // Where the bytes went: in place, or round the end of a wrap buffer.
          uint8_t stored[8];
          for (int32_t i = 0; i < n; ++i) stored[i] = b.data[(at + i) % b.size];
          ASSERT_EQ(0, memcmp(stored, expect, size_t(n)));
          if (place.kind == buffer_grow) {
            ASSERT_GE(b.size, at + n);
          }
          const int32_t end = at + n;
          ASSERT_EQ(b.cursor, place.kind == buffer_wrap ? end % place.size : end);
          ASSERT_EQ(b.usedSize, place.kind == buffer_wrap && end >= place.size ? place.size : end);
          RValue got;
          b.Seek(buffer_seek_start, at);
          ASSERT_EQ(b.Read(type, &got), kBufferOk);
          ASSERT_NO_FATAL_FAILURE(ExpectRead(type, expect, got));
          RValue peeked;
          b.Peek(at, type, &peeked);
          ASSERT_NO_FATAL_FAILURE(ExpectRead(type, expect, peeked));
          // A poke of the same value over cleared bytes stores them again.
          for (int32_t i = 0; i < n; ++i) b.data[(at + i) % b.size] = 0;
          b.Poke(at, type, &v);
          for (int32_t i = 0; i < n; ++i) stored[i] = b.data[(at + i) % b.size];
          ASSERT_EQ(0, memcmp(stored, expect, size_t(n)));
        }
      }
    }
  }
}

// The typed write of a number or int32 value stores what the general encoder gives, for
// every type and for values at the edges of each conversion; a poke does the same.
TEST(BufferModel, WritesOfNumbersStoreTheEncodersBytes) {
  std::vector<RValue> values;
  for (double d : {0.0,
                   -0.0,
                   0.5,
                   0.5000001,
                   -0.5,
                   -1.0,
                   127.9,
                   -128.9,
                   255.0,
                   256.0,
                   65535.0,
                   65536.0,
                   -32768.0,
                   -32769.0,
                   2147483647.0,
                   2147483647.9,
                   2147483648.0,
                   -2147483648.0,
                   -2147483649.0,
                   4294967295.0,
                   4294967296.0,
                   -4294967296.0,
                   9.2233720368547758e18,
                   -9.2233720368547758e18,
                   1e300,
                   HUGE_VAL,
                   -HUGE_VAL,
                   double(NAN),
                   1e-310}) {
    values.emplace_back(d);
    RValue asBool(d);
    asBool.kind = KIND_BOOL;
    values.push_back(asBool);
  }
  for (int32_t i : {0, 1, -1, 2, 127, 128, 255, 256, -129, 65535, 65536, -32769, INT32_MAX,
                    INT32_MIN, 16777217}) {
    RValue v;
    v.kind = KIND_INT32;
    v.v64 = 0;
    v.v32 = i;
    values.push_back(v);
  }
  for (int32_t type : kFixedTypes) {
    for (const RValue& v : values) {
      SCOPED_TRACE(testing::Message()
                   << "type " << type << " kind " << v.Kind() << " bits " << std::hex << v.v64);
      uint8_t small[8];
      const uint8_t* expect;
      int32_t n;
      ASSERT_TRUE(Buffer_EncodeValue(type, &v, small, &expect, &n));
      Buffer_Standard b(16, buffer_fixed, 1);
      ASSERT_EQ(b.Write(type, &v), kBufferOk);
      ASSERT_EQ(0, memcmp(b.data, expect, size_t(n)));
      b.Poke(8, type, &v);
      ASSERT_EQ(0, memcmp(b.data + 8, expect, size_t(n)));
      // Through the base class, as the buffer table hands buffers out.
      IBuffer* base = &b;
      base->Seek(buffer_seek_start, 4);
      memset(b.data + 4, 0xAA, 8);
      ASSERT_EQ(base->Write(type, &v), kBufferOk);
      ASSERT_EQ(0, memcmp(b.data + 4, expect, size_t(n)));
    }
  }
}

}  // namespace
