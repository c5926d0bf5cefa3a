// Operators on values by kind pair and the three-way comparison.
#include "core/value_ops.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/string_builder.h"
#include "core/value_convert.h"
#include "vm/array_object.h"
#include "vm/runtime_error.h"

// Performs arithmetic and comparison on tagged values by branching on the kinds of both operands.
// The compound assignments hold the rules: they change the left value in place, and most binary
// operators copy the left operand and apply one of them to the copy. The relational operators wrap
// the right side in a temporary value and test the code that RValue_Compare returns. MathEpsilon
// is the one piece of shared state; the operators and the array comparison read it, while
// RValue_Compare takes its tolerance as an argument. A kind pair without a rule raises an error
// that shows both operands.
double MathEpsilon = 1e-05;

namespace {

// Both kinds keep their payload in val, so callers may use val directly once this holds.
bool IsNumOrBool(uint32_t k) {
  return k == KIND_NUMBER || k == KIND_BOOL;
}

// A real is read straight from val; other kinds go through the general conversion, so a string
// operand is converted from its text.
double R(const RValue& b) {
  return b.Kind() == KIND_NUMBER ? b.val : RValue_ToReal(&b);
}

// The sum is formed in unsigned arithmetic because signed overflow is undefined in C++. It wraps
// instead: 2147483647 + 1 gives -2147483648. The five helpers below rest on the same trick.
int32_t AddI32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t SubI32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t MulI32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int64_t AddI64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t SubI64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t MulI64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Integer quotients and remainders: a zero divisor and the one overflowing quotient
// raise instead of trapping.
int32_t DivI32(int32_t a, int32_t b) {
  // The smallest integer divided by -1 would be 2147483648, one more than an int32 can hold, so it
  // is refused together with the zero divisor.
  if (b == 0 || (a == INT32_MIN && b == -1)) VM_ThrowError("DoDiv :: Divide by zero");
  return a / b;
}
int64_t DivI64(int64_t a, int64_t b) {
  if (b == 0 || (a == INT64_MIN && b == -1)) VM_ThrowError("DoDiv :: Divide by zero");
  return a / b;
}
int32_t RemI32(int32_t a, int32_t b) {
  if (b == 0) VM_ThrowError("unable to mod by 0");
  // A remainder by -1 is 0 for every dividend. Answering it here keeps the smallest integer away
  // from the % operator, where that pair overflows.
  return b == -1 ? 0 : a % b;
}
int64_t RemI64(int64_t a, int64_t b) {
  if (b == 0) VM_ThrowError("unable to mod by 0");
  return b == -1 ? 0 : a % b;
}

// The quotient is cut toward zero, so the result takes the sign of the dividend: for -7 and 3 the
// quotient is -2 and the result -7 + 6 = -1. Fractions are kept: 5.5 and 2 give 1.5.
double RemD(double a, double d) {
  return a - d * std::trunc(a / d);
}

// Tests the divisor after conversion to a real, so a zero held as a bool or a string raises as
// well. Callers run it before they change their left operand.
double ModDivisor(const RValue& b) {
  double d = R(b);
  if (d == 0) VM_ThrowError("unable to mod by 0");
  return d;
}

// Overwrites payload and kind without releasing anything. A value that still owns a string must go
// through StringBecomesNumber instead.
void SetNumber(RValue& a, double d) {
  a.val = d;
  a.kind = KIND_NUMBER;
}
void SetInt64(RValue& a, int64_t v) {
  a.v64 = v;
  a.kind = KIND_INT64;
}
void SetInt32(RValue& a, int32_t v) {
  // Clears the whole 64-bit payload first, so no bits of an earlier real or int64 stay beside the
  // 32-bit number.
  a.v64 = 0;
  a.v32 = v;
  a.kind = KIND_INT32;
}

// Replaces a string value by a number (its old content released).
void StringBecomesNumber(RValue& a, double d) {
  // Releasing the string makes its text unusable, so callers must have worked out d from it
  // beforehand.
  RValue_Free(&a);
  SetNumber(a, d);
}

// Joins the text of b onto a string value by building a new record; a's old record is not edited,
// so other holders of it see no change. A value with no record counts as empty.
void Concatenate(RValue& a, const RValue& b) {
  const RefString* sa = a.Kind() == KIND_STRING ? a.str : nullptr;
  const RefString* sb = b.Kind() == KIND_STRING ? b.str : nullptr;
  RefString* record;
  if ((!sa || !sa->text) && (!sb || !sb->text)) {
    // When neither side has any text the result has none either. String_Concatenate would give an
    // empty but present text here.
    record = new RefString(static_cast<const char*>(nullptr));
  } else {
    record = String_Concatenate(sa, sb);
  }
  // The old string is released only after the new record is complete, because b may be the same
  // value as a, as in s += s.
  RValue_Free(&a);
  a.str = record;
  a.kind = KIND_STRING;
}

// For a number against an integer. The integer is finite, so a difference that is not a number can
// only come from a NaN operand, and it ranks as greater, never as equal.
int CompareDiff(double d, double epsilon) {
  if (std::isnan(d)) return 1;
  if (std::fabs(d) <= epsilon) return 0;
  return d >= 0 ? 1 : -1;
}

// Compares rather than subtracts, since the difference of two distant 64-bit integers can
// overflow.
int CompareInts(int64_t a, int64_t b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Like CompareDiff but with no tolerance: only an exact zero counts as equal.
int Sign(double d) {
  if (std::isnan(d)) return 1;
  if (d == 0) return 0;
  return d > 0 ? 1 : -1;
}

const char* TextOf(const RValue* v) {
  return RValue_GetString(v);
}

}  // namespace

RefString* String_Concatenate(const RefString* a, const RefString* b) {
  // The records know their lengths: nothing is measured, and the text is copied once.
  const int32_t na = a && a->text ? a->length : 0;
  const int32_t nb = b && b->text ? b->length : 0;
  auto* record = new RefString(na + nb);
  // Empty sides are skipped because their text pointer may be null, which memcpy must not be given
  // even for zero bytes.
  if (na) memcpy(record->text, a->text, size_t(na));
  if (nb) memcpy(record->text + na, b->text, size_t(nb));
  // The copies leave out the terminators of the sources, so the joined text gets its own here.
  record->text[na + nb] = 0;
  return record;
}

// ---- compound assignment by a value -------------------------------------------------

RValue& RValue::operator+=(const RValue& b) {
  uint32_t ka = Kind(), kb = b.Kind();
  if (IsNumOrBool(ka)) {
    // Only the payload changes, so a bool on the left keeps its kind while val holds the sum.
    val += kb == KIND_NUMBER ? b.val : R(b);
  } else if (ka == KIND_STRING) {
    if (kb != KIND_STRING) VM_ThrowError("unable to add a number to string");
    Concatenate(*this, b);
  } else if (ka == KIND_INT32) {
    if (kb == KIND_NUMBER) {
      SetNumber(*this, static_cast<double>(v32) + b.val);
    } else {
      SetInt32(*this, AddI32(v32, RValue_ToInt32(&b)));
    }
  } else if (ka == KIND_INT64) {
    if (kb == KIND_NUMBER) {
      SetNumber(*this, b.val + static_cast<double>(v64));
    } else {
      SetInt64(*this, AddI64(v64, RValue_ToInt64(&b)));
    }
  } else {
    RValue_OperandTypeError("+=", this, &b);
  }
  return *this;
}

RValue& RValue::operator-=(const RValue& b) {
  uint32_t ka = Kind(), kb = b.Kind();
  if (IsNumOrBool(ka)) {
    val -= R(b);
  } else if (ka == KIND_STRING) {
    // The difference is taken while the text still exists; then the string gives way to a real.
    // "10" minus 3 leaves the real 7.
    double d = RValue_ToReal(this) - R(b);
    StringBecomesNumber(*this, d);
  } else if (ka == KIND_INT32) {
    if (kb == KIND_NUMBER) {
      SetNumber(*this, static_cast<double>(v32) - b.val);
    } else {
      SetInt32(*this, SubI32(v32, RValue_ToInt32(&b)));
    }
  } else if (ka == KIND_INT64) {
    if (kb == KIND_NUMBER) {
      SetNumber(*this, static_cast<double>(v64) - b.val);
    } else {
      SetInt64(*this, SubI64(v64, RValue_ToInt64(&b)));
    }
  } else {
    RValue_OperandTypeError("-=", this, &b);
  }
  return *this;
}

RValue& RValue::operator*=(const RValue& b) {
  uint32_t ka = Kind(), kb = b.Kind();
  // A number times a string repeats the text, so this test must come before the numeric branches,
  // which would convert the string to a number. The reverse order, a string on the left, ends in
  // the operand error.
  if ((IsNumOrBool(ka) || ka == KIND_INT32 || ka == KIND_INT64) && kb == KIND_STRING) {
    RValue_RepeatString(this, &b);
  } else if (IsNumOrBool(ka)) {
    val *= R(b);
  } else if (ka == KIND_INT32) {
    if (kb == KIND_INT32) {
      SetInt32(*this, MulI32(v32, b.v32));
    } else if (kb == KIND_INT64) {
      // Mixed integer widths give an int64, so an int32 on the left does not limit the product to
      // 32 bits.
      SetInt64(*this, MulI64(v32, b.v64));
    } else {
      SetNumber(*this, static_cast<double>(v32) * R(b));
    }
  } else if (ka == KIND_INT64) {
    if (kb == KIND_INT32) {
      SetInt64(*this, MulI64(v64, b.v32));
    } else if (kb == KIND_INT64) {
      SetInt64(*this, MulI64(v64, b.v64));
    } else {
      SetNumber(*this, static_cast<double>(v64) * R(b));
    }
  } else {
    RValue_OperandTypeError("*=", this, &b);
  }
  return *this;
}

// Two integers divide as integers and drop the fraction, 7 / 2 giving 3, and a zero divisor
// raises. With a real on either side the division is a floating-point one: 7 / 2.0 gives 3.5, and
// a zero divisor raises nothing.
RValue& RValue::operator/=(const RValue& b) {
  uint32_t ka = Kind(), kb = b.Kind();
  if (IsNumOrBool(ka)) {
    if (kb == KIND_PTR) RValue_OperandTypeError("/=", this, &b);
    val /= R(b);
  } else if (ka == KIND_STRING) {
    double d = RValue_ToReal(this) / R(b);
    StringBecomesNumber(*this, d);
  } else if (ka == KIND_INT32) {
    if (kb == KIND_INT64) {
      SetInt64(*this, DivI64(v32, b.v64));
    } else if (kb == KIND_INT32) {
      SetInt32(*this, DivI32(v32, b.v32));
    } else {
      SetNumber(*this, static_cast<double>(v32) / R(b));
    }
  } else if (ka == KIND_INT64) {
    if (kb == KIND_PTR) RValue_OperandTypeError("/=", this, &b);
    if (kb == KIND_INT64) {
      SetInt64(*this, DivI64(v64, b.v64));
    } else if (kb == KIND_INT32) {
      SetInt64(*this, DivI64(v64, b.v32));
    } else {
      SetNumber(*this, static_cast<double>(v64) / R(b));
    }
  } else {
    RValue_OperandTypeError("/=", this, &b);
  }
  return *this;
}

RValue& RValue::operator%=(const RValue& b) {
  uint32_t ka = Kind(), kb = b.Kind();
  if (IsNumOrBool(ka)) {
    if (kb == KIND_PTR) RValue_OperandTypeError("%=", this, &b);
    double d = ModDivisor(b);
    val = RemD(val, d);
  } else if (ka == KIND_STRING) {
    // A zero divisor raises here, before the left string is touched, so a failed operation leaves
    // it whole.
    double d = ModDivisor(b);
    double r = RemD(RValue_ToReal(this), d);
    StringBecomesNumber(*this, r);
  } else if (ka == KIND_INT32) {
    if (kb == KIND_PTR) RValue_OperandTypeError("%=", this, &b);
    if (kb == KIND_INT64) {
      // The result takes the wider of the two integer kinds, as in multiplication and division.
      SetInt64(*this, RemI64(v32, b.v64));
    } else if (kb == KIND_INT32) {
      SetInt32(*this, RemI32(v32, b.v32));
    } else {
      double d = ModDivisor(b);
      SetNumber(*this, RemD(static_cast<double>(v32), d));
    }
  } else if (ka == KIND_INT64) {
    if (kb == KIND_PTR) RValue_OperandTypeError("%=", this, &b);
    if (kb == KIND_INT64) {
      SetInt64(*this, RemI64(v64, b.v64));
    } else if (kb == KIND_INT32) {
      SetInt64(*this, RemI64(v64, b.v32));
    } else {
      double d = ModDivisor(b);
      SetNumber(*this, RemD(static_cast<double>(v64), d));
    }
  } else {
    RValue_OperandTypeError("%=", this, &b);
  }
  return *this;
}

// ---- compound assignment by a plain operand -----------------------------------------

RValue& RValue::operator+=(int v) {
  uint32_t ka = Kind();
  if (IsNumOrBool(ka)) {
    val += static_cast<double>(v);
  } else if (ka == KIND_STRING) {
    VM_ThrowError("unable to add a number to string");
  } else if (ka == KIND_INT32) {
    SetInt32(*this, AddI32(v32, v));
  } else if (ka == KIND_INT64) {
    SetInt64(*this, AddI64(v64, v));
  } else {
    RValue t(v);
    RValue_OperandTypeError("+=", this, &t);
  }
  return *this;
}

RValue& RValue::operator+=(double v) {
  uint32_t ka = Kind();
  if (IsNumOrBool(ka)) {
    val += v;
  } else if (ka == KIND_STRING) {
    VM_ThrowError("unable to add a number to string");
  } else if (ka == KIND_INT32) {
    SetNumber(*this, static_cast<double>(v32) + v);
  } else if (ka == KIND_INT64) {
    SetNumber(*this, v + static_cast<double>(v64));
  } else {
    RValue t(v);
    RValue_OperandTypeError("+=", this, &t);
  }
  return *this;
}

RValue& RValue::operator+=(int64_t v) {
  uint32_t ka = Kind();
  if (IsNumOrBool(ka)) {
    val += static_cast<double>(v);
  } else if (ka == KIND_STRING) {
    VM_ThrowError("unable to add a number to string");
  } else if (ka == KIND_INT32) {
    // An int32 takes the low 32 bits of the operand and stays an int32: adding 4294967297 adds 1.
    SetInt32(*this, AddI32(v32, static_cast<int32_t>(static_cast<uint32_t>(v))));
  } else if (ka == KIND_INT64) {
    SetInt64(*this, AddI64(v64, v));
  } else {
    RValue t;
    SetInt64(t, v);
    RValue_OperandTypeError("+=", this, &t);
  }
  return *this;
}

// A string on the left is extended. For numeric kinds the text goes through the value form, which
// converts it to a number. Other kinds raise with the text shown in the message.
RValue& RValue::operator+=(const char* v) {
  RValue t(v);
  uint32_t ka = Kind();
  if (ka == KIND_STRING) {
    Concatenate(*this, t);
  } else if (IsNumOrBool(ka) || ka == KIND_INT32 || ka == KIND_INT64) {
    *this += t;
  } else {
    RValue_OperandTypeError("+=", this, &t);
  }
  return *this;
}

RValue& RValue::operator|=(int64_t v) {
  uint32_t ka = Kind();
  if (IsNumOrBool(ka)) {
    // The real is cut to a 64-bit integer, combined and stored back as a real: 6.9 with 1 gives 6
    // | 1 = 7. Strings are not converted here and raise.
    val = static_cast<double>(Double_TruncInt64(val) | v);
  } else if (ka == KIND_INT32) {
    SetInt32(*this, v32 | static_cast<int32_t>(static_cast<uint32_t>(v)));
  } else if (ka == KIND_INT64) {
    SetInt64(*this, v64 | v);
  } else {
    RValue t;
    SetInt64(t, v);
    RValue_OperandTypeError("|=", this, &t);
  }
  return *this;
}

// ---- binary operators ---------------------------------------------------------------

RValue operator+(const RValue& a, const RValue& b) {
  RValue w(a);
  w += b;
  return w;
}
RValue operator-(const RValue& a, const RValue& b) {
  RValue w(a);
  w -= b;
  return w;
}
RValue operator*(const RValue& a, const RValue& b) {
  RValue w(a);
  w *= b;
  return w;
}
RValue operator/(const RValue& a, const RValue& b) {
  RValue w(a);
  w /= b;
  return w;
}
RValue operator+(const RValue& a, int b) {
  RValue w(a);
  w += b;
  return w;
}
RValue operator+(const RValue& a, double b) {
  RValue w(a);
  w += b;
  return w;
}
RValue operator+(const RValue& a, int64_t b) {
  RValue w(a);
  w += b;
  return w;
}
RValue operator+(int a, const RValue& b) {
  RValue w(a);
  w += b;
  return w;
}
// Subtraction has no compound form for plain operands, so the right side is wrapped in a value
// first.
RValue operator-(const RValue& a, int b) {
  RValue w(a);
  w -= RValue(b);
  return w;
}
RValue operator-(const RValue& a, double b) {
  RValue w(a);
  w -= RValue(b);
  return w;
}
RValue operator-(const RValue& a, int64_t b) {
  RValue w(a);
  RValue t;
  // The operand travels as an int64, so subtracting it from an int64 stays exact 64-bit arithmetic
  // without a detour through a double.
  SetInt64(t, b);
  w -= t;
  return w;
}
RValue operator-(int a, const RValue& b) {
  RValue w(a);
  w -= b;
  return w;
}
RValue operator*(const RValue& a, int b) {
  RValue w(a);
  w *= RValue(b);
  return w;
}
RValue operator*(const RValue& a, double b) {
  RValue w(a);
  w *= RValue(b);
  return w;
}
RValue operator*(int a, const RValue& b) {
  RValue w(a);
  w *= b;
  return w;
}
RValue operator*(double a, const RValue& b) {
  RValue w(a);
  w *= b;
  return w;
}
RValue operator/(const RValue& a, double b) {
  RValue w(a);
  w /= RValue(b);
  return w;
}
RValue operator%(const RValue& a, int b) {
  RValue w(a);
  w %= RValue(b);
  return w;
}

// ---- repetition and operand errors --------------------------------------------------

void RValue_RepeatString(RValue* count, const RValue* text) {
  const char* t = text->Kind() == KIND_STRING && text->str ? text->str->text : "";
  // The count is read before anything is written, because the result replaces it in the same
  // value. A count of 3 and the text "ab" leave "ababab"; a count below 1 leaves an empty string.
  int32_t n = RValue_ToInt32(count);
  StringBuilder builder;
  if (n >= 1 && t) {
    for (int32_t i = 0; i < n; ++i) builder.Append(t);
  }
  RValue_Free(count);
  RValue_SetString(count, builder.data ? builder.data : "");
}

// Builds the text of both operands for the message and does not return, so callers need no code
// after it to keep the operands from being used.
void RValue_OperandTypeError(const char* op, const RValue* a, const RValue* b) {
  StringBuilder left, right;
  left.AppendValue(*a);
  right.AppendValue(*b);
  VM_ThrowError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left.CStr(),
                static_cast<int>(a->Kind()), right.CStr(), static_cast<int>(b->Kind()));
}

