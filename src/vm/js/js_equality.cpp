// Equality and relational comparison of the object layer (ECMA-262 5.1 clause 11.8.5,
// 11.9.3 and 11.9.6).
#include <cmath>
#include <cstring>

#include "core/value_convert.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/js/js_internal.h"
#include "vm/js/js_support.h"
#include "vm/runtime_error.h"

using js_internal::IsNumberKind;

namespace {

// int32 and int64 values take part in comparisons as the numbers they hold.
void NormaliseNumber(RValue* v) {
  // The number is taken into a local before `val` and `kind` are written, so the old int is read
  // before the cell starts to hold a double. Any kind other than int32 and int64 passes through
  // unchanged.
  if (v->Kind() == KIND_INT32) {
    const double d = v->v32;
    v->val = d;
    v->kind = KIND_NUMBER;
  } else if (v->Kind() == KIND_INT64) {
    // Above 2^53 a double cannot hold every integer, so neighbouring int64 values can become equal
    // here: 9007199254740993 turns into 9007199254740992.
    const double d = static_cast<double>(v->v64);
    v->val = d;
    v->kind = KIND_NUMBER;
  }
}

// Converts `side` to a number for ==; false (with the TypeError thrown) on failure.
int ConvertForEquals(RValue* side, const char* failText) {
  // The conversion goes into `n`, so `side` keeps its old value on failure. JS_FAILED is turned
  // into a TypeError here; another non-OK code goes back to the caller without a second throw.
  RValue n;
  n.kind = KIND_UNSET;
  const int r = F_JS_ToNumber(&n, side, false);
  if (r == JS_FAILED) JS_ThrowTypeError(failText);
  if (r != JS_OK) return r;
  NormaliseNumber(&n);
  *side = n;
  return JS_OK;
}

// Replaces an object operand by its primitive, asking for a number first. The result may still be
// a string, which the next round of JS_AbstractEquals converts if the other side is a number.
int PrimitiveForEquals(RValue* side, const char* failText) {
  RValue p;
  p.kind = KIND_UNSET;
  const int r = F_JS_ToPrimitive(&p, side, KIND_NUMBER);
  if (r == JS_FAILED) JS_ThrowTypeError(failText);
  if (r != JS_OK) return r;
  NormaliseNumber(&p);
  *side = p;
  return JS_OK;
}

}  // namespace

// Works on copies of the operands. Each round either decides the answer or converts one side and
// tries again with the new kinds. For true == "1", the bool becomes 1.0, then the string becomes
// 1.0, and the third round compares two numbers and stores 1.0. The return value is the status;
// the answer is in `out`, which stays 0.0 on failure.
int JS_AbstractEquals(double* out, const RValue* xin, const RValue* yin) {
  RValue x(*xin), y(*yin);
  NormaliseNumber(&x);
  NormaliseNumber(&y);
  *out = 0.0;
  for (;;) {
    const uint32_t kx = x.Kind(), ky = y.Kind();
    if (kx == ky) {
      switch (kx) {
        case KIND_UNDEFINED:
        case KIND_NULL:
          *out = 1.0;
          break;
        case KIND_NUMBER:
        case KIND_BOOL:
          *out = (x.val == y.val) ? 1.0 : 0.0;  // NaN is unequal to everything
          break;
        case KIND_STRING:
          *out = strcmp(RValue_GetStringOrEmpty(&x), RValue_GetStringOrEmpty(&y)) == 0 ? 1.0 : 0.0;
          break;
        case KIND_OBJECT:
          *out = x.obj == y.obj ? 1.0 : 0.0;
          break;
        // Two values of the same but unlisted kind count as unequal, since `out` keeps its initial
        // 0.0.
        default:
          break;
      }
      return JS_OK;
    }
    if ((kx == KIND_UNDEFINED && ky == KIND_NULL) || (kx == KIND_NULL && ky == KIND_UNDEFINED)) {
      *out = 1.0;
      return JS_OK;
    }
    int r = JS_OK;
    if (kx == KIND_NUMBER && ky == KIND_STRING) {
      r = ConvertForEquals(&y, "Failed to convert right-hand-side of == to a number.");
    } else if (kx == KIND_STRING && ky == KIND_NUMBER) {
      r = ConvertForEquals(&x, "Failed to convert left-hand-side of == to a number.");
    } else if (kx == KIND_BOOL) {
      r = ConvertForEquals(&x, "Failed to convert left-hand-side of == to a number.");
    } else if (ky == KIND_BOOL) {
      r = ConvertForEquals(&y, "Failed to convert right-hand-side of == to a number.");
    } else if ((kx == KIND_STRING || kx == KIND_NUMBER) && ky == KIND_OBJECT) {
      // For 5 == object, an object whose primitive is "5" takes two more rounds: number against
      // string, then number against number.
      r = PrimitiveForEquals(&y, "Failed to convert right-hand-side of == to a primitive.");
    } else if (kx == KIND_OBJECT && (ky == KIND_STRING || ky == KIND_NUMBER)) {
      r = PrimitiveForEquals(&x, "Failed to convert left-hand-side of == to a primitive.");
    } else {
      // No conversion rule fits, so the operands are unequal. null == false ends here: false
      // becomes 0.0 first, and null against a number has no rule.
      return JS_OK;
    }
    if (r != JS_OK) return r;
  }
}

