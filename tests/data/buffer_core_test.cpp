// IBuffer typed access: every data type at every alignment, kinds at their end, wrap
// phase, seek, resize, raw access and half floats against Python's struct module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "core/value_serialise.h"
#include "data/buffer.h"
#include "data/buffer_half.h"
#include "data/buffer_relocation.h"
#include "data/buffer_stream.h"
#include "support/test_support.h"

namespace {

RValue Int64Value(int64_t v) {
  RValue r;
  r.kind = KIND_INT64;
  r.v64 = v;
  return r;
}

std::vector<uint8_t> BufferCoreBytes(const IBuffer& b, int from, int n) {
  return std::vector<uint8_t>(b.data + from, b.data + from + n);
}

struct TypeCase {
  int32_t type;
  RValue value;
  const char* expect;  // the value read back, as text of its kind and payload
  int32_t bytes;
};

std::string Describe(const RValue& v) {
  std::ostringstream s;
  switch (v.Kind()) {
    case KIND_INT32:
      s << "i32:" << v.v32;
      break;
    case KIND_INT64:
      s << "i64:" << v.v64;
      break;
    case KIND_NUMBER:
      s << "num:" << v.val;
      break;
    case KIND_STRING:
      s << "str:" << RValue_GetStringOrEmpty(&v);
      break;
    default:
      s << "kind" << v.Kind();
  }
  return s.str();
}

std::vector<TypeCase> AllTypes() {
  return {
      {buffer_u8, RValue(200), "i32:200", 1},
      {buffer_s8, RValue(-100), "i32:-100", 1},
      {buffer_u16, RValue(65000), "i32:65000", 2},
      {buffer_s16, RValue(-30000), "i32:-30000", 2},
      {buffer_u32, RValue(4000000000.0), "i64:4000000000", 4},
      {buffer_s32, RValue(-2000000000), "i32:-2000000000", 4},
      {buffer_f16, RValue(1.5), "num:1.5", 2},
      {buffer_f32, RValue(0.25), "num:0.25", 4},
      {buffer_f64, RValue(3.141592653589793), "num:3.14159", 8},
      {buffer_bool, RValue(7), "i32:1", 1},
      {buffer_string, RValue("hey"), "str:hey", 4},
      {buffer_u64, Int64Value(0x123456789ABCDEF0LL), "i64:1311768467463790320", 8},
      {buffer_text, RValue("abc"), "str:abc", 3},
  };
}

TEST(BufferTyped, EveryTypeAtEveryAlignmentRoundTrips) {
  for (int32_t alignment : {1, 2, 3, 4, 8, 16, 32, 64, 128, 256, 511}) {
    for (int32_t kind : {buffer_fixed, buffer_grow, buffer_wrap}) {
      for (const TypeCase& c : AllTypes()) {
        SCOPED_TRACE(testing::Message()
                     << "alignment " << alignment << " kind " << kind << " type " << c.type);
        Buffer_Standard b(kind == buffer_grow ? 1 : 4096, kind, alignment);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b.data) % b.alignment, 0u);
        RValue one(1);
        ASSERT_EQ(b.Write(buffer_u8, &one), 0);
        ASSERT_EQ(b.Write(c.type, &c.value), 0);
        // The value starts at the next multiple of the alignment.
        int32_t start = b.alignment == 1 ? 1 : b.alignment;
        EXPECT_EQ(b.cursor, start + c.bytes);
        EXPECT_EQ(b.usedSize, start + c.bytes);
        b.Seek(buffer_seek_start, 0);
        RValue first, back;
        ASSERT_EQ(b.Read(buffer_u8, &first), 0);
        ASSERT_EQ(b.Read(c.type, &back), 0);
        EXPECT_EQ(Describe(back), c.expect);
        // text is read back as a string and steps over the byte after it
        EXPECT_EQ(b.cursor, start + c.bytes + (c.type == buffer_text ? 1 : 0));
      }
    }
  }
}

