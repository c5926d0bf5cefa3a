// Conversions of values to numbers, truth values, pointers and text, with their errors.
#include "core/value_convert.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/value_text.h"
#include "vm/runtime_error.h"
#include "vm/vm_hooks.h"

// Values are turned into numbers, truth values, pointers and text by two families of functions
// that switch on the value's kind. The RValue_To functions take one value and throw a general
// message, while the VXGet functions read an argument by position, are stricter about strings and
// name the running builtin when they refuse. Both bring doubles to integers through the Double
// helpers, whose results are defined for out-of-range and NaN input. Text made for an argument
// lives in a scratch area until that is reset, and the last function unpacks interpreter stack
// slots into values.
const void* VX_CurrentBuiltin = nullptr;

namespace {

// The current builtin pointer is read as the text of its name.
const char* BuiltinName() {
  return VX_CurrentBuiltin ? static_cast<const char*>(VX_CurrentBuiltin) : "";
}

const char* StringText(const RValue* v) {
  return v->str ? v->str->text : nullptr;
}

// The length of the longest leading decimal number (with leading white space), or 0.
size_t DecimalPrefix(const char* s) {
  // " -12.5e3x" gives 8, "5." gives 2, and "." gives 0 because at least one digit is needed on
  // either side of the point.
  size_t i = 0;
  while (isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (s[i] == '.') {
    size_t j = i + 1;
    size_t fraction = 0;
    while (isdigit(static_cast<unsigned char>(s[j]))) ++j, ++fraction;
    if (digits + fraction > 0) {
      i = j;
      digits += fraction;
    }
  }
  if (digits == 0) return 0;
  if (s[i] == 'e' || s[i] == 'E') {
    size_t j = i + 1;
    // The exponent counts only when a digit follows, so "2em" stops after the 2.
    if (s[j] == '+' || s[j] == '-') ++j;
    if (isdigit(static_cast<unsigned char>(s[j]))) {
      while (isdigit(static_cast<unsigned char>(s[j]))) ++j;
      i = j;
    }
  }
  return i;
}

bool ObjectNumber(const RValue* v, double* out) {
  *out = NAN;
  // The output is already NaN at this point, so callers may ignore the result: a null object or a
  // missing hook simply reads as NaN.
  return VM_Hooks.objectToNumber && v->obj && VM_Hooks.objectToNumber(v->obj, out);
}

double ObjectNumberOrNaN(const RValue* v) {
  double d;
  ObjectNumber(v, &d);
  return d;
}

// Rule A: a digit first, or "-" and a digit. Rule B: a digit first.
bool NumericTextA(const char* t) {
  // Only VXGetFloat uses this rule, so "-5" is accepted there and refused by the other number
  // readers, which use rule B.
  if (!t || !*t) return false;
  if (isdigit(static_cast<unsigned char>(t[0]))) return true;
  return t[0] == '-' && isdigit(static_cast<unsigned char>(t[1]));
}
bool NumericTextB(const char* t) {
  return t && isdigit(static_cast<unsigned char>(t[0]));
}

// Never returns, which lets the readers end with this call and no return value. Arguments are
// counted from 1 in the message.
[[noreturn]] void Refuse(const RValue* args, int i, const char* expecting) {
  VM_ThrowError("%s argument %d incorrect type (%s) expecting a %s", BuiltinName(), i + 1,
                RValue_KindName(&args[i]), expecting);
}

// Negative numbers wrap through 32 bits (-1 gives 4294967295) and large ones keep the low 32 bits
// of their 64-bit value (5000000000 gives 705032704). NaN fails both comparisons and ends as 0.
uint32_t RuleU(double d) {
  if (d < 0) return static_cast<uint32_t>(Double_TruncInt32(d));
  if (d < 4294967296.0) return static_cast<uint32_t>(d);
  return static_cast<uint32_t>(Double_TruncInt64(d));
}

}  // namespace

int32_t Double_TruncInt32(double d) {
  // The negated test also catches NaN. Casting such a double directly would be undefined
  // behaviour, so NaN and numbers out of range on either side all give INT32_MIN.
  if (!(d > -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Unlike truncation, this clamps to the nearer limit: 3e9 gives INT32_MAX, and NaN gives 0.
int32_t Double_SaturateInt32(double d) {
  if (d != d) return 0;
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

// Rounds towards minus infinity, so -1.5 gives -2 where truncation gives -1.
int32_t Double_FloorInt32(double d) {
  return Double_SaturateInt32(std::floor(d));
}

// Follows the current rounding mode; in the default one ties go to the even number, so 2.5 gives 2
// and 3.5 gives 4.
int32_t Double_RoundInt32(double d) {
  return Double_SaturateInt32(std::nearbyint(d));
}

int64_t Double_TruncInt64(double d) {
  // The upper bound is 2 to the power 63, which a double holds exactly; INT64_MAX itself has no
  // exact double.
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

static int32_t Low32(int64_t v) {
  // Drops the high half: 4294967297 gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// ---- parsers ------------------------------------------------------------------------

bool String_ParseDouble(const char* text, double* out) {
  // Text after the number is ignored, so "12px" gives 12. On failure the output is left untouched.
  size_t n = text ? DecimalPrefix(text) : 0;
  if (n == 0) return false;
  // strtod sees only the decimal prefix, as it would otherwise also accept hexadecimal, "inf" and
  // "nan"; "0x10" therefore parses as 0.
  std::string prefix(text, n);
  *out = strtod(prefix.c_str(), nullptr);
  return true;
}

bool String_ParseInt64(const char* text, int64_t* out) {
  if (!text) return false;
  char* end = nullptr;
  long long v = strtoll(text, &end, 10);
  // An unmoved end pointer means no digits were found. Numbers too large for 64 bits are clamped
  // by strtoll, and "12.9" stops at 12.
  if (end == text) return false;
  *out = v;
  return true;
}

bool String_ParseInt32(const char* text, int32_t* out) {
  int64_t v;
  if (!String_ParseInt64(text, &v)) return false;
  // A long is 32 bits wide in this runtime's integer parse: out-of-range texts clamp.
  *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return true;
}

bool String_ParseBool(const char* text, bool* out) {
  if (!text) return false;
  // Numbers are tried first, with anything above 0.5 true, so "0.5" is false and "1abc" is true.
  // The two words must match the whole text, without surrounding spaces.
  double d;
  if (String_ParseDouble(text, &d)) {
    *out = d > 0.5;
    return true;
  }
  if (strcasecmp(text, "true") == 0) {
    *out = true;
    return true;
  }
  if (strcasecmp(text, "false") == 0) {
    *out = false;
    return true;
  }
  return false;
}

// Unlike String_ParseDouble, the whole trimmed text must be a number: "12px" gives NaN, while
// null, empty and blank texts give 0.
double String_ToNumberECMA(const char* text) {
  if (!text) return 0.0;
  const char* s = text;
  while (*s && isspace(static_cast<unsigned char>(*s))) ++s;
  const char* e = s + strlen(s);
  while (e > s && isspace(static_cast<unsigned char>(e[-1]))) --e;
  std::string t(s, static_cast<size_t>(e - s));
  if (t.empty()) return 0.0;
  if (t == "Infinity" || t == "+Infinity") return INFINITY;
  if (t == "-Infinity") return -INFINITY;
  // Hexadecimal takes no sign. A bare "0x" is too short for this branch and ends as NaN below,
  // since its decimal prefix is just "0".
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    double v = 0;
    for (size_t i = 2; i < t.size(); ++i) {
      int c = static_cast<unsigned char>(t[i]);
      if (!isxdigit(c)) return NAN;
      // Collected in a double, so long digit runs lose precision instead of wrapping; "0x1F" gives
      // 31.
      v = v * 16 + (isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10));
    }
    return v;
  }
  size_t n = DecimalPrefix(t.c_str());
  if (n != t.size() || isspace(static_cast<unsigned char>(t[0]))) return NAN;
  return strtod(t.c_str(), nullptr);
}

// ---- conversions --------------------------------------------------------------------

double RValue_ToReal(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return v->val;
    case KIND_STRING: {
      if (!v->str) return 0.0;
      double d;
      if (!String_ParseDouble(StringText(v), &d)) {
        VM_ThrowError("unable to convert string \"%s\" to number",
                      StringText(v) ? StringText(v) : "");
      }
      return d;
    }
    case KIND_ARRAY:
      VM_ThrowError("REAL argument is array");
    case KIND_PTR:
      return static_cast<double>(reinterpret_cast<intptr_t>(v->ptr));
    case KIND_INT32:
      return v->v32;
    case KIND_UNDEFINED:
      VM_ThrowError("REAL argument is undefined");
    case KIND_OBJECT: {
      // The object's number is wrapped in a value and converted again by the number case; an
      // object without one gives NaN.
      RValue n(ObjectNumberOrNaN(v));
      return RValue_ToReal(&n);
    }
    case KIND_INT64:
      return static_cast<double>(v->v64);
    case KIND_UNSET:
      VM_ThrowError("REAL argument is unset");
    default:
      VM_ThrowError("REAL argument incorrect type %d", v->Kind());
  }
}

// Numbers out of range give INT32_MIN, strings are clamped by their parser, and integers and
// pointers keep their low 32 bits.
int32_t RValue_ToInt32(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return Double_TruncInt32(v->val);
    case KIND_STRING: {
      if (!v->str) return 0;
      int32_t i;
      if (!String_ParseInt32(StringText(v), &i)) {
        VM_ThrowError("unable to convert string \"%s\" to integer",
                      StringText(v) ? StringText(v) : "");
      }
      return i;
    }
    case KIND_ARRAY:
      VM_ThrowError("I32 argument is array");
    case KIND_UNDEFINED:
      VM_ThrowError("I32 argument is undefined");
    case KIND_UNSET:
      VM_ThrowError("I32 argument is unset");
    case KIND_PTR:
    case KIND_INT32:
    case KIND_INT64:
      return Low32(v->v64);
    case KIND_OBJECT: {
      // An object without a number arrives as NaN and so gives INT32_MIN.
      RValue n(ObjectNumberOrNaN(v));
      return RValue_ToInt32(&n);
    }
    default:
      VM_ThrowError("I32 argument incorrect type %d", v->Kind());
  }
}

// As in the 32-bit version, NaN and numbers out of range give the smallest integer, here
// INT64_MIN.
int64_t RValue_ToInt64(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return Double_TruncInt64(v->val);
    case KIND_STRING: {
      if (!v->str) return 0;
      int64_t i;
      if (!String_ParseInt64(StringText(v), &i)) {
        VM_ThrowError("unable to convert string \"%s\" to int64",
                      StringText(v) ? StringText(v) : "");
      }
      return i;
    }
    case KIND_ARRAY:
      VM_ThrowError("INT64 argument is array");
    case KIND_UNDEFINED:
      VM_ThrowError("I64 argument is undefined");
    case KIND_UNSET:
      VM_ThrowError("I64 argument is unset");
    case KIND_PTR:
      return reinterpret_cast<intptr_t>(v->ptr);
    case KIND_INT32:
      return v->v32;
    case KIND_OBJECT: {
      RValue n(ObjectNumberOrNaN(v));
      return RValue_ToInt64(&n);
    }
    case KIND_INT64:
      return v->v64;
    default:
      VM_ThrowError("I64 argument incorrect type %d", v->Kind());
  }
}

// Numbers are true only above 0.5, so 0.5 and all negative ones are false. Undefined is false
// here, although the numeric conversions throw on it.
bool RValue_ToBool(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return v->val > 0.5;
    case KIND_STRING: {
      if (!v->str) return false;
      bool b;
      if (!String_ParseBool(StringText(v), &b)) {
        VM_ThrowError("unable to convert string \"%s\" to bool",
                      StringText(v) ? StringText(v) : "");
      }
      return b;
    }
    case KIND_ARRAY:
      VM_ThrowError("bool argument is array");
    case KIND_PTR:
      VM_ThrowError("bool argument is ptr");
    case KIND_UNSET:
      VM_ThrowError("bool argument is unset");
    case KIND_UNDEFINED:
      return false;
    case KIND_OBJECT:
      // Only the pointer counts; the object's number is not asked for.
      return v->obj != nullptr;
    case KIND_INT32:
      return v->v32 >= 1;
    case KIND_INT64:
      return v->v64 > 0;
    default:
      VM_ThrowError("bool argument incorrect type %d", v->Kind());
  }
}

uintptr_t RValue_ToPtr(const RValue* v) {
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return static_cast<uintptr_t>(Double_TruncInt64(v->val));
    case KIND_STRING: {
      const char* t = v->str ? StringText(v) : nullptr;
      if (!t) return 0;
      const char* p = t;
      // Strings are read as hexadecimal with or without the prefix, so "10" gives 16. One
      // character that is no hexadecimal digit makes the whole result 0, without an error.
      if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
      uintptr_t value = 0;
      for (; *p; ++p) {
        int c = static_cast<unsigned char>(*p);
        if (!isxdigit(c)) return 0;
        value = value * 16 + static_cast<uintptr_t>(isdigit(c) ? c - '0' : tolower(c) - 'a' + 10);
      }
      return value;
    }
    case KIND_ARRAY:
      VM_ThrowError("PTR argument is array");
    case KIND_UNDEFINED:
      VM_ThrowError("PTR argument is undefined");
    case KIND_UNSET:
      VM_ThrowError("PTR argument is unset");
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_INT64:
      return static_cast<uintptr_t>(v->v64);
    case KIND_INT32:
      // Widened without sign: -1 gives 4294967295, not a pointer with all bits set.
      return static_cast<uint32_t>(v->v32);
    default:
      VM_ThrowError("PTR argument incorrect type %d", v->Kind());
  }
}

