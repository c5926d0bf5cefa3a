// RValue_Compare over kind pairs and the epsilon edges.
#include <cmath>

#include "core/value_array.h"
#include "core/value_ops.h"
#include "core/value_test_util.h"
#include "vm/array_object.h"

using namespace vt;

namespace {
// expected is the exact result, not just its sign. Undefined against a number or an int32 gives
// -2, which is no order at all and must not be read as less.
struct CompareCase {
  const char* what;
  RValue a, b;
  int expected;
};
}  // namespace

TEST(RValueCompare, KindPairs) {
  RValue array1, array2;
  RValue_MakeArray(&array1);
  RValue_MakeArray(&array2);
  // An array value with no array behind it, which compares equal to undefined.
  RValue nullArray = Kind(KIND_ARRAY);
  nullArray.arr = nullptr;
  const double inf = INFINITY;
  int x = 0, y = 0;
  // x and y may lie in either order in memory, so the lower address is found first. Pointers rank
  // the other way round from numbers: lower against higher gives 1.
  void* lo = &x < &y ? static_cast<void*>(&x) : static_cast<void*>(&y);
  void* hi = &x < &y ? static_cast<void*>(&y) : static_cast<void*>(&x);
  // Numbers count as equal up to and including MathEpsilon: a gap of 1e-05 gives 0, 0.00002 gives
  // 1. Equal infinities give 0 although their difference is NaN, and NaN on either side gives 1.
  // Text meeting a number is converted by its leading part, so 9 equals 9x, but without the
  // epsilon: 10.000001 as text is greater than 10, though the gap is only 0.000001. Bytes from
  // 0x80 up rank above ASCII letters.
  const CompareCase cases[] = {
      {"0.1+0.2 vs 0.3", Num(0.1 + 0.2), Num(0.3), 0},
      {"0.00002 vs 0", Num(0.00002), Num(0), 1},
      {"-0.00002 vs 0", Num(-0.00002), Num(0), -1},
      {"0.000001 vs 0", Num(0.000001), Num(0), 0},
      {"epsilon exactly", Num(1e-05), Num(0), 0},
      {"inf vs inf", Num(inf), Num(inf), 0},
      {"-inf vs inf", Num(-inf), Num(inf), -1},
      {"nan vs 1", Num(NAN), Num(1), 1},
      {"1 vs nan", Num(1), Num(NAN), 1},
      {"bool vs number", Bool(1), Num(1), 0},
      {"int32 5 vs 5.0000001", I32(5), Num(5.0000001), 0},
      {"5.0000001 vs int32 5", Num(5.0000001), I32(5), 0},
      {"int32 vs number less", I32(4), Num(5), -1},
      {"number vs int64", Num(3), I64(4), -1},
      {"int64 vs number equal", I64(1LL << 40), Num(static_cast<double>(1LL << 40)), 0},
      {"int32 -2e9 vs 2e9", I32(-2000000000), I32(2000000000), -1},
      {"int32 vs int64", I32(-1), I64(-1), 0},
      {"int64 vs int32 greater", I64(1LL << 33), I32(5), 1},
      {"bool vs int32", Bool(1.9), I32(1), 0},
      {"int64 vs bool", I64(0), Bool(1), -1},
      {"ab vs ab", Str("ab"), Str("ab"), 0},
      {"ab vs b", Str("ab"), Str("b"), -1},
      {"high byte", Str("\xC3"), Str("a"), 1},
      {"null text vs empty", Str(nullptr), Str(""), 0},
      {"null text vs x", Str(nullptr), Str("x"), 1},
      {"x vs null text", Str("x"), Str(nullptr), 1},
      {"text 10 vs 10", Str("10"), Num(10), 0},
      {"text 10.000001 vs 10", Str("10.000001"), Num(10), 1},
      {"10 vs text 11", Num(10), Str("11"), -1},
      {"text abc vs 5", Str("abc"), Num(5), 1},
      {"text 7 vs int32 8", Str("7"), I32(8), -1},
      {"int64 vs text", I64(9), Str("9x"), 0},
      {"text true vs bool", Str("TRUE"), Bool(1), 0},
      {"bool vs text 0.4", Bool(1), Str("0.4"), 1},
      {"same array", array1, array1, 0},
      {"different arrays", array1, array2, 1},
      {"array vs undefined", array1, Undef(), 1},
      {"null array vs undefined", nullArray, Undef(), 0},
      {"undefined vs undefined", Undef(), Undef(), 0},
      {"array vs number quiet", array1, Num(1), 1},
      {"undefined vs number", Undef(), Num(0), -2},
      {"int32 vs undefined", I32(0), Undef(), -2},
      {"ptr equal", Ptr(lo), Ptr(lo), 0},
      {"ptr lower first", Ptr(lo), Ptr(hi), 1},
      {"ptr higher first", Ptr(hi), Ptr(lo), -1},
      {"null vs null", Kind(KIND_NULL), Kind(KIND_NULL), 1},
      {"number vs ptr", Num(1), Ptr(lo), -1},
      {"unset vs string", Unset(), Str("a"), 1},
      {"string vs undefined", Str("a"), Undef(), 1},
  };
  for (const auto& c : cases) {
    // With false as the last argument, text that does not convert and an array against a number
    // give 1 instead of an error.
    EXPECT_EQ(RValue_Compare(&c.a, &c.b, MathEpsilon, false), c.expected) << c.what;
  }
}

