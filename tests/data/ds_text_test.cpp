#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "core/value_array.h"
#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "ds_test_util.h"

using namespace dstest;

namespace {

// A list holding the number 1 and then the string "ab".
const char kListText[] =
    "2F010000"          // header 303
    "02000000"          // count 2
    "00000000"          // kind 0
    "000000000000F03F"  // 1.0
    "01000000"          // kind 1
    "02000000"          // length 2
    "6162";

std::string Written(char* text) {
  std::string s = text ? text : "";
  MemoryManager_Free(text);
  return s;
}

class DsTextTest : public DsTest {};

TEST_F(DsTextTest, ListExampleDecodesAndReencodesByteForByte) {
  CDS_List list;
  ASSERT_TRUE(list.ReadFromString(kListText, false));
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list.GetAt(0)->kind, uint32_t(KIND_NUMBER));
  EXPECT_EQ(list.GetAt(0)->val, 1.0);
  EXPECT_EQ(Str(*list.GetAt(1)), "ab");
  char* text = nullptr;
  list.WriteToString(&text);
  EXPECT_EQ(Written(text), kListText);
}

TEST_F(DsTextTest, BuiltinsRoundTripEveryKind) {
  // Each kind written by its built-in and read back into a fresh structure of the kind.
  RValue l = Call("ds_list_create");
  Call("ds_list_add", {l, RValue(1.5), RValue("x")});
  RValue s = Call("ds_stack_create");
  Call("ds_stack_push", {s, RValue(2.0), RValue("y")});
  RValue p = Call("ds_priority_create");
  Call("ds_priority_add", {p, RValue("v"), RValue(7.0)});
  RValue g = Call("ds_grid_create", {RValue(2), RValue(1)});
  Call("ds_grid_set", {g, RValue(1), RValue(0), RValue("z")});
  struct Kind {
    const char* create;
    const char* write;
    const char* read;
    RValue index;
  } kinds[] = {{"ds_list_create", "ds_list_write", "ds_list_read", l},
               {"ds_stack_create", "ds_stack_write", "ds_stack_read", s},
               {"ds_priority_create", "ds_priority_write", "ds_priority_read", p}};
  for (Kind& k : kinds) {
    RValue text = Call(k.write, {k.index});
    RValue copy = Call(k.create);
    Call(k.read, {copy, text});
    EXPECT_EQ(Str(Call(k.write, {copy})), Str(text)) << k.write;
  }
  RValue text = Call("ds_grid_write", {g});
  RValue g2 = Call("ds_grid_create", {RValue(0), RValue(0)});
  Call("ds_grid_read", {g2, text});
  EXPECT_EQ(Num(Call("ds_grid_width", {g2})), 2);
  EXPECT_EQ(Str(Call("ds_grid_get", {g2, RValue(1), RValue(0)})), "z");
}

TEST_F(DsTextTest, QueueWritesTailHeadCapacityAndEveryStoredEntry) {
  CDS_Queue q;
  for (int i = 1; i <= 3; ++i) {
    RValue v{double(i)};
    q.Enqueue(&v);
  }
  q.Dequeue();
  char* text = nullptr;
  q.WriteToString(&text);
  std::string t = Written(text);
  // header 203, tail 3, head 1, capacity 16, then 16 values of 12 bytes each
  EXPECT_EQ(t.substr(0, 32), "CB000000030000000100000010000000");
  EXPECT_EQ(t.size(), size_t(2 * (16 + 16 * 12)));
  CDS_Queue back;
  ASSERT_TRUE(back.ReadFromString(t.c_str(), false));
  EXPECT_EQ(back.Size(), 2);
  EXPECT_EQ(back.Head()->val, 2.0);
}

TEST_F(DsTextTest, QueueTextOutsideItsStorageIsRefused) {
  CDS_Queue q;
  RValue v{5.0};
  q.Enqueue(&v);
  // tail 20 beyond capacity 1
  EXPECT_FALSE(q.ReadFromString("CB000000140000000000000001000000", false));
  EXPECT_EQ(q.Size(), 1);
}

