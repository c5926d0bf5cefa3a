// The Number constructor, Number.prototype and Number wrapper objects, with the radix
// and the printf-based text forms.
#include "vm/js/js_number.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vm/gc_hooks.h"
#include "vm/js/js_error.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/js/js_support.h"
#include "vm/script_ref.h"

using namespace js_std;

namespace {

void NumberCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A call without arguments gives 0, whereas an explicit undefined counts as an argument and goes
  // through the conversion.
  if (argc == 0) return SetNumber(&result, 0);
  // The conversion works in a cell of its own, so result is written only on success.
  RValue n;
  n.kind = KIND_UNSET;
  const int r = F_JS_ToNumber(&n, &args[0], false);
  if (r == JS_FAILED) return JS_ThrowTypeError("Could not convert to a number");
  if (r == JS_UNWINDING) return;
  result = n;
}

void NumberConstruct(RValue& result, VXObjectBase*, CInstance*, int argc, RValue* args) {
  // The object passed in by the construct call is ignored; a fresh wrapper is built and returned
  // through result.
  JS_NewNumberObject(result, nullptr, nullptr, argc, args);
}

// The primitive value of a Number object (+0 when it has none).
double PrimitiveOf(VXObjectBase* o) {
  const RValue* v = o ? OwnCell(o, "[[PrimitiveValue]]") : nullptr;
  return v ? NumberOf(v) : 0;
}

// This is the runner's ordinary text for a number. The formatting routines fall back on it where
// no digit count or radix applies.
void SetNumberText(RValue& result, double v) {
  RValue n(v);
  F_JS_ToString(&result, &n);
}

void NumberValueOfRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!HasClass(o, "Number")) return JS_ThrowTypeError("NoMessage");
  SetNumber(&result, PrimitiveOf(o));
}

void NumberToLocaleStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!HasClass(o, "Number")) return JS_ThrowTypeError("NoMessage");
  SetNumberText(result, PrimitiveOf(o));
}

void NumberToStringRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* o = SelfObject(self);
  if (!HasClass(o, "Number")) {
    return JS_ThrowTypeError(
        "Cannot use Number.prototype.toString on an object which is not of type Number.");
  }
  const double v = PrimitiveOf(o);
  int radix = 10;
  if (argc == 1 && args[0].Kind() != KIND_UNDEFINED) {
    const double r = JS_ToInteger(&args[0]);
    // Casting a huge double to int is undefined, so extreme values are replaced first. Both -1 and
    // 99 lie outside 2 to 36 and end in the RangeError below.
    radix = r < -1e9 ? -1 : r > 1e9 ? 99 : static_cast<int>(r);
  }
  if (radix == 10) return SetNumberText(result, v);
  if (radix < 2 || radix > 36) {
    return JS_ThrowRangeError(
        "Number.prototype.toString radix must be between 2 and 36 inclusive.");
  }
  if (std::isnan(v)) return SetString(&result, "NaN");
  if (std::isinf(v)) return SetNumberText(result, v);
  // The zero fill terminates the text wherever writing stops, for instance after a lone '0'. The
  // largest finite double takes 1024 digits in radix 2, so a sign, the integer part and the point
  // leave 254 characters.
  char text[1280] = {};
  char* p = text;
  double magnitude = v;
  if (v < 0) {
    *p++ = '-';
    magnitude = -v;
  }
  double integer;
  // The two halves are written separately: -10.5 in radix 2 has magnitude 10.5, integer part 10
  // and fraction 0.5, and comes out as "-1010.1". A value of -0 is not below zero and gets no
  // sign.
  const double fraction = std::modf(magnitude, &integer);
  if (integer == 0) {
    *p++ = '0';
  } else {
    JS_RadixIntegerDigits(integer, p, radix);
    p += strlen(p);
  }
  if (fraction != 0) {
    *p++ = '.';
    // The space left in the buffer is passed along because many fractions, such as 0.1 in radix 2,
    // have a long expansion.
    JS_RadixFractionDigits(fraction, p, radix, static_cast<int>(text + sizeof text - p));
  }
  SetString(&result, text);
}

// A fraction-digit count in 0..limit, or false after the RangeError.
bool FractionDigits(const RValue* arg, int low, const char* message, int* out) {
  const double f = JS_ToInteger(arg);
  // Written as a negated range test so that a NaN would be refused too. low is 0 for toFixed and
  // toExponential and 1 for toPrecision.
  if (!(f >= low && f <= 20)) {
    JS_ThrowRangeError(message);
    return false;
  }
  *out = static_cast<int>(f);
  return true;
}

void ToFixedRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  int f = 0;
  if (argc > 0 &&
      !FractionDigits(&args[0], 0,
                      "Number.prototype.toFixed fraction digits should be >= 1 and <= 20", &f))
    return;
  const double v = PrimitiveOf(SelfObject(self));
  if (std::isnan(v)) return SetString(&result, "NaN");
  // Infinities take this branch as well. Below the limit the longest text has a sign, 21 digits, a
  // point and 20 decimals, 43 characters in all, so the buffer is large enough.
  if (std::fabs(v) >= 1e21) return SetNumberText(result, v);
  char text[256];
  snprintf(text, sizeof text, "%.*f", f, v);
  SetString(&result, text);
}

void ToExponentialRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  // The default applies when the argument is missing or undefined.
  int f = 5;
  if (argc > 0 && args[0].Kind() != KIND_UNDEFINED &&
      !FractionDigits(&args[0], 0,
                      "Number.prototype.toExponential fraction digits should be >= 1 and <= 20",
                      &f))
    return;
  const double v = PrimitiveOf(SelfObject(self));
  if (std::isnan(v)) return SetString(&result, "NaN");
  char text[256];
  // The exponent follows printf, with a sign and at least two digits: 12345 with f = 2 becomes
  // "1.23e+04".
  snprintf(text, sizeof text, "%.*e", f, v);
  SetString(&result, text);
}

void ToPrecisionRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  const double v = PrimitiveOf(SelfObject(self));
  // Without a precision the value gets its ordinary text, and the range check is skipped.
  if (argc == 0 || args[0].Kind() == KIND_UNDEFINED) {
    if (std::isnan(v)) return SetString(&result, "NaN");
    return SetNumberText(result, v);
  }
  int p = 0;
  if (!FractionDigits(&args[0], 1,
                      "Number.prototype.toPrecision fraction digits should be > 1 and <= 20", &p))
    return;
  if (std::isnan(v)) return SetString(&result, "NaN");
  char text[256];
  snprintf(text, sizeof text, "%.*g", p, v);
  const int length = static_cast<int>(strlen(text));
  // The g format drops trailing zeros, so a whole number can come out too short. For 5 with p = 3
  // the first pass gives "5", and the second prints 3 - 1 = 2 decimals, "5.00".
  if (length < p && !strchr(text, '.')) snprintf(text, sizeof text, "%.*f", p - length, v);
  SetString(&result, text);
}

void NewNumberHook(RValue* out, const RValue* value) {
  // The constructor takes a mutable argument array, hence the copy. It also keeps the value intact
  // if out and value are the same cell, since out is released before the new object is stored.
  RValue copy(*value);
  JS_NewNumberObject(*out, nullptr, nullptr, 1, &copy);
}

double FromBits(uint64_t bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

void JS_NewNumberObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double value = 0;
  if (argc > 0) {
    RValue n;
    n.kind = KIND_UNSET;
    // The argument is converted before result is touched. An answer other than JS_OK leaves the
    // value at 0.
    if (F_JS_ToNumber(&n, &args[0], false) == JS_OK) value = NumberOf(&n);
  }
  VXObjectBase* o = JS_NewStandardObject();
  SetObjectValue(&result, o);
  RootGuard root(o);
  // JS_InitNumberObject must have run by now, since it sets JS_NumberPrototype.
  JS_SetPrototype(o, JS_NumberPrototype);
  o->className = "Number";
  // PrimitiveOf reads this cell back. With no attribute bits set, JS_Put and JS_DeleteProperty
  // both refuse to change it.
  o->AddValue("[[PrimitiveValue]]", RValue(value), 0);
}

void JS_InitNumberObject() {
  VXObjectBase* proto = JS_NewStandardObject();
  GC_AddRootObject(proto);
  JS_NumberPrototype = proto;
  proto->className = "Number";
  // The prototype is itself a Number object with the value 0, so the methods below also work when
  // called on it directly.
  proto->AddValue("[[PrimitiveValue]]", RValue(0.0), 0);
  JS_AddMethod(proto, "toString", NumberToStringRoutine, 0);
  JS_AddMethod(proto, "toLocaleString", NumberToLocaleStringRoutine, 0);
  JS_AddMethod(proto, "valueOf", NumberValueOfRoutine, 0);
  JS_AddMethod(proto, "toFixed", ToFixedRoutine, 1);
  JS_AddMethod(proto, "toExponential", ToExponentialRoutine, 1);
  JS_AddMethod(proto, "toPrecision", ToPrecisionRoutine, 1);

  CScriptRef* constructor = JS_NewBuiltinFunction(NumberCall, 0, false);
  // A plain call of Number runs NumberCall and yields a primitive, while construction goes through
  // this hook and yields a wrapper object.
  constructor->constructHook = NumberConstruct;
  JS_SetPrototype(constructor, JS_FunctionPrototype);
  const struct {
    const char* name;
    uint64_t bits;
  } constants[] = {
      {"MAX_VALUE", 0x7FEFFFFFFFFFFFFFull},
      {"MIN_VALUE", 0x1ull},
      {"NaN", 0x7FFFFFFFFFFFFFFFull},
      {"NEGATIVE_INFINITY", 0xFFF0000000000000ull},
      {"POSITIVE_INFINITY", 0x7FF0000000000000ull},
  };
  for (const auto& c : constants) constructor->AddValue(c.name, RValue(FromBits(c.bits)), 0);
  // The constructor reaches the prototype through this internal slot, and the next line links the
  // prototype back to the constructor.
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, JS_ATTR_METHOD);
  proto->AddObject("constructor", constructor, 0);
  if (GlobalObject) GlobalObject->AddObject("Number", constructor, 0);
  // Other parts of the layer can create wrappers through this table without calling this module by
  // name.
  JS_StandardObjects.newNumberObject = NewNumberHook;
}