// ---- argument readers ---------------------------------------------------------------

bool VXGetBool(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_NUMBER:
      return v->val > 0.5;
    case KIND_BOOL:
      // A bool is true for anything but zero, while a plain number must exceed 0.5: 0.3 is true as
      // a bool and false as a number. Strings are refused here.
      return v->val != 0.0;
    case KIND_OBJECT:
      return v->obj != nullptr;
    case KIND_INT32:
      return v->v32 > 0;
    case KIND_INT64:
      return v->v64 > 0;
    case KIND_UNDEFINED:
      return false;
    default:
      Refuse(args, i, "Boolean (VXGB)");
  }
}

float VXGetFloat(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return static_cast<float>(v->val);
    case KIND_STRING:
      // Text that fails the rule leaves the switch and reaches the refusal at the end; the other
      // readers work the same way.
      if (NumericTextA(StringText(v)))
        return static_cast<float>(String_ToNumberECMA(StringText(v)));
      break;
    case KIND_OBJECT:
      return static_cast<float>(ObjectNumberOrNaN(v));
    case KIND_INT32:
      return static_cast<float>(v->v32);
    case KIND_INT64:
      return static_cast<float>(static_cast<double>(v->v64));
    default:
      break;
  }
  Refuse(args, i, "Number (VXGF)");
}

