// The numeric built-ins of the math family: rounding, trigonometry, geometry in single
// precision, aggregates, conversions and the math epsilon, with their fast variants.
#include <cmath>
#include <cstdlib>

#include "core/func_internal.h"
#include "core/func_math.h"
#include "core/func_routines.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "core/value_text.h"
#include "vm/runtime_error.h"

using kvbuiltin::Args;
using kvbuiltin::SetReal;

namespace {

// Computes the numeric built-ins: each converts its arguments with the VXGet or RValue_To readers,
// calculates, and writes one result. Short functions read through Real and Float, which pad a call
// with too few arguments, and wider ones open an Args window themselves. MathEpsilon is the shared
// state: scripts can read and set it, and it decides which trigonometric results collapse to 0 and
// how far an inverse function's argument may overshoot. Several routines work in single precision
// on purpose of their types, so moving a cast changes their results.
constexpr double kPi = 3.141592653589793;
constexpr float kPiF = 3.14159265f;

// Removes rounding residue: the sine of pi comes out near 1.2e-16 and becomes 0 under an epsilon
// of 1e-11. NaN fails the comparison and passes through.
double Snap(double r) {
  return std::fabs(r) < MathEpsilon ? 0.0 : r;
}

// The argument as a double, reading undefined when the call passed fewer.
double Real(int argc, RValue* args, int i) {
  Args a(argc, args, i + 1);
  return VXGetReal(a, i);
}
float Float(int argc, RValue* args, int i) {
  Args a(argc, args, i + 1);
  return VXGetFloat(a, i);
}

// Square root in double, rounded to single precision.
float SqrtF(float x) {
  return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

// acos or asin with the epsilon range test and clamp.
double InverseTrig(double x, bool cosine) {
  // Written as a negated range so that NaN raises the error too. The test has to come before the
  // clamp, which would otherwise make any number acceptable.
  if (!(x >= -1.0 - MathEpsilon && x <= 1.0 + MathEpsilon)) {
    VM_ThrowError(cosine ? "Error in function arccos()." : "Error in function arcsin().");
  }
  // A value such as 1 plus a tiny excess got through the test, but acos and asin would give NaN
  // for it.
  if (x < -1.0) x = -1.0;
  if (x > 1.0) x = 1.0;
  return cosine ? std::acos(x) : std::asin(x);
}

// Values just beyond an integer, away from zero, snap to it.
float SnapToInteger(float r) {
  // Truncation makes this one-sided: 4.00005 leaves a fraction of 0.00005 and becomes 4, while
  // 3.99995 leaves 0.99995 and stays as it is.
  float i = std::trunc(r);
  float f = r - i;
  return std::fabs(f) < 0.0001f ? i : r;
}

// The max and min rule over a reader of the arguments.
template <typename At, typename Read>
void Extreme(RValue& result, int argc, At at, Read read, bool wantMax) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  // The result is a copy of the winning argument itself, so it keeps that argument's kind; the
  // doubles serve only for comparing.
  result = *at(0);
  double best = read(0);
  for (int i = 1; i < argc; ++i) {
    double v = read(i);
    // Strict comparison, so the earliest of equal arguments wins. A NaN never replaces the current
    // best, and a NaN in first place is never replaced.
    if (wantMax ? v > best : v < best) {
      result = *at(i);
      best = v;
    }
  }
}

void ExtremeBuiltin(RValue& result, int argc, RValue* args, bool wantMax) {
  Extreme(
      result, argc, [args](int i) { return &args[i]; },
      [args](int i) { return VXGetReal(args, i); }, wantMax);
}

void ExtremeFast(RValue& result, int argc, RValue** args, bool wantMax) {
  // The same rule for compiled code, which passes an array of pointers instead of adjacent values.
  // Plain numbers are read directly, and other kinds go through the conversion.
  Extreme(
      result, argc, [args](int i) { return args[i]; },
      [args](int i) {
        RValue* v = args[i];
        return v->Kind() == KIND_NUMBER ? v->val : VXGetReal(v, 0);
      },
      wantMax);
}

int CompareDoubles(const void* a, const void* b) {
  return Double_CompareForSort(static_cast<const double*>(a), static_cast<const double*>(b));
}

}  // namespace

