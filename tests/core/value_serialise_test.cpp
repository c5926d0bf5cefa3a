// The serialised form: byte layout (checked with Python's struct), round trips, and
// refusal of truncated or oversized input.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/value_array.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "core/value_serialise.h"
#include "core/value_test_util.h"
#include "support/test_support.h"
#include "vm/array_object.h"

using namespace vt;

namespace {

// A little-endian byte buffer with the typed items of the binary buffer.
class ByteStream : public IValueStream {
 public:
  std::vector<uint8_t> bytes;
  // Moved by reads and Seek alone. Writes append to bytes, so a test can serialise and then read
  // from the same stream without rewinding.
  size_t cursor = 0;

  void Write(int type, const RValue& v) override {
    switch (type) {
      case BUFFER_TYPE_S32: {
        int32_t i = RValue_ToInt32(&v);
        Put(&i, 4);
        break;
      }
      case BUFFER_TYPE_F64: {
        double d = RValue_ToReal(&v);
        Put(&d, 8);
        break;
      }
      case BUFFER_TYPE_U64: {
        int64_t i = RValue_ToInt64(&v);
        Put(&i, 8);
        break;
      }
      case BUFFER_TYPE_STRING: {
        const char* t = RValue_GetStringOrEmpty(&v);
        // The terminating zero is written too, since Read finds the end of the text by it: "x"
        // takes 2 bytes.
        Put(t, strlen(t) + 1);
        break;
      }
    }
  }
  void Read(int type, RValue& out) override {
    // Empties the target first, so an item type without a case below leaves it undefined.
    RValue_Free(&out);
    switch (type) {
      case BUFFER_TYPE_S32: {
        int32_t i = 0;
        Get(&i, 4);
        // A 32-bit item comes back as a number cell; a double holds each int32 value exactly.
        out = RValue(static_cast<double>(i));
        break;
      }
      case BUFFER_TYPE_F64: {
        double d = 0;
        Get(&d, 8);
        out = RValue(d);
        break;
      }
      case BUFFER_TYPE_U64: {
        int64_t i = 0;
        Get(&i, 8);
        // Stored as an integer, not through a double, which would lose low bits above 2^53.
        out.v64 = i;
        out.kind = KIND_INT64;
        break;
      }
      case BUFFER_TYPE_STRING: {
        std::string s;
        while (cursor < bytes.size() && bytes[cursor]) s += static_cast<char>(bytes[cursor++]);
        // Steps over the terminator if there is one. Text that runs to the end of the bytes is
        // accepted as it is.
        if (cursor < bytes.size()) ++cursor;
        out = s.c_str();
        break;
      }
    }
  }
  int64_t Tell() const override { return static_cast<int64_t>(cursor); }
  void Seek(int64_t p) override { cursor = static_cast<size_t>(p); }
  int64_t Remaining() const override { return static_cast<int64_t>(bytes.size() - cursor); }