// ---- comparison ---------------------------------------------------------------------

int RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool raise) {
  const uint32_t ka = a->Kind(), kb = b->Kind();
  auto strictWithUnset = [](uint32_t k) {
    return k == KIND_NUMBER || k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_INT32 ||
           k == KIND_INT64 || k == KIND_BOOL || k == KIND_UNSET;
  };
  auto either = [&](uint32_t x, uint32_t y) {
    return (ka == x && kb == y) || (ka == y && kb == x);
  };
  // 1. unset
  if (ka == KIND_UNSET || kb == KIND_UNSET) {
    // With both sides unset, other is unset too and the comparison raises. Kinds outside the list
    // above, such as strings, are just reported as different.
    uint32_t other = ka == KIND_UNSET ? kb : ka;
    if (strictWithUnset(other)) VM_ThrowError("Cannot compare unset variables");
    return 1;
  }
  // 2. numbers and bools
  if (IsNumOrBool(ka) && IsNumOrBool(kb)) return RValue_CompareReals(a->val, b->val, epsilon);
  // 3. number against int32, in single precision
  if (either(KIND_NUMBER, KIND_INT32)) {
    // Both sides are rounded to float before subtracting, so large integers lose their last
    // digits: the int32 16777217 becomes 16777216 and equals the real 16777216.
    float fa = ka == KIND_NUMBER ? static_cast<float>(a->val) : static_cast<float>(a->v32);
    float fb = kb == KIND_NUMBER ? static_cast<float>(b->val) : static_cast<float>(b->v32);
    float d = fa - fb;
    return CompareDiff(static_cast<double>(d), epsilon);
  }
  // 4. number against int64
  if (either(KIND_NUMBER, KIND_INT64)) {
    // An int64 is rounded to a double here, which is exact only up to 2 to the 53rd:
    // 9007199254740993 compares equal to the real 9007199254740992.
    double da = ka == KIND_NUMBER ? a->val : static_cast<double>(a->v64);
    double db = kb == KIND_NUMBER ? b->val : static_cast<double>(b->v64);
    return CompareDiff(da - db, epsilon);
  }
  // 5. integer pairs (bools truncated to the integer's width)
  auto isInt = [](uint32_t k) { return k == KIND_INT32 || k == KIND_INT64; };
  if ((isInt(ka) && isInt(kb)) || (ka == KIND_BOOL && isInt(kb)) ||
      (isInt(ka) && kb == KIND_BOOL)) {
    // One int64 is enough to truncate a bool at 64 bits. Integer pairs are compared exactly; the
    // epsilon plays no part.
    bool wide = ka == KIND_INT64 || kb == KIND_INT64;
    auto value = [&](const RValue* v) -> int64_t {
      switch (v->Kind()) {
        case KIND_INT32:
          return v->v32;
        case KIND_INT64:
          return v->v64;
        default:
          return wide ? Double_TruncInt64(v->val) : Double_TruncInt32(v->val);
      }
    };
    return CompareInts(value(a), value(b));
  }
  // 6. strings
  if (ka == KIND_STRING && kb == KIND_STRING) {
    if (a->str == b->str) return 0;  // one string record (a map's key found again, say)
    const char* ta = TextOf(a);
    const char* tb = TextOf(b);
    // A missing text equals an empty one. Against a text with content the result is 1 whichever
    // side is missing.
    if (!ta || !tb) {
      const char* present = ta ? ta : tb;
      return present && *present ? 1 : 0;
    }
    int c = strcmp(ta, tb);
    // strcmp promises only a sign, while the relational operators test for exactly -1 and 1, so
    // the result is normalised.
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
  }
  // 7-9. a string against a number, an integer or a bool
  if (ka == KIND_STRING || kb == KIND_STRING) {
    // The string is parsed into the other side's type. This flag remembers which side it came
    // from, so that the result still describes a against b.
    const bool stringFirst = ka == KIND_STRING;
    const RValue* s = stringFirst ? a : b;
    const RValue* o = stringFirst ? b : a;
    const char* text = TextOf(s);
    switch (o->Kind()) {
      case KIND_NUMBER: {
        double parsed;
        if (!String_ParseDouble(text, &parsed)) {
          if (raise) VM_ThrowError("unable to convert string \"%s\" to float", text ? text : "");
          return 1;
        }
        double x = stringFirst ? parsed : o->val;
        double y = stringFirst ? o->val : parsed;
        double d = x - y;
        // Two infinities of one sign subtract to NaN but are equal. Opposite infinities give an
        // infinite difference and do not reach this correction.
        if (std::isnan(d) && std::isinf(x) && std::isinf(y)) d = 0;
        // The epsilon is not applied to text: "0.000001" against the real 0 gives 1, while the two
        // as reals are equal under the default tolerance.
        return Sign(d);
      }
      case KIND_INT32:
      case KIND_INT64: {
        int64_t parsed;
        if (!String_ParseInt64(text, &parsed)) {
          if (raise) VM_ThrowError("unable to convert string \"%s\" to int64", text ? text : "");
          return 1;
        }
        // Against an int32 only the low 32 bits of the parsed number count, so the text
        // "4294967297" equals 1.
        int64_t sv =
            o->Kind() == KIND_INT32 ? static_cast<int32_t>(static_cast<uint32_t>(parsed)) : parsed;
        int64_t ov = o->Kind() == KIND_INT32 ? o->v32 : o->v64;
        return stringFirst ? CompareInts(sv, ov) : CompareInts(ov, sv);
      }
      case KIND_BOOL: {
        bool parsed;
        if (!String_ParseBool(text, &parsed)) {
          if (raise) VM_ThrowError("unable to convert string \"%s\" to bool", text ? text : "");
          return 1;
        }
        int64_t sv = parsed ? 1 : 0;
        int64_t ov = Double_TruncInt64(o->val);
        return stringFirst ? CompareInts(sv, ov) : CompareInts(ov, sv);
      }
      default:
        // A string against any other kind falls through the cases below, none of which matches it,
        // and ends as 1.
        break;
    }
  }
  // 10-14. arrays and undefined
  auto scalar = [](uint32_t k) {
    return k == KIND_NUMBER || k == KIND_OBJECT || k == KIND_INT32 || k == KIND_INT64 ||
           k == KIND_BOOL;
  };
  // Arrays are equal only when both values refer to the same array object; the contents are not
  // looked at. Array_CompareElements compares by content.
  if (ka == KIND_ARRAY && kb == KIND_ARRAY) return a->arr && a->arr == b->arr ? 0 : 1;
  if (either(KIND_ARRAY, KIND_UNDEFINED)) {
    const RValue* arr = ka == KIND_ARRAY ? a : b;
    // An array value with no array behind it equals undefined; one with an array ranks as
    // different.
    return arr->arr ? 1 : 0;
  }
  if (ka == KIND_UNDEFINED && kb == KIND_UNDEFINED) return 0;
  if ((ka == KIND_ARRAY && scalar(kb)) || (kb == KIND_ARRAY && scalar(ka))) {
    if (raise) VM_ThrowError("Illegal array use");
    return 1;
  }
  if ((ka == KIND_UNDEFINED && scalar(kb)) || (kb == KIND_UNDEFINED && scalar(ka))) {
    // This code matches none of the tests in the relational operators, so ==, <, <=, > and >= are
    // all false for undefined against a number.
    return COMPARE_INCOMPARABLE;
  }
  // 15. addresses
  if ((ka == KIND_PTR && kb == KIND_PTR) || (ka == KIND_OBJECT && kb == KIND_OBJECT)) {
    uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr);
    uintptr_t pb = reinterpret_cast<uintptr_t>(b->ptr);
    if (pa == pb) return 0;
    return pa < pb ? 1 : -1;
  }
  // 16. everything else
  return ka == KIND_NUMBER ? -1 : 1;
}