TEST_F(DsTextTest, NestedMarkIsWrittenAsAPlainNumber) {
  CDS_List list;
  RValue v{3.0};
  list.Add(&v);
  list.GetAt(0)->kind |= KIND_MARK_MAP;
  char* text = nullptr;
  list.WriteToString(&text);
  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(Written(text).c_str(), false));
  EXPECT_EQ(back.GetAt(0)->kind, uint32_t(KIND_NUMBER));
  list.GetAt(0)->kind = KIND_NUMBER;
}

TEST_F(DsTextTest, OlderVersionsAndLegacyLayout) {
  struct Case {
    const char* text;
    bool legacy;
    const char* expect;  // description of entry 0
  } cases[] = {
      // version 2, array count 1: one-dimensional array of one element (number 4)
      {"2E010000"
       "01000000"
       "02000000"
       "01000000"
       "01000000"
       "00000000"
       "0000000000001040",
       false, "a1:1"},
      // version 2, array count 2: two row arrays, each of one number
      {"2E010000"
       "01000000"
       "02000000"
       "02000000"
       "01000000"
       "00000000"
       "0000000000001040"
       "01000000"
       "00000000"
       "0000000000001440",
       false, "a2:1"},
      // version 3 list of the number 1 read with the legacy layout: kind, double, length 2, "ab"
      {"2F01000001000000"
       "00000000"
       "000000000000F03F"
       "02000000"
       "6162",
       true, "s:ab"},
  };
  for (const Case& c : cases) {
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(c.text, c.legacy)) << c.text;
    RValue* e = list.GetAt(0);
    ASSERT_NE(e, nullptr);
    std::string got;
    if ((e->kind & KIND_MASK) == KIND_ARRAY) {
      int32_t n = Array_Length(e->arr);
      RValue* first = Array_Entry(e->arr, 0);
      bool rows = (first->kind & KIND_MASK) == KIND_ARRAY;
      got = std::string(rows ? "a2:" : "a1:") + std::to_string(rows ? Array_Length(first->arr) : n);
      if (rows) {
        EXPECT_EQ(n, 2);
      }
    } else {
      got = "s:" + Str(*e);
    }
    EXPECT_EQ(got, c.expect) << c.text;
  }
}

TEST_F(DsTextTest, MapReadsColonTextAndRejectsBadHeaders) {
  CDS_Map map;
  // string key "a" with the number 2.5, then string key "b" with the string "c"
  ASSERT_TRUE(map.ReadFromString("1:61:4004000000000000,3:62:63"));
  ASSERT_EQ(map.Size(), 2);
  RValue a("a"), b("b");
  EXPECT_EQ(map.FindNode(&a)->value.val, 2.5);
  EXPECT_EQ(Str(map.FindNode(&b)->value), "c");
  EXPECT_FALSE(map.ReadFromString("2F01000000000000"));
  EXPECT_EQ(map.Size(), 0);
}

TEST_F(DsTextTest, MapColonTextKeepsTheFirstValueOfARepeatedKey) {
  CDS_Map map;
  // number key 2 with 1.0 twice over, the second time with 2.5
  ASSERT_TRUE(map.ReadFromString(
      "0:4000000000000000:3FF0000000000000,0:4000000000000000:4004000000000000"));
  ASSERT_EQ(map.Size(), 1);
  RValue two{2.0};
  EXPECT_EQ(map.FindNode(&two)->value.val, 1.0);
}

TEST_F(DsTextTest, MapHexRoundTripKeepsIterationOrder) {
  CDS_Map map;
  for (int i = 0; i < 20; ++i) {
    RValue k{double(i)}, v("v");
    map.Add(&k, &v);
  }
  char* text = nullptr;
  map.WriteToString(&text);
  std::string t = Written(text);
  CDS_Map back;
  ASSERT_TRUE(back.ReadFromString(t.c_str()));
  back.WriteToString(&text);
  EXPECT_EQ(Written(text), t);
}

TEST_F(DsTextTest, GridOfWidthZeroWritesOnlyItsSize) {
  RValue g = Call("ds_grid_create", {RValue(0), RValue(3)});
  EXPECT_EQ(Str(Call("ds_grid_write", {g})), "5B0200000000000003000000");
}

TEST_F(DsTextTest, DamagedCountsDoNotAskForUnboundedStorage) {
  CDS_List list;
  EXPECT_FALSE(list.ReadFromString("2F010000FFFFFF7F", false));
  // A short text still fills zeros for the values it lacks.
  ASSERT_TRUE(list.ReadFromString("2F01000003000000", false));
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list.GetAt(2)->kind, uint32_t(KIND_NUMBER));
}

}  // namespace