 private:
  void Put(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void Get(void* p, size_t n) {
    // A short read is no error here: with 2 bytes left, a 4-byte item gets those 2 and zeros for
    // the rest. Refusing truncated input is therefore up to RValue_Deserialise.
    size_t k = std::min(n, bytes.size() - cursor);
    memset(p, 0, n);
    memcpy(p, bytes.data() + cursor, k);
    cursor += k;
  }
};

// Gives two lowercase digits for each byte, high half first, the form that Python's bytes.hex()
// prints.
std::string ValueSerialiseHex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

}  // namespace

TEST(ValueSerialise, ArrayLayoutMatchesPythonStruct) {
  RValue a;
  *RValue_ArrayElementForWrite(&a, 0) = RValue(1);
  *RValue_ArrayElementForWrite(&a, 1) = RValue("x");
  ByteStream s;
  RValue_Serialise(&a, &s);
  // The array header is its kind (2) and its count (2), then each element has its own kind word: 0
  // with an 8-byte double, 1 with the text and its zero. That makes 8 + 12 + 6 = 26 bytes,
  // little-endian and without padding.
  std::string expected = kvtest::RunPython(
      "import struct\n"
      "print((struct.pack('<iii', 2, 2, 0) + struct.pack('<d', 1.0) + struct.pack('<i', 1) + "
      "b'x\\x00').hex())\n");
  EXPECT_EQ(ValueSerialiseHex(s.bytes) + "\n", expected);

  RValue back;
  ASSERT_TRUE(RValue_Deserialise(&back, &s));
  EXPECT_EQ(Array_CompareElements(&a, &back), 0);
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(ValueSerialise, RoundTripsEveryWrittenKind) {
  RValue nested;
  *RValue_ArrayElementForWrite(&nested, 0) = I64(-5);
  RValue list;
  *RValue_ArrayElementForWrite(&list, 0) = nested;
  *RValue_ArrayElementForWrite(&list, 1) = Bool(1);
  RValue marked = Num(2.5);
  marked.kind |= KIND_MARK_LIST;
  void* p = reinterpret_cast<void*>(uintptr_t{0xFEDCBA9876543210});
  RValue obj = Kind(KIND_OBJECT);
  obj.ptr = &list;
  const RValue values[] = {Num(-0.25), Str("héllo"), Str(nullptr), I32(-7), I64(INT64_MIN),
                           Ptr(p),     Bool(0),      Undef(),      list,    Kind(KIND_NULL)};
  ByteStream s;
  // The values go into one stream back to back, so a reader that takes too many or too few bytes
  // for one of them spoils those that follow.
  for (const auto& v : values) RValue_Serialise(&v, &s);
  RValue_Serialise(&marked, &s);
  RValue_Serialise(&obj, &s);
  for (const auto& v : values) {
    RValue back;
    ASSERT_TRUE(RValue_Deserialise(&back, &s));
    // A pointer read back from stored bytes would point anywhere: it comes back undefined.
    if (v.Kind() == KIND_PTR) {
      EXPECT_EQ(back.kind, KIND_UNDEFINED);
      // Whatever was written for the pointer has still been consumed, or Bool(0), next in the
      // list, would be misread.
      continue;
    }
    ASSERT_EQ(back.kind, v.kind);
    if (v.Kind() == KIND_ARRAY) {
      EXPECT_EQ(Array_CompareElements(&v, &back), 0);
    } else if (v.Kind() == KIND_STRING) {
      // A string without text is written as the empty text.
      const char* text = RValue_GetString(&v);
      EXPECT_STREQ(RValue_GetString(&back), text ? text : "");
    } else if (v.Kind() != KIND_UNDEFINED && v.Kind() != KIND_NULL) {
      // Compares the raw payload bits. Undefined and null are left out because their payload
      // carries no value.
      EXPECT_EQ(back.v64, v.v64);
    }
  }
  RValue m;
  ASSERT_TRUE(RValue_Deserialise(&m, &s));
  EXPECT_EQ(m.kind, KIND_NUMBER | KIND_MARK_LIST);  // a marked kind word comes alone
  RValue o;
  ASSERT_TRUE(RValue_Deserialise(&o, &s));
  EXPECT_EQ(o.Kind(), KIND_OBJECT);
  // The address of list that obj held does not come back; just the kind survives.
  EXPECT_EQ(o.obj, nullptr);
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(ValueSerialise, RefusesKindsTheRuntimeDoesNotKnowAndDeepNesting) {
  const uint32_t unknown[] = {15, 0x123456, KIND_UNSET - 1, 0x7FFFFFFF};
  for (uint32_t kind : unknown) {
    ByteStream s;
    IBuffer_WriteS32(&s, int32_t(kind));
    RValue d;
    EXPECT_FALSE(RValue_Deserialise(&d, &s)) << kind;
    // A refusal puts the position back to where the value began, here the start of the stream.
    EXPECT_EQ(s.Tell(), 0);
  }
  ByteStream unset;
  IBuffer_WriteS32(&unset, int32_t(KIND_UNSET));
  RValue u;
  EXPECT_TRUE(RValue_Deserialise(&u, &unset));
  EXPECT_EQ(u.kind, KIND_UNSET);
  // One array inside the other, deeper than the readers take: refused, not a crash.
  ByteStream deep;
  // Writes kSerialisedDepthLimit + 2 array headers, each with a count of one, so that each next
  // header is the element of the one before.
  for (int i = 0; i <= kSerialisedDepthLimit + 1; ++i) {
    IBuffer_WriteS32(&deep, KIND_ARRAY);
    IBuffer_WriteS32(&deep, 1);
  }
  // Completes the innermost element, so the input is not truncated and depth is what gets it
  // refused.
  IBuffer_WriteS32(&deep, KIND_UNDEFINED);
  RValue d;
  EXPECT_FALSE(RValue_Deserialise(&d, &deep));
  EXPECT_EQ(deep.Tell(), 0);
}

TEST(ValueSerialise, RefusesTruncatedAndOversizedInput) {
  RValue a;
  *RValue_ArrayElementForWrite(&a, 0) = RValue(1.5);
  *RValue_ArrayElementForWrite(&a, 1) = I64(3);
  ByteStream full;
  RValue_Serialise(&a, &full);
  // Tries each proper prefix, from no bytes to one byte short of the full value.
  for (size_t cut = 0; cut < full.bytes.size(); ++cut) {
    ByteStream s;
    s.bytes.assign(full.bytes.begin(), full.bytes.begin() + static_cast<ptrdiff_t>(cut));
    // The preset 42 shows that a refused read leaves the target as it was, rather than cleared or
    // half filled.
    RValue d = Num(42);
    EXPECT_FALSE(RValue_Deserialise(&d, &s)) << cut;
    EXPECT_EQ(s.Tell(), 0) << cut;
    EXPECT_EQ(d.Kind(), KIND_NUMBER);
    EXPECT_EQ(d.val, 42);
  }
  // Counts below zero, counts far beyond the input, and 3 where one element follows. 0x10000000
  // cells of 16 bytes come to 2^32 bytes, which is 0 in 32-bit arithmetic, so a size check done
  // that way would let it through.
  const int32_t counts[] = {-1, INT32_MIN, INT32_MAX, 0x10000000, 3};
  for (int32_t n : counts) {
    ByteStream s;
    IBuffer_WriteS32(&s, KIND_ARRAY);
    IBuffer_WriteS32(&s, n);
    IBuffer_WriteS32(&s, KIND_UNDEFINED);  // room for one element only
    RValue d;
    EXPECT_FALSE(RValue_Deserialise(&d, &s)) << n;
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_EQ(d.Kind(), KIND_UNDEFINED);
  }
}

namespace {

// A value the stored form cannot hold, or only as far more than it holds, as a script
// can make one: arrays holding one another.
struct ValueSerialiseRefusal {
  const char* name;
  // Builds the arrays in made and returns the value to serialise. made keeps a handle on each
  // array, which the test needs afterwards to take the cycles apart.
  std::function<RValue(std::vector<RValue>& made)> make;
  const char* message;
};

}  // namespace

TEST(ValueSerialise, RefusesArraysThatHoldThemselvesOrExpandPastTheLimit) {
  const ValueSerialiseRefusal rows[] = {
      {"holds itself",
       [](std::vector<RValue>& made) {
         made.resize(1);
         *RValue_ArrayElementForWrite(&made[0], 0) = Num(1);
         *RValue_ArrayElementForWrite(&made[0], 1) = made[0];
         return made[0];
       },
       "contains itself"},
      {"holds an array that holds it",
       [](std::vector<RValue>& made) {
         made.resize(2);
         *RValue_ArrayElementForWrite(&made[1], 0) = Num(2);
         *RValue_ArrayElementForWrite(&made[0], 0) = made[1];
         *RValue_ArrayElementForWrite(&made[1], 1) = made[0];
         return made[0];
       },
       "contains itself"},
      {"nests one level deeper than the readers take",
       [](std::vector<RValue>& made) {
         made.resize(size_t(kSerialisedDepthLimit) + 2);
         // The innermost array gets no element, so nothing else would turn this cell into an
         // array.
         RValue_MakeArray(&made.back());
         // Links from the inside out: made[i + 1] must already be an array when it is copied into
         // made[i], or the copy would hold an undefined value.
         for (size_t i = made.size() - 1; i-- > 0;)
           *RValue_ArrayElementForWrite(&made[i], 0) = made[i + 1];
         return made[0];
       },
       "nests arrays deeper than 10000"},
      {"holds one array in more places than the largest array's elements",
       [](std::vector<RValue>& made) {
         made.resize(2);
         *RValue_ArrayElementForWrite(&made[1], (1 << 16) - 1) = Num(0);
         // 513 places times 65536 elements is 33619968 values, just over the limit of 33554432,
         // which 512 places would exactly reach. In memory there is still one inner array.
         for (int i = 0; i < 513; ++i) *RValue_ArrayElementForWrite(&made[0], i) = made[1];
         return made[0];
       },
       "expands to more than 33554432 values"},
      {"doubles a small array thirty times",
       [](std::vector<RValue>& made) {
         made.resize(31);
         *RValue_ArrayElementForWrite(&made[30], 0) = Num(3);
         // Each level holds the next one twice, so 31 small arrays stand for 2^30 copies of the
         // innermost value. The refusal has to come from counting, long before such a size is
         // written.
         for (size_t i = 30; i-- > 0;) {
           *RValue_ArrayElementForWrite(&made[i], 0) = made[i + 1];
           *RValue_ArrayElementForWrite(&made[i], 1) = made[i + 1];
         }
         return made[0];
       },
       "expands to more than 33554432 values"},
  };
  for (const ValueSerialiseRefusal& row : rows) {
    std::vector<RValue> made;
    RValue value = row.make(made);
    ByteStream s;
    // Matches a part of the message, so wording around it may change without breaking the row.
    EXPECT_NE(ErrorOf([&] { RValue_Serialise(&value, &s); }).find(row.message), std::string::npos)
        << row.name;
    // Refused before anything is written.
    EXPECT_TRUE(s.bytes.empty()) << row.name;
    // The arrays that hold one another are let go of one by one.
    for (RValue& a : made)
      if (a.Kind() == KIND_ARRAY && a.arr)
        for (int32_t i = 0; i < a.arr->length; ++i) RValue_Free(&a.arr->items[i]);
  }
}

TEST(ValueSerialise, WritesAnArrayHeldInSeveralPlacesOnceForEach) {
  // Two places holding one array are no cycle. A check that refused any array it had met before,
  // instead of one it is still inside, would fail here.
  RValue inner;
  *RValue_ArrayElementForWrite(&inner, 0) = Num(7);
  RValue outer;
  *RValue_ArrayElementForWrite(&outer, 0) = inner;
  *RValue_ArrayElementForWrite(&outer, 1) = inner;
  // As deep as the readers take: written, and read back.
  std::vector<RValue> chain(size_t(kSerialisedDepthLimit) + 1);
  // The chain has one array fewer than the refused row in the test above, so the two tests pin the
  // limit from both sides.
  RValue_MakeArray(&chain.back());
  for (size_t i = chain.size() - 1; i-- > 0;)
    *RValue_ArrayElementForWrite(&chain[i], 0) = chain[i + 1];
  for (const RValue* value : {&outer, &chain[0]}) {
    ByteStream s;
    RValue_Serialise(value, &s);
    RValue back;
    ASSERT_TRUE(RValue_Deserialise(&back, &s));
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(Array_CompareElements(value, &back), 0);
  }
}