// ---- fast variants ------------------------------------------------------------------

double Math_Abs(double x) {
  return std::fabs(x);
}
double Math_Cos(double x) {
  return Snap(std::cos(x));
}
double Math_DegToRad(double x) {
  return x * kPi / 180.0;
}
double Math_Sign(double x) {
  // NaN counts as negative and gives -1. Negative zero is not below 0, so it gives 0.
  if (x < 0.0 || std::isnan(x)) return -1.0;
  return x == 0.0 ? 0.0 : 1.0;
}
RValue& Math_Max(RValue& result, int argc, RValue** args) {
  ExtremeFast(result, argc, args, true);
  return result;
}
RValue& Math_Min(RValue& result, int argc, RValue** args) {
  ExtremeFast(result, argc, args, false);
  return result;
}
float Math_FModPositive(float x, float period) {
  // A period of zero or less returns x unchanged, which also keeps fmod from dividing by zero.
  if (period <= 0.0f) return x;
  float r = static_cast<float>(std::fmod(x, period));
  // fmod keeps the sign of x, so one period is added and the remainder taken again. With period
  // 360, -30 becomes 330 and stays there, while 750 goes through 30 and 390 back to 30.
  r = r + period;
  return static_cast<float>(std::fmod(r, period));
}

// ---- rounding and basic functions -----------------------------------------------------

KV_BUILTIN(F_Abs) {
  SetReal(result, std::fabs(Real(argc, args, 0)));
}

KV_BUILTIN(F_Round) {
  double r = std::nearbyint(Real(argc, args, 0));  // ties to even in the default mode
  // NaN, the infinities and integers outside the signed 64-bit range give 0.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) r = 0.0;
  // The range test above makes this cast defined. Passing through an integer also drops the sign
  // of a negative zero, so -0.3 gives 0.
  SetReal(result, static_cast<double>(static_cast<int64_t>(r)));
}

KV_BUILTIN(F_Floor) {
  SetReal(result, std::floor(Real(argc, args, 0)));
}
KV_BUILTIN(F_Ceil) {
  SetReal(result, std::ceil(Real(argc, args, 0)));
}
KV_BUILTIN(F_Sign) {
  SetReal(result, Math_Sign(Real(argc, args, 0)));
}

KV_BUILTIN(F_Frac) {
  double x = Real(argc, args, 0);
  // The fraction keeps the sign of x: -2.25 gives -0.25.
  SetReal(result, x - std::trunc(x));
}

KV_BUILTIN(F_Sqrt) {
  double x = Real(argc, args, 0);
  // The negated test catches NaN as well as negative numbers.
  if (!(x >= 0.0)) VM_ThrowError("Cannot apply sqrt to negative number.");
  SetReal(result, std::sqrt(x));
}

KV_BUILTIN(F_Sqr) {
  double x = Real(argc, args, 0);
  SetReal(result, x * x);
}

KV_BUILTIN(F_Exp) {
  SetReal(result, std::exp(Real(argc, args, 0)));
}
KV_BUILTIN(F_Ln) {
  SetReal(result, std::log(Real(argc, args, 0)));
}
KV_BUILTIN(F_Log2) {
  // A quotient of two rounded logarithms, which can differ from std::log2 in the last digits.
  SetReal(result, std::log(Real(argc, args, 0)) / std::log(2.0));
}
KV_BUILTIN(F_Log10) {
  SetReal(result, std::log10(Real(argc, args, 0)));
}

KV_BUILTIN(F_LogN) {
  // The base is argument 0 and the number is argument 1: (2, 8) gives log 8 / log 2, which is 3.
  double x = Real(argc, args, 1);
  double n = Real(argc, args, 0);
  SetReal(result, std::log(x) / std::log(n));
}

KV_BUILTIN(F_Power) {
  double x = Real(argc, args, 0);
  double n = Real(argc, args, 1);
  SetReal(result, std::pow(x, n));
}

// ---- trigonometry ---------------------------------------------------------------------

KV_BUILTIN(F_Sin) {
  SetReal(result, Snap(std::sin(Real(argc, args, 0))));
}
KV_BUILTIN(F_Tan) {
  SetReal(result, Snap(std::tan(Real(argc, args, 0))));
}

