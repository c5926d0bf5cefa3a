/*
 * Calls the array built-ins by name, as a script would, and compares results, reference counts and
 * exact error texts. Call hands the arguments over as values, ErrorOf returns the text of a raised
 * error, and Numbers and At look into the resulting array. Some tests also use the direct
 * functions Array_Get, Array_Set and Array_Set2D, which treat bad input differently from the named
 * built-ins. Array_CurrentOwner is the state shared between tests, so the fixture saves and
 * restores it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "core/func_math.h"
#include "core/value_ops.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"

namespace {

using bt::Arr;
using bt::At;
using bt::Call;
using bt::Length;
using bt::Num;
using bt::Numbers;
using vt::ErrorOf;
using vt::Str;

using V = std::vector<double>;

class BuiltinArray : public ::testing::Test {
 protected:
  // Several tests overwrite the global owner, which new arrays are stamped with; without the
  // restore it would carry over into later tests.
  void SetUp() override { saved_ = Array_CurrentOwner; }
  void TearDown() override { Array_CurrentOwner = saved_; }
  int64_t saved_ = 0;
};

TEST_F(BuiltinArray, Create) {
  EXPECT_EQ(Numbers(Call("array_create", {3.0})), V({0, 0, 0}));
  EXPECT_EQ(Length(Call("array_create", {0.0})), 0);
  // A negative size is no error here and gives an empty array, whereas array_resize refuses one.
  EXPECT_EQ(Length(Call("array_create", {-2.0})), 0);
  RValue xs = Call("array_create", {2.0, Str("x")});
  ASSERT_EQ(Length(xs), 2);
  EXPECT_EQ(bt::Text(At(xs, 0)), "x");
  EXPECT_EQ(bt::Text(At(xs, 1)), "x");
  EXPECT_EQ(At(xs, 0).str, At(xs, 1).str) << "copies share the string";
  // The owner is read when the array is created, so it has to be set before the call.
  Array_CurrentOwner = 4242;
  EXPECT_EQ(Call("array_create", {1.0}).arr->owner, 4242);
}

// Every element of a filled array is the value, and a string or array shared by them is
// counted once for each.
TEST_F(BuiltinArray, CreateFillsEveryElementWithItsOwnReference) {
  RValue text = Str("shared");
  RValue inner = Arr({7.0});
  RValue ptr;
  // Set by hand to an arbitrary bit pattern: the pointer is only copied and compared, never
  // followed.
  ptr.kind = KIND_PTR;
  ptr.v64 = 0x1234;
  // Small odd and even sizes and two around a thousand, so that filling in blocks with a remainder
  // would be exercised as well as one element at a time.
  for (int32_t n : {1, 2, 3, 5, 8, 1000, 1025}) {
    // Read again in each round, because the arrays of the round before have been released and the
    // count has dropped back.
    const int32_t textBefore = text.str->refCount;
    const int32_t innerBefore = inner.arr->refCount;
    RValue texts = Call("array_create", {double(n), text});
    // Exactly n more: one reference for each element, and none left over from passing the
    // argument. With n = 3 the count rises by 3.
    EXPECT_EQ(text.str->refCount, textBefore + n) << n;
    RValue arrays = Call("array_create", {double(n), inner});
    EXPECT_EQ(inner.arr->refCount, innerBefore + n) << n;
    RValue numbers = Call("array_create", {double(n), -2.5});
    RValue pointers = Call("array_create", {double(n), ptr});
    ASSERT_EQ(Length(texts), n);
    ASSERT_EQ(Length(arrays), n);
    ASSERT_EQ(Length(numbers), n);
    ASSERT_EQ(Length(pointers), n);
    for (int32_t k = 0; k < n; ++k) {
      ASSERT_EQ(At(texts, k).str, text.str) << n << " " << k;
      ASSERT_EQ(At(arrays, k).arr, inner.arr) << n << " " << k;
      ASSERT_EQ(Num(At(numbers, k)), -2.5) << n << " " << k;
      ASSERT_EQ(At(pointers, k).Kind(), uint32_t(KIND_PTR)) << n << " " << k;
      ASSERT_EQ(At(pointers, k).v64, 0x1234) << n << " " << k;
    }
  }
}

// A size whose block would pass 512 MiB (2^25 elements of 16 bytes) is refused with the
// built-in's name and the limit; the largest allowed sizes are still made.
TEST_F(BuiltinArray, SizesBeyondTheBlockLimitAreRefused) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::string error;
  };
  // 2^25 + 1 = 33554433, one element over the limit.
  const double over = double((1 << 25) + 1);
  // The largest int must be refused too, although its size in bytes does not fit in 32 bits. For
  // string_repeat the limit counts bytes: 2 * (2^28 + 1) = 536870914, two above 2^29. array_set
  // reports such an index with a message of its own that names the current length.
  const std::vector<Case> cases = {
      {"array_create",
       {over},
       "array_create :: 33554433 elements is above the limit of 33554432 elements"},
      {"array_create",
       {2147483647.0, Str("x")},
       "array_create :: 2147483647 elements is above the limit of 33554432 elements"},
      {"array_resize",
       {Arr({1.0}), over},
       "array_resize :: 33554433 elements is above the limit of 33554432 elements"},
      {"array_set",
       {Arr({1.0}), over, 1.0},
       "index out of bounds request 33554433 maximum size is 1"},
      {"string_repeat",
       {Str("ab"), double((1 << 28) + 1)},
       "string_repeat :: 536870914 bytes is above the limit of 536870912 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { bt::CallN(c.name, c.args); }), c.error) << c.name;
  }
  // Exactly at the limit is still allowed, so the comparison has to be "greater than". This takes
  // a block of 512 MiB.
  EXPECT_EQ(Length(Call("array_create", {double(1 << 25)})), 1 << 25);
  RValue a = Arr({1.0});
  Call("array_resize", {a, double(1 << 20)});
  EXPECT_EQ(Length(a), 1 << 20);
}

TEST_F(BuiltinArray, Lengths) {
  RValue a = Arr({1.0, Arr({1.0, 2.0}), 3.0});
  EXPECT_EQ(Num(Call("array_length", {a})), 3);
  EXPECT_EQ(Call("array_length", {5.0}).Kind(), KIND_UNDEFINED);
  // The second argument picks a row, and row 1 is the nested array of two. A row that is a number,
  // or lies outside the array, counts as length 0 and raises nothing.
  EXPECT_EQ(Num(Call("array_length_2d", {a, 1.0})), 2);
  EXPECT_EQ(Num(Call("array_length_2d", {a, 0.0})), 0);
  EXPECT_EQ(Num(Call("array_length_2d", {a, 5.0})), 0);
  EXPECT_EQ(Num(Call("array_length_2d", {a, -1.0})), 0);
  EXPECT_EQ(Num(Call("array_height_2d", {a})), 3);
  // With a second argument the height is 0, even though the array has three entries.
  EXPECT_EQ(Num(Call("array_height_2d", {a, 1.0})), 0);
  // A list mark in the kind word's top byte hides the array from the whole-word tests.
  RValue marked = Arr({1.0});
  marked.kind |= KIND_MARK_LIST;
  EXPECT_EQ(Call("array_length", {marked}).Kind(), KIND_UNDEFINED);
  // The plain kind goes back before the value is destroyed.
  marked.kind = KIND_ARRAY;
}

TEST_F(BuiltinArray, GetAndSet) {
  RValue a = Arr({1.0, 2.0, 3.0});
  EXPECT_EQ(Num(Call("array_get", {a, 1.0})), 2);
  EXPECT_EQ(ErrorOf([&] {
              Call("array_get", {a, 3.0});
            }),
            "array_get :: Index [3] out of range [3]");
  EXPECT_EQ(ErrorOf([&] {
              // The number at the end of the message is the kind of the argument in decimal and
              // hex, not its value: 7.0 gives 0, and a pointer gives 3 in a later test.
              Call("array_get", {7.0, 0.0});
            }),
            "array_get :: argument 0 is not an array 0(00000000)");
  // Index 3 equals the length, so the write extends the array by one. Only negative indices are
  // refused.
  Call("array_set", {a, 3.0, 9.0});
  EXPECT_EQ(Numbers(a), V({1, 2, 3, 9}));
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set", {a, -1.0, 9.0});
            }),
            "array_set :: variable Index [-1] out of range [4]");
  EXPECT_EQ(ErrorOf([&] { Call("array_set", {a, 1.0}); }), "array_set :: takes 3 arguments");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set", {1.0, 1.0, 1.0});
            }),
            "array_set :: argument 0 is not an array");
  // The _pre form answers the value just stored, the _post form below the one it replaced: storing
  // 5 gives 5, and then storing 6 gives 5 again.
  EXPECT_EQ(Num(Call("array_set_pre", {a, 0.0, 5.0})), 5);
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set_pre", {a, 0.0});
            }),
            "array_set_pre :: takes 3 arguments");
  EXPECT_EQ(Num(Call("array_set_post", {a, 0.0, 6.0})), 5);
  EXPECT_EQ(Numbers(a), V({6, 2, 3, 9}));
  EXPECT_EQ(ErrorOf([&] {
              // Unlike array_set, the _post form cannot extend the array, because it must first
              // read an old value that does not exist at index 4.
              Call("array_set_post", {a, 4.0, 1.0});
            }),
            "array_set_post :: variable Index [4] out of range [4]");
  EXPECT_EQ(Length(a), 4) << "nothing stored past the end";
  // Also at the least integer, which the read takes for no index at all.
  for (double index : {0.0, -2147483648.0}) {
    EXPECT_EQ(ErrorOf([&] {
                Call("array_set_post", {5.0, index, 1.0});
              }),
              "trying to index a variable which is not an array")
        << index;
  }

  // A ptr value is a reference to the array.
  RValue ref = vt::Ref(&a);
  Call("array_set", {ref, 1.0, 7.0});
  EXPECT_EQ(Num(Call("array_get", {ref, 1.0})), 7);

  RValue r;
  // The direct form writes into its first argument. The array is now 6, 7, 3, 9, so index 2 gives
  // 3.
  Array_Get(r, &a, 2, false);
  EXPECT_EQ(r.val, 3);
  RValue v(8.0);
  Array_Set(&ref, 0, &v);
  EXPECT_EQ(At(a, 0).val, 8);
  RValue none;
  // Reading from a number gives undefined without an error, but an index outside a real array
  // still raises one, as the last check shows.
  Array_Get(none, &v, 0, false);
  EXPECT_EQ(none.Kind(), KIND_UNDEFINED);
  EXPECT_EQ(ErrorOf([&] { Array_Get(r, &a, 10, false); }),
            "array_get :: Index [10] out of range [4]");
}

TEST_F(BuiltinArray, TwoDimensional) {
  RValue a = Arr({});
  RValue v(5.0);
  // Writing to [2][1] of an empty array extends it to three entries and makes row 2 with two
  // elements. Entries 0 and 1 become plain numbers, not empty rows, which a later read of [0][0]
  // relies on.
  Call("array_set_2D", {a, 2.0, 1.0, v});
  ASSERT_EQ(Length(a), 3);
  EXPECT_EQ(At(a, 0).Kind(), KIND_NUMBER);
  EXPECT_EQ(At(a, 1).Kind(), KIND_NUMBER);
  EXPECT_EQ(Numbers(At(a, 2)), V({0, 5}));
  bt::Park(At(a, 2));
  EXPECT_EQ(Num(Call("array_get_2D", {a, 2.0, 1.0})), 5);
  // Messages are compared letter by letter, and the name is spelled with both "2D" and "2d", even
  // within one built-in. A change to either spelling breaks these checks.
  EXPECT_EQ(ErrorOf([&] { Call("array_get_2D", {a, 2.0}); }), "array_get_2D :: takes 3 arguments");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_get_2D", {1.0, 2.0, 1.0});
            }),
            "array_get_2D :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_get_2D", {a, 0.0, 0.0});
            }),
            "array_get_2D :: first referenced entry is not an array");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_get_2D", {a, 2.0, 5.0});
            }),
            "array_get_2d :: variable Index [5] out of range [2]");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set_2D", {a, 2.0, 1.0});
            }),
            "array_set_2d :: takes 4 arguments");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set_2D", {3.0, 2.0, 1.0, v});
            }),
            "array_set_2d :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([&] {
              // A negative row is reported as an entry that is not an array, while a negative
              // column below gets the range message with the row's length.
              Call("array_set_2D", {a, -1.0, 1.0, v});
            }),
            "array_set_2D :: first referenced entry is not an array");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set_2D", {a, 2.0, -1.0, v});
            }),
            "array_set_2d :: variable Index [-1] out of range [2]");
  EXPECT_EQ(Num(Call("array_set_2D_pre", {a, 2.0, 0.0, 4.0})), 4);
  EXPECT_EQ(ErrorOf([&] { Call("array_set_2D_pre", {a}); }),
            "array_set_2d_pre :: takes 4 arguments");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set_2D_pre", {a, -3.0, 0.0, 4.0});
            }),
            "array_set_2D_pre :: first referenced entry is not an array");
  // Answers the 4 stored by the _pre call above and leaves 3 in its place, so the row is now 3, 5.
  EXPECT_EQ(Num(Call("array_set_2D_post", {a, 2.0, 0.0, 3.0})), 4);
  // Past the end of the row: stored first, then the error.
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set_2D_post", {a, 2.0, 3.0, 9.0});
            }),
            "array_set_2d_post :: variable Index [3] out of range [2]");
  // The row has grown from two to four elements although the call raised an error, with the gap at
  // index 2 filled by 0. The one-dimensional array_set_post stores nothing in that case.
  EXPECT_EQ(Numbers(At(a, 2)), V({3, 5, 0, 9}));
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set_2D_post", {a, 1.0, 1.0});
            }),
            "array_set_2d_post :: takes 4 arguments");

  RValue ref = vt::Ref(&a);
  RValue w(6.0);
  // Entry 0 was a number until now; a write through it replaces the number with a new row.
  Array_Set2D(&ref, 0, 0, &w);
  bt::Park(At(a, 0));
  EXPECT_EQ(Numbers(At(a, 0)), V({6}));
}

// A pointer value the runtime did not make as a reference (pointer_invalid, the null
// pointer, any address a script holds) is no array: every array built-in refuses it
// with its own error instead of reading through it, and the fast variants likewise.
TEST_F(BuiltinArray, PointersThatAreNoReferenceAreNoArray) {
  RValue invalid = vt::Ptr(reinterpret_cast<void*>(intptr_t(-1)));
  RValue null = vt::Ptr(nullptr);
  // Looks like a plausible address but was never made as a reference, so neither a null check nor
  // a test for -1 would be enough to refuse it.
  RValue madeUp = vt::Ptr(reinterpret_cast<void*>(intptr_t(0x7fff00001000)));
  struct Case {
    const char* name;
    std::vector<RValue> rest;  // the arguments after the pointer
    const char* message;
  } cases[] = {
      {"array_set", {0.0, 1.0}, "array_set :: argument 0 is not an array"},
      {"array_set_pre", {0.0, 1.0}, "array_set_pre :: argument 0 is not an array"},
      {"array_set_post", {0.0, 1.0}, "trying to index a variable which is not an array"},
      {"array_get", {0.0}, "array_get :: argument 0 is not an array 3(00000003)"},
      {"array_get_2D", {0.0, 0.0}, "array_get_2D :: argument 0 is not an array"},
      {"array_set_2D", {0.0, 0.0, 1.0}, "array_set_2d :: argument 0 is not an array"},
      {"array_set_2D_pre", {0.0, 0.0, 1.0}, "array_set_2d_pre :: argument 0 is not an array"},
      {"array_set_2D_post", {0.0, 0.0, 1.0}, "array_set_2d_post :: argument 0 is not an array"},
  };
  // Each built-in meets all three pointers and must give the same message for each, so the text
  // cannot depend on the address.
  for (const RValue* pointer : {&invalid, &null, &madeUp}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pointer == &null ? " null" : " non-null"));
      std::vector<RValue> args = {*pointer};
      args.insert(args.end(), c.rest.begin(), c.rest.end());
      EXPECT_EQ(ErrorOf([&] { bt::CallN(c.name, args); }), c.message);
    }
  }
  RValue v(1.0), r;
  // The direct writers raise an error for such a pointer, while Array_Get below answers undefined.
  EXPECT_EQ(ErrorOf([&] { Array_Set(&invalid, 0, &v); }),
            "array_set :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([&] { Array_Set2D(&madeUp, 0, 0, &v); }),
            "array_set_2d :: argument 0 is not an array");
  Array_Get(r, &invalid, 0, false);
  EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
  // The reference that array_get answers for writing is one the runtime made.
  RValue a = Arr({Arr({1.0})});
  // The third argument asks for a reference to the element instead of its value. Writing through
  // it must change the row inside a, which the last check reads back.
  RValue row = Call("array_get", {a, 0.0, RValue(true)});
  ASSERT_TRUE(RValue_IsReference(row));
  Call("array_set", {row, 0.0, 9.0});
  EXPECT_EQ(Numbers(At(a, 0)), V({9}));
}

TEST_F(BuiltinArray, ArrayValueWithoutAnArray) {
  RValue empty = vt::Kind(KIND_ARRAY);  // an array value whose array pointer is null
  // All three arguments are given, yet the message speaks of their number: an array value with a
  // null pointer ends in the same error as a missing argument.
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set", {empty, 0.0, 1.0});
            }),
            "array_set :: takes 3 arguments");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_get_2D", {empty, 0.0, 0.0});
            }),
            "array_get_2D :: takes 3 arguments");
  RValue v(1.0);
  // The direct form does nothing here. It neither raises an error nor makes an array for the empty
  // value.
  Array_Set2D(&empty, 0, 0, &v);
  EXPECT_EQ(empty.arr, nullptr);
  EXPECT_EQ(Call("array_length", {empty}).Kind(), KIND_UNDEFINED);
}

TEST_F(BuiltinArray, CopyWritesHighestIndexFirst) {
  RValue a = Arr({1.0, 2.0, 3.0, 4.0});
  // Elements 1 to 3 are copied to 0 to 2, starting at the top: a[2] = a[3] = 4, then a[1] = a[2] =
  // 4, then a[0] = a[1] = 4. Copying upwards from the lowest index would have given 2, 3, 4, 4.
  Call("array_copy", {a, 0.0, a, 1.0, 3.0});
  EXPECT_EQ(Numbers(a), V({4, 4, 4, 4}));
  RValue b = Arr({1.0, 2.0, 3.0, 4.0});
  // Moving up by one inside the same array works in this order, because each source element is
  // read before it is overwritten: b[3] = 3, b[2] = 2, b[1] = 1.
  Call("array_copy", {b, 1.0, b, 0.0, 3.0});
  EXPECT_EQ(Numbers(b), V({1, 1, 2, 3}));
  RValue dest = Arr({});
  // Of the source indices 1 to 5 only 1 exists. The skipped ones do not extend the destination
  // either, so its length is 3 and not 7.
  Call("array_copy", {dest, 2.0, Arr({7.0, 8.0}), 1.0, 5.0});
  EXPECT_EQ(Numbers(dest), V({0, 0, 8})) << "source indices outside it are skipped";
  // A negative count copies nothing and raises no error.
  Call("array_copy", {dest, 0.0, Arr({7.0}), 0.0, -3.0});
  EXPECT_EQ(Numbers(dest), V({0, 0, 8}));
  EXPECT_EQ(ErrorOf([&] {
              Call("array_copy", {dest, 0.0, dest, 0.0});
            }),
            "array_copy :: takes 5 arguments");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_copy", {dest, 0.0, 1.0, 0.0, 1.0});
            }),
            "array_copy :: argument 2 is not an array");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_copy", {1.0, 0.0, dest, 0.0, 1.0});
            }),
            "array_copy :: argument 0 is not an array");
}

TEST_F(BuiltinArray, ResizePushPopInsertDelete) {
  RValue s = Str("kept");
  RValue a = Arr({1.0, 2.0, s});
  // One reference is held by s and one by the element.
  EXPECT_EQ(s.str->refCount, 2);
  Call("array_resize", {a, 5.0});
  EXPECT_EQ(Length(a), 5);
  EXPECT_EQ(At(a, 4).Kind(), KIND_NUMBER);
  Call("array_resize", {a, 1.0});
  EXPECT_EQ(Numbers(a), V({1}));
  EXPECT_EQ(s.str->refCount, 1) << "released elements lose their references";
  Call("array_resize", {a, 0.0});
  EXPECT_EQ(Length(a), 0);
  EXPECT_EQ(ErrorOf([&] {
              Call("array_resize", {a, -1.0});
            }),
            "array_resize :: size cannot be negative");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_resize", {2.0, 1.0});
            }),
            "array_resize :: argument 0 is not an array");

  RValue p = Arr({1.0});
  Call("array_push", {p, 2.0, 3.0});
  // A push without values is allowed and leaves the array as it is.
  Call("array_push", {p});
  EXPECT_EQ(Numbers(p), V({1, 2, 3}));
  EXPECT_EQ(Num(Call("array_pop", {p})), 3);
  EXPECT_EQ(Numbers(p), V({1, 2}));
  RValue empty = Arr({});
  // Popping an empty array gives undefined, and the length must not drop below 0.
  EXPECT_EQ(Call("array_pop", {empty}).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Length(empty), 0);
  EXPECT_EQ(ErrorOf([&] {
              Call("array_push", {1.0, 2.0});
            }),
            "array_push :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([&] { Call("array_pop", {1.0}); }), "array_pop :: argument 0 is not an array");

  RValue ins = Arr({1.0, 2.0});
  // An index past the end pads with zeros first: two elements and index 5 give three zeros, then
  // the 9 at index 5.
  Call("array_insert", {ins, 5.0, 9.0});
  EXPECT_EQ(Numbers(ins), V({1, 2, 0, 0, 0, 9}));
  RValue front = Arr({1.0});
  // Several values keep their order, so 7 ends up in front of 8.
  Call("array_insert", {front, 0.0, 7.0, 8.0});
  EXPECT_EQ(Numbers(front), V({7, 8, 1}));
  Call("array_insert", {front, 1.0, 5.0});
  EXPECT_EQ(Numbers(front), V({7, 5, 8, 1}));
  EXPECT_EQ(ErrorOf([&] {
              Call("array_insert", {front, -1.0, 5.0});
            }),
            "array_insert :: base index cannot be negative");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_insert", {1.0, 0.0, 5.0});
            }),
            "array_insert :: argument 0 is not an array");

  RValue d = Arr({1.0, 2.0, 3.0, 4.0});
  // An index equal to the length is accepted and removes nothing. Only an index beyond that is out
  // of bounds, such as 5 with one element left further down.
  Call("array_delete", {d, 4.0, 1.0});
  EXPECT_EQ(Numbers(d), V({1, 2, 3, 4}));
  Call("array_delete", {d, 1.0, 0.0});
  EXPECT_EQ(Numbers(d), V({1, 2, 3, 4}));
  Call("array_delete", {d, 1.0, 2.0});
  EXPECT_EQ(Numbers(d), V({1, 4}));
  // The count is cut to what is there: of ten requested elements just the one at index 1 is
  // removed.
  Call("array_delete", {d, 1.0, 10.0});
  EXPECT_EQ(Numbers(d), V({1}));
  EXPECT_EQ(ErrorOf([&] {
              Call("array_delete", {d, 5.0, 1.0});
            }),
            "array_delete :: index is not within the array bounds");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_delete", {d, -1.0, 1.0});
            }),
            "array_delete :: base index cannot be negative");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_delete", {d, 0.0, -2.0});
            }),
            "array_delete :: count cannot be negative");
  // None of the three refused calls above changed the array.
  EXPECT_EQ(Numbers(d), V({1}));
  EXPECT_EQ(ErrorOf([&] {
              Call("array_delete", {3.0, 0.0, 1.0});
            }),
            "array_delete :: argument 0 is not an array");
}

TEST_F(BuiltinArray, PushAndInsertWriteInPlaceForAnyOwner) {
  RValue a = Arr({1.0});
  RValue shared = a;  // a second holder: copy-on-write would copy for a foreign owner
  // An owner that differs from the array's, together with the second holder, is the situation in
  // which a write could make a copy. The shared pointer proves that none was made.
  Array_CurrentOwner = 777;
  Call("array_push", {a, 2.0});
  Call("array_insert", {a, 0.0, 0.0});
  EXPECT_EQ(a.arr, shared.arr);
  EXPECT_EQ(Numbers(shared), V({0, 1, 2}));
  // The built-ins must also leave the global owner as they found it.
  EXPECT_EQ(Array_CurrentOwner, 777);
}

TEST_F(BuiltinArray, ImmutableArraysRefuseChanges) {
  RValue a = Arr({1.0, 2.0});
  a.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  // Popping, inserting, deleting and even sorting, which keeps the length, raise the resize
  // message; array_set has a text of its own.
  const char* resize = "Unable to resize an immutable array";
  EXPECT_EQ(ErrorOf([&] { Call("array_resize", {a, 1.0}); }), resize);
  EXPECT_EQ(ErrorOf([&] { Call("array_pop", {a}); }), resize);
  EXPECT_EQ(ErrorOf([&] { Call("array_insert", {a, 0.0, 1.0}); }), resize);
  EXPECT_EQ(ErrorOf([&] { Call("array_delete", {a, 0.0, 1.0}); }), resize);
  EXPECT_EQ(ErrorOf([&] { Call("array_sort", {a, 1.0}); }), resize);
  EXPECT_EQ(ErrorOf([&] {
              Call("array_set", {a, 0.0, 1.0});
            }),
            "Unable to write to immutable array");
  EXPECT_EQ(Numbers(a), V({1, 2}));
  // The flag is cleared again before the array is released.
  a.arr->arrayFlags = 0;
}

TEST_F(BuiltinArray, Equals) {
  auto equals = [](const RValue& x, const RValue& y) {
    RValue r = Call("array_equals", {x, y});
    EXPECT_EQ(r.Kind(), KIND_BOOL);
    return r.val != 0;
  };
  // Nested arrays are separate objects here, so they must be compared by content and not by
  // pointer.
  EXPECT_TRUE(equals(Arr({1.0, Arr({2.0, 3.0})}), Arr({1.0, Arr({2.0, 3.0})})));
  // Numbers are equal within a tolerance, so a difference of 0.000001 does not count.
  EXPECT_TRUE(equals(Arr({1.0}), Arr({1.000001})));
  EXPECT_FALSE(equals(Arr({1.0, 2.0}), Arr({1.0})));
  EXPECT_FALSE(equals(Arr({Str("a")}), Arr({1.0})));
  EXPECT_EQ(ErrorOf([&] { Call("array_equals", {Arr({})}); }), "array_equals :: takes 2 arguments");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_equals", {Arr({}), 1.0});
            }),
            "array_equals :: argument 1 is not an array");
  EXPECT_EQ(ErrorOf([&] {
              Call("array_equals", {1.0, Arr({})});
            }),
            "array_equals :: argument 0 is not an array");
}

// A method value whose compiled function returns a - b.
RValue& CallDifference(CInstance*, CInstance*, RValue& result, int, RValue** args) {
  // A negative result puts the first argument in front, so this sorts in ascending order.
  result = RValue(args[0]->val - args[1]->val);
  return result;
}
// Fails at the very first comparison, to show that the order of the array is not touched until the
// sort has succeeded.
RValue& RaiseOnCompare(CInstance*, CInstance*, RValue&, int, RValue**) {
  VM_ThrowError("comparator failed");
}

TEST_F(BuiltinArray, Sort) {
  RValue a = Arr({3.0, 1.0, 2.0});
  // A number as second argument selects the direction: true sorts upwards and 0 downwards. A
  // method value in its place is called as the comparator.
  Call("array_sort", {a, 1.0});
  EXPECT_EQ(Numbers(a), V({1, 2, 3}));
  Call("array_sort", {a, 0.0});
  EXPECT_EQ(Numbers(a), V({3, 2, 1}));
  EXPECT_EQ(ErrorOf([&] {
              Call("array_sort", {1.0, 1.0});
            }),
            "array_sort :: argument 0 is not an array");

  CScriptRef* method = new CScriptRef(0, KIND_UNSET);
  method->compiledFunction = CallDifference;
  RValue m;
  m.obj = method;
  // obj and kind have to be set together, since the kind tells the sort that it was given an
  // object and not a direction.
  m.kind = KIND_OBJECT;
  bt::Park(m);
  RValue big = Arr({5.0, 9.0, 1.0, 7.0, 3.0, 8.0, 2.0, 6.0, 4.0, 0.0});
  Call("array_sort", {big, m});
  EXPECT_EQ(Numbers(big), V({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // A comparator that fails leaves the array as it was.
  method->compiledFunction = RaiseOnCompare;
  RValue c = Arr({2.0, 1.0, 3.0});
  EXPECT_EQ(ErrorOf([&] { Call("array_sort", {c, m}); }), "comparator failed");
  EXPECT_EQ(Numbers(c), V({2, 1, 3}));
}

// A comparator that shrinks the array it is sorting.
RValue* g_sorted = nullptr;
// A comparator receives just two elements, so the array itself has to be reached through g_sorted.
RValue& Shrink(CInstance*, CInstance*, RValue& result, int, RValue** args) {
  Call("array_resize", {*g_sorted, 1.0});
  // The arguments are read after the resize, so they must outlive the elements it has just
  // dropped.
  result = RValue(args[0]->val - args[1]->val);
  return result;
}

TEST_F(BuiltinArray, SortSurvivesAComparatorThatResizesTheArray) {
  CScriptRef* method = new CScriptRef(0, KIND_UNSET);
  method->compiledFunction = Shrink;
  RValue m;
  m.obj = method;
  m.kind = KIND_OBJECT;
  bt::Park(m);
  RValue a = Arr({4.0, 3.0, 2.0, 1.0});
  // Has to be set before the sort, because the comparator follows the pointer on its first call.
  g_sorted = &a;
  EXPECT_EQ(ErrorOf([&] {
              Call("array_sort", {a, m});
            }),
            "array_sort :: array changed while sorting");
  // The comparator's own resize stands, leaving the first element, and the sort writes none of its
  // results back.
  EXPECT_EQ(Numbers(a), V({4}));
  // The array is a local, so the global pointer must not be left referring to it.
  g_sorted = nullptr;
}

TEST_F(BuiltinArray, SetOwner) {
  // The value needs more than 32 bits, so an owner cut down to an int would be noticed.
  Call("@@array_set_owner@@", {vt::I64(0x123456789LL)});
  EXPECT_EQ(Array_CurrentOwner, 0x123456789LL);
}

}  // namespace
