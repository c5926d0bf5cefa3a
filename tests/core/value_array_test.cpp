// Copy-on-write, growth, the error record and the argument list.
#include <climits>

#include "core/value_array.h"
#include "core/value_test_util.h"
#include "vm/array_object.h"

using namespace vt;

namespace {
// Sets Array_CurrentOwner for one block and puts the former value back at its end, so scopes can
// nest: inside an inner scope for 2 the owner is 2, afterwards 1 again.
struct OwnerScope {
  explicit OwnerScope(int64_t owner) : saved(Array_CurrentOwner) { Array_CurrentOwner = owner; }
  ~OwnerScope() { Array_CurrentOwner = saved; }
  int64_t saved;
};
// Reads val without looking at the kind, so it suits number elements only.
double At(RValue& v, int i) {
  return v[i]->val;
}
}  // namespace

TEST(ArrayValues, GrowthZeroFills) {
  RValue a;
  *RValue_ArrayElementForWrite(&a, 5) = RValue(9);
  // Writing index 5 makes an array of length 6, and the skipped slots 0 to 4 become the number 0
  // rather than undefined.
  ASSERT_EQ(Array_Length(a.arr), 6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a.arr->items[i].Kind(), KIND_NUMBER);
    EXPECT_EQ(a.arr->items[i].val, 0);
  }
  // A negative index gives nullptr instead of an error, so a caller has to rule it out before
  // writing through the result.
  EXPECT_EQ(RValue_ArrayElementForWrite(&a, -1), nullptr);
  // An element block that a 32-bit size cannot hold is refused, not wrapped.
  EXPECT_EQ(ErrorOf([&] { RValue_ArrayElementForWrite(&a, INT32_MAX); }),
            "index out of bounds request 2147483647 maximum size is 6");
  EXPECT_EQ(Array_Length(a.arr), 6);
}

// A write copies the array only if it has more than one holder and its owner differs from
// Array_CurrentOwner. Either condition alone leaves the write in place, where the other holders
// see it too.
TEST(ArrayValues, CopyOnWriteByOwnerAndCount) {
  OwnerScope one(1);
  RValue a;
  *RValue_ArrayElementForWrite(&a, 0) = RValue(1);
  RValue b(a);
  EXPECT_EQ(a.arr->refCount, 2);
  {
    OwnerScope two(2);
    *RValue_ArrayElementForWrite(&b, 0) = RValue(2);
  }
  EXPECT_NE(a.arr, b.arr);
  EXPECT_EQ(At(a, 0), 1);
  EXPECT_EQ(At(b, 0), 2);
  // b took its share along to the copy, which leaves a as the single holder.
  EXPECT_EQ(a.arr->refCount, 1);
  RValue c(a);
  *RValue_ArrayElementForWrite(&c, 0) = RValue(3);  // same owner: in place
  EXPECT_EQ(a.arr, c.arr);
  EXPECT_EQ(At(a, 0), 3);
  RValue_Free(&c);
  {
    OwnerScope three(3);
    *RValue_ArrayElementForWrite(&a, 0) = RValue(4);  // a single holder: in place
  }
  EXPECT_EQ(At(a, 0), 4);
}

TEST(ArrayValues, WriteReadWithGrowthCopiesForAnotherOwner) {
  OwnerScope one(1);
  RValue a;
  *RValue_ArrayElementForWrite(&a, 0) = RValue(1);
  RValue other(a);
  RValue_Free(&other);  // count back to 1
  RValue keep(a);
  RefDynamicArrayOfRValue* before = a.arr;
  OwnerScope two(2);
  RValue r;
  // Index 3 lies past the length of 1 while keep shares the array and the owner has changed, so
  // this one call has to copy the array and grow the copy to 4.
  ASSERT_TRUE(RValue_GetArrayEntry(&r, &a, nullptr, 3, true, true));
  EXPECT_NE(a.arr, before);
  EXPECT_EQ(Array_Length(a.arr), 4);
  EXPECT_EQ(Array_Length(keep.arr), 1);
  EXPECT_EQ(r.Kind(), KIND_PTR);
  // r holds the address of the element in the copy, so a write through it does not reach keep.
  EXPECT_EQ(r.ptr, &a.arr->items[3]);
  EXPECT_EQ(VM_LastArrayForWrite, a.arr);
}

