// Conversions and the argument readers with their messages.
#include <cmath>

#include "core/value_convert.h"
#include "core/value_test_util.h"

using namespace vt;

namespace {
// A built-in record begins with the built-in's name.
const char kBuiltin[64] = "test_builtin";
// Supplies the name that the argument readers put in front of their messages, and clears the
// pointer at the end of the test so that later tests do not report under it.
struct BuiltinScope {
  BuiltinScope() { VX_CurrentBuiltin = kBuiltin; }
  ~BuiltinScope() { VX_CurrentBuiltin = nullptr; }
};
}  // namespace

TEST(ValueConversions, Results) {
  RValue t12abc = Str("12abc"), tTRUE = Str("TRUE"), t06 = Str("0.6"), t05 = Str("0.5");
  RValue ff = Str("ff"), hex = Str("0x1F"), noRecord = Kind(KIND_STRING);
  // Text converts by its leading number and the rest is ignored.
  EXPECT_EQ(RValue_ToReal(&t12abc), 12);
  // A string value without a string record reads as 0 instead of raising an error.
  EXPECT_EQ(RValue_ToReal(&noRecord), 0);
  EXPECT_TRUE(RValue_ToBool(&tTRUE));
  // Numeric text is true above 0.5, and exactly 0.5 is still false.
  EXPECT_TRUE(RValue_ToBool(&t06));
  EXPECT_FALSE(RValue_ToBool(&t05));
  RValue n29 = Num(2.9), m29 = Num(-2.9), nan = Num(NAN), big = Num(3000000000.0);
  EXPECT_EQ(RValue_ToInt32(&n29), 2);
  EXPECT_EQ(RValue_ToInt32(&m29), -2);
  // NaN and 3000000000 have no int32 form and both give INT32_MIN, so that result can also mean a
  // failed conversion. The int64 conversion has room for 3000000000 and returns it whole.
  EXPECT_EQ(RValue_ToInt32(&nan), INT32_MIN);
  EXPECT_EQ(RValue_ToInt32(&big), INT32_MIN);
  EXPECT_EQ(RValue_ToInt64(&big), 3000000000LL);
  EXPECT_EQ(RValue_ToInt64(&nan), INT64_MIN);
  // For pointers, text is read as hexadecimal, with or without 0x, so ff gives 255. Text without a
  // hex number gives 0 and no error.
  EXPECT_EQ(RValue_ToPtr(&ff), 0xFFu);
  EXPECT_EQ(RValue_ToPtr(&hex), 0x1Fu);
  RValue notHex = Str("xyz");
  EXPECT_EQ(RValue_ToPtr(&notHex), 0u);
  RValue boolNan = Bool(NAN);
  EXPECT_FALSE(RValue_ToBool(&boolNan));
  RValue i0 = I32(0), i1 = I32(1), l1 = I64(1), undef = Undef();
  EXPECT_FALSE(RValue_ToBool(&i0));
  EXPECT_TRUE(RValue_ToBool(&i1));
  EXPECT_TRUE(RValue_ToBool(&l1));
  EXPECT_FALSE(RValue_ToBool(&undef));
  // An int64 is narrowed to its low 32 bits, so 0x100000005 becomes 5. It does not turn into
  // INT32_MIN as a double out of range does.
  RValue wide = I64(0x100000005LL);
  EXPECT_EQ(RValue_ToInt32(&wide), 5);
}

TEST(ValueConversions, WholeNumbersSaturate) {
  struct Case {
    double value;
    // toward cuts off the fraction, down goes to the lower whole number, and nearest sends halves
    // to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Values out of range stop at the int32
    // limit and NaN gives 0, unlike in RValue_ToInt32.
    int32_t toward, down, nearest;
  };
  // The last two rows sit at the edges: 2147483646.7 rounds up to INT32_MAX and still fits, while
  // -2147483648.5 floors to one below INT32_MIN and has to be held there.
  const Case cases[] = {
      {2.5, 2, 2, 2},
      {3.5, 3, 3, 4},
      {-2.5, -2, -3, -2},
      {-0.0, 0, 0, 0},
      {NAN, 0, 0, 0},
      {INFINITY, INT32_MAX, INT32_MAX, INT32_MAX},
      {-INFINITY, INT32_MIN, INT32_MIN, INT32_MIN},
      {3e9, INT32_MAX, INT32_MAX, INT32_MAX},
      {-3e9, INT32_MIN, INT32_MIN, INT32_MIN},
      {2147483646.7, 2147483646, 2147483646, 2147483647},
      {-2147483648.5, INT32_MIN, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Double_SaturateInt32(c.value), c.toward) << c.value;
    EXPECT_EQ(Double_FloorInt32(c.value), c.down) << c.value;
    EXPECT_EQ(Double_RoundInt32(c.value), c.nearest) << c.value;
  }
}