int32_t VXGetInt32(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      // Going through 64 bits keeps the low half, so 4294967297.0 gives 1, where RValue_ToInt32
      // gives INT32_MIN.
      return Low32(Double_TruncInt64(v->val));
    case KIND_STRING:
      if (NumericTextB(StringText(v))) {
        double d = String_ToNumberECMA(StringText(v));
        // "12px" starts with a digit and passes the first test, but is no number as a whole, so it
        // is caught here.
        if (std::isnan(d)) {
          VM_ThrowError(
              "%s argument %d unable to convert to integer from provided string (%s), result is "
              "nan",
              BuiltinName(), i + 1, StringText(v));
        }
        return Low32(Double_TruncInt64(d));
      }
      break;
    case KIND_OBJECT: {
      double d = ObjectNumberOrNaN(v);
      // Objects without a number throw here, whereas VXGetInt64 and VXGetReal let the NaN through
      // their conversion.
      if (std::isnan(d)) {
        VM_ThrowError("%s argument %d unable to convert to integer, result is nan", BuiltinName(),
                      i + 1);
      }
      return Low32(Double_TruncInt64(d));
    }
    case KIND_INT32:
      return v->v32;
    case KIND_INT64:
      return Low32(v->v64);
    default:
      break;
  }
  Refuse(args, i, "Number (VXGI32)");
}