// Number kinds and KIND_BOOL form one group, so an int32 and a double do not differ although their
// kind values do.
bool JS_KindsDiffer(uint32_t a, uint32_t b) {
  if (a == b) return false;
  auto numeric = [](uint32_t k) { return IsNumberKind(k) || k == KIND_BOOL; };
  return !(numeric(a) && numeric(b));
}

// Converts no objects and throws nothing itself. After the kind test, the switch may look at `kx`
// alone, because outside the numeric group both kinds are equal.
bool JS_StrictEquals(const RValue* x, const RValue* y) {
  const uint32_t kx = x->Kind(), ky = y->Kind();
  if (JS_KindsDiffer(kx, ky)) return false;
  if (IsNumberKind(kx) || kx == KIND_BOOL) {
    // Every number kind compares by value, in either order; NaN equals nothing.
    return RValue_ToReal(x) == RValue_ToReal(y);
  }
  switch (kx) {
    case KIND_UNDEFINED:
    case KIND_NULL:
      return true;
    case KIND_STRING:
      return strcmp(RValue_GetStringOrEmpty(x), RValue_GetStringOrEmpty(y)) == 0;
    case KIND_OBJECT:
      return x->obj == y->obj;
    default:
      return false;
  }
}

// Computes x < y: 1.0 or 0.0 in `out`, or undefined if a side is NaN. `leftFirst` changes the
// order of the conversions, not the comparison. A caller can thus evaluate a > b as b < a with
// `leftFirst` false and still have a converted first.
int JS_AbstractRelational(RValue* out, const RValue* x, const RValue* y, bool leftFirst) {
  RValue px, py;
  px.kind = py.kind = KIND_UNSET;
  auto convert = [](RValue* p, const RValue* v) {
    const int r = F_JS_ToPrimitive(p, v, KIND_NUMBER);
    if (r == JS_FAILED)
      JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    return r;
  };
  int r = leftFirst ? convert(&px, x) : convert(&py, y);
  if (r != JS_OK) return r;
  r = leftFirst ? convert(&py, y) : convert(&px, x);
  if (r != JS_OK) return r;

  // `out` is released after both conversions succeed, so a failed comparison leaves it as it was.
  RValue_Free(out);
  out->kind = KIND_NUMBER;
  bool answer;
  if (px.Kind() == KIND_STRING && py.Kind() == KIND_STRING) {
    const char* a = RValue_GetStringOrEmpty(&px);
    const char* b = RValue_GetStringOrEmpty(&py);
    // The prefix tests settle equal strings too. "ab" < "ab" and "abc" < "ab" are false by the
    // first test; "ab" < "abc" fails the first and is true by the second.
    const size_t la = strlen(a), lb = strlen(b);
    if (strncmp(a, b, lb) == 0) {
      answer = false;  // b is a prefix of a
    } else if (strncmp(b, a, la) == 0) {
      answer = true;
    } else {
      // Neither string is a prefix of the other, so a differing character must come before either
      // end. "abd" against "abc" stops at the third character and gives false.
      JS_Utf8Cursor ca{a}, cb{b};
      for (;;) {
        if (!*ca.position || !*cb.position) VM_ThrowError("I don't think we should get here...");
        const uint32_t ua = ca.Next(), ub = cb.Next();
        if (ua != ub) {
          answer = ua < ub;
          break;
        }
      }
    }
  } else {
    const double nx = JS_ToNumberValue(&px), ny = JS_ToNumberValue(&py);
    if (std::isnan(nx) || std::isnan(ny)) {
      out->kind = KIND_UNDEFINED;
      out->v64 = 0;
      return JS_OK;
    }
    answer = nx < ny;  // the IEEE order gives every rule of 11.8.5 step 3
  }
  out->val = answer ? 1.0 : 0.0;
  return JS_OK;
}