TEST(BufferTyped, FixedSizeTypesRoundTripAcrossTheWrap) {
  // A stream that starts near the end goes round once; reading it back from the same
  // start meets every value where it was written, whatever the phase.
  for (int32_t alignment : {1, 2, 4, 8}) {
    for (int32_t size : {120, 121, 123}) {
      SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
      Buffer_Standard w(size, buffer_wrap, alignment);
      std::vector<TypeCase> cases;
      for (const TypeCase& c : AllTypes())
        if (c.type != buffer_string && c.type != buffer_text) cases.push_back(c);
      w.Seek(buffer_seek_start, size - 10);
      for (const TypeCase& c : cases) ASSERT_EQ(w.Write(c.type, &c.value), 0);
      w.Seek(buffer_seek_start, size - 10);
      for (const TypeCase& c : cases) {
        RValue back;
        ASSERT_EQ(w.Read(c.type, &back), 0);
        EXPECT_EQ(Describe(back), c.expect) << c.type;
      }
    }
  }
}

TEST(BufferTyped, AlignmentIsTheNextPowerOfTheLowNineBits) {
  struct {
    int32_t requested, alignment;
  } cases[] = {{0, 1}, {1, 1}, {3, 4}, {100, 128}, {256, 256}, {512, 1}, {600, 128}, {1024, 1}};
  for (auto& c : cases)
    EXPECT_EQ(Buffer_Standard(8, buffer_fixed, c.requested).alignment, c.alignment);
}

TEST(BufferTyped, EncodingsAreLittleEndianAndConvertAsStored) {
  Buffer_Standard b(64, buffer_fixed, 1);
  RValue v(-1);
  b.Write(buffer_u16, &v);  // unsigned conversion keeps the low 16 bits
  RValue big(70000);
  b.Write(buffer_s16, &big);
  RValue f(1.0);
  b.Write(buffer_f32, &f);
  EXPECT_EQ(BufferCoreBytes(b, 0, 8),
            (std::vector<uint8_t>{0xFF, 0xFF, 0x70, 0x11, 0, 0, 0x80, 0x3F}));
  memset(b.data, 0xFF, 4);
  RValue out;
  b.Peek(0, buffer_u32, &out);
  EXPECT_EQ(Describe(out), "i64:4294967295");
  b.Peek(0, buffer_s32, &out);
  EXPECT_EQ(Describe(out), "i32:-1");
  b.Peek(0, buffer_bool, &out);
  EXPECT_EQ(Describe(out), "i32:255");
}