TEST(ValueConversions, Messages) {
  // The wording is not uniform and is pinned as it stands: the int64 conversion says INT64 for an
  // array but I64 for the other kinds. Undefined converts to bool without an error, which ErrorOf
  // reports as <no error>.
  struct Case {
    RValue v;
    const char* real;
    const char* i32;
    const char* i64;
    const char* boolean;
  };
  const Case cases[] = {
      {Str("abc"), "unable to convert string \"abc\" to number",
       "unable to convert string \"abc\" to integer", "unable to convert string \"abc\" to int64",
       "unable to convert string \"abc\" to bool"},
      {Kind(KIND_ARRAY), "REAL argument is array", "I32 argument is array",
       "INT64 argument is array", "bool argument is array"},
      {Undef(), "REAL argument is undefined", "I32 argument is undefined",
       "I64 argument is undefined", "<no error>"},
      {Unset(), "REAL argument is unset", "I32 argument is unset", "I64 argument is unset",
       "bool argument is unset"},
      {Kind(KIND_NULL), "REAL argument incorrect type 12", "I32 argument incorrect type 12",
       "I64 argument incorrect type 12", "bool argument incorrect type 12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { RValue_ToReal(&c.v); }), c.real);
    EXPECT_EQ(ErrorOf([&] { RValue_ToInt32(&c.v); }), c.i32);
    EXPECT_EQ(ErrorOf([&] { RValue_ToInt64(&c.v); }), c.i64);
    EXPECT_EQ(ErrorOf([&] { RValue_ToBool(&c.v); }), c.boolean);
  }
  RValue yes = Str("yes"), ptr = Ptr(nullptr), unset = Unset();
  EXPECT_EQ(ErrorOf([&] { RValue_ToBool(&yes); }), "unable to convert string \"yes\" to bool");
  EXPECT_EQ(ErrorOf([&] { RValue_ToBool(&ptr); }), "bool argument is ptr");
  EXPECT_EQ(ErrorOf([&] { RValue_ToPtr(&unset); }), "PTR argument is unset");
}

TEST(ArgumentReaders, Values) {
  BuiltinScope scope;
  RValue a[] = {Str("12abc"),      Str("-5"),         Str("0x1F"), Str("42"),
                Num(3000000000.0), Num(4294967295.0), Num(-1.0),   Bool(NAN),
                Num(3.5),          Num(3.0),          I64(-1),     Str("3e2")};
  // The readers want the whole text to be a number: 12abc gives NaN here, while RValue_ToReal
  // returns its leading 12.
  EXPECT_TRUE(std::isnan(VXGetReal(a, 0)));
  EXPECT_EQ(VXGetFloat(a, 1), -5.0f);
  EXPECT_EQ(VXGetReal(a, 2), 31.0);
  EXPECT_EQ(VXGetInt32(a, 3), 42);
  // The value wraps by 2 to the power 32, from 3000000000 to -1294967296, where RValue_ToInt32
  // would give INT32_MIN.
  EXPECT_EQ(VXGetInt32(a, 4), static_cast<int32_t>(3000000000LL - 4294967296LL));
  EXPECT_EQ(VXGetUint32(a, 5), 4294967295u);
  EXPECT_EQ(VXGetUint32(a, 6), 4294967295u);
  // A bool holding NaN is true for this reader but false for RValue_ToBool.
  EXPECT_TRUE(VXGetBool(a, 7));
  // A number with a fraction is printed with two decimals, a whole one with none.
  EXPECT_STREQ(VXGetString(a, 8), "3.50");
  EXPECT_STREQ(VXGetString(a, 9), "3");
  EXPECT_STREQ(VXGetString(a, 10), "-1");
  EXPECT_EQ(VXGetInt64(a, 11), 300);
  // Texts from the scratch area stay valid until the reset, however many follow.
  const char* first = VXGetString(a, 8);
  for (int k = 0; k < 2000; ++k) VXGetString(a, 4);
  EXPECT_STREQ(first, "3.50");
  // Ends the life of first and the other scratch texts, so the pointer must not be read after
  // this.
  StringScratch_Reset();
}

TEST(ArgumentReaders, Refusals) {
  BuiltinScope scope;
  // Messages count arguments from 1, so index 0 is reported as argument 1.
  RValue a[] = {Str("-5"),        Str("12abc"), Str(""),         Bool(1),
                Kind(KIND_ARRAY), Undef(),      Kind(KIND_ARRAY)};
  // The readers differ on a leading minus: VXGetReal refuses the text -5, while VXGetFloat in the
  // Values test reads it.
  EXPECT_EQ(ErrorOf([&] { VXGetReal(a, 0); }),
            "test_builtin argument 1 incorrect type (string) expecting a Number (VXGR)");
  // 12abc turns into NaN, which no integer can hold, so this reader raises an error where
  // VXGetReal passes the NaN on.
  EXPECT_EQ(ErrorOf([&] { VXGetInt32(a, 1); }),
            "test_builtin argument 2 unable to convert to integer from provided string (12abc), "
            "result is nan");
  EXPECT_EQ(ErrorOf([&] { VXGetInt32(a, 2); }),
            "test_builtin argument 3 incorrect type (string) expecting a Number (VXGI32)");
  EXPECT_EQ(ErrorOf([&] { VXGetPtrOrInt(a, 3); }),
            "test_builtin argument 4 incorrect type (bool) expecting a Number or Pointer");
  EXPECT_EQ(ErrorOf([&] { VXGetBool(a, 0); }),
            "test_builtin argument 1 incorrect type (string) expecting a Boolean (VXGB)");
  EXPECT_EQ(ErrorOf([&] { VXGetFloat(a, 4); }),
            "test_builtin argument 5 incorrect type (array) expecting a Number (VXGF)");
  EXPECT_EQ(ErrorOf([&] { VXGetInt64(a, 4); }),
            "test_builtin argument 5 incorrect type (array) expecting a Number");
  EXPECT_EQ(ErrorOf([&] { VXGetUint32(a, 5); }),
            "test_builtin argument 6 incorrect type (undefined) expecting a Number (VXGU32)");
  EXPECT_EQ(ErrorOf([&] { VXGetString(a, 6); }),
            "test_builtin argument 7 incorrect type (array) expecting a String (VXGS)");
  EXPECT_FALSE(VXGetBool(a, 5));  // undefined reads as false without a message
}

TEST(TextParsers, LeadingNumbers) {
  double d = 0;
  // Leading blanks are skipped and reading stops at the first character that cannot belong to the
  // number, here the x.
  EXPECT_TRUE(String_ParseDouble("  -1.5e2xyz", &d));
  EXPECT_EQ(d, -150);
  EXPECT_TRUE(String_ParseDouble("0x10", &d));  // decimal only: reads the 0
  EXPECT_EQ(d, 0);
  // Neither text has a digit to read. The return value is what tells this failure from a real 0.
  EXPECT_FALSE(String_ParseDouble("inf", &d));
  EXPECT_FALSE(String_ParseDouble(".", &d));
  int32_t i = 0;
  EXPECT_TRUE(String_ParseInt32("12abc", &i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(String_ParseInt32("abc", &i));
  bool b = false;
  // The return value says whether the text is a bool, and b says which one. Case does not matter,
  // but the whole text must match, so truex fails.
  EXPECT_TRUE(String_ParseBool("False", &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(String_ParseBool("truex", &b));
  // Blanks around the number are allowed, but the text between them must be one number: 1 2 gives
  // NaN. Infinity is accepted and empty text counts as 0.
  EXPECT_TRUE(std::isinf(String_ToNumberECMA(" -Infinity ")));
  EXPECT_TRUE(std::isnan(String_ToNumberECMA("1 2")));
  EXPECT_EQ(String_ToNumberECMA(""), 0);
}

TEST(InterpreterSlots, TypedValues) {
  uint8_t slot[16] = {};
  float f = 1.5f;
  memcpy(slot, &f, 4);
  RValue v;
  // The type code decides how many bytes are taken, and the result points behind them. Code 1
  // reads a four-byte float and widens it to a number.
  EXPECT_EQ(VM_PopTypedValue(&v, 1, slot), slot + 4);
  EXPECT_EQ(v.Kind(), KIND_NUMBER);
  EXPECT_EQ(v.val, 1.5);
  int32_t one = 1;
  memcpy(slot, &one, 4);
  EXPECT_EQ(VM_PopTypedValue(&v, 4, slot), slot + 4);
  EXPECT_EQ(v.Kind(), KIND_BOOL);
  // Code 9 takes no bytes from the slot and sets the value to undefined.
  EXPECT_EQ(VM_PopTypedValue(&v, 9, slot), slot);
  EXPECT_EQ(v.Kind(), KIND_UNDEFINED);
  RValue before = Num(7);
  // Code 7 takes no bytes either and leaves the value alone, so whatever it held before remains.
  EXPECT_EQ(VM_PopTypedValue(&before, 7, slot), slot);
  EXPECT_EQ(before.val, 7);
}
