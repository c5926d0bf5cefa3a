// Reference counts and ownership of cells and string records.
#include <cstring>

#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_test_util.h"
#include "vm/array_object.h"

using namespace vt;

// Checks what a cell does to the count of the string record, array or owned object it holds when
// it is copied, assigned, overwritten or freed. Most tests keep the raw pointer beside the cells,
// so that the count can still be read after a cell has let go; that works while at least one
// holder remains. The last test crosses eleven source values with the same eleven as targets and
// takes RValue_CopyInto as the measure for the copy constructor and assignment. The layout test
// fixes the frame for this: an 8-byte payload, flags at offset 8 and kind at 12.
TEST(RValueLayout, SixteenBytesPayloadFlagsKind) {
  static_assert(sizeof(RValue) == 16);
  RValue v;
  EXPECT_EQ(reinterpret_cast<char*>(&v.flags) - reinterpret_cast<char*>(&v), 8);
  EXPECT_EQ(reinterpret_cast<char*>(&v.kind) - reinterpret_cast<char*>(&v), 12);
}

TEST(RValueStrings, RecordFreedAtLastOfFourHolders) {
  RValue* a = new RValue("text");
  // A bare pointer adds no reference, so the count below is one from the constructor plus three
  // copies.
  RefString* record = a->str;
  RValue* b = new RValue(*a);
  RValue* c = new RValue(*b);
  RValue* d = new RValue(*c);
  EXPECT_EQ(record->refCount, 4);
  delete a;
  delete b;
  delete c;
  EXPECT_EQ(record->refCount, 1);
  EXPECT_STREQ(record->text, "text");
  delete d;  // the record goes here (ASan catches a premature or a missing free)
}

TEST(RValueStrings, SelfAssignmentKeepsCounts) {
  RValue a("x");
  RValue& ref = a;
  // An assignment that released the target before taking from the source would bring the count
  // from 1 to 0 here and then copy a freed record.
  a = ref;
  EXPECT_EQ(a.str->refCount, 1);
  EXPECT_STREQ(RValue_GetString(&a), "x");
}

TEST(RValueStrings, NullTextAndMissingRecord) {
  RValue a(static_cast<const char*>(nullptr));
  ASSERT_EQ(a.Kind(), KIND_STRING);
  // Null text still gets a record, so a non-null str does not prove that there is text behind it.
  ASSERT_NE(a.str, nullptr);
  EXPECT_EQ(RValue_GetString(&a), nullptr);
  // A record without text reads as the empty text, as a missing record does.
  ASSERT_NE(RValue_GetStringOrEmpty(&a), nullptr);
  EXPECT_STREQ(RValue_GetStringOrEmpty(&a), "");
  RValue b;
  b.kind = KIND_STRING;
  b.str = nullptr;
  EXPECT_EQ(RValue_GetString(&b), nullptr);
  EXPECT_STREQ(RValue_GetStringOrEmpty(&b), "");
  // A number is not converted: 1 gives the empty text, not "1".
  RValue n = Num(1);
  EXPECT_STREQ(RValue_GetStringOrEmpty(&n), "");
}

TEST(RValueStrings, GlobalRecordSurvivesReads) {
  RefString* global = new RefString("Score: ");
  RValue a, b;
  RValue_SetStringFromRecord(&a, global);
  RValue_SetStringFromRecord(&b, global);
  // One reference from new plus one for each cell. Each RValue_Free gives back one, and the test
  // drops its own last.
  EXPECT_EQ(global->refCount, 3);
  RValue_Free(&a);
  RValue_Free(&b);
  EXPECT_EQ(global->refCount, 1);
  EXPECT_STREQ(global->text, "Score: ");
  RefString_Release(global);
}

TEST(RValueStrings, LengthFormFilledByItsMaker) {
  RefString* r = new RefString(5);
  EXPECT_EQ(r->refCount, 1);
  EXPECT_EQ(r->length, 5);
  memcpy(r->text, "hello", 6);  // 6 bytes of room
  RValue v;
  // The cell takes over the maker's reference, so the count stays 1 and no RefString_Release
  // follows.
  v.str = r;
  v.kind = KIND_STRING;
  EXPECT_STREQ(RValue_GetString(&v), "hello");
}

TEST(RValueArrays, AssignSameArrayKeepsCount) {
  RValue a;
  RValue_MakeArray(&a);
  RValue b(a);
  EXPECT_EQ(a.arr->refCount, 2);
  // b gives up one reference to the array and takes one to the same array, so the count must end
  // where it began.
  b = a;
  EXPECT_EQ(a.arr->refCount, 2);
  a = b;
  EXPECT_EQ(a.arr->refCount, 2);
}

TEST(RValueArrays, AssignTextOverArrayDropsOneReference) {
  RValue a;
  RValue_MakeArray(&a);
  // The second holder keeps the array alive through the assignment; without it the count read
  // through the raw pointer would be in freed memory.
  RValue keep(a);
  RefDynamicArrayOfRValue* array = a.arr;
  a = "s";
  EXPECT_EQ(array->refCount, 1);
  EXPECT_EQ(a.Kind(), KIND_STRING);
}

