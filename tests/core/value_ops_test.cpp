// Operators by kind pair.
#include <climits>
#include <cmath>

#include "core/value_ops.h"
#include "core/value_test_util.h"

using namespace vt;

namespace {

enum class Op { Add, Sub, Mul, Div, Mod };

// a is taken by value, so the operator changes a copy and the table entry stays intact. The result
// is the left operand after the change, including its new kind.
RValue Apply(Op op, RValue a, const RValue& b) {
  switch (op) {
    case Op::Add:
      a += b;
      break;
    case Op::Sub:
      a -= b;
      break;
    case Op::Mul:
      a *= b;
      break;
    case Op::Div:
      a /= b;
      break;
    case Op::Mod:
      a %= b;
      break;
  }
  return a;
}

struct OpCase {
  const char* what;
  Op op;
  RValue a, b;
  uint32_t kind;    // expected kind of the result
  double number;    // for number and bool results
  int64_t integer;  // for int32 and int64 results
  const char* text;
};

}  // namespace

// The result's kind depends on both operands and on the operator. An int32 or int64 meeting a
// number becomes a number. An int32 meeting an int64 becomes int64 for *=, /= and %=, but stays
// int32 for -=. A bool stays a bool under += and can then hold 3, so its val is not limited to 0
// and 1.
TEST(RValueOperators, ByKindPair) {
  // Integer division cuts toward zero, so -7 by 2 gives -3, and a remainder takes the sign of the
  // left operand, so -7 by 3 leaves -1. INT32_MAX plus 1 wraps to INT32_MIN. INT32_MIN %= -1 has
  // to give 0 without a plain C++ %, whose quotient would not fit. A number times text repeats the
  // text, and a count of 0 or less gives empty text.
  const OpCase cases[] = {
      {"5 += text 3", Op::Add, Num(5), Str("3"), KIND_NUMBER, 8, 0, nullptr},
      {"bool += 2 stays bool", Op::Add, Bool(1), Num(2), KIND_BOOL, 3, 0, nullptr},
      {"ab += cd", Op::Add, Str("ab"), Str("cd"), KIND_STRING, 0, 0, "abcd"},
      {"null text += cd", Op::Add, Str(nullptr), Str("cd"), KIND_STRING, 0, 0, "cd"},
      {"int32 += number", Op::Add, I32(2), Num(0.5), KIND_NUMBER, 2.5, 0, nullptr},
      {"int32 += int32 wraps", Op::Add, I32(INT32_MAX), I32(1), KIND_INT32, 0, INT32_MIN, nullptr},
      {"int64 += number", Op::Add, I64(2), Num(1.5), KIND_NUMBER, 3.5, 0, nullptr},
      {"int64 += int32", Op::Add, I64(1LL << 40), I32(1), KIND_INT64, 0, (1LL << 40) + 1, nullptr},
      {"text 10 -= 4", Op::Sub, Str("10"), Num(4), KIND_NUMBER, 6, 0, nullptr},
      {"int32 -= int64", Op::Sub, I32(10), I64(3), KIND_INT32, 0, 7, nullptr},
      {"3 *= ab", Op::Mul, Num(3), Str("ab"), KIND_STRING, 0, 0, "ababab"},
      {"0 *= ab", Op::Mul, Num(0), Str("ab"), KIND_STRING, 0, 0, ""},
      {"-2 *= ab", Op::Mul, I32(-2), Str("ab"), KIND_STRING, 0, 0, ""},
      {"int32 *= int32", Op::Mul, I32(6), I32(7), KIND_INT32, 0, 42, nullptr},
      {"int32 *= int64", Op::Mul, I32(6), I64(7), KIND_INT64, 0, 42, nullptr},
      {"int32 *= number", Op::Mul, I32(3), Num(0.5), KIND_NUMBER, 1.5, 0, nullptr},
      {"int64 *= int32", Op::Mul, I64(6), I32(-7), KIND_INT64, 0, -42, nullptr},
      {"int32 7 /= int32 2", Op::Div, I32(7), I32(2), KIND_INT32, 0, 3, nullptr},
      {"int32 -7 /= int32 2", Op::Div, I32(-7), I32(2), KIND_INT32, 0, -3, nullptr},
      {"int32 7 /= 2.0", Op::Div, I32(7), Num(2), KIND_NUMBER, 3.5, 0, nullptr},
      {"int32 /= int64", Op::Div, I32(9), I64(2), KIND_INT64, 0, 4, nullptr},
      {"int64 /= int32", Op::Div, I64(9), I32(-2), KIND_INT64, 0, -4, nullptr},
      {"1 /= 0 is inf", Op::Div, Num(1), Num(0), KIND_NUMBER, INFINITY, 0, nullptr},
      {"text 9 /= 3", Op::Div, Str("9"), Num(3), KIND_NUMBER, 3, 0, nullptr},
      {"-7 %= 3", Op::Mod, Num(-7), Num(3), KIND_NUMBER, -1, 0, nullptr},
      {"7.5 %= 2", Op::Mod, Num(7.5), Num(2), KIND_NUMBER, 1.5, 0, nullptr},
      {"int32 -7 %= int32 3", Op::Mod, I32(-7), I32(3), KIND_INT32, 0, -1, nullptr},
      {"int32 %= int64", Op::Mod, I32(7), I64(4), KIND_INT64, 0, 3, nullptr},
      {"int64 %= int32", Op::Mod, I64(-9), I32(4), KIND_INT64, 0, -1, nullptr},
      {"int32 %= number", Op::Mod, I32(7), Num(2.5), KIND_NUMBER, 2, 0, nullptr},
      {"INT32_MIN %= -1", Op::Mod, I32(INT32_MIN), I32(-1), KIND_INT32, 0, 0, nullptr},
      {"text %= 4", Op::Mod, Str("9"), Num(4), KIND_NUMBER, 1, 0, nullptr},
  };
  for (const auto& c : cases) {
    RValue r = Apply(c.op, c.a, c.b);
    // Stops the test on a wrong kind, because the kind decides which field may be read below.
    // Bools keep their value in val, as numbers do.
    ASSERT_EQ(r.Kind(), c.kind) << c.what;
    switch (c.kind) {
      case KIND_NUMBER:
      case KIND_BOOL:
        EXPECT_DOUBLE_EQ(r.val, c.number) << c.what;
        break;
      case KIND_INT32:
        EXPECT_EQ(r.v32, c.integer) << c.what;
        break;
      case KIND_INT64:
        EXPECT_EQ(r.v64, c.integer) << c.what;
        break;
      case KIND_STRING:
        EXPECT_STREQ(RValue_GetStringOrEmpty(&r), c.text) << c.what;
        break;
    }
  }
}

