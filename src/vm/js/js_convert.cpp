// Type conversions of the object layer (ECMA-262 5.1 clause 9).
#include "vm/js/js_convert.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/console.h"
#include "core/number_format.h"
#include "vm/instance.h"
#include "vm/js/js_internal.h"
#include "vm/js/js_object.h"
#include "vm/js/js_support.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"

using js_internal::AsSelf;
using js_internal::IsNumberKind;
using js_internal::NumberOf;

namespace {

// Builds a number from its raw bit pattern, so the NaN constant has one exact payload instead of
// whichever one the library would produce.
RValue MakeBits(uint64_t bits) {
  RValue v;
  memcpy(&v.val, &bits, sizeof bits);
  v.kind = KIND_NUMBER;
  return v;
}

void ConvertSetNumber(RValue* out, double d) {
  out->val = d;
  out->flags = 0;
  out->kind = KIND_NUMBER;
}

// Overwrites all the bytes of out without releasing its old content. ConvertSetNumber does not
// release anything either, so out must not own a string or other resource when a number conversion
// writes to it.
void SetNaN(RValue* out) {
  memcpy(static_cast<void*>(out), &JS_NaNValue, sizeof(RValue));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Skips white space code point by code point; returns the first other position.
const char* SkipWhiteSpace(const char* p) {
  // The position moves on only after a code point has proved to be white space, so the result
  // points at the first byte of the next character even when that character takes several bytes.
  while (*p) {
    JS_Utf8Cursor cursor{p};
    const uint32_t cp = cursor.Next();
    if (!JS_IsWhiteSpace(cp)) break;
    p = cursor.position;
  }
  return p;
}

// StringNumericLiteral (9.3.1) as the object layer reads it.
void StringToNumber(RValue* out, const char* text, bool wantInt64) {
  const char* p = SkipWhiteSpace(text);
  // Empty text and text of nothing but white space convert to 0, not to NaN.
  if (!*p) {
    ConvertSetNumber(out, 0);
    return;
  }
  const char* end = nullptr;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    // The prefix needs at least one digit: "0x" alone is NaN, while "0x1F" goes through 1 and then
    // 1 * 16 + 15 = 31.
    if (HexDigit(*p) < 0) {
      SetNaN(out);
      return;
    }
    uint64_t n = 0;
    while (HexDigit(*p) >= 0) n = n * 16 + static_cast<uint64_t>(HexDigit(*p++));
    if (*SkipWhiteSpace(p)) {
      SetNaN(out);
      return;
    }
    // Values up to 0x7FFFFFFF become doubles unless the caller asked for 64-bit integers. From
    // 0x80000000 on the result is KIND_INT64 in either case, so callers must accept both kinds.
    if (n <= 0x7FFFFFFFu && !wantInt64) {
      ConvertSetNumber(out, static_cast<double>(n));
    } else {
      out->v64 = static_cast<int64_t>(n);
      out->flags = 0;
      out->kind = KIND_INT64;
    }
    return;
  }
  double d;
  if (strncmp(p, "Infinity", 8) == 0) {
    d = std::numeric_limits<double>::infinity();
    end = p + 8;
  } else if (strncmp(p, "-Infinity", 9) == 0) {
    d = -std::numeric_limits<double>::infinity();
    end = p + 9;
  } else if (strncmp(p, "+Infinity", 9) == 0) {
    d = std::numeric_limits<double>::infinity();
    end = p + 9;
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+') {
    char* stop = nullptr;
    // When nothing converts, as for a lone "-" or ".", strtod leaves stop at p, and the end == p
    // test below turns that into NaN.
    d = strtod(p, &stop);
    end = stop;
    // strtod also reads "inf", "nan" and hexadecimal forms after a sign; the literal
    // grammar does not.
    for (const char* q = p; q < end; ++q) {
      if (*q == 'x' || *q == 'X' || *q == 'i' || *q == 'I' || *q == 'n' || *q == 'N') {
        // Moving end back to p reuses the nothing-converted case: for "-0x10" strtod accepts the
        // hexadecimal form, the scan meets the x, and the result is NaN.
        end = p;
        break;
      }
    }
    if (end == p) {
      SetNaN(out);
      return;
    }
  } else {
    SetNaN(out);
    return;
  }
  // Only white space may follow the number, so "12 " is 12 but "12px" is NaN. The same test
  // rejects "Infinityx", whose first eight characters matched.
  if (*SkipWhiteSpace(end)) {
    SetNaN(out);
    return;
  }
  ConvertSetNumber(out, d);
}

}  // namespace