namespace {
struct Owned : RValueOwnedObject {
  explicit Owned(int* c) : deletes(c) {}
  ~Owned() override { ++*deletes; }
  // The counter lives outside the object, so it can be read after the object is gone.
  int* deletes;
};
}  // namespace

TEST(RValueOwnedPointer, DeletedOnceAndCopiesDoNotOwn) {
  int deletes = 0;
  {
    // Ptr takes a void pointer, which forgets the type; casting first makes the stored address
    // that of the RValueOwnedObject base.
    RValue owner = Ptr(static_cast<RValueOwnedObject*>(new Owned(&deletes)));
    owner.flags = RVALUE_FLAG_OWNED_PTR;
    RValue copy(owner);
    EXPECT_EQ(copy.flags & RVALUE_FLAG_OWNED_PTR, 0u);
    EXPECT_EQ(copy.ptr, owner.ptr);
    RValue assigned;
    assigned = owner;
    EXPECT_EQ(assigned.flags & RVALUE_FLAG_OWNED_PTR, 0u);
    // Overwriting the owner deletes the object at once. The two copies now hold a stale address,
    // and their destructors must leave it alone, or the count after the block would exceed 1.
    owner = "replaced";
    EXPECT_EQ(deletes, 1);
  }
  EXPECT_EQ(deletes, 1);
}

TEST(RValueKinds, NamesByLow24Bits) {
  RValue unset = Unset(), null = vt::Kind(KIND_NULL);
  EXPECT_STREQ(RValue_KindName(&unset), "unknown");
  EXPECT_STREQ(RValue_KindName(&null), "null");
  RValue s("a");
  s.kind |= KIND_MARK_MAP;
  EXPECT_STREQ(RValue_KindName(&s), "string");
  RValue copy(s);
  EXPECT_EQ(copy.kind, KIND_STRING | KIND_MARK_MAP);
  // The mark bit must not hide that this is a string: a copy that skipped the count would lead to
  // two releases for one reference.
  EXPECT_EQ(s.str->refCount, 2);
  RValue obj = vt::Kind(KIND_OBJECT);
  EXPECT_STREQ(RValue_KindName(&obj), "struct");
}

TEST(RValuePointers, CopiesKeepAll64Bits) {
  // Both 32-bit halves are non-zero, so a copy of just the low half would show up as 0x9ABCDEF0.
  void* p = reinterpret_cast<void*>(uintptr_t{0x123456789ABCDEF0});
  RValue a = Ptr(p);
  RValue b(a);
  EXPECT_EQ(b.ptr, p);
  RValue it = vt::Kind(KIND_ITERATOR);
  it.ptr = p;
  RValue c;
  c = it;
  EXPECT_EQ(c.ptr, p);
}

// Every pair of kinds, copied and assigned: the result is what RValue_CopyInto makes of the
// source (kind with its mark bits, flags, payload), and the string the target held, or
// the source holds, keeps the right count.
TEST(RValueCopies, EveryKindCopiedAndAssignedOverEveryKindAsCopyIntoMakesIt) {
  RValue text("held");
  RefString* record = text.str;
  auto marked = [](RValue v, uint32_t mark, uint32_t flags) {
    v.kind |= mark;
    v.flags = flags;
    return v;
  };
  RValue iterator = vt::Kind(KIND_ITERATOR);
  iterator.v64 = 0x0123456789ABCDEF;
  const RValue values[] = {Num(2.5),
                           marked(Num(-1), KIND_MARK_LIST, 4),
                           I32(-7),
                           I64(int64_t{1} << 40),
                           Bool(1),
                           Undef(),
                           marked(Undef(), KIND_MARK_MAP, 0),
                           iterator,
                           text,
                           marked(text, KIND_MARK_MAP, 2),
                           Ptr(&record)};
  for (const RValue& source : values) {
    RValue expected;
    RValue_CopyInto(&expected, &source);
    SCOPED_TRACE(RValue_KindName(&source));
    // Read after expected is made, so that a reference held by expected is part of the baseline.
    const int32_t before = record->refCount;
    {
      RValue copy(source);
      EXPECT_EQ(copy.kind, expected.kind);
      EXPECT_EQ(copy.flags, expected.flags);
      // Comparing v64 covers the full 8 bytes, also for kinds such as KIND_INT32 that use fewer.
      EXPECT_EQ(copy.v64, expected.v64);
    }
    EXPECT_EQ(record->refCount, before);
    for (const RValue& target : values) {
      RValue assigned(target);
      assigned = source;
      EXPECT_EQ(assigned.kind, expected.kind);
      EXPECT_EQ(assigned.flags, expected.flags);
      EXPECT_EQ(assigned.v64, expected.v64);
      // Freeing leaves the cell undefined, so the destructor that runs at the end of the loop body
      // has no second reference to release.
      RValue_Free(&assigned);
      EXPECT_EQ(assigned.Kind(), KIND_UNDEFINED);
      EXPECT_EQ(record->refCount, before);
    }
  }
}
