// Arithmetic by type pair, comparisons and conversions of the interpreter.
#include <cmath>

#include "interp_fixture.h"

namespace kvtest {
namespace {

class InterpArith : public InterpWorld {};

// The listing leaves a full value for ret.v, and kind is checked apart from value, so a right
// number of the wrong kind still fails.
struct ArithCase {
  const char* listing;
  uint32_t kind;
  // Also holds the expected int64 results; 35 and 2^40 are exact in a double.
  double value;
};

// The suffix names the top operand first: pushing 3 and then 0.5 needs add.d.i. Division of two
// int32 drops the fraction toward zero (-7 / 2 is -3), while a double operand keeps it (7 / 2 is
// 3.5). rem gives the whole quotient (7.9 by 2 is 3) and mod the remainder, with the sign of the
// left side (5 by -3 is 2).
TEST_F(InterpArith, TypedPairsGiveTheirResultKinds) {
  const ArithCase cases[] = {
      // int32 + double is a double; two int32 wrap around as int32 (an int32 slot comes
      // back through conv.i.v as a number: a wrong slot size would read garbage).
      {"push.i 3\npush.d 0.5\nadd.d.i\nconv.d.v\nret.v", KIND_NUMBER, 3.5},
      {"push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.v\nret.v", KIND_NUMBER, -2147483648.0},
      {"push.l 5\npush.i 7\nmul.i.l\nconv.l.v\nret.v", KIND_INT64, 35},
      {"push.i 7\npush.i 2\nrem.i.i\nconv.i.v\nret.v", KIND_NUMBER, 3},
      {"push.d 7.9\npush.i 2\nrem.i.d\nconv.d.v\nret.v", KIND_NUMBER, 3},
      {"push.i 5\npush.i -3\nmod.i.i\nconv.i.v\nret.v", KIND_NUMBER, 2},
      {"push.d 5.5\npush.i 2\nmod.i.d\nconv.d.v\nret.v", KIND_NUMBER, 1.5},
      {"push.i -7\npush.i 2\ndiv.i.i\nconv.i.v\nret.v", KIND_NUMBER, -3},
      {"push.i 7\npush.d 2\ndiv.d.i\nconv.d.v\nret.v", KIND_NUMBER, 3.5},
      {"push.i -2147483648\npush.i -1\ndiv.i.i\nconv.i.v\nret.v", KIND_NUMBER, -2147483648.0},
      {"push.i 6\npush.i 3\nand.i.i\nconv.i.v\nret.v", KIND_NUMBER, 2},
      {"push.d 6\npush.i 1\nor.i.d\nconv.d.v\nret.v", KIND_NUMBER, 7},
      {"push.i 1\npush.i 4\nshl.i.i\nconv.i.v\nret.v", KIND_NUMBER, 16},
      {"push.i -16\npush.i 2\nshr.i.i\nconv.i.v\nret.v", KIND_NUMBER, -4},
      {"push.l 1\npush.i 40\nshl.i.l\nconv.l.v\nret.v", KIND_INT64, 1099511627776.0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].listing);
    RValue r = Run(cases[i].listing);
    EXPECT_EQ(r.Kind(), cases[i].kind);
    // The field is picked by the kind that came back, not the expected one, because a failed kind
    // check above does not stop the loop.
    const double got = r.Kind() == KIND_INT64 ? double(r.v64) : r.val;
    EXPECT_DOUBLE_EQ(got, cases[i].value);
  }
}

TEST_F(InterpArith, VariableOperandsGiveFullValues) {
  // 10 lies below 2.5, so the result is 10 - 2.5. No conv precedes ret.v, since an operation with
  // a variable operand already leaves a full value.
  RValue r =
      Run("push.i 10\nconv.i.v\npop.v.v local.a\n"
          "push.v local.a\npush.d 2.5\nsub.d.v\nret.v");
  EXPECT_EQ(r.Kind(), KIND_NUMBER);
  EXPECT_DOUBLE_EQ(r.val, 7.5);
}

TEST_F(InterpArith, StringOperations) {
  EXPECT_EQ(Text(Run("push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v\nret.v")), "abcd");
  // The count is pushed first and the string lies on top; the opposite order is an error, as
  // ExecutionErrors shows.
  EXPECT_EQ(Text(Run("push.i 3\npush.s \"xy\"\nmul.s.i\nconv.s.v\nret.v")), "xyxyxy");
  EXPECT_EQ(Text(Run("push.i 0\npush.s \"xy\"\nmul.s.i\nconv.s.v\nret.v")), "");
  // A string on the right of add with a number on the left is parsed.
  RValue r = Run("push.d 1.5\npush.s \"2\"\nadd.s.d\nconv.d.v\nret.v");
  EXPECT_DOUBLE_EQ(r.val, 3.5);
  // Strings in sub are parsed as numbers.
  r = Run("push.s \"10\"\npush.i 4\nsub.i.s\nconv.d.v\nret.v");
  EXPECT_DOUBLE_EQ(r.val, 6);
  // conv to string
  EXPECT_EQ(Text(Run("push.i 42\nconv.i.s\nconv.s.v\nret.v")), "42");
  EXPECT_EQ(Text(Run("push.d 2.5\nconv.d.s\nconv.s.v\nret.v")), "2.5");
}

TEST_F(InterpArith, ExecutionErrors) {
  EXPECT_NE(ErrorOf("push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v").find("DoDiv :: Divide by zero"),
            std::string::npos);
  // A divisor of 0.5 is not zero, but rem still reports it as such.
  EXPECT_NE(
      ErrorOf("push.i 7\npush.d 0.5\nrem.d.i\nconv.d.v\nret.v").find("DoRem :: Divide by zero"),
      std::string::npos);
  // mod reports a tiny divisor such as 1e-11 as zero too, so the test is not for exact zero.
  EXPECT_NE(
      ErrorOf("push.i 5\npush.d 1e-11\nmod.d.i\nconv.d.v\nret.v").find("DoMod :: Divide by zero"),
      std::string::npos);
  // The string "mul" a number is an execution error.
  EXPECT_NE(
      ErrorOf("push.s \"ab\"\npush.i 3\nmul.i.s\nconv.s.v\nret.v").find("DoMul :: Execution Error"),
      std::string::npos);
  // An undefined variable operand names the routine and the side.
  EXPECT_NE(ErrorOf("pop.v.u decl.u\npush.v local.u\npush.d 1\nsub.d.v\nret.v")
                .find("DoSub :2: undefined value"),
            std::string::npos);
}

TEST_F(InterpArith, ErrorsWhileSuppressedEndTheCode) {
  g_ErrorsSuppressed = true;
  RValue r = Run("push.i 1\npush.i 0\ndiv.i.i\npush.i 9\nconv.i.v\nret.v");
  // The flag is global, so it is cleared before the check to keep later runs from inheriting it.
  g_ErrorsSuppressed = false;
  // The run stopped at the division: no value of the later push is returned as 9.
  EXPECT_FALSE(r.Kind() == KIND_NUMBER && r.val == 9);
}

// The listing stops at the set instruction; the test appends the conversion and the return.
struct SetCase {
  const char* listing;
  bool expected;
};

// The left side is pushed first. In doubles 0.1 + 0.2 differs from 0.3 in the last bits, yet eq
// must hold, so equality has a tolerance. 1e19 and 2e19 both exceed the int64 range and must still
// keep their order. Kinds given as numbers go into the instruction unchanged.
TEST_F(InterpArith, Comparisons) {
  const SetCase cases[] = {
      {"push.d 0.3\npush.d 0.1\npush.d 0.2\nadd.d.d\nset.d.d eq", true},
      {"push.i 2\npush.i 3\nset.i.i lt", true},
      // Beyond the 64-bit integers.
      {"push.d 1e19\npush.d 2e19\nset.d.d lt", true},
      {"push.d -1e300\npush.d 1e300\nset.d.d gt", false},
      {"push.d nan\npush.d 1e300\nset.d.d ne", true},
      {"push.i 3\npush.i 3\nset.i.i gt", false},
      {"push.i 3\npush.l 3\nset.l.i ge", true},
      {"push.s \"abc\"\npush.s \"abd\"\nset.s.s lt", true},
      {"push.s \"b\"\npush.s \"\"\nset.s.s gt", true},
      {"push.s \"1\"\npush.i 1\nconv.i.v\nset.v.s ne", true},
      {"push.s \"1\"\npush.i 1\nconv.i.v\nset.v.s eq", false},
      {"push.d nan\npush.d 1\nset.d.d 7", false},
      {"push.d nan\npush.d 1\nset.d.d 10", false},
      {"push.d 1\npush.d 2\nset.d.d 7", true},
      {"push.s \"1\"\nconv.s.v\npush.i 1\nconv.i.v\nset.v.v 12", true},
      {"push.s \"1\"\nconv.s.v\npush.i 1\nconv.i.v\nset.v.v 14", false},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.listing);
    RValue r = Run(std::string(c.listing) + "\nconv.b.v\nret.v");
    EXPECT_EQ(r.Kind(), KIND_BOOL);
    EXPECT_EQ(r.val != 0, c.expected);
  }
}