TEST(RValueCompare, Errors) {
  RValue abc = Str("abc"), five = Num(5), unset = Unset(), array, b = Bool(1), i = I32(1);
  RValue_MakeArray(&array);
  // The other operand picks the type that abc is converted to, and with it the type named in the
  // message. An int32 operand leads to int64.
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&abc, &five, MathEpsilon, true); }),
            "unable to convert string \"abc\" to float");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&abc, &i, MathEpsilon, true); }),
            "unable to convert string \"abc\" to int64");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&b, &abc, MathEpsilon, true); }),
            "unable to convert string \"abc\" to bool");
  // Unset raises an error against a number even with false, on either side. Against a string,
  // KindPairs expects a plain 1.
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&unset, &five, MathEpsilon, false); }),
            "Cannot compare unset variables");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&five, &unset, MathEpsilon, false); }),
            "Cannot compare unset variables");
  EXPECT_EQ(ErrorOf([&] { RValue_Compare(&array, &five, MathEpsilon, true); }),
            "Illegal array use");
}

TEST(RValueCompare, OperatorsOnPlainOperands) {
  RValue undef;
  // This value has no order against 0: equal, less and greater-or-equal are all false, so a >= b
  // cannot stand in for !(a < b).
  EXPECT_FALSE(undef == 0);
  EXPECT_FALSE(undef < 0);
  EXPECT_FALSE(undef >= 0);
  RValue nan = Num(NAN);
  EXPECT_FALSE(nan == 0);
  // NaN ranks above a number here, whereas the same comparison on plain doubles is false.
  EXPECT_TRUE(nan > 1);
  // 3.000001 is within the epsilon of 3, so <= and >= both hold and < fails. Against 3.5 the gap
  // is wide enough for the order to count.
  RValue three = Num(3.000001);
  EXPECT_TRUE(three == 3);
  EXPECT_TRUE(three <= 3);
  EXPECT_TRUE(three >= 3);
  EXPECT_FALSE(three < 3);
  EXPECT_TRUE(three < 3.5);
  EXPECT_TRUE(I64(5) == int64_t{5});
  EXPECT_TRUE(I64(4) < int64_t{5});
}

TEST(RValueCompare, ArrayElements) {
  RValue a, b;
  for (int i = 0; i < 3; ++i) {
    *RValue_ArrayElementForWrite(&a, i) = RValue(i);
    *RValue_ArrayElementForWrite(&b, i) = RValue(i);
  }
  // Separate arrays differ even when their contents match, since RValue_Compare goes by the array
  // itself. Array_CompareElements looks inside.
  EXPECT_EQ(RValue_Compare(&a, &b, MathEpsilon, false), 1);
  EXPECT_EQ(Array_CompareElements(&a, &b), 0);
  *RValue_ArrayElementForWrite(&b, 3) = RValue(1);
  EXPECT_EQ(Array_CompareElements(&a, &b), 1);  // length(b) - length(a)
  // Elements 0 and 1 match those of a, so index 2 decides. The larger element in the second array
  // gives 1, the reverse of what RValue_Compare gives for 2 against 9.
  RValue d;
  *RValue_ArrayElementForWrite(&d, 0) = RValue(0);
  *RValue_ArrayElementForWrite(&d, 1) = RValue(1);
  *RValue_ArrayElementForWrite(&d, 2) = RValue(9);
  EXPECT_EQ(Array_CompareElements(&a, &d), 1);  // b's element 9 against a's 2
}

TEST(DoubleHelpers, ClassifyAndSortOrder) {
  EXPECT_TRUE(Double_IsInf(-INFINITY));
  EXPECT_FALSE(Double_IsInf(NAN));
  EXPECT_TRUE(Double_IsNaN(NAN));
  double a = 1, b = 2, n = NAN;
  EXPECT_EQ(Double_CompareForSort(&a, &b), -1);
  EXPECT_EQ(Double_CompareForSort(&b, &a), 1);
  EXPECT_EQ(Double_CompareForSort(&a, &a), 0);
  // A NaN in first place compares as greater, so it ranks behind 1.
  EXPECT_EQ(Double_CompareForSort(&n, &a), 1);
}