const RValue JS_UndefinedValue;
const RValue JS_NaNValue = MakeBits(0x7FFFFFFFFFFFFFFFull);
const RValue JS_InfinityValue = MakeBits(0x7FF0000000000000ull);

// Looks at the 11 exponent bits alone. They are all ones for both infinities and for every NaN,
// and for no finite double.
bool Double_IsNonFinite(const double* d) {
  uint64_t bits;
  memcpy(&bits, d, sizeof bits);
  return ((bits >> 52) & 0x7FF) == 0x7FF;
}

bool JS_ToBoolean(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
      return !(v->val == 0 || std::isnan(v->val));
    case KIND_INT32:
      return v->v32 != 0;
    case KIND_INT64:
      return v->v64 != 0;
    case KIND_STRING:
      return RValue_GetStringOrEmpty(v)[0] != 0;
    case KIND_UNDEFINED:
    case KIND_NULL:
      return false;
    case KIND_OBJECT:
      return true;
    case KIND_BOOL:
      return v->val != 0;
    default:
      VM_ThrowError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(v->Kind()));
  }
}

// Converts v into out, which is overwritten and not released first. Objects go through
// F_JS_ToPrimitive and may run script code, so the result can be JS_FAILED or JS_UNWINDING; out
// then holds no number.
int F_JS_ToNumber(RValue* out, const RValue* v, bool wantInt64) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      ConvertSetNumber(out, v->val);
      return JS_OK;
    case KIND_STRING:
      StringToNumber(out, RValue_GetStringOrEmpty(v), wantInt64);
      return JS_OK;
    case KIND_UNDEFINED:
      SetNaN(out);
      return JS_OK;
    case KIND_OBJECT: {
      // Instances convert straight to their id, without looking up or calling valueOf or toString.
      if (v->obj && v->obj->objectKind == OBJECT_KIND_INSTANCE) {
        ConvertSetNumber(out, static_cast<CInstance*>(v->obj)->id);
        return JS_OK;
      }
      RValue primitive;
      primitive.kind = KIND_UNSET;
      const int r = F_JS_ToPrimitive(&primitive, v, KIND_NUMBER);
      if (r != JS_OK) return r;
      // The recursion is one level deep, because F_JS_ToPrimitive reports JS_OK only with a
      // primitive in hand. Passing false means that a small hexadecimal string returned by an
      // object becomes a double even if the caller wanted a 64-bit integer.
      return F_JS_ToNumber(out, &primitive, false);
    }
    case KIND_INT32:
      ConvertSetNumber(out, v->v32);
      return JS_OK;
    case KIND_INT64:
      ConvertSetNumber(out, static_cast<double>(v->v64));
      return JS_OK;
    case KIND_NULL:
      ConvertSetNumber(out, 0);
      return JS_OK;
    // Other kinds leave out as it was and still report JS_OK. This is why JS_ToNumberValue and
    // ToUint32Bits preset KIND_UNSET and check the kind afterwards.
    default:
      return JS_OK;
  }
}

// Folds a failed conversion and an unwinding script exception into NaN. A caller that has to tell
// them apart from a real NaN must use F_JS_ToNumber.
double JS_ToNumberValue(const RValue* v) {
  RValue n;
  n.kind = KIND_UNSET;
  if (F_JS_ToNumber(&n, v, false) != JS_OK) return std::numeric_limits<double>::quiet_NaN();
  if (!IsNumberKind(n.Kind())) return std::numeric_limits<double>::quiet_NaN();
  return NumberOf(&n);
}