TEST(ArrayValues, ReadsAndTheErrorRecord) {
  RValue a;
  *RValue_ArrayElementForWrite(&a, 1) = RValue("s");
  RValue r;
  EXPECT_TRUE(RValue_GetArrayEntry(&r, &a, nullptr, 1, false, false));
  EXPECT_STREQ(RValue_GetString(&r), "s");
  EXPECT_EQ(ArrayIndexError.error, 0);
  // A bad index raises no error here: the call returns false, sets r to the number 0 and fills
  // ArrayIndexError. The next good read sets its error field back to 0.
  EXPECT_FALSE(RValue_GetArrayEntry(&r, &a, nullptr, -1, false, false));
  EXPECT_EQ(r.Kind(), KIND_NUMBER);
  EXPECT_EQ(r.val, 0);
  EXPECT_EQ(ArrayIndexError.error, 1);
  EXPECT_EQ(ArrayIndexError.index, -1);
  EXPECT_EQ(ArrayIndexError.length, 2);
  EXPECT_FALSE(RValue_GetArrayEntry(&r, &a, nullptr, 2, false, false));
  EXPECT_TRUE(RValue_GetArrayEntry(&r, &a, nullptr, 0, false, false));
  EXPECT_EQ(ArrayIndexError.error, 0);
  RValue n = Num(1);
  EXPECT_EQ(ErrorOf([&] { RValue_GetArrayEntry(&r, &n, nullptr, 0, false, false); }),
            "trying to index a variable which is not an array");
  // operator[] raises an error for a bad index, where RValue_GetArrayEntry only records it.
  EXPECT_EQ(ErrorOf([&] { a[5]; }), "index out of bounds request 5 maximum size is 2");
  EXPECT_EQ(ErrorOf([&] { n[0]; }), "trying to index variable that is not an array");
  RValue unset = Unset();
  EXPECT_EQ(ErrorOf([&] { RValue_GetArrayElementPtr(&unset, 0); }), "ARRAY argument is unset");
}

TEST(ArrayValues, SetValueFromOwnElementAcrossGrowth) {
  RValue a;
  *RValue_ArrayElementForWrite(&a, 0) = RValue("first");
  // The source is an element of the array that has to grow from 1 to 11, so its memory may move
  // during the call. The value must survive that move.
  RValue_SetIndexed(&a, &a.arr->items[0], nullptr, 10);
  ASSERT_EQ(Array_Length(a.arr), 11);
  EXPECT_STREQ(RValue_GetString(&a.arr->items[10]), "first");
  // Elements 0 and 10 share one string record.
  EXPECT_EQ(a.arr->items[0].str->refCount, 2);
  RValue v = Num(1);
  RValue_SetIndexed(&a, &v, nullptr, -3);
  EXPECT_EQ(ArrayIndexError.error, 1);
  EXPECT_EQ(Array_Length(a.arr), 11);
}

TEST(ArrayValues, ImmutableArrays) {
  OwnerScope one(1);
  RValue a;
  *RValue_ArrayElementForWrite(&a, 0) = RValue(1);
  a.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  RValue b(a);
  {
    OwnerScope two(2);
    *RValue_ArrayElementForWrite(&b, 0) = RValue(5);  // copied first, no message
  }
  EXPECT_EQ(At(a, 0), 1);
  EXPECT_EQ(At(b, 0), 5);
  // After b got its own copy, a is the single holder. No copy is due, so the write would change
  // the immutable array itself and is refused.
  EXPECT_EQ(ErrorOf([&] { RValue_ArrayElementForWrite(&a, 0); }),
            "Unable to write to immutable array");
}

TEST(ArrayValues, WriteThroughAStringReleasesIt) {
  RValue shared("text");
  RValue s(shared);
  // Write access turns s into an array, and s must give up its share of the string, or the count
  // would stay at 2.
  RValue_ArrayElementForWrite(&s, 0);
  EXPECT_EQ(s.Kind(), KIND_ARRAY);
  EXPECT_EQ(shared.str->refCount, 1);
}

TEST(ArrayValues, SetIndexedWholeValue) {
  RValue target, source;
  RValue_MakeArray(&target);
  RValue_MakeArray(&source);
  source.arr->owner = 0;
  OwnerScope seven(7);
  // With ARRAY_INDEX_NONE the whole target is replaced: it shares source's array, which passes
  // from owner 0 to the current owner 7.
  RValue_SetIndexed(&target, &source, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(target.arr, source.arr);
  EXPECT_EQ(source.arr->owner, 7);
  EXPECT_EQ(source.arr->refCount, 2);
}

TEST(ArgumentLists, PaddedToTheDeclaredCount) {
  RValue x("x"), y = Num(2), z = I32(3);
  RValue* args[] = {&x, &y, &z};
  {
    // One argument is given and three are declared, so y and z are left out and undefined fills
    // both places.
    ArgumentList one(1, 3, args);
    ASSERT_EQ(one.count, 3);
    EXPECT_STREQ(RValue_GetString(one.values[0]), "x");
    EXPECT_EQ(one.values[1]->Kind(), KIND_UNDEFINED);
    EXPECT_EQ(one.values[2]->Kind(), KIND_UNDEFINED);
    EXPECT_EQ(x.str->refCount, 2);
  }
  EXPECT_EQ(x.str->refCount, 1);
  // Arguments beyond the declared count are kept: the list takes the larger of 3 and 1.
  ArgumentList all(3, 1, args);
  ASSERT_EQ(all.count, 3);
  EXPECT_EQ(all.values[2]->v32, 3);
}
