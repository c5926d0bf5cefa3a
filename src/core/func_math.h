// The math family: its registrar and the plain functions that compiled game code and
// other subsystems call directly, without the argument copies of the generic path.
#pragma once
#include <cstdint>

struct RValue;

// Registers every built-in of the family; InitKVLFunctions calls it once at start-up.
void Function_Math_Init();

double Math_Abs(double x);
// Cosine in double precision, 0 below the math epsilon.
double Math_Cos(double x);
double Math_DegToRad(double x);
// -1 for a negative number and for NaN, 0 for +-0, 1 otherwise.
double Math_Sign(double x);
// max and min over the pointed-to values (the result keeps the winner's kind).
RValue& Math_Max(RValue& result, int argc, RValue** args);
RValue& Math_Min(RValue& result, int argc, RValue** args);
// x wrapped into [0, period); period <= 0 gives x unchanged.
float Math_FModPositive(float x, float period);

// irandom, irandom_range and choose for compiled code.
double Math_IRandom(int64_t n);
double Math_IRandomRange(int64_t a, int64_t b);
RValue& Math_Choose(RValue& result, int argc, RValue** args);

// array_get, array_set and the two-dimensional store for compiled code. A ptr value
// is a reference: the value it points to is used.
RValue& Array_Get(RValue& result, RValue* value, int32_t index, bool write);
void Array_Set(RValue* value, int32_t index, const RValue* newValue);
void Array_Set2D(RValue* value, int32_t i, int32_t j, const RValue* newValue);

// The function index of the code a method value runs, or -1.
int32_t Method_GetFunctionIndex(const RValue* method);
// Forgets the prototype every method value shares, with the rest of a run's objects (the
// next run makes its own).
void Method_ForgetPrototype();