// Returns 0 only when the lengths match and each pair of elements compares as 0. A value that is
// not an array counts as an empty one. Callers must not expect just -1, 0 and 1, because unequal
// lengths return their difference: 3 elements against 1 give -2.
int Array_CompareElements(const RValue* a, const RValue* b) {
  const RefDynamicArrayOfRValue* aa = a->Kind() == KIND_ARRAY ? a->arr : nullptr;
  const RefDynamicArrayOfRValue* ab = b->Kind() == KIND_ARRAY ? b->arr : nullptr;
  int32_t la = aa ? aa->length : 0;
  int32_t lb = ab ? ab->length : 0;
  if (la != lb) return lb - la;
  for (int32_t i = 0; i < la; ++i) {
    const RValue* ea = &aa->items[i];
    const RValue* eb = &ab->items[i];
    int r = ea->Kind() == KIND_ARRAY && eb->Kind() == KIND_ARRAY
                ? Array_CompareElements(eb, ea)
                : RValue_Compare(eb, ea, MathEpsilon, false);
    if (r != 0) return r;
  }
  return 0;
}

namespace {
// Equality passes raise as false, so a string that is not a number is simply unequal. The ordering
// operators pass true and raise for it, since such a pair has no order.
int CompareWith(const RValue& a, const RValue& t, bool raise) {
  return RValue_Compare(&a, &t, MathEpsilon, raise);
}
RValue Int64Value(int64_t v) {
  RValue t;
  t.v64 = v;
  t.kind = KIND_INT64;
  return t;
}
}  // namespace

