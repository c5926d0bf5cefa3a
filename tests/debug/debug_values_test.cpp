// The debugger's value writers byte for byte, the instance reference and paging.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "debug/debug_link.h"

namespace {

std::string DebuggerBytes(IBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.data), size_t(b.cursor));
}

template <typename T>
std::string DebuggerLe(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string DebuggerValueBytes(const RValue& v) {
  IBuffer b(16, buffer_grow, 1);
  Debug_WriteValue(&v, &b);
  return DebuggerBytes(b);
}

}  // namespace

TEST(DebugValues, EachKindIsItsWordAndPayload) {
  RValue number(2.5);
  EXPECT_EQ(DebuggerValueBytes(number), DebuggerLe(0u) + DebuggerLe(2.5));
  RValue truth;
  truth.kind = KIND_BOOL;
  truth.val = 1.0;
  EXPECT_EQ(DebuggerValueBytes(truth), DebuggerLe(13u) + DebuggerLe(1.0));
  RValue text("abc");
  EXPECT_EQ(DebuggerValueBytes(text), DebuggerLe(1u) + DebuggerLe(4u) + std::string("abc\0", 4));
  RValue missing;
  missing.kind = KIND_STRING;
  missing.str = nullptr;
  EXPECT_EQ(DebuggerValueBytes(missing),
            DebuggerLe(1u) + DebuggerLe(7u) + std::string("<null>\0", 7));
  missing.kind = KIND_UNDEFINED;
  EXPECT_EQ(DebuggerValueBytes(RValue()), DebuggerLe(5u));
  RValue unset;
  RValue_SetUnset(&unset);
  EXPECT_EQ(DebuggerValueBytes(unset), DebuggerLe(0x00FFFFFFu));
  RValue i32;
  i32.kind = KIND_INT32;
  i32.v64 = 0;
  i32.v32 = -7;
  EXPECT_EQ(DebuggerValueBytes(i32), DebuggerLe(7u) + DebuggerLe(int32_t(-7)));
  RValue i64;
  i64.kind = KIND_INT64;
  i64.v64 = int64_t(1) << 40;
  EXPECT_EQ(DebuggerValueBytes(i64), DebuggerLe(10u) + DebuggerLe(uint64_t(1) << 40));
  RValue none;
  none.kind = KIND_OBJECT;
  none.obj = nullptr;
  EXPECT_EQ(DebuggerValueBytes(none), DebuggerLe(6u) + DebuggerLe(uint64_t(0)) + DebuggerLe(0));
  for (uint32_t k : {4u, 8u, 9u, 11u, 12u, 14u}) {
    RValue v;
    v.kind = k;
    EXPECT_EQ(DebuggerValueBytes(v), DebuggerLe(k)) << k;
    v.kind = KIND_UNDEFINED;
  }
}

TEST(DebugValues, HandlesAreIdsOfTheLinksTableNotAddresses) {
  Debug_ClearHandles();
  int a = 0, b = 0;
  const uint64_t ha = Debug_HandleOf(&a);
  EXPECT_EQ(ha, 1u);
  EXPECT_EQ(Debug_HandleOf(&b), 2u);
  EXPECT_EQ(Debug_HandleOf(&a), ha);
  EXPECT_EQ(Debug_ObjectOfHandle(ha), &a);
  EXPECT_EQ(Debug_ObjectOfHandle(0), nullptr);
  EXPECT_EQ(Debug_ObjectOfHandle(reinterpret_cast<uintptr_t>(&a)), nullptr);
  Debug_ClearHandles();
}

TEST(DebugValues, AMissingSelfIsTheMarkerThenUnset) {
  IBuffer b(16, buffer_grow, 1);
  Debug_WriteInstanceRef(&b, nullptr);
  EXPECT_EQ(DebuggerBytes(b), DebuggerLe(0xFFFFFFFFu) + DebuggerLe(0x00FFFFFFu));
}

TEST(DebugValues, PagingSendsSmallStructuresWholeAndLargeOnesByPages) {
  struct Case {
    int32_t total, start;
    uint32_t count;
    int32_t startAfter;
  };
  const Case cases[] = {{30, -1, 30, 0}, {70, -1, 0, 0},  {70, 60, 10, 60}, {70, 10, 50, 10},
                        {70, 70, 0, 70}, {70, 80, 0, 80}, {0, -1, 0, 0}};
  for (const Case& c : cases) {
    IBuffer b(16, buffer_grow, 1);
    int32_t start = c.start;
    EXPECT_EQ(Debug_WriteRange(&b, c.total, &start), c.count) << c.total << " " << c.start;
    EXPECT_EQ(start, c.startAfter);
    EXPECT_EQ(DebuggerBytes(b), DebuggerLe(uint32_t(c.total)) + DebuggerLe(c.count));
  }
}