int64_t VXGetInt64(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return Double_TruncInt64(v->val);
    case KIND_STRING:
      if (NumericTextB(StringText(v))) return Double_TruncInt64(String_ToNumberECMA(StringText(v)));
      break;
    case KIND_OBJECT:
      // NaN becomes INT64_MIN without an error.
      return Double_TruncInt64(ObjectNumberOrNaN(v));
    case KIND_INT32:
      return v->v32;
    case KIND_INT64:
      return v->v64;
    default:
      break;
  }
  Refuse(args, i, "Number");
}

// Pointers keep their full width, but numbers are brought to 32 bits first. Bools, strings and
// objects are refused.
intptr_t VXGetPtrOrInt(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_NUMBER:
      return Double_TruncInt32(v->val);
    case KIND_INT32:
      return v->v32;
    case KIND_INT64:
      return Low32(v->v64);
    case KIND_PTR:
      return reinterpret_cast<intptr_t>(v->ptr);
    default:
      break;
  }
  Refuse(args, i, "Number or Pointer");
}

double VXGetReal(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return v->val;
    case KIND_STRING:
      // Rule B looks only at the first character, so "5x" gets past it and returns NaN.
      if (NumericTextB(StringText(v))) return String_ToNumberECMA(StringText(v));
      break;
    case KIND_OBJECT:
      return ObjectNumberOrNaN(v);
    case KIND_INT32:
      return v->v32;
    case KIND_INT64:
      return static_cast<double>(v->v64);
    default:
      break;
  }
  Refuse(args, i, "Number (VXGR)");
}