KV_BUILTIN(F_Cos) {
  // The argument and the cosine are both narrowed to single precision, unlike in Math_Cos. At pi /
  // 2 this leaves about -4.4e-8, which an epsilon of 1e-11 does not snap to 0.
  float x = static_cast<float>(Real(argc, args, 0));
  SetReal(result, Snap(static_cast<float>(std::cos(static_cast<double>(x)))));
}

KV_BUILTIN(F_ArcSin) {
  SetReal(result, Snap(InverseTrig(Float(argc, args, 0), false)));
}
KV_BUILTIN(F_ArcCos) {
  SetReal(result, Snap(InverseTrig(Real(argc, args, 0), true)));
}
KV_BUILTIN(F_ArcTan) {
  SetReal(result, Snap(std::atan(Real(argc, args, 0))));
}

KV_BUILTIN(F_ArcTan2) {
  // The vertical part comes first, as in std::atan2, and the signs of both pick the quadrant.
  double y = Real(argc, args, 0);
  double x = Real(argc, args, 1);
  SetReal(result, Snap(std::atan2(y, x)));
}

KV_BUILTIN(F_DSin) {
  SetReal(result, Snap(std::sin(Real(argc, args, 0) * kPi / 180.0)));
}
KV_BUILTIN(F_DCos) {
  SetReal(result, Snap(std::cos(Real(argc, args, 0) * kPi / 180.0)));
}
KV_BUILTIN(F_DTan) {
  SetReal(result, Snap(std::tan(Real(argc, args, 0) * kPi / 180.0)));
}

KV_BUILTIN(F_DArcSin) {
  // Snapping follows the conversion, so the epsilon is measured in degrees here.
  SetReal(result, Snap(InverseTrig(Real(argc, args, 0), false) * 180.0 / kPi));
}
KV_BUILTIN(F_DArcCos) {
  SetReal(result, Snap(InverseTrig(Real(argc, args, 0), true) * 180.0 / kPi));
}
KV_BUILTIN(F_DArcTan) {
  SetReal(result, Snap(std::atan(Real(argc, args, 0)) * 180.0 / kPi));
}

KV_BUILTIN(F_DArcTan2) {
  double y = Real(argc, args, 0);
  double x = Real(argc, args, 1);
  SetReal(result, Snap(std::atan2(y, x) * 180.0 / kPi));
}

KV_BUILTIN(F_DegToRad) {
  SetReal(result, Math_DegToRad(Real(argc, args, 0)));
}
KV_BUILTIN(F_RadToDeg) {
  SetReal(result, Real(argc, args, 0) * 180.0 / kPi);
}

// ---- geometry (single precision) ------------------------------------------------------

KV_BUILTIN(F_PointDistance) {
  Args a(argc, args, 4);
  float x1 = VXGetFloat(a, 0), y1 = VXGetFloat(a, 1);
  float x2 = VXGetFloat(a, 2), y2 = VXGetFloat(a, 3);
  float dx = x2 - x1, dy = y2 - y1;
  SetReal(result, SqrtF(dx * dx + dy * dy));
}

KV_BUILTIN(F_PointDistance3D) {
  Args a(argc, args, 6);
  float x1 = VXGetFloat(a, 0), y1 = VXGetFloat(a, 1), z1 = VXGetFloat(a, 2);
  float x2 = VXGetFloat(a, 3), y2 = VXGetFloat(a, 4), z2 = VXGetFloat(a, 5);
  float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  SetReal(result, SqrtF(dx * dx + dy * dy + dz * dz));
}

KV_BUILTIN(F_PointDirection) {
  Args a(argc, args, 4);
  float x1 = VXGetFloat(a, 0), y1 = VXGetFloat(a, 1);
  float x2 = VXGetFloat(a, 2), y2 = VXGetFloat(a, 3);
  float dx = x2 - x1, dy = y2 - y1;
  float r;
  // A vertical line gets its exact angle without going through pi. Positive dy gives 270 because y
  // grows downward, and two equal points give 0.
  if (dx == 0.0f) {
    r = dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
  } else {
    float angle = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    angle = angle * 180.0f / kPiF;
    // Turns atan2's range of -180 to 180 into a counter-clockwise angle from 0 upward. From (0, 0)
    // to (1, -1) the angle is -45 and the result 45; to (1, 1) it is 45 and the result 315.
    r = angle <= 0.0f ? -angle : 360.0f - angle;
  }
  SetReal(result, r);
}

