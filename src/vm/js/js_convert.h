// Conversions, equality and comparison of the object layer (ECMA-262 5.1 clause 9 and
// 11.8 to 11.9). Results that can involve script code: 0 done, 1 failed (the caller
// throws a TypeError), 2 a script exception is unwinding.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;

// Results of conversions and calls.
enum : int { JS_OK = 0, JS_FAILED = 1, JS_UNWINDING = 2 };

// The process-wide undefined, NaN and +Infinity values.
extern const RValue JS_UndefinedValue;
extern const RValue JS_NaNValue;
extern const RValue JS_InfinityValue;

bool JS_ToBoolean(const RValue* v);
int F_JS_ToNumber(RValue* out, const RValue* v, bool wantInt64);
// The number of a value as a double (NaN when the conversion fails).
double JS_ToNumberValue(const RValue* v);
int F_JS_ToString(RValue* out, const RValue* v);
int F_JS_ToObject(RValue* out, const RValue* v);
int JS_ToObjectNoWrap(RValue* out, const RValue* v);
int F_JS_ToPrimitive(RValue* out, const RValue* v, uint32_t hint);
int JS_Object_DefaultValue(VXObjectBase* object, RValue* out, uint32_t hint);
double JS_ToInteger(const RValue* v);
int JS_ToInt32(RValue* out, const RValue* v);
int JS_ToUint32(RValue* out, const RValue* v);

bool JS_IsPrimitive(const RValue* v);
bool JS_IsCallable(const RValue* v);
bool JS_IsMethod(const VXObjectBase* object);

int JS_AbstractEquals(double* out, const RValue* x, const RValue* y);
bool JS_StrictEquals(const RValue* x, const RValue* y);
bool JS_KindsDiffer(uint32_t kx, uint32_t ky);
int JS_AbstractRelational(RValue* out, const RValue* x, const RValue* y, bool leftFirst);

// Radix digits: "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ".
extern const char JS_RadixDigits[73];
int JS_RadixDigitValue(int character, int radix);
bool JS_IsRadixDigit(int character, int radix);

bool JS_IsWhiteSpace(uint32_t codePoint);
bool Double_IsNonFinite(const double* d);