uint32_t VXGetUint32(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      // The same wrapping rule serves numbers, strings and objects, so -1 gives 4294967295
      // whichever of them holds it, except that a string starting with "-" is refused.
      return RuleU(v->val);
    case KIND_STRING:
      if (NumericTextB(StringText(v))) return RuleU(String_ToNumberECMA(StringText(v)));
      break;
    case KIND_OBJECT:
      return RuleU(ObjectNumberOrNaN(v));
    case KIND_INT32:
      return static_cast<uint32_t>(v->v32);
    case KIND_INT64:
      return static_cast<uint32_t>(v->v64);
    default:
      break;
  }
  Refuse(args, i, "Number (VXGU32)");
}

// A string argument returns the value's own text, which lasts only as long as the value keeps it.
// Other kinds return a scratch copy that lasts until StringScratch_Reset.
const char* VXGetString(RValue* args, int i) {
  const RValue* v = &args[i];
  switch (v->Kind()) {
    case KIND_STRING: {
      const char* t = StringText(v);
      return t ? t : "";
    }
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64: {
      uint32_t capacity = 16;
      char* base = static_cast<char*>(VXAlloc(capacity));
      // Starts as an empty text with the cursor on its terminator.
      base[0] = 0;
      char* cursor = base;
      try {
        RValue_AppendText(cursor, base, capacity, v);
      } catch (...) {
        // The working buffer belongs to this function, so it is freed before the error travels on.
        VXFree(base);
        throw;
      }
      // The cursor stands on the terminator, and the 1 includes it in the copy.
      size_t n = static_cast<size_t>(cursor - base) + 1;
      char* copy = static_cast<char*>(StringScratch_Alloc(static_cast<uint32_t>(n)));
      memcpy(copy, base, n);
      VXFree(base);
      return copy;
    }
    default:
      break;
  }
  Refuse(args, i, "String (VXGS)");
}

// ---- scratch area -------------------------------------------------------------------
// Blocks are added, never moved, so texts handed out stay valid until the reset.

namespace {
// `top` counts the bytes already handed out and never exceeds `capacity`, so their difference is
// the free room.
struct ScratchBlock {
  char* base;
  uint32_t top;
  uint32_t capacity;
};
std::vector<ScratchBlock>& Scratch() {
  // Lives for the whole process, like the blocks it holds.
  static auto* blocks = new std::vector<ScratchBlock>();
  return *blocks;
}
}  // namespace