bool operator==(const RValue& a, int b) {
  return CompareWith(a, RValue(b), false) == 0;
}
bool operator==(const RValue& a, int64_t b) {
  return CompareWith(a, Int64Value(b), false) == 0;
}
bool operator<(const RValue& a, int b) {
  // Tests for exactly -1 rather than for a negative result, because COMPARE_INCOMPARABLE is -2 and
  // must not count as less.
  return CompareWith(a, RValue(b), true) == -1;
}
bool operator<(const RValue& a, double b) {
  return CompareWith(a, RValue(b), true) == -1;
}
bool operator<(const RValue& a, int64_t b) {
  return CompareWith(a, Int64Value(b), true) == -1;
}
bool operator<=(const RValue& a, int b) {
  int r = CompareWith(a, RValue(b), true);
  // The two accepted codes are named one by one for the same reason: r <= 0 would let the
  // incomparable code through.
  return r == -1 || r == 0;
}
bool operator>(const RValue& a, int b) {
  return CompareWith(a, RValue(b), true) == 1;
}
bool operator>=(const RValue& a, int b) {
  int r = CompareWith(a, RValue(b), true);
  return r == 0 || r == 1;
}

RValue Value_Int64(int64_t v) {
  RValue r;
  SetInt64(r, v);
  return r;
}