KV_BUILTIN(F_LengthDirX) {
  Args a(argc, args, 2);
  float length = VXGetFloat(a, 0), direction = VXGetFloat(a, 1);
  float c = static_cast<float>(std::cos(static_cast<double>(direction * kPiF / 180.0f)));
  // The snap clears the residue of the single-precision angle: length 10 at 90 degrees gives about
  // -4.4e-7, which becomes 0.
  SetReal(result, SnapToInteger(length * c));
}

KV_BUILTIN(F_LengthDirY) {
  Args a(argc, args, 2);
  float length = VXGetFloat(a, 0), direction = VXGetFloat(a, 1);
  float s = static_cast<float>(std::sin(static_cast<double>(direction * kPiF / 180.0f)));
  // Negated to match F_PointDirection, where 90 degrees points to smaller y: length 10 at 90
  // degrees gives -10.
  SetReal(result, SnapToInteger(-(length * s)));
}

KV_BUILTIN(F_DotProduct) {
  Args a(argc, args, 4);
  double x1 = VXGetReal(a, 0), y1 = VXGetReal(a, 1);
  double x2 = VXGetReal(a, 2), y2 = VXGetReal(a, 3);
  SetReal(result, x1 * x2 + y1 * y2);
}

KV_BUILTIN(F_DotProduct3D) {
  Args a(argc, args, 6);
  double x1 = VXGetReal(a, 0), y1 = VXGetReal(a, 1), z1 = VXGetReal(a, 2);
  double x2 = VXGetReal(a, 3), y2 = VXGetReal(a, 4), z2 = VXGetReal(a, 5);
  SetReal(result, x1 * x2 + y1 * y2 + z1 * z2);
}

KV_BUILTIN(F_DotProductNormalised) {
  Args a(argc, args, 4);
  float x1 = VXGetFloat(a, 0), y1 = VXGetFloat(a, 1);
  float x2 = VXGetFloat(a, 2), y2 = VXGetFloat(a, 3);
  float l1 = SqrtF(x1 * x1 + y1 * y1);
  float l2 = SqrtF(x2 * x2 + y2 * y2);
  // Dividing by both lengths leaves the cosine of the angle between the vectors: (3, 4) and (4, 3)
  // give 24 / 25 = 0.96. Unlike the plain products above, this works in single precision.
  SetReal(result, (x1 * x2 + y1 * y2) / (l2 * l1));
}

KV_BUILTIN(F_DotProduct3DNormalised) {
  Args a(argc, args, 6);
  float x1 = VXGetFloat(a, 0), y1 = VXGetFloat(a, 1), z1 = VXGetFloat(a, 2);
  float x2 = VXGetFloat(a, 3), y2 = VXGetFloat(a, 4), z2 = VXGetFloat(a, 5);
  float l1 = SqrtF(x1 * x1 + y1 * y1 + z1 * z1);
  float l2 = SqrtF(x2 * x2 + y2 * y2 + z2 * z2);
  SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / (l2 * l1));
}

KV_BUILTIN(F_AngleDifference) {
  Args a(argc, args, 2);
  float d = VXGetFloat(a, 0) - VXGetFloat(a, 1);
  float r = static_cast<float>(std::fmod(d, 360.0f));
  // The first remainder lies between -360 and 360, so adding 540 makes it positive, and the half
  // turn in it is taken off again below. For 10 and 350: -340, then 200, then 20. A difference of
  // exactly 180 comes out as -180.
  r = static_cast<float>(std::fmod(r + 540.0f, 360.0f));
  SetReal(result, r - 180.0f);
}

// ---- epsilon --------------------------------------------------------------------------

KV_BUILTIN(F_MathGetEpsilon) {
  SetReal(result, MathEpsilon);
}

KV_BUILTIN(F_MathSetEpsilon) {
  double e = Real(argc, args, 0);
  // Values outside 0 to 1, and NaN, are ignored and the old epsilon stays. 0 is stored as 1e-11,
  // so the strict comparison in Snap still has something to catch.
  if (e >= 0.0 && e < 1.0) MathEpsilon = e == 0.0 ? 0.00000000001 : e;
}