TEST(RValueOperators, Errors) {
  struct ErrorCase {
    const char* what;
    Op op;
    RValue a, b;
    const char* message;
  };
  // Order matters when text is involved: 5 += "3" gives 8, but "3" += 5 is refused, although "10"
  // -= 4 converts its left side. Dividing the smallest integer by -1 has a quotient that does not
  // fit, and it is reported with the same words as a zero divisor. Zero as a number is refused by
  // %=, while /= returns infinity for it.
  const ErrorCase cases[] = {
      {"text += number", Op::Add, Str("3"), Num(5), "unable to add a number to string"},
      {"ab *= 3", Op::Mul, Str("ab"), Num(3),
       "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
      {"undefined += 1", Op::Add, Undef(), Num(1), "unable to add undefined to a string"},
      {"5 %= 0", Op::Mod, Num(5), Num(0), "unable to mod by 0"},
      {"number /= ptr", Op::Div, Num(1), Ptr(nullptr),
       "invalid type for /= lhs=1 (type=0), rhs=null (type=3)"},
      {"number += array", Op::Add, Num(1), Kind(KIND_ARRAY), "REAL argument is array"},
      {"int32 /= 0", Op::Div, I32(1), I32(0), "DoDiv :: Divide by zero"},
      {"int64 /= 0", Op::Div, I64(1), I64(0), "DoDiv :: Divide by zero"},
      {"int32 /= int64 0", Op::Div, I32(1), I64(0), "DoDiv :: Divide by zero"},
      {"INT32_MIN /= -1", Op::Div, I32(INT32_MIN), I32(-1), "DoDiv :: Divide by zero"},
      {"INT64_MIN /= -1", Op::Div, I64(INT64_MIN), I64(-1), "DoDiv :: Divide by zero"},
      {"INT64_MIN /= int32 -1", Op::Div, I64(INT64_MIN), I32(-1), "DoDiv :: Divide by zero"},
      {"int32 %= 0", Op::Mod, I32(1), I32(0), "unable to mod by 0"},
      {"int64 %= int32 0", Op::Mod, I64(1), I32(0), "unable to mod by 0"},
      {"int32 %= 0.0", Op::Mod, I32(1), Num(0), "unable to mod by 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Apply(c.op, c.a, c.b); }), c.message) << c.what;
  }
}

TEST(RValueOperators, PlainOperandsAndBinaryForms) {
  RValue i = I32(5);
  // A plain double follows the same rule as a number value, so the int32 5 turns into the number
  // 7.5.
  i += 2.5;
  EXPECT_EQ(i.Kind(), KIND_NUMBER);
  EXPECT_EQ(i.val, 7.5);
  RValue l = I64(1);
  // int64_t{1} makes the shift 64 bits wide; a plain int could not be shifted by 40.
  l += int64_t{1} << 40;
  EXPECT_EQ(l.v64, (int64_t{1} << 40) + 1);
  RValue s("a");
  s += "bc";
  EXPECT_STREQ(RValue_GetString(&s), "abc");
  RValue n = Num(1);
  // The number on the left makes += convert the text, so this adds 2.5 instead of joining strings.
  n += "2.5";
  EXPECT_EQ(n.val, 3.5);
  RValue o = Num(5.7);
  // The fraction is cut before the bits are joined: 5.7 becomes 5, and 5 | 2 is 7. Rounding to 6
  // would give 6.
  o |= int64_t{2};
  EXPECT_EQ(o.val, 7);
  RValue oi = I32(4);
  oi |= int64_t{1};
  EXPECT_EQ(oi.v32, 5);
  RValue str("x");
  EXPECT_EQ(ErrorOf([&] { str |= int64_t{1}; }),
            "invalid type for |= lhs=x (type=1), rhs=1 (type=10)");
  EXPECT_EQ(ErrorOf([&] { str += 1; }), "unable to add a number to string");

  RValue three = Num(3);
  RValue ab("ab");
  // The binary form has to work on a copy, since *= turns its left operand into the repeated text.
  RValue rep = three * ab;
  EXPECT_STREQ(RValue_GetString(&rep), "ababab");
  EXPECT_EQ(RValue_GetString(&ab), std::string("ab"));  // operands untouched
  // A plain number on the left cannot call a member of RValue, so these forms rest on operators
  // declared outside it.
  RValue sum = 2 + Num(3);
  EXPECT_EQ(sum.val, 5);
  // The operands must keep their order here, as swapping them would give -6.
  RValue diff = 10 - I32(4);
  EXPECT_EQ(diff.val, 6);
  // The double divisor makes the result a number and keeps the half; an int32 divisor of 2 would
  // give 3.
  RValue q = I32(7) / 2.0;
  EXPECT_EQ(q.val, 3.5);
  RValue m = Num(-7) % 3;
  EXPECT_EQ(m.val, -1);
  RValue p = 2.0 * Num(4);
  EXPECT_EQ(p.val, 8);
}