TEST(BufferKinds, FixedRefusesWhatDoesNotFit) {
  Buffer_Standard b(4, buffer_fixed, 1);
  RValue v(0x01020304);
  EXPECT_EQ(b.Write(buffer_u32, &v), 0);
  RValue one(9);
  EXPECT_EQ(b.Write(buffer_u8, &one), kBufferNoRoom);
  EXPECT_EQ(BufferCoreBytes(b, 0, 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  b.Seek(buffer_seek_start, 2);
  EXPECT_EQ(b.Write(buffer_u32, &v), kBufferNoRoom);
  EXPECT_EQ(BufferCoreBytes(b, 0, 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  RValue out;
  EXPECT_EQ(b.Read(buffer_u32, &out), kBufferBadValue);
  EXPECT_EQ(RValue_ToReal(&out), -3);
  EXPECT_EQ(b.Write(99, &v), kBufferBadValue);
  EXPECT_EQ(b.Write(0, &v), kBufferBadValue);
}

TEST(BufferKinds, GrowDoublesAndFitsFromSizeZero) {
  Buffer_Standard b(4, buffer_grow, 1);
  RValue one(1);
  for (int i = 0; i < 4; ++i) b.Write(buffer_u8, &one);
  EXPECT_EQ(b.size, 4);
  b.Write(buffer_u8, &one);
  EXPECT_EQ(b.size, 8);
  b.Seek(buffer_seek_start, 6);
  RValue d(2.5);
  b.Write(buffer_f64, &d);
  EXPECT_EQ(b.size, 16);

  // An empty grow buffer grows to the value it is given, whatever its type.
  for (const TypeCase& c : AllTypes()) {
    Buffer_Standard empty(0, buffer_grow, 1);
    ASSERT_EQ(empty.Write(c.type, &c.value), 0) << c.type;
    EXPECT_GE(empty.size, c.bytes);
    empty.Seek(buffer_seek_start, 0);
    RValue back;
    empty.Read(c.type, &back);
    EXPECT_EQ(Describe(back), c.expect);
  }
  // And a cursor sought far past the end still lands inside.
  Buffer_Standard far(2, buffer_grow, 1);
  far.Seek(buffer_seek_start, 1000);
  ASSERT_EQ(far.Write(buffer_u32, &one), 0);
  EXPECT_GE(far.size, 1004);
  EXPECT_EQ(far.data[1000], 1);
}

// Every way a grow buffer grows stops at the largest block a script may ask for: the
// write or copy finds no room and the buffer keeps its size.
TEST(BufferKinds, GrowStopsAtTheLargestBlock) {
  const int32_t most = int32_t(kBufferMostGrown);
  static const uint8_t kTwo[2] = {1, 2};
  struct Case {
    const char* what;
    int32_t at;                 // where the cursor is sought first
    bool (*write)(IBuffer& b);  // true when it went in
  };
  const Case cases[] = {
      {"a value one past", most,
       [](IBuffer& b) {
         RValue one(1);
         return b.Write(buffer_u8, &one) == kBufferOk;
       }},
      {"a block ending one past", most - 1,
       [](IBuffer& b) { return b.WriteBlock(buffer_u8, kTwo, 2) == kBufferOk; }},
      {"data ending one past", most - 1, [](IBuffer& b) { return b.WriteData(kTwo, 1, 2) == 2; }},
      {"a copy ending one past", 0,
       [](IBuffer& b) {
         return Buffer_CopyFromMemory(&b, kTwo, 2, 0, 2, int32_t(kBufferMostGrown) - 1, true, false,
                                      false) >= 0;
       }},
      {"a copy far past", 0,
       [](IBuffer& b) {
         return Buffer_CopyFromMemory(&b, kTwo, 2, 0, 2, 2000000000, true, false, false) >= 0;
       }},
  };
  for (const Case& c : cases) {
    Buffer_Standard b(16, buffer_grow, 1);
    b.Seek(buffer_seek_start, c.at);
    EXPECT_FALSE(c.write(b)) << c.what;
    EXPECT_EQ(b.size, 16) << c.what;
  }
  // Up to the block itself a write still goes in (without allocating it: a small write
  // near the start of a buffer doubles to just what it needs).
  Buffer_Standard b(16, buffer_grow, 1);
  RValue one(1);
  b.Seek(buffer_seek_start, 20);
  EXPECT_EQ(b.Write(buffer_u8, &one), kBufferOk);
  EXPECT_EQ(b.size, 32);
}

// What the relocation hook was told at the last move of a buffer's data.
struct Relocation {
  const uint8_t* from = nullptr;
  const uint8_t* to = nullptr;
  int32_t size = -1;
  int calls = 0;
} g_relocation;

void RecordRelocation(IBuffer*, const uint8_t* from, const uint8_t* to, int32_t size) {
  g_relocation = {from, to, size, g_relocation.calls + 1};
}

// A byte that differs from its neighbours' values at any small shift, so kept bytes
// moved to the wrong offset show.
uint8_t PatternAt(int64_t i) {
  return uint8_t(i * 131 + (i >> 13));
}

// Checks a grown buffer: its data aligned, every byte written kept in place, the rest zero,
// and the relocation hook told of the move from the old data to the new.
void ExpectGrownIntact(const IBuffer& b, const std::vector<uint8_t>& pattern, int32_t written,
                       const uint8_t* before, int calls) {
  ASSERT_EQ(reinterpret_cast<uintptr_t>(b.data) % uintptr_t(b.alignment), 0u);
  ASSERT_EQ(memcmp(b.data, pattern.data(), size_t(written)), 0) << "kept bytes at " << b.size;
  for (int32_t i = written; i < b.size; ++i) ASSERT_EQ(b.data[i], 0) << i << " of " << b.size;
  ASSERT_EQ(g_relocation.calls, calls + 1);
  EXPECT_EQ(g_relocation.from, before);
  EXPECT_EQ(g_relocation.to, b.data);
  EXPECT_EQ(g_relocation.size, b.size);
}

TEST(BufferKinds, GrowKeepsBytesAlignmentAndZeroTailAcrossDoublings) {
  // Past the sizes where the block is mapped on its own, so that it grows both within the
  // heap and by moving its pages.
  constexpr int32_t kEnd = 40 << 20;
  constexpr int32_t kChunk = 4093;
  std::vector<uint8_t> pattern(kEnd + kChunk);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = PatternAt(int64_t(i));
  auto hook = g_BufferRelocationHook;
  g_BufferRelocationHook = RecordRelocation;
  for (int32_t alignment : {1, 16, 64, 256}) {
    SCOPED_TRACE(testing::Message() << "alignment " << alignment);
    Buffer_Standard b(1, buffer_grow, alignment);
    int growths = 0;
    for (int32_t written = 0; written < kEnd; written += kChunk) {
      const uint8_t* before = b.data;
      const int32_t size = b.size;
      const int calls = g_relocation.calls;
      ASSERT_EQ(b.WriteBlock(buffer_u8, pattern.data() + written, kChunk), kBufferOk);
      if (b.size == size) continue;
      ++growths;
      // The new size is a doubling (or the write's end): check before this write.
      ASSERT_NO_FATAL_FAILURE(ExpectGrownIntact(b, pattern, written + kChunk, before, calls));
    }
    EXPECT_GE(growths, 10);
  }

  // A block handed to a buffer with its data at the block's start, unaligned: its first
  // growth moves the kept bytes up to the aligned start. The block is larger than the
  // buffer, and what lies past the buffer's bytes must not show in its grown part.
  // A block on a boundary of 256 or more has no alignment the buffer takes that it misses:
  // another is taken (one in sixteen heap blocks lies so).
  auto lowBitOf = [](const void* p) {
    return reinterpret_cast<uintptr_t>(p) & -reinterpret_cast<uintptr_t>(p);
  };
  std::vector<void*> tooAligned;
  auto* block = static_cast<uint8_t*>(KV_ALLOC(3000));
  while (lowBitOf(block) > 128 && tooAligned.size() < 64) {
    tooAligned.push_back(block);
    block = static_cast<uint8_t*>(KV_ALLOC(3000));
  }
  for (void* p : tooAligned) KV_FREE(p);
  const int32_t alignment = int32_t(lowBitOf(block) * 2);
  ASSERT_LE(alignment, 256);
  memset(block, 0xEE, 3000);
  memcpy(block, pattern.data(), 2000);
  Buffer_Standard wrapped;
  wrapped.WrapMemory(block, 2000, buffer_grow, alignment, true);
  wrapped.Seek(buffer_seek_start, 2000);
  const int calls = g_relocation.calls;
  ASSERT_EQ(wrapped.WriteBlock(buffer_u8, pattern.data() + 2000, 100), kBufferOk);
  EXPECT_EQ(wrapped.size, 4000);
  ExpectGrownIntact(wrapped, pattern, 2100, block, calls);
  g_BufferRelocationHook = hook;
}

TEST(BufferKinds, AlignmentGapsCountInTheUsedSize) {
  Buffer_Standard b(16, buffer_fixed, 4);
  RValue a(5), c(6);
  b.Write(buffer_u8, &a);
  b.Write(buffer_u8, &c);
  EXPECT_EQ(b.data[0], 5);
  EXPECT_EQ(b.data[4], 6);
  EXPECT_EQ(b.usedSize, 5);
}

// A run of 32-bit values written at once lands as the same values written one by one
// land: every kind, alignments below, at and above the value's size, a cursor off the
// alignment and a fixed buffer with room for only some of them.
TEST(BufferKinds, ARunOfValuesLandsAsTheValuesOneByOne) {
  struct Case {
    int32_t kind, size, alignment, start;
  };
  const Case cases[] = {{buffer_grow, 1, 1, 0},   {buffer_grow, 8, 4, 3},
                        {buffer_grow, 8, 2, 1},   {buffer_grow, 8, 8, 0},
                        {buffer_fixed, 64, 1, 0}, {buffer_fixed, 23, 1, 2},
                        {buffer_fixed, 26, 4, 1}, {buffer_fixed, 64, 8, 4},
                        {buffer_wrap, 27, 1, 0},  {buffer_wrap, 30, 4, 5}};
  std::vector<uint32_t> values(11);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0x01020304u * uint32_t(i + 1);
  for (const Case& c : cases) {
    for (int64_t count : {int64_t(0), int64_t(1), int64_t(values.size())}) {
      Buffer_Standard one(c.size, c.kind, c.alignment), run(c.size, c.kind, c.alignment);
      for (IBuffer* b : {static_cast<IBuffer*>(&one), static_cast<IBuffer*>(&run)})
        b->Seek(buffer_seek_start, c.start);
      BufferValueWriter byOne(&one);
      for (int64_t i = 0; i < count; ++i) byOne.U32(values[size_t(i)]);
      BufferValueWriter(&run).U32s(values.data(), count);
      const std::string where = "kind " + std::to_string(c.kind) + " size " +
                                std::to_string(c.size) + " alignment " +
                                std::to_string(c.alignment) + " count " + std::to_string(count);
      ASSERT_EQ(run.size, one.size) << where;
      EXPECT_EQ(run.cursor, one.cursor) << where;
      EXPECT_EQ(run.usedSize, one.usedSize) << where;
      EXPECT_EQ(BufferCoreBytes(run, 0, run.size), BufferCoreBytes(one, 0, one.size)) << where;
    }
  }
}

namespace {

// The buffer's typed items without its encoded blocks: what a stored value's items make
// one by one.
class BufferCoreItemsOnly : public IValueStream {
 public:
  explicit BufferCoreItemsOnly(IBuffer* b) : b_(b) {}
  void Write(int type, const RValue& v) override { b_->Write(type, &v); }
  void Read(int type, RValue& out) override { b_->Read(type, &out); }
  int64_t Tell() const override { return b_->Tell(); }
  void Seek(int64_t p) override { b_->Seek(p); }
  int64_t Remaining() const override { return b_->Remaining(); }

 private:
  IBuffer* b_;
};

}  // namespace

// An array of numbers goes into a buffer in encoded blocks where the buffer lays its
// items end to end: the bytes, sizes and cursor are those of its items one by one, for
// every kind and alignment, a cursor off the alignment and a fixed buffer too small.
TEST(BufferKinds, AStoredArrayOfNumbersLandsAsItsItemsOneByOne) {
  RValue inner;
  *RValue_ArrayElementForWrite(&inner, 0) = RValue(-0.5);
  RValue array;
  for (int i = 0; i < 5000; ++i) *RValue_ArrayElementForWrite(&array, i) = RValue(i * 0.25);
  RValue flag(1.0);
  flag.kind = KIND_BOOL;
  *RValue_ArrayElementForWrite(&array, 17) = flag;
  *RValue_ArrayElementForWrite(&array, 2500) = RValue("text");
  *RValue_ArrayElementForWrite(&array, 2501) = inner;
  // A run of exactly one block (2502 .. 4549) and one of exactly two to the end.
  *RValue_ArrayElementForWrite(&array, 4550) = RValue("block");
  *RValue_ArrayElementForWrite(&array, 4999) = Int64Value(-3);
  for (int i = 5000; i < 5000 + 4096; ++i)
    *RValue_ArrayElementForWrite(&array, i) = RValue(-i * 0.5);
  struct Case {
    int32_t kind, size, alignment, start;
  };
  const Case cases[] = {{buffer_grow, 1, 1, 0},       {buffer_grow, 64, 4, 0},
                        {buffer_grow, 64, 4, 2},      {buffer_grow, 64, 8, 0},
                        {buffer_fixed, 120000, 1, 0}, {buffer_fixed, 30001, 2, 0},
                        {buffer_wrap, 30000, 1, 3}};
  for (const Case& c : cases) {
    Buffer_Standard one(c.size, c.kind, c.alignment), blocks(c.size, c.kind, c.alignment);
    one.Seek(buffer_seek_start, c.start);
    blocks.Seek(buffer_seek_start, c.start);
    BufferCoreItemsOnly items(&one);
    RValue_Serialise(&array, &items);
    RValue_Serialise(&array, &blocks);
    const std::string where = "kind " + std::to_string(c.kind) + " size " + std::to_string(c.size) +
                              " alignment " + std::to_string(c.alignment);
    ASSERT_EQ(blocks.size, one.size) << where;
    EXPECT_EQ(blocks.cursor, one.cursor) << where;
    EXPECT_EQ(blocks.usedSize, one.usedSize) << where;
    EXPECT_EQ(BufferCoreBytes(blocks, 0, blocks.size), BufferCoreBytes(one, 0, one.size)) << where;
  }
}

TEST(BufferWrap, ValuesStraddleTheEndAndCarryThePhase) {
  Buffer_Standard w(6, buffer_wrap, 1);
  w.Seek(buffer_seek_start, 4);
  RValue v(0x04030201);
  ASSERT_EQ(w.Write(buffer_u32, &v), 0);
  EXPECT_EQ(BufferCoreBytes(w, 0, 6), (std::vector<uint8_t>{3, 4, 0, 0, 1, 2}));
  EXPECT_EQ(w.cursor, 2);
  EXPECT_EQ(w.usedSize, 6);  // bytes 4 and 5 were written too
  w.Seek(buffer_seek_start, 4);
  RValue out;
  ASSERT_EQ(w.Read(buffer_u32, &out), 0);
  EXPECT_EQ(Describe(out), "i64:67305985");

  // Alignment 4: u32 at 0, u16 at 4 reaching the end, and the next u32 at stream
  // position 8, which is position 2 of the block.
  Buffer_Standard p(6, buffer_wrap, 4);
  RValue x(0x11111111), y(0x2222), z(0x33333333);
  p.Write(buffer_u32, &x);
  p.Write(buffer_u16, &y);
  EXPECT_EQ(p.cursor, 0);
  EXPECT_EQ(p.wrapPhase, 2);
  p.Write(buffer_u32, &z);
  EXPECT_EQ(BufferCoreBytes(p, 0, 6), (std::vector<uint8_t>{0x11, 0x11, 0x33, 0x33, 0x33, 0x33}));
  EXPECT_EQ(p.cursor, 0);

  // Relative seeks back and forth across the end keep the phase of the stream.
  Buffer_Standard q(6, buffer_wrap, 4);
  q.Seek(buffer_seek_relative, 8);
  EXPECT_EQ(q.cursor, 2);
  EXPECT_EQ(q.wrapPhase, 2);
  q.Seek(buffer_seek_relative, -8);
  EXPECT_EQ(q.cursor, 0);
  EXPECT_EQ(q.wrapPhase, 0);
}

TEST(BufferWrap, EmptyWrapBufferRefusesInsteadOfSpinning) {
  Buffer_Standard w(0, buffer_wrap, 4);
  RValue v(1), out;
  EXPECT_EQ(w.Write(buffer_u32, &v), kBufferNoRoom);
  EXPECT_EQ(w.Read(buffer_u8, &out), kBufferBadValue);
  EXPECT_EQ(w.Seek(buffer_seek_relative, -5), 0);
  w.Poke(3, buffer_u8, &v);
  RValue peeked;
  w.Peek(3, buffer_u8, &peeked);
  EXPECT_EQ(peeked.Kind(), uint32_t(KIND_UNDEFINED));
}

TEST(BufferStrings, StringAndTextLayouts) {
  Buffer_Standard b(16, buffer_fixed, 1);
  RValue ab("ab");
  b.Write(buffer_string, &ab);
  EXPECT_EQ(b.cursor, 3);
  b.Write(buffer_text, &ab);
  EXPECT_EQ(b.cursor, 5);
  EXPECT_EQ(BufferCoreBytes(b, 0, 6), (std::vector<uint8_t>{'a', 'b', 0, 'a', 'b', 0}));
  b.Seek(buffer_seek_start, 3);
  RValue out;
  b.Read(buffer_string, &out);
  EXPECT_EQ(Describe(out), "str:ab");
  EXPECT_EQ(b.cursor, 6);
  // Numbers are written as their text; values without text are refused.
  RValue n(12);
  b.Seek(buffer_seek_start, 0);
  EXPECT_EQ(b.Write(buffer_string, &n), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data)), "12");
  RValue undef;
  EXPECT_EQ(b.Write(buffer_string, &undef), kBufferBadValue);
  // A string without terminator runs to the end of the buffer.
  Buffer_Standard full(3, buffer_fixed, 1);
  memcpy(full.data, "xyz", 3);
  full.Read(buffer_string, &out);
  EXPECT_EQ(Describe(out), "str:xyz");
  char* copy = (full.Seek(buffer_seek_start, 0), full.ReadString());
  EXPECT_STREQ(copy, "xyz");
  VXFree(copy);
}

TEST(BufferCursor, SeekResizeAndRawAccess) {
  Buffer_Standard b(10, buffer_fixed, 1);
  EXPECT_EQ(b.Seek(buffer_seek_end, -5), 10);
  EXPECT_EQ(b.Seek(buffer_seek_end, 3), 7);
  EXPECT_EQ(b.Seek(buffer_seek_start, 1), 1);
  EXPECT_EQ(b.Seek(buffer_seek_relative, -3), 0);
  EXPECT_EQ(b.Seek(buffer_seek_start, 50), 50);  // no upper clamp
  EXPECT_EQ(b.Seek(7, 3), 50);

  b.Seek(buffer_seek_start, 10);
  b.Resize(8);
  EXPECT_EQ(b.cursor, 0);
  EXPECT_EQ(b.size, 8);
  b.Resize(12);
  EXPECT_EQ(b.data[11], 0);

  Buffer_Standard g(2, buffer_grow, 1);
  EXPECT_EQ(g.WriteBlock(buffer_u16, "abc", 3), kBufferBadType);
  EXPECT_EQ(g.WriteBlock(buffer_u8, "abc", 3), 0);
  EXPECT_EQ(g.size, 4);  // max(2 x 2, 3)
  Buffer_Standard f(4, buffer_fixed, 1);
  EXPECT_EQ(f.WriteData("abcdef", 1, 6), 4);
  EXPECT_EQ(f.WriteData("x", 1, 1), 0);
  f.Seek(buffer_seek_start, 2);
  char out[8] = {0};
  EXPECT_EQ(f.ReadData(out, 1, 8), 2);
  EXPECT_STREQ(out, "cd");
  Buffer_Standard w(4, buffer_wrap, 1);
  w.Seek(buffer_seek_start, 3);
  EXPECT_EQ(w.WriteData("abcdef", 1, 6), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w.data), 4), "fcde");
  w.Seek(buffer_seek_start, 2);
  char round[7] = {0};
  EXPECT_EQ(w.ReadData(round, 1, 6), 6);
  EXPECT_STREQ(round, "defcde");
}

