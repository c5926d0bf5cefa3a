// Operators on values by kind pair, the three-way comparison with the math epsilon,
// element-wise array comparison and small functions on doubles.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

// The tolerance of value comparison (math_set_epsilon sets it).
extern double MathEpsilon;

// Result codes of RValue_Compare.
enum : int {
  COMPARE_EQUAL = 0,
  COMPARE_LESS = -1,
  COMPARE_GREATER = 1,
  COMPARE_INCOMPARABLE = -2,
};

int RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool raise);
// RValue_Compare of two numbers (reals or bools): their difference against the epsilon,
// infinities of one sign equal, a difference that is not a number greater.
inline int RValue_CompareReals(double a, double b, double epsilon) {
  double d = a - b;
  if (__builtin_isnan(d)) {
    if (!(__builtin_isinf(a) && __builtin_isinf(b))) return COMPARE_GREATER;
    d = 0;
  }
  if (__builtin_fabs(d) <= epsilon) return COMPARE_EQUAL;
  return d >= 0 ? COMPARE_GREATER : COMPARE_LESS;
}
int Array_CompareElements(const RValue* a, const RValue* b);
void RValue_RepeatString(RValue* count, const RValue* text);
// A new string record (count 1) holding the text of `a` followed by that of `b`, sized
// from their stored lengths; a null record or one without text counts as empty.
RefString* String_Concatenate(const RefString* a, const RefString* b);
[[noreturn]] void RValue_OperandTypeError(const char* op, const RValue* a, const RValue* b);

RValue operator+(const RValue& a, const RValue& b);
RValue operator-(const RValue& a, const RValue& b);
RValue operator*(const RValue& a, const RValue& b);
RValue operator/(const RValue& a, const RValue& b);
RValue operator+(const RValue& a, int b);
RValue operator+(const RValue& a, double b);
RValue operator+(const RValue& a, int64_t b);
RValue operator+(int a, const RValue& b);
RValue operator-(const RValue& a, int b);
RValue operator-(const RValue& a, double b);
RValue operator-(const RValue& a, int64_t b);
RValue operator-(int a, const RValue& b);
RValue operator*(const RValue& a, int b);
RValue operator*(const RValue& a, double b);
RValue operator*(int a, const RValue& b);
RValue operator*(double a, const RValue& b);
RValue operator/(const RValue& a, double b);
RValue operator%(const RValue& a, int b);

bool operator==(const RValue& a, int b);
bool operator==(const RValue& a, int64_t b);
bool operator<(const RValue& a, int b);
bool operator<(const RValue& a, double b);
bool operator<(const RValue& a, int64_t b);
bool operator<=(const RValue& a, int b);
bool operator>(const RValue& a, int b);
bool operator>=(const RValue& a, int b);

// Compiled game code's other value operations: an integer literal (a 64-bit integer);
// negation, which makes its operand a real first; the decrement in place, which keeps an
// integer an integer and raises the operand-type error with "--" for a kind that has no
// number.
RValue Value_Int64(int64_t v);
RValue Value_Negate(const RValue& a);
void Value_Decrement(RValue& a);

bool Double_IsInf(double x);
bool Double_IsNaN(double x);
int Double_CompareForSort(const double* pa, const double* pb);
