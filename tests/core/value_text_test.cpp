// Text forms, checked against Python's %.2f and %lld formatting.
#include <cmath>
#include <sstream>
#include <string>

#include "core/value_array.h"
#include "core/value_test_util.h"
#include "core/value_text.h"
#include "support/test_support.h"
#include "vm/array_object.h"

using namespace vt;

namespace {
// Turns cells into text with TextOf and compares the result with literals or with what Python
// prints for the same doubles. TextOf appends to a heap block of 4 bytes that grows as needed, and
// reads and frees it through base, which has to follow the block when it moves. The array tests
// write cells straight into items to build cycles, and cut them at the end because reference
// counts alone would not free them. The last test edits character arrays in place and needs no
// cells.
std::string TextOf(const RValue& v) {
  uint32_t capacity = 4;  // small, so that growth is exercised
  char* base = static_cast<char*>(VXAlloc(capacity));
  base[0] = 0;
  char* cursor = base;
  RValue_AppendText(cursor, base, capacity, &v);
  std::string s(base);
  VXFree(base);
  return s;
}
}  // namespace

TEST(ValueText, NumbersMatchPython) {
  const double numbers[] = {2,
                            2.5,
                            0.1,
                            0.001,
                            -0.001,
                            1e15,
                            3.14159,
                            1e20,
                            -0.0,
                            -2.675,
                            123.455,
                            1e300,
                            -7.5,
                            4503599627370497.0,
                            0.005,
                            0.015,
                            1.005,
                            -1e-300,
                            9.2233720368547758e18};
  std::ostringstream program;
  program.precision(17);
  program << "import math\nfor v in [";
  // Hexadecimal floats carry each double to Python bit for bit, so both sides format the same
  // value.
  for (double d : numbers) program << "float.fromhex('" << std::hexfloat << d << "'),";
  // Whole values below 2^63 in size print as integers, the rest with two decimals. 1e15 gives
  // 1000000000000000 and -0.0 gives 0, but 1e20 gives 100000000000000000000.00 and -0.001 gives
  // -0.00. The last number is 2^63 itself and so falls just on the decimal side.
  program << "]:\n"
             "  t = int(v)\n"
             "  print(('%d' % t) if float(t) == v and abs(t) < 2**63 else ('%.2f' % v))\n";
  std::string expected = kvtest::RunPython(program.str());
  std::string actual;
  for (double d : numbers) actual += TextOf(Num(d)) + "\n";
  EXPECT_EQ(actual, expected);
  // Compared with literals, because Python's int() raises an error for NaN and the infinities.
  EXPECT_EQ(TextOf(Num(NAN)), "NaN");
  EXPECT_EQ(TextOf(Num(INFINITY)), "inf");
  EXPECT_EQ(TextOf(Num(-INFINITY)), "-inf");
}

TEST(ValueText, ScalarKinds) {
  EXPECT_EQ(TextOf(Str("ab")), "ab");
  EXPECT_EQ(TextOf(Str(nullptr)), "");
  EXPECT_EQ(TextOf(Undef()), "undefined");
  EXPECT_EQ(TextOf(Ptr(nullptr)), "null");
  EXPECT_EQ(TextOf(I32(-5)), "-5");
  EXPECT_EQ(TextOf(I64(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(TextOf(Bool(0)), "0");
  EXPECT_EQ(TextOf(Bool(NAN)), "1");
  EXPECT_EQ(TextOf(Kind(KIND_NULL)), "");
  RValue nullObject = Kind(KIND_OBJECT);
  // An object cell with a null pointer reads "null", unlike the null kind above, which gives no
  // text.
  EXPECT_EQ(TextOf(nullObject), "null");
  EXPECT_EQ(ErrorOf([] { TextOf(Unset()); }), "STRING argument is unset");
}

TEST(ValueText, ArraysAndRecursion) {
  RValue a;
  *RValue_ArrayElementForWrite(&a, 0) = RValue(1);
  *RValue_ArrayElementForWrite(&a, 1) = RValue("ab");
  *RValue_ArrayElementForWrite(&a, 2) = Bool(1);
  // Strings are quoted inside an array but not on their own, and a bool prints as a number.
  EXPECT_EQ(TextOf(a), "[ 1,\"ab\",1 ]");
  RValue empty;
  RValue_MakeArray(&empty);
  EXPECT_EQ(TextOf(empty), "[  ]");

  RValue self;
  RValue_MakeArray(&self);
  Array_Resize(self.arr, 1);
  // The array now holds a reference to itself, so its count cannot reach zero until this element
  // is cleared.
  self.arr->items[0] = self;
  EXPECT_EQ(TextOf(self), "[ \"Warning: recursive array found\" ]");

  RValue x, y;
  RValue_MakeArray(&x);
  RValue_MakeArray(&y);
  Array_Resize(x.arr, 1);
  Array_Resize(y.arr, 1);
  x.arr->items[0] = y;
  y.arr->items[0] = x;
  // The warning replaces the inner x, the first array met again while still being printed: one
  // bracket for x, one for y, then the text.
  EXPECT_EQ(TextOf(x), "[ [ \"Warning: recursive array found\" ] ]");

  // A longer cycle x2 -> y2 -> z2 -> x2 is caught as well.
  RValue x2, y2, z2;
  for (RValue* v : {&x2, &y2, &z2}) {
    RValue_MakeArray(v);
    Array_Resize(v->arr, 1);
  }
  x2.arr->items[0] = y2;
  y2.arr->items[0] = z2;
  z2.arr->items[0] = x2;
  EXPECT_EQ(TextOf(x2), "[ [ [ \"Warning: recursive array found\" ] ] ]");

  RValue inner, outer;
  *RValue_ArrayElementForWrite(&inner, 0) = RValue(7);
  *RValue_ArrayElementForWrite(&outer, 0) = inner;
  *RValue_ArrayElementForWrite(&outer, 1) = inner;
  // The same array twice side by side is no recursion, so both places print in full.
  EXPECT_EQ(TextOf(outer), "[ [ 7 ],[ 7 ] ]");
  // Break the cycles so the test leaves no self-references behind.
  self.arr->items[0] = RValue();
  // Cutting one link is enough for each cycle; the remaining references then unwind by themselves.
  x.arr->items[0] = RValue();
  z2.arr->items[0] = RValue();
}

TEST(ValueText, DeleteChars) {
  char text[] = "h\xC3\xA9llo";  // h, e-acute, l, l, o
  // Positions count characters from 1, not bytes. Two characters from position 2 are the two-byte
  // e-acute and one l, so 3 bytes go.
  String_DeleteChars(text, 2, 2);
  EXPECT_STREQ(text, "hlo");
  char tail[] = "abc";
  // A count past the end removes what is there and stops at the terminator.
  String_DeleteChars(tail, 2, 100);
  EXPECT_STREQ(tail, "a");
  char same[] = "abc";
  // Position 4 is just past the last character, 0 is before the first, and a count of 0 removes
  // nothing: the text stays as it is.
  String_DeleteChars(same, 4, 1);
  String_DeleteChars(same, 0, 1);
  String_DeleteChars(same, 1, 0);
  EXPECT_STREQ(same, "abc");
}