TEST_F(InterpArith, Conversions) {
  // Exactly 0.5 is still false, so a nonzero double is not enough to give true.
  EXPECT_EQ(Run("push.d 0.5\nconv.d.b\nconv.b.v\nret.v").val, 0);
  EXPECT_EQ(Run("push.d 0.6\nconv.d.b\nconv.b.v\nret.v").val, 1);
  // Truncates toward zero; rounding down would give -3.
  EXPECT_EQ(Run("push.d -2.7\nconv.d.i\nconv.i.v\nret.v").val, -2);
  RValue big = Run("push.i -5\nconv.i.l\nconv.l.v\nret.v");
  EXPECT_EQ(big.Kind(), KIND_INT64);
  EXPECT_EQ(big.v64, -5);
  EXPECT_EQ(Run("push.i.e -1\nconv.i.v\nret.v").val, -1);
  // The immediate has 16 bits and is sign-extended, so 0xFFFF and -1 assemble to the same word.
  EXPECT_EQ(Run("push.i.e 0xFFFF\nconv.i.v\nret.v").val, -1);
  EXPECT_EQ(Text(Run("push.b true\nconv.b.s\nconv.s.v\nret.v")), "true");
}

TEST_F(InterpArith, UnaryOperators) {
  EXPECT_EQ(Run("push.i 5\nneg.i\nconv.i.v\nret.v").val, -5);
  EXPECT_EQ(Run("push.i 5\nnot.i\nconv.i.v\nret.v").val, ~5);
  // not on a bool is logical: 1 becomes 0, where flipping the bits would give -2.
  EXPECT_EQ(Run("push.b 1\nnot.b\nconv.b.v\nret.v").val, 0);
  EXPECT_DOUBLE_EQ(Run("push.d 2.5\nconv.d.v\nneg.v\nret.v").val, -2.5);
  // On a full value not works on the integer bits, so 3 becomes -4 even though it was pushed as a
  // double.
  EXPECT_DOUBLE_EQ(Run("push.d 3\nconv.d.v\nnot.v\nret.v").val, -4);
}

TEST_F(InterpArith, EcmaStyleModes) {
  EXPECT_EQ(Text(Run("push.s \"a\"\nconv.s.v\npush.i 1\nconv.i.v\nadd.v.v mode=1\nret.v")), "a1");
  EXPECT_DOUBLE_EQ(Run("push.s \"2\"\nconv.s.v\npush.i 1\nconv.i.v\nadd.v.v mode=2\nret.v").val, 3);
  // Under this mode a zero divisor yields NaN instead of the DoMod error.
  EXPECT_TRUE(std::isnan(Run("push.i 1\nconv.i.v\npush.i 0\nconv.i.v\nmod.v.v mode=1\nret.v").val));
  // The shift fills with zeros: -1 is 0xFFFFFFFF as 32 bits, and moving it right by 28 leaves 0xF,
  // or 15. A sign-keeping shift, as in shr.i.i above, would leave -1.
  EXPECT_DOUBLE_EQ(
      Run("push.i -1\nconv.i.v\npush.i 28\nconv.i.v\nshr.v.v 0x8000 mode=1\nret.v").val, 15);
}

}  // namespace
}  // namespace kvtest