namespace {

TEST_F(DsTextTest, AStructIsWrittenAsItsKindOnlyAndReadsBackUndefined) {
  VXObjectBase* object = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  RValue st;
  st.obj = object;
  st.kind = KIND_OBJECT;
  CDS_List list;
  list.Add(&st);
  ASSERT_NE(list.proxy, nullptr);
  EXPECT_EQ(list.proxy->dsType, DS_KIND_LIST);
  char* text = nullptr;
  list.WriteToString(&text);
  std::string t = Written(text);
  EXPECT_EQ(t, "2F0100000100000006000000");
  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(t.c_str(), false));
  EXPECT_EQ(back.GetAt(0)->Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(back.proxy, nullptr);
  DS_GCProxy* proxy = list.proxy;
  list.Clear();
  EXPECT_EQ(proxy->dsType, DS_KIND_NONE);
}

// A version-1 text gives a null (kind 12) with no payload; the null is written as its kind
// alone and reads back a null, in a list and as a map's value.
TEST_F(DsTextTest, ANullFromAVersionOneTextSurvivesTheRoundTrip) {
  CDS_List list;
  ASSERT_TRUE(list.ReadFromString("2D010000010000000C000000", false));
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list.GetAt(0)->Kind(), uint32_t(KIND_NULL));
  char* text = nullptr;
  list.WriteToString(&text);
  const std::string t = Written(text);
  EXPECT_EQ(t, "2F010000010000000C000000");
  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(t.c_str(), false));
  ASSERT_EQ(back.Size(), 1);
  EXPECT_EQ(back.GetAt(0)->Kind(), uint32_t(KIND_NULL));

  // An undefined key with a null value.
  CDS_Map map;
  ASSERT_TRUE(
      map.ReadFromString("91010000"     // header 401
                         "01000000"     // count 1
                         "05000000"     // key: undefined
                         "0C000000"));  // value: null
  ASSERT_EQ(map.Size(), 1);
  map.WriteToString(&text);
  CDS_Map again;
  ASSERT_TRUE(again.ReadFromString(Written(text).c_str()));
  ASSERT_EQ(again.Size(), 1);
  EXPECT_EQ(again.FindFirst()->key.Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(again.FindFirst()->value.Kind(), uint32_t(KIND_NULL));
}

}  // namespace

namespace {

// Damaged texts of every kind: the readers take what they can and stay inside their
// storage (run under the address sanitizer to see it).
TEST_F(DsTextTest, DamagedTextsStayInsideTheStructures) {
  const char* headers[] = {"67000000", "CB000000", "2F010000", "93010000", "F7010000", "5B020000",
                           "65000000", "C9000000", "2D010000", "91010000", "F5010000", "59020000"};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  static const char kHex[] = "0123456789ABCDEF";
  for (int round = 0; round < 400; ++round) {
    std::string text = headers[round % 12];
    int n = int(next() % 96);
    for (int i = 0; i < n; ++i) {
      // Small numbers make plausible counts and kinds.
      text += (i % 8 == 1) ? kHex[next() % 16] : (i % 8 == 0 ? kHex[next() % 3] : '0');
    }
    CDS_List l;
    CDS_Stack s;
    CDS_Queue q;
    CDS_Map m;
    CDS_Priority p;
    CDS_Grid g(1, 1);
    bool legacy = round % 5 == 0;
    l.ReadFromString(text.c_str(), legacy);
    s.ReadFromString(text.c_str(), legacy);
    q.ReadFromString(text.c_str(), legacy);
    m.ReadFromString(text.c_str());
    p.ReadFromString(text.c_str(), legacy);
    g.ReadFromString(text.c_str(), legacy);
    char* out = nullptr;
    q.WriteToString(&out);
    MemoryManager_Free(out);
    g.WriteToString(&out);
    MemoryManager_Free(out);
  }
  CDS_Map colon;
  colon.ReadFromString("3:41:");
  colon.ReadFromString("0:0123456789ABCDEF0123:1,");
  colon.ReadFromString("1::");
}

}  // namespace