int F_JS_ToString(RValue* out, const RValue* v) {
  const uint32_t k = v->Kind();
  if (IsNumberKind(k)) {
    const double d = NumberOf(v);
    char buffer[256];
    const char* text = buffer;
    if (std::isnan(d)) {
      text = "NaN";
    } else if (std::isinf(d)) {
      // NaN, the infinities and zero are spelled out before the general formatter is tried.
      // Negative zero also compares equal to 0, so it loses its sign and prints as "0".
      text = d > 0 ? "Infinity" : "-Infinity";
    } else if (d == 0) {
      text = "0";
    } else if (!Number_FormatDouble(buffer, &d, 0, sizeof buffer)) {
      text = "NaN";
    }
    RValue_SetString(out, text);
    return JS_OK;
  }
  switch (k) {
    case KIND_STRING: {
      // The copy is taken before out is released, so that out and v may be the same value;
      // otherwise the string would be freed before it was read.
      RValue copy(*v);
      RValue_Free(out);
      RValue_CopyInto(out, &copy);
      return JS_OK;
    }
    case KIND_UNDEFINED:
      RValue_SetString(out, "undefined");
      return JS_OK;
    case KIND_NULL:
      RValue_SetString(out, "null");
      return JS_OK;
    case KIND_BOOL:
      RValue_SetString(out, v->val != 0 ? "true" : "false");
      return JS_OK;
    case KIND_OBJECT: {
      RValue primitive;
      primitive.kind = KIND_UNSET;
      // The string hint makes JS_Object_DefaultValue try toString before valueOf, the reverse of
      // the order used for F_JS_ToNumber.
      const int r = F_JS_ToPrimitive(&primitive, v, KIND_STRING);
      if (r != JS_OK) return r;
      return F_JS_ToString(out, &primitive);
    }
    default:
      RValue_SetString(out, "[[unknown]]");
      return JS_OK;
  }
}

// Turns a primitive into its wrapper object through the hooks in JS_StandardObjects, and passes an
// object through as a copy. Undefined and null have no wrapper and give JS_FAILED with out
// untouched.
int F_JS_ToObject(RValue* out, const RValue* v) {
  const uint32_t k = v->Kind();
  void (*wrap)(RValue*, const RValue*) = nullptr;
  if (IsNumberKind(k)) {
    wrap = JS_StandardObjects.newNumberObject;
  } else if (k == KIND_STRING) {
    wrap = JS_StandardObjects.newStringObject;
  } else if (k == KIND_BOOL) {
    wrap = JS_StandardObjects.newBooleanObject;
  } else if (k == KIND_OBJECT) {
    RValue copy(*v);
    RValue_Free(out);
    RValue_CopyInto(out, &copy);
    return JS_OK;
  } else if (k == KIND_UNDEFINED || k == KIND_NULL) {
    return JS_FAILED;
  } else {
    VM_ThrowError("unhandled type (%d) for F_JS_ToObject", static_cast<int>(v->kind));
  }
  // Without the wrapper's standard object there is nothing to wrap into.
  if (!wrap) return JS_FAILED;
  RValue_Free(out);
  wrap(out, v);
  return JS_OK;
}

// Accepts objects and fails for every primitive instead of wrapping it. The object value is copied
// byte for byte over out, with no release of what out held before.
int JS_ToObjectNoWrap(RValue* out, const RValue* v) {
  const uint32_t k = v->Kind();
  if (k == KIND_OBJECT) {
    memcpy(static_cast<void*>(out), v, sizeof(RValue));
    return JS_OK;
  }
  if (IsNumberKind(k) || k == KIND_BOOL) {
    DebugConsole->Output(
        "%s\n", "should be converting this to a Boolean or Number but they don't exist yet");
    return JS_FAILED;
  }
  if (k == KIND_STRING) {
    DebugConsole->Output("%s\n", "should be converting this to a String but they don't exist yet");
    return JS_FAILED;
  }
  if (k == KIND_UNDEFINED || k == KIND_NULL) return JS_FAILED;
  VM_ThrowError("unhandled type for F_JS_ToObject");
}

bool JS_IsPrimitive(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
      return true;
    default:
      return false;
  }
}

int F_JS_ToPrimitive(RValue* out, const RValue* v, uint32_t hint) {
  if (JS_IsPrimitive(v)) {
    RValue copy(*v);
    RValue_Free(out);
    RValue_CopyInto(out, &copy);
    return JS_OK;
  }
  if (v->Kind() == KIND_OBJECT) {
    if (!v->obj) return JS_FAILED;
    return JS_Object_DefaultValue(v->obj, out, hint);
  }
  VM_ThrowError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(v->Kind()));
}