RValue Value_Negate(const RValue& a) {
  // Working in reals means the smallest int32 negates to 2147483648 without overflow, but an int64
  // beyond 2 to the 53rd can lose its last digits.
  return RValue(-(a.Kind() == KIND_NUMBER ? a.val : RValue_ToReal(&a)));
}

void Value_Decrement(RValue& a) {
  const uint32_t k = a.Kind();
  if (IsNumOrBool(k)) {
    // Unlike the compound assignments, this sets the kind as well, so a bool becomes a real.
    SetNumber(a, a.val - 1);
  } else if (k == KIND_INT32) {
    SetInt32(a, SubI32(a.v32, 1));
  } else if (k == KIND_INT64) {
    SetInt64(a, SubI64(a.v64, 1));
  } else if (k == KIND_STRING) {
    // The argument is evaluated before the call releases the string, so the text is still there to
    // convert: "5" becomes the real 4.
    StringBecomesNumber(a, RValue_ToReal(&a) - 1);
  } else {
    // The operator has no right operand, so a 1 stands in for it in the error message.
    const RValue one(1);
    RValue_OperandTypeError("--", &a, &one);
  }
}

bool Double_IsInf(double x) {
  return std::isinf(x);
}
bool Double_IsNaN(double x) {
  return std::isnan(x);
}

// Returns the sign rather than the difference, which as an int would lose fractions: 0.5 would
// turn into 0 and two different numbers would sort as equal.
int Double_CompareForSort(const double* pa, const double* pb) {
  double d = *pa - *pb;
  if (d == 0) return 0;
  return d < 0 ? -1 : 1;
}
