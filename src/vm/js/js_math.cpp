// The Math object: constants and functions, with the special cases of pow and the
// rounding of round.
#include "vm/js/js_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_error.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"

using namespace js_std;

double (*JS_RandomRealHook)(double range) = nullptr;

namespace {

// The value is built from its bits, which fixes the sign and payload of the NaN instead of leaving
// them to the library. Copying with memcpy avoids reading an integer through a double pointer.
double NaNValue() {
  const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

// Converts argument i into `cell`; false after the TypeError.
bool NumberArg(RValue* args, int i, RValue* cell, double* out) {
  // args is indexed without a look at argc, so callers check the argument count first.
  if (F_JS_ToNumber(cell, &args[i], false) == JS_FAILED) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  *out = VXGetReal(cell, 0);
  return true;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. NaN, infinities and results outside
// the 32-bit integer range give 0, so 3e9 becomes 0.
double RoundHalfAway(double x) {
  if (!std::isfinite(x)) return 0;
  const double r = std::round(x);
  if (r < INT32_MIN || r > INT32_MAX) return 0;
  return r;
}

// One routine is instantiated per math function, with the function as a template argument. The
// result cell doubles as scratch space for the conversion, which works because SetNumber releases
// it before writing the answer.
template <double (*F)(double)>
void Unary(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return SetNumber(&result, NaNValue());
  double x;
  if (!NumberArg(args, 0, &result, &x)) return;
  SetNumber(&result, F(x));
}

// This and the wrappers below give Unary plain functions of the exact type double(double), whereas
// the std names are overloaded.
double Abs(double x) {
  return std::fabs(x);
}
double Acos(double x) {
  return std::acos(x);
}
double Asin(double x) {
  return std::asin(x);
}
double Atan(double x) {
  return std::atan(x);
}
double Ceil(double x) {
  return std::ceil(x);
}
double Cos(double x) {
  return std::cos(x);
}
double Exp(double x) {
  return std::exp(x);
}
double Floor(double x) {
  return std::floor(x);
}
double Log(double x) {
  return std::log(x);
}
double Sin(double x) {
  return std::sin(x);
}
double Sqrt(double x) {
  return std::sqrt(x);
}
double Tan(double x) {
  return std::tan(x);
}

void Atan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return SetNumber(&result, NaNValue());
  RValue cell;
  double y, x;
  // The short circuit matters: once the first conversion has raised its TypeError, the second
  // argument is not converted.
  if (!NumberArg(args, 0, &cell, &y) || !NumberArg(args, 1, &cell, &x)) return;
  SetNumber(&result, std::atan2(y, x));
}

void Extreme(RValue& result, int argc, RValue* args, bool max) {
  // The start value loses to any finite number, and it is also the answer for an empty call:
  // -Infinity for max, Infinity for min.
  double r = max ? -INFINITY : INFINITY;
  for (int i = 0; i < argc; ++i) {
    RValue cell;
    double x;
    if (!NumberArg(args, i, &cell, &x)) return;
    // Once r is NaN it stays NaN, but the loop goes on converting, so a later argument that cannot
    // be converted still raises its TypeError.
    if (std::isnan(r)) continue;
    if (std::isnan(x)) {
      r = x;
    } else if (max ? x > r : x < r) {
      r = x;
    }
  }
  SetNumber(&result, r);
}

void Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Extreme(result, argc, args, true);
}
void Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Extreme(result, argc, args, false);
}

// ECMA-262 15.8.2.13, deciding integers on the 32-bit truncation of the exponent.
double Power(double x, double y) {
  // The range test comes before the cast because converting an out-of-range double to int32_t is
  // undefined. An exponent such as 3e9 therefore counts as not an integer.
  const bool yInteger = std::isfinite(y) && y >= INT32_MIN && y <= INT32_MAX &&
                        static_cast<double>(static_cast<int32_t>(y)) == y;
  const bool yOdd = yInteger && (static_cast<int32_t>(y) & 1);
  if (std::isnan(y)) return NaNValue();
  // This test stands before the NaN check on x, so NaN to the power 0 is 1.
  if (y == 0) return 1;
  if (std::isnan(x)) return NaNValue();
  // A base of 1 or -1 with an infinite exponent gives NaN here, where std::pow would return 1.
  // Otherwise the magnitude decides: 0.5 to the power Infinity is 0, and 2 is Infinity.
  if (std::isinf(y)) {
    const double ax = std::fabs(x);
    if (ax > 1) return y > 0 ? INFINITY : 0;
    if (ax == 1) return NaNValue();
    return y > 0 ? 0 : INFINITY;
  }
  // The sign of the base survives only for odd exponents: -Infinity to the power 3 is -Infinity,
  // to the power 2 Infinity, and to the power -3 it is -0.
  if (std::isinf(x)) {
    if (x > 0) return y > 0 ? INFINITY : 0;
    if (y > 0) return yOdd ? -INFINITY : INFINITY;
    return yOdd ? -0.0 : 0;
  }
  // The comparison is true for -0 as well, so signbit tells the zeros apart. -0 to the power -3 is
  // -Infinity, while +0 gives Infinity.
  if (x == 0) {
    if (!std::signbit(x)) return y > 0 ? 0 : INFINITY;
    if (y > 0) return yOdd ? -0.0 : 0;
    return yOdd ? -INFINITY : INFINITY;
  }
  if (x < 0 && !yInteger) return NaNValue();
  return std::pow(x, y);
}

void Pow(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return SetNumber(&result, NaNValue());
  RValue cell;
  double y, x;
  // The exponent is converted before the base, so its conversion error is the one raised when both
  // would fail.
  if (!NumberArg(args, 1, &cell, &y) || !NumberArg(args, 0, &cell, &x)) return;
  SetNumber(&result, Power(x, y));
}

void Random(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (JS_RandomRealHook) return SetNumber(&result, JS_RandomRealHook(1.0));
  // The generator is created on the first call without a hook and then shared by later ones. Its
  // seed is fixed, so the sequence repeats from run to run.
  static std::mt19937_64 generator(0x5EED);
  SetNumber(&result, std::uniform_real_distribution<double>(0.0, 1.0)(generator));
}

}  // namespace

void JS_InitMathObject() {
  VXObjectBase* math = JS_NewStandardObject();
  // Rooting comes before the function objects are allocated, since until the last line nothing
  // else refers to the object.
  GC_AddRootObject(math);
  math->className = "Math";
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"E", 2.718281828459045},        {"LN10", 2.302585092994046},    {"LN2", 0.6931471805599453},
      {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
  };
  for (const auto& c : constants) math->AddNumber(c.name, c.value, 0);
  const struct {
    const char* name;
    TBuiltinRoutine routine;
  } functions[] = {
      {"abs", Unary<Abs>},   {"acos", Unary<Acos>}, {"asin", Unary<Asin>},
      {"atan", Unary<Atan>}, {"atan2", Atan2},      {"ceil", Unary<Ceil>},
      {"cos", Unary<Cos>},   {"exp", Unary<Exp>},   {"floor", Unary<Floor>},
      {"log", Unary<Log>},   {"max", Max},          {"min", Min},
      {"pow", Pow},          {"random", Random},    {"round", Unary<RoundHalfAway>},
      {"sin", Unary<Sin>},   {"sqrt", Unary<Sqrt>}, {"tan", Unary<Tan>},
  };
  for (const auto& f : functions)
    math->AddObject(f.name, JS_NewBuiltinFunction(f.routine, 0, false), 0);
  if (GlobalObject) GlobalObject->AddObject("Math", math, 0);
}