// Calls valueOf and toString in the order given by the hint until one returns a primitive.
// JS_FAILED means that neither did, and JS_UNWINDING that a call left a script exception in
// flight.
int JS_Object_DefaultValue(VXObjectBase* object, RValue* out, uint32_t hint) {
  bool stringFirst;
  if (hint == KIND_STRING) {
    stringFirst = true;
  } else if (IsNumberKind(hint)) {
    stringFirst = false;
  } else {
    // Without a string or number hint, Date objects prefer toString and other objects valueOf.
    // className may be null, so it is tested before the comparison.
    stringFirst = object->className && strcmp(object->className, "Date") == 0;
  }
  const char* names[2] = {"valueOf", "toString"};
  if (stringFirst) std::swap(names[0], names[1]);
  for (const char* name : names) {
    RValue f;
    JS_Get(object, &f, name);
    // A missing or non-callable member is skipped, not treated as an error, which leaves the other
    // name its chance.
    if (!JS_IsCallable(&f)) continue;
    RValue result;
    const int r = JS_CallFunction(AsSelf(object), AsSelf(object), &result,
                                  static_cast<CScriptRef*>(f.obj), 0, nullptr);
    // Has to come before the look at result: while an exception unwinds, the second method must
    // not be called.
    if (r == JS_UNWINDING) return JS_UNWINDING;
    if (JS_IsPrimitive(&result)) {
      RValue_Free(out);
      RValue_CopyInto(out, &result);
      return JS_OK;
    }
  }
  return JS_FAILED;
}

double JS_ToInteger(const RValue* v) {
  const double n = JS_ToNumberValue(v);
  if (std::isnan(n)) return 0;
  if (n == 0 || std::isinf(n)) return n;
  // Rounds toward zero by flooring the magnitude and restoring the sign: -3.7 becomes 3.7, then 3,
  // then -3. A plain floor would give -4.
  return std::copysign(std::floor(std::fabs(n)), n);
}

namespace {

// Steps shared by ToInt32 and ToUint32: the integer modulo 2^32 (0 for NaN, zero and
// infinities), or a failure of the number conversion.
int ToUint32Bits(const RValue* v, uint32_t* bits) {
  RValue n;
  n.kind = KIND_UNSET;
  const int r = F_JS_ToNumber(&n, v, false);
  if (r != JS_OK) return r;
  const double d = IsNumberKind(n.Kind()) ? NumberOf(&n) : std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(d) || std::isinf(d) || d == 0) {
    *bits = 0;
    return JS_OK;
  }
  const double k = std::copysign(std::floor(std::fabs(d)), d);
  // fmod keeps every bit for magnitudes beyond the range of a 64-bit integer.
  double m = std::fmod(k, 4294967296.0);
  // fmod keeps the sign of its dividend, so a negative remainder is moved up by 2^32: -1 becomes
  // 4294967295. The sum is in the range 0 to 4294967295, which makes the cast below exact.
  if (m < 0) m += 4294967296.0;
  *bits = static_cast<uint32_t>(static_cast<int64_t>(m));
  return JS_OK;
}

}  // namespace

int JS_ToInt32(RValue* out, const RValue* v) {
  uint32_t bits;
  const int r = ToUint32Bits(v, &bits);
  if (r != JS_OK) return r;
  // Released only after v has been read and converted, so out may be the same value as v. On
  // failure out keeps its old content.
  RValue_Free(out);
  // Reads the 32 bits as two's complement: 4294967295 becomes -1, and 2147483648 becomes
  // -2147483648.
  ConvertSetNumber(out, static_cast<int32_t>(bits));
  return JS_OK;
}

int JS_ToUint32(RValue* out, const RValue* v) {
  uint32_t bits;
  const int r = ToUint32Bits(v, &bits);
  if (r != JS_OK) return r;
  RValue_Free(out);
  ConvertSetNumber(out, bits);
  return JS_OK;
}

bool JS_IsMethod(const VXObjectBase* object) {
  return object && object->objectKind == OBJECT_KIND_METHOD;
}

// True just for method objects, which is what allows JS_Object_DefaultValue to cast the object
// pointer to CScriptRef afterwards. KIND_UNSET is accepted here and is not callable.
bool JS_IsCallable(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_UNSET:
      return false;
    case KIND_OBJECT:
      return JS_IsMethod(v->obj);
    default:
      VM_ThrowError("unhandled type for JS_IsCallable %d", static_cast<int>(v->Kind()));
  }
}

// ---- radix digits -----------------------------------------------------------------------

const char JS_RadixDigits[73] =
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The table holds the 36 digits twice, first with lower-case and then with upper-case letters, so
// entries i and 36 + i stand for the same value. For 'F' in radix 16 the match is at 36 + 15,
// giving 15; 'g' gives -1.
int JS_RadixDigitValue(int c, int radix) {
  // Keeps i within the first half of the table, so that 36 + i stays inside it too.
  if (radix > 36) radix = 36;
  for (int i = 0; i < radix; ++i) {
    if (c == JS_RadixDigits[i] || c == JS_RadixDigits[36 + i]) return i;
  }
  return -1;
}

bool JS_IsRadixDigit(int c, int radix) {
  return JS_RadixDigitValue(c, radix) >= 0;
}