// Only the last block is tried; room left in earlier ones stays unused until the reset. Results
// start at any byte offset, since nothing is rounded up, which suits text but not types that need
// alignment.
void* StringScratch_Alloc(uint32_t n) {
  auto& blocks = Scratch();
  if (blocks.empty() || blocks.back().capacity - blocks.back().top < n) {
    uint32_t capacity = blocks.empty() ? 1024 : blocks.back().capacity;
    // Each new block is half as large again as the last one, or as the request if that is larger.
    // The first holds 1536 bytes for a small request; one for 2000 bytes makes it 3001.
    uint64_t wanted = static_cast<uint64_t>(capacity) * 3 / 2;
    uint64_t atLeast = static_cast<uint64_t>(n) * 3 / 2 + 1;
    uint32_t size = static_cast<uint32_t>(wanted > atLeast ? wanted : atLeast);
    char* base =
        static_cast<char*>(MemoryManager_Alloc(size, "Platform\\MemoryManager", 73, false));
    blocks.push_back({base, 0, size});
  }
  ScratchBlock& b = blocks.back();
  void* result = b.base + b.top;
  b.top += n;
  return result;
}

// Every text handed out before this call becomes invalid, so no caller may still hold one.
void StringScratch_Reset() {
  auto& blocks = Scratch();
  if (blocks.size() > 1) {
    // Keep one block as large as the area had grown, so it only grows.
    uint32_t total = 0;
    for (auto& b : blocks) {
      // Blocks of 1536 and 3001 bytes are replaced by a single one of 4537, so the same load next
      // time fits without a new block.
      total += b.capacity;
      MemoryManager_Free(b.base);
    }
    blocks.clear();
    char* base =
        static_cast<char*>(MemoryManager_Alloc(total, "Platform\\MemoryManager", 73, false));
    blocks.push_back({base, 0, total});
    return;
  }
  // With a single block, only its fill mark goes back and the memory is reused; with none, nothing
  // happens.
  for (auto& b : blocks) b.top = 0;
}

// ---- interpreter stack slots --------------------------------------------------------

uint8_t* VM_PopTypedValue(RValue* dest, int slotType, uint8_t* slot) {
  switch (slotType) {
    case 0: {
      double d;
      // Slots can be 4 bytes wide, so an 8-byte one need not be aligned for a double; memcpy reads
      // it from any address.
      memcpy(&d, slot, 8);
      dest->val = d;
      dest->kind = KIND_NUMBER;
      return slot + 8;
    }
    case 1: {
      float f;
      memcpy(&f, slot, 4);
      dest->val = f;
      dest->kind = KIND_NUMBER;
      return slot + 4;
    }
    case 2: {
      int32_t v;
      memcpy(&v, slot, 4);
      // Integer slots become ordinary numbers, not the integer kinds.
      dest->val = v;
      dest->kind = KIND_NUMBER;
      return slot + 4;
    }
    case 3: {
      int64_t v;
      memcpy(&v, slot, 8);
      // Integers beyond 2 to the power 53 may be rounded here.
      dest->val = static_cast<double>(v);
      dest->kind = KIND_NUMBER;
      return slot + 8;
    }
    case 4: {
      int32_t v;
      memcpy(&v, slot, 4);
      dest->val = v;
      dest->kind = KIND_BOOL;
      return slot + 4;
    }
    case 5:
      // The bytes are moved as they are and no reference is counted, so what the slot held now
      // belongs to `dest`.
      memcpy(static_cast<void*>(dest), slot, sizeof(RValue));
      return slot + sizeof(RValue);
    case 6: {
      // A string slot holds a record pointer: pointer-sized on this platform.
      RefString* record;
      memcpy(&record, slot, sizeof(record));
      // As with a whole value, the reference passes from the slot to `dest` without being counted
      // again.
      dest->str = record;
      dest->kind = KIND_STRING;
      return slot + sizeof(record);
    }
    case 9:
      // An undefined value takes no room on the stack, so the slot address is returned unchanged.
      dest->v64 = 0;
      dest->kind = KIND_UNDEFINED;
      return slot;
    default:
      // Other slot types leave both the value and the stack position as they were.
      return slot;
  }
}