// ---- aggregates, interpolation and conversions ----------------------------------------

KV_BUILTIN(F_Max) {
  ExtremeBuiltin(result, argc, args, true);
}
KV_BUILTIN(F_Min) {
  ExtremeBuiltin(result, argc, args, false);
}

KV_BUILTIN(F_Mean) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += VXGetReal(args, i);
  SetReal(result, sum / argc);
}

KV_BUILTIN(F_Median) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  // Read every argument before allocating, so a type error leaves nothing behind.
  struct Block {
    double* values;
    ~Block() { MemoryManager_Free(values); }
  } block{nullptr};
  for (int i = 0; i < argc; ++i) VXGetReal(args, i);
  block.values =
      static_cast<double*>(MemoryManager_Alloc(static_cast<uint32_t>(argc * sizeof(double)),
                                               "Files\\Function\\Function_Math", __LINE__, false));
  for (int i = 0; i < argc; ++i) block.values[i] = VXGetReal(args, i);
  std::qsort(block.values, static_cast<size_t>(argc), sizeof(double), CompareDoubles);
  // An even count takes the upper of the two middle values, without averaging: 1, 2, 3, 4 gives
  // index 2, the value 3.
  SetReal(result, block.values[argc / 2]);
}

KV_BUILTIN(F_Clamp) {
  Args a(argc, args, 3);
  double x = VXGetReal(a, 0), lo = VXGetReal(a, 1), hi = VXGetReal(a, 2);
  // The lower bound is applied first and the upper one last, so the upper wins when they cross: x
  // = 5 with bounds 10 and 0 gives 0.
  double v = lo > x ? lo : x;
  SetReal(result, hi < v ? hi : v);
}

KV_BUILTIN(F_Lerp) {
  Args a(argc, args, 3);
  double from = VXGetReal(a, 0), to = VXGetReal(a, 1), t = VXGetReal(a, 2);
  // t is not limited to 0 to 1: from 10 to 20 with t = 1.5 gives 25.
  SetReal(result, from + (to - from) * t);
}

KV_BUILTIN(F_Real) {
  Args a(argc, args, 1);
  SetReal(result, a[0].Kind() == KIND_NUMBER ? a[0].val : RValue_ToReal(&a[0]));
}

KV_BUILTIN(F_Bool) {
  Args a(argc, args, 1);
  kvbuiltin::SetBool(result, RValue_ToBool(&a[0]));
}

KV_BUILTIN(F_Int64) {
  Args a(argc, args, 1);
  kvbuiltin::SetInt64(result, RValue_ToInt64(&a[0]));
}

KV_BUILTIN(F_Ptr) {
  Args a(argc, args, 1);
  uintptr_t p = RValue_ToPtr(&a[0]);
  result.ptr = reinterpret_cast<void*>(p);
  result.flags = 0;
  result.kind = KIND_PTR;
}

KV_BUILTIN(F_String) {
  Args a(argc, args, 1);
  // A string is its own text: the result shares its record, unless the text stops at a
  // zero byte before the record's end (the copy below ends there) or a container's text is
  // being made (which quotes it).
  if (a[0].Kind() == KIND_STRING && a[0].str && a[0].str->text && !RValue_AppendingContainer() &&
      std::strlen(a[0].str->text) == size_t(a[0].str->length)) {
    RValue_SetStringFromRecord(&result, a[0].str);
    return;
  }
  // Frees the text buffer on every way out, including an error raised while the text is being
  // built.
  struct Buffer {
    char* base;
    ~Buffer() { MemoryManager_Free(base); }
  } buffer{static_cast<char*>(
      MemoryManager_Alloc(256, "Files\\Function\\Function_Math", __LINE__, true))};
  uint32_t capacity = 256;
  char* cursor = buffer.base;
  RValue_AppendText(cursor, buffer.base, capacity, &a[0]);
  // The length is the distance the cursor has moved from the base, both read after the append. The
  // bytes are copied into the result before the buffer is freed.
  kvbuiltin::SetStringN(result, buffer.base, static_cast<int32_t>(cursor - buffer.base));
}