TEST(BufferPeekPoke, OffsetsAndWrap) {
  Buffer_Standard b(8, buffer_fixed, 4);
  RValue v(0x0102), out;
  b.Poke(6, buffer_u16, &v);
  EXPECT_EQ(b.usedSize, 8);
  b.Poke(7, buffer_u16, &v);  // does not fit: nothing
  EXPECT_EQ(b.data[7], 1);
  b.Peek(6, buffer_u16, &out);
  EXPECT_EQ(Describe(out), "i32:258");
  RValue untouched;
  b.Peek(7, buffer_u16, &untouched);
  EXPECT_EQ(untouched.Kind(), uint32_t(KIND_UNDEFINED));
  b.Peek(-1, buffer_u8, &untouched);
  EXPECT_EQ(untouched.Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(b.cursor, 0);

  Buffer_Standard w(4, buffer_wrap, 1);
  RValue word(0x04030201);
  w.Poke(7, buffer_u32, &word);  // offset 3, then round to the start
  EXPECT_EQ(BufferCoreBytes(w, 0, 4), (std::vector<uint8_t>{2, 3, 4, 1}));
  w.Peek(3, buffer_u32, &out);
  EXPECT_EQ(Describe(out), "i64:67305985");
}

TEST(BufferFast, BytesOnly) {
  Buffer_Fast b(2, buffer_fast, 1);
  RValue v(300), out;
  EXPECT_EQ(b.Write(buffer_u16, &v), kBufferBadType);
  EXPECT_EQ(b.Write(buffer_u8, &v), 0);
  EXPECT_EQ(b.Write(buffer_u8, &v), 0);
  EXPECT_EQ(b.Write(buffer_u8, &v), kBufferNoRoom);
  b.Seek(buffer_seek_start, 0);
  EXPECT_EQ(b.Read(buffer_u8, &out), 0);
  EXPECT_EQ(out.Kind(), uint32_t(KIND_NUMBER));
  EXPECT_EQ(out.val, 44);
  b.Read(buffer_u8, &out);
  EXPECT_EQ(b.Read(buffer_u8, &out), kBufferNoRoom);
  EXPECT_EQ(out.val, 0);
  b.Peek(5, buffer_u8, &out);
  EXPECT_EQ(out.val, 0);
}

// ---- half floats --------------------------------------------------------------------

TEST(HalfFloat, TiesRoundAwayFromZeroAndLimits) {
  struct {
    float in;
    uint16_t half;
  } cases[] = {
      {1.0f + std::ldexp(1.0f, -11), 0x3C01},     // tie: away from zero
      {-(1.0f + std::ldexp(1.0f, -11)), 0xBC01},  // sign kept
      {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},
      {2049.0f, 0x6801},  // between 2048 and 2050
      {65504.0f, 0x7BFF},
      {65519.0f, 0x7BFF},
      {65520.0f, 0x7C00},
      {-65520.0f, 0xFC00},
      {INFINITY, 0x7C00},
      {std::ldexp(1.9f, -24), 0x0001},  // subnormal range truncates
      {std::ldexp(1.0f, -26), 0x0000},
      {-0.0f, 0x8000},
      {NAN, 0x7E00},
      {-NAN, 0xFE00},
  };
  for (auto& c : cases) EXPECT_EQ(Half_FromFloat(c.in), c.half) << c.in;

  Buffer_Standard b(8, buffer_fixed, 1);
  RValue big(65520.0), out;
  b.Write(buffer_f16, &big);
  b.Seek(buffer_seek_start, 0);
  b.Read(buffer_f16, &out);
  EXPECT_TRUE(std::isinf(out.val));
}

TEST(HalfFloat, AgreesWithPythonStruct) {
  // Every half to single, exactly; and singles off the ties to half.
  std::string program =
      "import struct,sys\n"
      "sys.stdout.write(' '.join(repr(struct.unpack('<e', struct.pack('<H', h))[0]) "
      "for h in range(65536)))\n";
  std::istringstream all(kvtest::RunPython(program));
  for (int h = 0; h < 65536; ++h) {
    std::string word;
    ASSERT_TRUE(all >> word) << h;
    float f = Half_ToFloat(uint16_t(h));
    if (word == "nan") {
      EXPECT_TRUE(std::isnan(f)) << h;
    } else if (word == "inf" || word == "-inf") {
      EXPECT_TRUE(std::isinf(f) && (word[0] == '-') == std::signbit(f)) << h;
    } else {
      EXPECT_EQ(double(f), std::stod(word)) << h;
      EXPECT_EQ(std::signbit(f), word[0] == '-') << h;
    }
  }

  std::mt19937 rng(12);
  std::vector<float> inputs;
  std::ostringstream list;
  for (int i = 0; i < 3000; ++i) {
    float m = std::uniform_real_distribution<float>(1.0f, 2.0f)(rng);
    int e = std::uniform_int_distribution<int>(-14, 14)(rng);
    float f = std::ldexp(m, e) * ((rng() & 1) ? 1 : -1);
    uint32_t bits;
    memcpy(&bits, &f, 4);
    if ((bits & 0x1FFF) == 0x1000) continue;  // exact ties round differently there
    inputs.push_back(f);
    list << (list.tellp() ? "," : "") << bits;
  }
  std::istringstream halves(kvtest::RunPython(
      "import struct,sys\n"
      "fs=[struct.unpack('<f',struct.pack('<I',b))[0] for b in [" +
      list.str() +
      "]]\n"
      "sys.stdout.write(' '.join(str(struct.unpack('<H',struct.pack('<e',f))[0]) for f in fs))\n"));
  for (float f : inputs) {
    int expect;
    ASSERT_TRUE(halves >> expect);
    EXPECT_EQ(Half_FromFloat(f), expect) << f;
  }
}

}  // namespace

namespace {

TEST(BufferValueStream, SerialisedValuesRoundTrip) {
  Buffer_Standard b(0, buffer_grow, 1);
  RValue text("saved"), number(2.5);
  RValue_Serialise(&text, &b);
  RValue_Serialise(&number, &b);
  b.Seek(int64_t(0));
  RValue t, n;
  ASSERT_TRUE(RValue_Deserialise(&t, &b));
  ASSERT_TRUE(RValue_Deserialise(&n, &b));
  EXPECT_STREQ(RValue_GetStringOrEmpty(&t), "saved");
  EXPECT_EQ(RValue_ToReal(&n), 2.5);
  EXPECT_EQ(b.Remaining(), int64_t(b.size) - b.cursor);
  // The kind word leads as a little-endian 32-bit value.
  EXPECT_EQ(b.data[0], 1);
  EXPECT_EQ(b.data[1] | b.data[2] | b.data[3], 0);
}

}  // namespace
