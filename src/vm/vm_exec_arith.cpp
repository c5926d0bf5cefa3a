// Arithmetic, logic and comparison instructions: the engine's typed arithmetic on
// stack slots (mode 0) and the ECMAScript-style operators on full values (modes 1, 2).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/string_builder.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "vm/interp_internal.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"
#include "vm/vm_verify.h"

namespace {

// The kind an operand or a result has after it is read. It decides which of the fields d, i, l or
// the text is valid. E_BAD means that no kind has been settled yet.
enum Eff : int { E_D = 0, E_I = 2, E_L = 3, E_B = 4, E_S = 6, E_BAD = -1 };

// Just the field that belongs to type is meaningful. A bool sits in i as 0 or 1, and l stays 0 for
// an int32, so mixed arithmetic goes through AsD, AsL and AsI instead of reading fields directly.
struct Operand {
  int type = E_BAD;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  const char* s = nullptr;            // string text (borrowed from the slot)
  const RefString* record = nullptr;  // its record, which knows the length
};

// op.s and op.record point into value, so value must not be freed until Compute is done with the
// operand. Compute may change op, for example when text is parsed, but value keeps the string.
struct Popped {
  RValue value;  // what the slot held (released by the caller)
  Operand op;
};

// Reads one popped slot into an operand; the variable kinds map as the arithmetic
// expects. On a bad kind the message goes to the fatal-error path and false is given.
// Both operands are popped before either is read, so that an error on the first still
// gives the second back (their values release themselves as the error leaves).
bool ReadOperand(uint32_t declared, Popped* out, const char* who, int side, VMExecFrame* frame) {
  const RValue& v = out->value;
  Operand& o = out->op;
  const char* problem = nullptr;
  switch (v.Kind()) {
    case KIND_NUMBER:
      // A number popped from a slot declared bool counts as a bool, so 2.5 becomes 1.
      o.type = declared == VM_TYPE_BOOL ? E_B : E_D;
      o.d = v.val;
      if (o.type == E_B) o.i = v.val != 0 ? 1 : 0;
      break;
    case KIND_BOOL:
      // A bool held in a variable acts as a double. Adding two variables that hold true gives 2,
      // while adding two slots declared bool is refused in Compute.
      if (declared == VM_TYPE_BOOL) {
        o.type = E_B;
        o.i = v.val != 0 ? 1 : 0;
      } else {
        o.type = E_D;
        o.d = v.val;
      }
      break;
    case KIND_STRING:
      o.type = E_S;
      // A missing record or text reads as empty text, so the parsers get a valid pointer. The
      // record itself may still be null.
      o.s = v.str && v.str->text ? v.str->text : "";
      o.record = v.str;
      break;
    case KIND_INT32:
      o.type = E_I;
      o.i = v.v32;
      break;
    case KIND_INT64:
      o.type = E_L;
      o.l = v.v64;
      break;
    case KIND_ARRAY:
      problem = "illegal array use";
      break;
    case KIND_PTR:
      problem = "illegal pointer use";
      break;
    case KIND_UNDEFINED:
      problem = "undefined value";
      break;
    default:
      problem = "Malformed variable";
      break;
  }
  // The declared type is checked last and replaces an earlier message. A float slot is refused
  // here even though its value was read, because the two-operand instructions do not take floats,
  // while Unary does.
  if (declared == VM_TYPE_FLOAT || declared > VM_TYPE_STRING) problem = "Malformed variable";
  if (problem) {
    // DoMul passes an empty name, so its messages carry neither name nor side.
    if (who[0])
      VM_FatalError(frame, "%s :%d: %s", who, side, problem);
    else
      VM_FatalError(frame, "%s", problem);
    return false;
  }
  return true;
}

// Parses a string operand as a number (the general rule of the instructions).
bool ParseStringOperand(Operand* o, const char* who, VMExecFrame* frame) {
  double d;
  if (!String_ParseDouble(o->s, &d)) {
    bool raised = false;
    // An ordinary error leaves the function from here. Only a VMSuppressedError is caught; the
    // failure is then reported through VM_FatalError, and the caller gets false.
    try {
      VM_ThrowError("unable to convert string \"%s\" to float", o->s);
    } catch (const VMSuppressedError&) {
      raised = true;
    }
    if (raised) VM_FatalError(frame, "%s :: Execution Engine - Cannot operate on string type", who);
    return false;
  }
  // Only the operand changes kind. The popped value still owns its string and is freed by the
  // caller as usual.
  o->type = E_D;
  o->d = d;
  return true;
}

// The default branch reads i, which serves int32 and bool. A string must have been parsed before
// this point, as it would read as 0. An int64 beyond 2^53 may lose its low digits here.
double AsD(const Operand& o) {
  switch (o.type) {
    case E_D:
      return o.d;
    case E_L:
      return double(o.l);
    default:
      return double(o.i);
  }
}
int64_t AsL(const Operand& o) {
  switch (o.type) {
    case E_D:
      return Double_TruncInt64(o.d);
    case E_L:
      return o.l;
    default:
      return o.i;
  }
}
// An int64 keeps its low 32 bits, so 4294967297 gives 1.
int32_t AsI(const Operand& o) {
  switch (o.type) {
    case E_D:
      return Double_TruncInt32(o.d);
    case E_L:
      return int32_t(o.l);
    default:
      return o.i;
  }
}
// Bools are left out on purpose: Compute has to accept, convert or refuse them before it asks for
// a numeric type.
bool IsNum(int t) {
  return t == E_D || t == E_I || t == E_L;
}

// For E_S the string belongs to text until PushResult hands it to the stack. For the other kinds
// text plays no part.
struct Result {
  int type = E_BAD;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RValue text;  // E_S
};

// Pushes a result: a full value when either declared type was a variable, else a slot
// of the result's own type.
uint8_t* PushResult(uint8_t* sp, Result& r, bool asVariable) {
  if (asVariable) {
    // The stack grows downwards, so sp is lowered first and the value is written at the new top.
    sp -= sizeof(RValue);
    VMSlot v(sp);
    // The slot is raw stack memory, and the cases below write just the kind and one payload field,
    // so flags and payload are cleared first.
    v->flags = 0;
    v->v64 = 0;
    switch (r.type) {
      case E_D:
        v->kind = KIND_NUMBER;
        v->val = r.d;
        break;
      case E_I:
        v->kind = KIND_INT32;
        v->v32 = r.i;
        break;
      case E_L:
        v->kind = KIND_INT64;
        v->v64 = r.l;
        break;
      case E_B:
        v->kind = KIND_BOOL;
        v->val = r.i ? 1.0 : 0.0;
        break;
      case E_S:
        // The value is moved as raw bytes, with no change to the reference count. Marking r.text
        // undefined gives up its claim, so the string keeps one owner.
        memcpy(static_cast<void*>(static_cast<RValue*>(v)), &r.text, sizeof(RValue));
        r.text.kind = KIND_UNDEFINED;
        break;
      default:
        v->kind = KIND_UNDEFINED;
    }
    return sp;
  }
  // The sizes here must agree with the types that SlotTypeOf reports: 8 bytes for double, int64
  // and string, 4 for int32 and bool. Code after the instruction finds the next slot by them.
  switch (r.type) {
    case E_D:
      sp -= 8;
      memcpy(sp, &r.d, 8);
      break;
    case E_L:
      sp -= 8;
      memcpy(sp, &r.l, 8);
      break;
    case E_I:
    case E_B:
      sp -= 4;
      VM_PutInt32(sp, r.i);
      break;
    case E_S: {
      RefString* record = r.text.str;
      // The reference passes from r.text to the bare pointer on the stack, so the count stays as
      // it is.
      r.text.kind = KIND_UNDEFINED;
      sp -= sizeof(RefString*);
      memcpy(sp, &record, sizeof(record));
      break;
    }
    default:
      break;
  }
  return sp;
}

// The numeric values index the tables in OpName and OpSymbol, so a new operation needs an entry at
// the same position in both. Compute, StaticResult, ModeES and MaxModeOf also choose by it.
enum class Op { kAdd, kSub, kMul, kDiv, kRem, kMod, kAnd, kOr, kXor, kShl, kShr };

const char* OpName(Op op) {
  static const char* const kNames[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod",
                                       "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};
  return kNames[int(op)];
}

// The wider kind wins: double over int64 over int32, so int32 with int64 gives int64. It is meant
// for numeric operands, as other kinds would fall through to int32.
int NumericType(const Operand& a, const Operand& b) {
  if (a.type == E_D || b.type == E_D) return E_D;
  if (a.type == E_L || b.type == E_L) return E_L;
  return E_I;
}

// The engine's arithmetic on two resolved operands. False: execution error (reported).
bool Compute(Op op, uint32_t word, Operand& a, Operand& b, Result& r, VMExecFrame* frame) {
  const char* who = OpName(op);
  // Strings take part only where the operation gives them a meaning.
  if (op == Op::kAdd) {
    // The two records are joined directly, so their lengths need not be measured again. The result
    // is a new string owned by r.text.
    if (a.type == E_S && b.type == E_S) {
      r.type = E_S;
      RValue_Free(&r.text);
      r.text.str = String_Concatenate(a.record, b.record);
      r.text.kind = KIND_STRING;
      return true;
    }
    // With a number on the left, text on the right is parsed: 5 + "7" gives 12. Text on the left
    // with a number on the right is not converted and fails at the numeric check below.
    if (b.type == E_S && IsNum(a.type)) {
      if (a.type == E_D) {
        if (!ParseStringOperand(&b, who, frame)) return false;
      } else {
        int64_t n = 0;
        if (!String_ParseInt64(b.s, &n)) {
          VM_ThrowError("unable to convert string \"%s\" to float", b.s);
        }
        // The parsed integer takes the kind of the left side, so the sum does too. An int32 on the
        // left keeps just the low 32 bits of the parsed value. Both fields are filled, so the
        // accessors work for either kind.
        b.type = a.type == E_I ? E_I : E_L;
        b.i = int32_t(n);
        b.l = n;
      }
    }
  } else if (op == Op::kMul) {
    // A number times a string repeats the text, with the count cut to a whole number: 2.9 * "ab"
    // repeats twice. The number must be on the left and be a double or int32; other pairings with
    // text fail at the numeric check.
    if (b.type == E_S && (a.type == E_D || a.type == E_I)) {
      RValue count(a.type == E_D ? std::trunc(a.d) : double(a.i));
      RValue text;
      RValue_SetString(&text, b.s);
      // count goes in as the number and comes back holding the repeated string. Its bytes are then
      // moved to r.text, and count is marked undefined so that the string is not owned twice.
      RValue_RepeatString(&count, &text);
      RValue_Free(&text);
      r.type = E_S;
      memcpy(static_cast<void*>(&r.text), &count, sizeof(RValue));
      count.kind = KIND_UNDEFINED;
      return true;
    }
  } else {
    // For the remaining operations text becomes a double, and so does the result: "7" - 2 gives
    // the double 5 even when 2 is an int32.
    if (a.type == E_S && !ParseStringOperand(&a, who, frame)) return false;
    if (b.type == E_S && !ParseStringOperand(&b, who, frame)) return false;
  }
  const bool logic = op == Op::kAnd || op == Op::kOr || op == Op::kXor;
  if (a.type == E_B || b.type == E_B) {
    // Two bools give a bool for and, or and xor. Arithmetic and shifts on bools are refused below.
    if (logic && a.type == E_B && b.type == E_B) {
      r.type = E_B;
      const bool x = a.i != 0, y = b.i != 0;
      r.i = op == Op::kAnd ? (x && y) : op == Op::kOr ? (x || y) : (x != y);
      return true;
    }
    // And/or may pair a bool with a double. The bool becomes the integer 0 or 1 and the result is
    // a double: true and 6.0 gives 1 & 6, which is 0. A bool with an int32 or int64 is refused,
    // and so is xor of a bool with a double.
    if ((op == Op::kAnd || op == Op::kOr) &&
        ((a.type == E_B && b.type == E_D) || (a.type == E_D && b.type == E_B))) {
      Operand& bo = a.type == E_B ? a : b;
      bo.type = E_I;
      if (op == Op::kOr) bo.i = bo.i == 1 ? 1 : 0;
    } else {
      VM_FatalError(frame, "%s :: Execution Error", op == Op::kSub ? "DoSub:" : who);
      return false;
    }
  }
  if (!IsNum(a.type) || !IsNum(b.type)) {
    if (op == Op::kSub)
      VM_FatalError(frame, "DoSub:: Execution Error");
    else
      VM_FatalError(frame, "%s :: Execution Error", who);
    return false;
  }
  const int t = NumericType(a, b);
  // The type is set before any check that can fail. After a suppressed divide by zero the caller
  // can still push a zero of the right size.
  r.type = t;
  switch (op) {
    case Op::kAdd:
    case Op::kSub:
    case Op::kMul:
      if (t == E_D) {
        const double x = AsD(a), y = AsD(b);
        r.d = op == Op::kAdd ? x + y : op == Op::kSub ? x - y : x * y;
      } else if (t == E_L) {
        // Unsigned arithmetic makes overflow wrap around, whereas signed overflow is undefined in
        // C++.
        const uint64_t x = uint64_t(AsL(a)), y = uint64_t(AsL(b));
        r.l = int64_t(op == Op::kAdd ? x + y : op == Op::kSub ? x - y : x * y);
      } else {
        // The same wrap in 32 bits: 2147483647 + 1 gives -2147483648. The sum is not widened to
        // int64.
        const uint32_t x = uint32_t(a.i), y = uint32_t(b.i);
        r.i = int32_t(op == Op::kAdd ? x + y : op == Op::kSub ? x - y : x * y);
      }
      return true;
    case Op::kDiv:
      // Division by zero is not an error for doubles: 1.0 / 0.0 gives infinity and 0.0 / 0.0 gives
      // NaN. Only the integer kinds are checked below.
      if (t == E_D) {
        r.d = AsD(a) / AsD(b);
        return true;
      }
      // When t is int64 the divisor may itself be an int32, so it is read through AsL, not from l.
      if (t == E_L ? AsL(b) == 0 : b.i == 0) {
        r.type = t;
        VM_FatalError(frame, "DoDiv :: Divide by zero");
        return false;
      }
      // The one quotient that overflows wraps around, as the other integer results do.
      if (t == E_L) {
        const int64_t x = AsL(a), y = AsL(b);
        r.l = (y == -1) ? int64_t(0 - uint64_t(x)) : x / y;
      } else {
        r.i = (b.i == -1) ? int32_t(0 - uint32_t(a.i)) : a.i / b.i;
      }
      return true;
    // This gives the whole quotient, not what is left over: 7 and 2 give 3, while kMod gives 1. An
    // int32 on the left with an int32 or double on the right works in 32 bits, the other pairs in
    // 64.
    case Op::kRem: {
      const bool narrow = (a.type == E_I && (b.type == E_I || b.type == E_D));
      const int64_t x = narrow ? AsI(a) : AsL(a);
      const int64_t y = narrow ? AsI(b) : AsL(b);
      // The test comes after truncation, so a divisor of 0.5 counts as zero and raises.
      if (y == 0) {
        VM_FatalError(frame, "DoRem :: Divide by zero");
        return false;
      }
      // The quotient is formed in 64 bits. For int32 operands -2147483648 / -1 is 2147483648 here,
      // and the narrowing below wraps it back to -2147483648.
      const int64_t q = (y == -1) ? int64_t(0 - uint64_t(x)) : x / y;
      if (t == E_D)
        r.d = double(narrow ? int32_t(q) : q);
      else if (t == E_L)
        r.l = q;
      else
        r.i = int32_t(q);
      return true;
    }
    case Op::kMod:
      if (t == E_D) {
        const double y = AsD(b);
        // A divisor closer to zero than 1e-10 is treated as zero, unlike in kDiv, where doubles
        // are not checked. Otherwise fmod gives the sign of the left side: -7 mod 3 is -1.
        if (std::fabs(y) < 1e-10) {
          VM_FatalError(frame, "DoMod :: Divide by zero");
          return false;
        }
        r.d = std::fmod(AsD(a), y);
        return true;
      }
      if (t == E_L ? AsL(b) == 0 : b.i == 0) {
        VM_FatalError(frame, "DoMod :: Divide by zero");
        return false;
      }
      // Taking the lowest integer modulo -1 overflows just as the division does. The remainder by
      // -1 is 0 for every value, so it is given directly.
      if (t == E_L) {
        const int64_t y = AsL(b);
        r.l = y == -1 ? 0 : AsL(a) % y;
      } else {
        r.i = b.i == -1 ? 0 : a.i % b.i;
      }
      return true;
    case Op::kAnd:
    case Op::kOr:
    case Op::kXor: {
      // Doubles are cut to whole numbers and the result goes back to a double: 6.7 & 3.0 gives
      // 2.0. Widening an int32 copies its sign, so its low 32 bits come out the same.
      const int64_t x = AsL(a), y = AsL(b);
      const int64_t v = op == Op::kAnd ? (x & y) : op == Op::kOr ? (x | y) : (x ^ y);
      if (t == E_D)
        r.d = double(v);
      else if (t == E_L)
        r.l = v;
      else
        r.i = int32_t(v);
      return true;
    }
    case Op::kShl:
    case Op::kShr: {
      // The left side sets the width, except that a double count forces 64 bits. An int32 1
      // shifted left by int32 33 uses count 1 and gives 2; shifted by 33.0 it gives 8589934592.
      const bool wide = a.type != E_I || b.type == E_D;
      // Bit 15 of the instruction word asks a right shift to clear the top bit of its result. Left
      // shifts ignore the bit.
      const bool clearTop = op == Op::kShr && (word & 0x8000);
      if (!wide) {
        // C++ leaves a shift by 32 or more undefined for this width, so only the low five bits of
        // the count are used.
        const uint32_t count = uint32_t(AsL(b)) & 31;
        int32_t v = op == Op::kShl ? int32_t(uint32_t(a.i) << count) : (a.i >> count);
        if (clearTop) v &= 0x7FFFFFFF;
        if (t == E_I)
          r.i = v;
        else if (t == E_L)
          r.l = v;
        else
          r.d = v;
        return true;
      }
      // The count is its low byte, and 64 or more is handled explicitly because C++ does not
      // define it. A count of -1 becomes 255: a left shift gives 0, a right shift 0 or -1 by sign.
      // A count of 256 becomes 0 and shifts nothing.
      const uint32_t count = uint32_t(AsL(b)) & 0xFF;
      const int64_t x = AsL(a);
      int64_t v;
      if (op == Op::kShl)
        v = count >= 64 ? 0 : int64_t(uint64_t(x) << count);
      else
        v = count >= 64 ? (x < 0 ? -1 : 0) : (x >> count);
      if (clearTop) v &= INT64_MAX;
      if (t == E_D)
        r.d = double(v);
      else if (t == E_L)
        r.l = v;
      else
        r.i = int32_t(v);
      return true;
    }
  }
  return false;
}

// ---- ECMAScript-style operators -------------------------------------------------------

bool ToNumberES(const RValue& v, double* out) {
  // False means that the value has no number form, and out must not be read then. The callers
  // raise their own message, which can name the operator and side.
  switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      *out = v.val;
      return true;
    case KIND_INT32:
      *out = v.v32;
      return true;
    case KIND_INT64:
      *out = double(v.v64);
      return true;
    case KIND_STRING:
      *out = String_ToNumberECMA(v.str && v.str->text ? v.str->text : "");
      return true;
    // Undefined becomes NaN but null becomes 0, so undefined + 1 is NaN and null + 1 is 1.
    case KIND_UNDEFINED:
      *out = NAN;
      return true;
    case KIND_NULL:
      *out = 0;
      return true;
    case KIND_OBJECT:
      // Objects convert only through the installed hook. Without a hook the conversion fails, as
      // it does for a null object.
      return v.obj && VM_Hooks.objectToNumber && VM_Hooks.objectToNumber(v.obj, out);
    default:
      return false;
  }
}

// Wraps the whole part modulo 2^32 and reads it as signed: 4294967295 gives -1. A negative
// remainder is lifted into range first, so -1 becomes 4294967295 and then -1 again. The reduction
// also keeps the integer cast within range; NaN and infinities give 0.
int32_t ToInt32ES(double d) {
  if (!std::isfinite(d)) return 0;
  const double m = std::fmod(std::trunc(d), 4294967296.0);
  return int32_t(uint32_t(int64_t(m < 0 ? m + 4294967296.0 : m)));
}

// Text is true unless it is empty, so "0" is true. NaN is false. Kinds not listed, such as objects
// and arrays, are true whatever they hold.
bool ToBooleanES(const RValue& v) {
  switch (v.Kind()) {
    case KIND_NUMBER:
      return v.val != 0 && !std::isnan(v.val);
    case KIND_BOOL:
      return v.val != 0;
    case KIND_INT32:
      return v.v32 != 0;
    case KIND_INT64:
      return v.v64 != 0;
    case KIND_STRING:
      return v.str && v.str->text && v.str->text[0];
    case KIND_UNDEFINED:
    case KIND_NULL:
    case KIND_UNSET:
      return false;
    default:
      return true;
  }
}

// Used for joining text with + and for the key of the 'in' test. The kinds with a fixed spelling
// are answered first; numbers and the rest take the StringBuilder's format.
std::string ToStringES(const RValue& v) {
  if (v.Kind() == KIND_STRING) return v.str && v.str->text ? v.str->text : "";
  if (v.Kind() == KIND_UNDEFINED) return "undefined";
  if (v.Kind() == KIND_NULL) return "null";
  if (v.Kind() == KIND_BOOL) return v.val != 0 ? "true" : "false";
  StringBuilder sb;
  sb.AppendValue(v);
  return sb.CStr();
}

// The destructor frees both operands on every way out, including the throws in ModeES and SetES,
// so those functions need no cleanup of their own.
struct TwoValues {
  RValue left, right;
  ~TwoValues() {
    RValue_Free(&left);
    RValue_Free(&right);
  }
};

// The right operand was pushed last and lies on top, described by the first type field. It has to
// come off first, because its declared type tells how far sp moves to reach the left one.
uint8_t* PopTwo(uint32_t word, uint8_t* sp, TwoValues* t) {
  sp = VM_PopAsValue(&t->right, VM_Type1(word), sp);
  sp = VM_PopAsValue(&t->left, VM_Type2(word), sp);
  return sp;
}

uint8_t* PushNumber(uint8_t* sp, double d) {
  sp -= sizeof(RValue);
  VM_PutValue(sp, KIND_NUMBER, d);
  return sp;
}

// Comparisons and logical not leave a 4-byte bool, not a full value. VM_OperatorResultType reports
// them as such.
uint8_t* PushBool4(uint8_t* sp, bool b) {
  sp -= 4;
  VM_PutInt32(sp, b ? 1 : 0);
  return sp;
}

// The entry for kRem only keeps the table aligned, since MaxModeOf gives it no mode that leads to
// ModeES.
const char* OpSymbol(Op op) {
  static const char* const kSymbols[] = {"+", "-", "*", "/", "%", "%", "&", "|", "^", "<<", ">>"};
  return kSymbols[int(op)];
}

// Modes 1 and 2 differ just for kAdd: mode 1 may join text, mode 2 always adds numbers. The result
// is a full value in both.
uint8_t* ModeES(Op op, int mode, uint32_t word, uint8_t* sp) {
  TwoValues t;
  sp = PopTwo(word, sp, &t);
  const char* sym = OpSymbol(op);
  // An unset operand is a variable that was not found, which is a reference error and not a failed
  // conversion. It is therefore tested before any conversion, left side first.
  if (t.left.Kind() == KIND_UNSET) {
    if (op == Op::kMul) VM_ThrowReferenceError("could not find lhs variable on multiply");
    if (op == Op::kDiv) VM_ThrowReferenceError("could not find lhs variable on div");
    if (op == Op::kMod) VM_ThrowReferenceError("could not find lhs variable on mod");
    VM_ThrowReferenceError(mode == 1 && op == Op::kAdd
                               ? "could not find variable before '%s' operator"
                               : "could not find variable before '%s'",
                           sym);
  }
  if (t.right.Kind() == KIND_UNSET) {
    if (op == Op::kMul) VM_ThrowReferenceError("could not find lhs variable on multiply");
    if (op == Op::kDiv) VM_ThrowReferenceError("could not find lhs variable on div");
    if (op == Op::kMod) VM_ThrowReferenceError("could not find lhs variable on mod");
    VM_ThrowReferenceError(mode == 1 && op == Op::kAdd
                               ? "could not find variable after '%s' operator"
                               : "could not find variable after '%s'",
                           sym);
  }
  if (op == Op::kAdd && mode == 1) {
    const bool objectLeft = t.left.Kind() == KIND_OBJECT,
               objectRight = t.right.Kind() == KIND_OBJECT;
    // One string or object is enough to turn + into joining: "1" + 2 gives "12". Without either it
    // is numeric, so true + 1 gives 2.
    if (t.left.Kind() == KIND_STRING || t.right.Kind() == KIND_STRING || objectLeft ||
        objectRight) {
      std::string text = ToStringES(t.left) + ToStringES(t.right);
      sp -= sizeof(RValue);
      VMSlot v(sp);
      // The slot holds leftover stack bytes, so it is made a valid undefined value before
      // RValue_SetString receives it.
      v->kind = KIND_UNDEFINED;
      v->flags = 0;
      RValue_SetString(v, text.c_str());
      return sp;
    }
  }
  double x, y;
  // Left is converted before right, which matters because an object's conversion goes through a
  // hook.
  if (!ToNumberES(t.left, &x))
    VM_ThrowTypeError("Could not convert left-hand-side of %s operator to a number", sym);
  if (!ToNumberES(t.right, &y))
    VM_ThrowTypeError("Could not convert right-hand-side of %s operator to a number", sym);
  double r = 0;
  switch (op) {
    case Op::kAdd:
      r = x + y;
      break;
    case Op::kSub:
      r = x - y;
      break;
    case Op::kMul:
      r = x * y;
      break;
    case Op::kDiv:
      r = x / y;
      break;
    case Op::kMod:
      // NaN, a zero divisor and an infinite left side give NaN. An infinite divisor returns the
      // left side: 5 % infinity is 5. The sign follows the left side.
      if (std::isnan(x) || std::isnan(y) || y == 0 || std::isinf(x))
        r = NAN;
      else if (std::isinf(y) || x == 0)
        r = x;
      else
        r = std::fmod(x, y);
      break;
    case Op::kAnd:
      r = ToInt32ES(x) & ToInt32ES(y);
      break;
    case Op::kOr:
      r = ToInt32ES(x) | ToInt32ES(y);
      break;
    case Op::kXor:
      r = ToInt32ES(x) ^ ToInt32ES(y);
      break;
    case Op::kShl:
      // The shift is done unsigned, because shifting a negative signed number left is not defined
      // in all C++ versions. The count uses its low five bits, so 1 << 33 gives 2.
      r = int32_t(uint32_t(ToInt32ES(x)) << (uint32_t(ToInt32ES(y)) & 31));
      break;
    case Op::kShr:
      // With bit 15 set the value is shifted as unsigned, filling with zeros: -1 by 0 gives
      // 4294967295. Storing r as a double keeps such results positive.
      if (word & 0x8000)
        r = uint32_t(ToInt32ES(x)) >> (uint32_t(ToInt32ES(y)) & 31);
      else
        r = ToInt32ES(x) >> (uint32_t(ToInt32ES(y)) & 31);
      break;
    default:
      break;
  }
  return PushNumber(sp, r);
}

// The highest mode in which an operation takes the ECMAScript route. A higher mode falls back to
// the engine's arithmetic without an error. Binary and VM_OperatorResultType both ask here, so
// that they agree on the route.
int MaxModeOf(Op op) {
  switch (op) {
    case Op::kAdd:
    case Op::kAnd:
    case Op::kOr:
    case Op::kXor:
    case Op::kShl:
    case Op::kShr:
      return 2;
    case Op::kRem:
      return 0;
    default:
      return 1;
  }
}

uint8_t* Binary(Op op, uint32_t word, uint8_t* sp, VMExecFrame* frame) {
  const int mode = int((word >> 8) & 0xF);
  // Two plain numbers in variables: the common case of untyped code.
  if ((word & 0x00FF0F00u) == 0x00550000u && (op == Op::kAdd || op == Op::kSub || op == Op::kMul)) {
    // The word only says that both slots are variables in mode 0, so the kinds still have to be
    // checked. Any other kind takes the general path.
    if (VM_KindAt(sp) == KIND_NUMBER && VM_KindAt(sp + sizeof(RValue)) == KIND_NUMBER) {
      double x, y;
      memcpy(&y, sp + offsetof(RValue, val), sizeof(double));
      memcpy(&x, sp + sizeof(RValue) + offsetof(RValue, val), sizeof(double));
      // The left operand lies deeper and is overwritten with the result, so sp rises by one slot
      // only. Numbers own nothing, so there is nothing to release.
      VM_PutValue(sp + sizeof(RValue), KIND_NUMBER,
                  op == Op::kAdd   ? x + y
                  : op == Op::kSub ? x - y
                                   : x * y);
      return sp + sizeof(RValue);
    }
  }
  if (mode >= 1 && mode <= MaxModeOf(op)) return ModeES(op, mode, word, sp);
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  Popped right, left;
  const char* who = op == Op::kMul ? "" : OpName(op);
  sp = VM_PopAsValue(&right.value, t1, sp);
  sp = VM_PopAsValue(&left.value, t2, sp);
  // Sides count from the top of the stack: side 1 in a message is the right operand. If it is bad,
  // the left one is not read at all.
  const bool ok = ReadOperand(t1, &right, who, 1, frame) && ReadOperand(t2, &left, who, 2, frame);
  if (!ok) {
    // Only reached while errors are suppressed: the code has been stopped.
    RValue_Free(&right.value);
    RValue_Free(&left.value);
    return sp;
  }
  Result r;
  bool computed;
  try {
    computed = Compute(op, word, left.op, right.op, r, frame);
  } catch (...) {
    // The operands left the stack with this instruction: an error releases them here.
    RValue_Free(&right.value);
    RValue_Free(&left.value);
    throw;
  }
  RValue_Free(&right.value);
  RValue_Free(&left.value);
  if (!computed) {
    // Divide by zero while suppressed still leaves a result of the integer kind.
    if (r.type == E_BAD) r.type = E_I;
  }
  // A variable on either side forces a full value even if both held an int32. The size of the
  // result can then be known from the instruction alone, without the values.
  return PushResult(sp, r, t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE);
}

// The engine's arithmetic on declared types alone: the type of the result Compute gives
// two operands of these types, or E_BAD when it raises whatever their values. Follows
// Compute step by step (strings, then bools, then the numeric type).
int StaticResult(Op op, int a, int b) {
  // a is the left side and b the right. Errors that depend on the values, such as text that does
  // not parse or a zero divisor, are not reflected here.
  if (a == E_BAD || b == E_BAD) return E_BAD;
  if (op == Op::kAdd) {
    if (a == E_S && b == E_S) return E_S;
    // Text added to a number takes the kind of that number, as in Compute.
    if (b == E_S && IsNum(a)) b = a == E_D ? E_D : a == E_I ? E_I : E_L;
  } else if (op == Op::kMul) {
    if (b == E_S && (a == E_D || a == E_I)) return E_S;
  } else {
    if (a == E_S) a = E_D;
    if (b == E_S) b = E_D;
  }
  if (a == E_B || b == E_B) {
    const bool logic = op == Op::kAnd || op == Op::kOr || op == Op::kXor;
    if (logic && a == E_B && b == E_B) return E_B;
    // Compute turns the bool into an int32, and paired with a double that gives a double.
    if ((op == Op::kAnd || op == Op::kOr) && ((a == E_B && b == E_D) || (a == E_D && b == E_B)))
      return E_D;
    return E_BAD;
  }
  if (!IsNum(a) || !IsNum(b)) return E_BAD;
  if (a == E_D || b == E_D) return E_D;
  if (a == E_L || b == E_L) return E_L;
  return E_I;
}

// The operand kind ReadOperand gives a slot of the declared type (E_BAD: it raises).
int DeclaredOperand(uint32_t type) {
  // Variables land in the default case too, since their kind is known only at run time.
  // VM_OperatorResultType answers for them before it asks here.
  switch (type) {
    case VM_TYPE_DOUBLE:
      return E_D;
    case VM_TYPE_INT32:
      return E_I;
    case VM_TYPE_INT64:
      return E_L;
    case VM_TYPE_BOOL:
      return E_B;
    case VM_TYPE_STRING:
      return E_S;
    default:
      return E_BAD;
  }
}

// The inverse of DeclaredOperand for the five kinds it knows. -1 stands for no result type.
int SlotTypeOf(int eff) {
  switch (eff) {
    case E_D:
      return VM_TYPE_DOUBLE;
    case E_L:
      return VM_TYPE_INT64;
    case E_I:
      return VM_TYPE_INT32;
    case E_B:
      return VM_TYPE_BOOL;
    case E_S:
      return VM_TYPE_STRING;
    default:
      return -1;
  }
}

}  // namespace

// The handlers from here to DoShr only pick the operation. Each returns the new stack top, and the
// third argument is not used.
uint8_t* DoAdd(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kAdd, w, sp, f);
}
uint8_t* DoSub(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kSub, w, sp, f);
}
uint8_t* DoMul(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kMul, w, sp, f);
}
uint8_t* DoDiv(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kDiv, w, sp, f);
}
uint8_t* DoRem(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kRem, w, sp, f);
}
uint8_t* DoMod(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kMod, w, sp, f);
}
uint8_t* DoAnd(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kAnd, w, sp, f);
}
uint8_t* DoOr(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kOr, w, sp, f);
}
uint8_t* DoXor(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kXor, w, sp, f);
}
uint8_t* DoShl(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kShl, w, sp, f);
}
uint8_t* DoShr(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Binary(Op::kShr, w, sp, f);
}

// Tells from the instruction word alone what type the handler leaves on the stack, or -1 when it
// gives none. It has to change together with Binary, Unary and DoSet, or the reported slot size no
// longer fits the real one.
int VM_OperatorResultType(uint32_t word) {
  // Indexed by opcode minus 8, so opcode 8 is kMul and 16 is kXor. The order is that of the
  // opcodes, not of the Op enum.
  static const Op kBinary[] = {Op::kMul, Op::kDiv, Op::kRem, Op::kMod, Op::kAdd,
                               Op::kSub, Op::kAnd, Op::kOr,  Op::kXor};
  const uint32_t opcode = (word >> 24) & 0x1F;
  const int mode = int((word >> 8) & 0xF);
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  auto taken = [](uint32_t t) { return t <= VM_TYPE_STRING; };
  if (opcode == 21) {  // set: the truth as a 4-byte bool, or kind 0 that always raises
    if (!taken(t1) || !taken(t2)) return -1;
    return mode == 0 ? -1 : int(VM_TYPE_BOOL);
  }
  if (opcode == 17 || opcode == 18) {
    if (!taken(t1)) return -1;
    // These modes push a full number, except opcode 18 in mode 1, the logical not, which pushes a
    // 4-byte bool.
    if (mode == 1 || mode == 2)
      return opcode == 18 && mode == 1 ? int(VM_TYPE_BOOL) : int(VM_TYPE_VARIABLE);
    if (t1 == VM_TYPE_STRING) return VM_TYPE_DOUBLE;  // the parsed text, in the same slot
    // In mode 0 Unary rewrites the slot in place, so the type stays as declared.
    return int(t1);
  }
  Op op;
  if (opcode >= 8 && opcode <= 16)
    op = kBinary[opcode - 8];
  else if (opcode == 19)
    op = Op::kShl;
  else if (opcode == 20)
    op = Op::kShr;
  else
    return -1;
  if (!taken(t1) || !taken(t2)) return -1;
  if (mode >= 1 && mode <= MaxModeOf(op)) return VM_TYPE_VARIABLE;
  // This precedes the variable rule because ReadOperand refuses a float whatever the other side
  // is.
  if (t1 == VM_TYPE_FLOAT || t2 == VM_TYPE_FLOAT) return -1;
  if (t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) return VM_TYPE_VARIABLE;
  // The first type field belongs to the right operand, so t2 is passed first as the left side.
  return SlotTypeOf(StaticResult(op, DeclaredOperand(t2), DeclaredOperand(t1)));
}

// ---- Unary --------------------------------------------------------------------------

namespace {

// Modes 1 and 2 pop the operand and push a new result. Mode 0 changes the slot in place and
// returns sp unmoved, which works because no result differs in size from its operand.
uint8_t* Unary(bool negate, uint32_t word, uint8_t* sp, VMExecFrame* frame) {
  const int mode = int((word >> 8) & 0xF);
  const uint32_t type = VM_Type1(word);
  const char* who = negate ? "DoNeg" : "DoNot";
  if (mode == 1 || mode == 2) {
    RValue v;
    sp = VM_PopAsValue(&v, type, sp);
    if (v.Kind() == KIND_UNSET) {
      VM_ThrowReferenceError("%s", negate
                                       ? (mode == 1 ? "could not find lhs variable in unary-"
                                                    : "could not find lhs variable in unary - #2")
                                       : (mode == 1 ? "could not find lhs variable in logical not"
                                                    : "could not find lhs variable in binary not"));
    }
    if (!negate && mode == 1) {
      const bool b = ToBooleanES(v);
      RValue_Free(&v);
      return PushBool4(sp, !b);
    }
    double d;
    const bool ok = ToNumberES(v, &d);
    // Freed before the throw below, which would leave the function without reaching a later
    // release.
    RValue_Free(&v);
    if (!ok)
      VM_ThrowTypeError("%s", negate ? "Unary - could not convert expr to a number"
                                     : "Unary ~ could not convert expr to a number");
    // Mode 1 changes the sign; mode 2 gives the converted number as it is.
    if (negate) return PushNumber(sp, mode == 1 ? -d : d);
    return PushNumber(sp, double(~ToInt32ES(d)));
  }
  switch (type) {
    case VM_TYPE_DOUBLE: {
      double d;
      // Copied with memcpy because int32 and bool slots take 4 bytes, so an 8-byte value may not
      // be aligned for a direct read.
      memcpy(&d, sp, 8);
      // Not cuts the number to an integer, flips its bits and converts back: 5.7 becomes 5 and
      // then -6.
      d = negate ? -d : double(~Double_TruncInt64(d));
      memcpy(sp, &d, 8);
      return sp;
    }
    case VM_TYPE_FLOAT: {
      float f;
      memcpy(&f, sp, 4);
      f = negate ? -f : float(~Double_TruncInt32(f));
      memcpy(sp, &f, 4);
      return sp;
    }
    case VM_TYPE_INT32:
      // Negating through unsigned keeps -2147483648 defined: it wraps to itself.
      VM_PutInt32(sp, negate ? int32_t(0 - uint32_t(VM_Int32At(sp))) : ~VM_Int32At(sp));
      return sp;
    // Not swaps 0 and 1 here instead of flipping bits, because ~1 is -2, which would still count
    // as true.
    case VM_TYPE_BOOL:
      VM_PutInt32(sp,
                  negate ? int32_t(0 - uint32_t(VM_Int32At(sp))) : (VM_Int32At(sp) == 0 ? 1 : 0));
      return sp;
    case VM_TYPE_INT64: {
      int64_t l;
      memcpy(&l, sp, 8);
      l = negate ? int64_t(0 - uint64_t(l)) : ~l;
      memcpy(sp, &l, 8);
      return sp;
    }
    case VM_TYPE_STRING:
    case VM_TYPE_VARIABLE: {
      RValue parsed;
      double d = 0;
      bool fromString = false;
      if (type == VM_TYPE_STRING) {
        RefString* record;
        memcpy(&record, sp, sizeof(record));
        if (!String_ParseDouble(record && record->text ? record->text : "", &d)) {
          // The operand is this routine's: given back before the error leaves it.
          if (record) record->DecRef();
          // The reference is gone, so the slot is cleared to leave no stale pointer on the stack.
          memset(sp, 0, sizeof(record));
          VM_FatalError(frame, "%s :: Execution Engine - Cannot operate on string type", who);
          return sp;
        }
        // Released only now, because the parse above read the record's text.
        if (record) record->DecRef();
        d = negate ? -d : double(~Double_TruncInt64(d));
        memcpy(sp, &d, 8);  // the string slot becomes a double of the same size
        static_assert(sizeof(RefString*) == 8, "string slots are 8 bytes here");
        return sp;
      }
      VMSlot v(sp);
      // A kind this routine cannot take: the operand is given back before the error.
      auto refuse = [&](const char* message) {
        VM_ReleaseSlot(v);
        VM_FatalError(frame, "%s", message);
        return sp;
      };
      switch (v->Kind()) {
        case KIND_NUMBER:
        case KIND_BOOL:
          if (negate) {
            v->val = -v->val;
          } else {
            // Flipping the bits of a bool gives -1 or -2, which is no longer a truth value, so the
            // kind becomes a number.
            v->val = double(~Double_TruncInt64(v->val));
            v->kind = KIND_NUMBER;
          }
          return sp;
        case KIND_INT32:
          v->v32 = negate ? int32_t(0 - uint32_t(v->v32)) : ~v->v32;
          return sp;
        case KIND_INT64:
          v->v64 = negate ? int64_t(0 - uint64_t(v->v64)) : ~v->v64;
          return sp;
        case KIND_STRING:
          fromString = String_ParseDouble(RValue_GetStringOrEmpty(v), &d);
          if (!fromString)
            return refuse(negate ? "DoNeg :: Execution Engine - Cannot operate on string type"
                                 : "DoNot :: Execution Engine - Cannot operate on string type");
          // The parsed number is already in d, so the string can be released before the slot is
          // reused for the result.
          RValue_Free(v);
          v->kind = KIND_NUMBER;
          v->flags = 0;
          v->val = negate ? -d : double(~Double_TruncInt64(d));
          return sp;
        case KIND_ARRAY:
          return refuse(negate ? "DoNeg :1: illegal array use" : "DoNot :: illegal array use");
        case KIND_PTR:
          return refuse(negate ? "DoNeg :1: illegal pointer use" : "DoNot :: Malformed variable");
        case KIND_UNDEFINED:
          return refuse(negate ? "DoNeg :1: undefined value" : "DoNot :: Malformed variable");
        default:
          return refuse(negate ? "DoNeg :1: Malformed variable" : "DoNot :: Malformed variable");
      }
    }
    default:
      VM_FatalError(frame, "%s :: Execution Error", who);
      return sp;
  }
}

}  // namespace

uint8_t* DoNeg(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Unary(true, w, sp, f);
}
uint8_t* DoNot(uint32_t w, uint8_t* sp, uint8_t*, VMExecFrame* f) {
  return Unary(false, w, sp, f);
}

// ---- Comparison -----------------------------------------------------------------------

namespace {

// For numbers and bools both d and l are filled, and for the other kinds except text just l is. A
// mixed comparison can thus take l for any side that is not a double. array remembers that an E_I
// is really an array, which has no order.
struct CmpOperand {
  int type = E_BAD;  // E_D, E_I (also pointers, objects, arrays), E_L, E_B, E_S, or 9 undefined
  double d = 0;
  int64_t l = 0;
  const char* s = nullptr;
  bool array = false;
};
constexpr int E_UNDEF = 9;

// As ReadOperand: the value has been popped, with the other operand's.
bool ReadCmp(uint32_t declared, const RValue* held, CmpOperand* o, int side, VMExecFrame* frame) {
  const RValue& v = *held;
  switch (v.Kind()) {
    case KIND_NUMBER:
      o->type = declared == VM_TYPE_BOOL ? E_B : E_D;
      o->d = v.val;
      o->l = Double_TruncInt64(v.val);
      return true;
    case KIND_BOOL:
      // As in ReadOperand, a bool held in a variable compares as a double, and one in a declared
      // bool slot as a bool.
      o->type = declared == VM_TYPE_BOOL ? E_B : E_D;
      o->d = v.val;
      o->l = v.val != 0;
      return true;
    case KIND_STRING:
      o->type = E_S;
      o->s = v.str && v.str->text ? v.str->text : nullptr;
      return true;
    case KIND_INT32:
      o->type = E_I;
      o->l = v.v32;
      return true;
    case KIND_INT64:
      o->type = E_L;
      o->l = v.v64;
      return true;
    case KIND_PTR:
    case KIND_OBJECT:
      o->type = E_I;
      o->l = int32_t(uint32_t(uintptr_t(v.ptr)));
      return true;
    case KIND_ARRAY:
      o->type = E_I;
      o->array = true;
      o->l = int32_t(uint32_t(uintptr_t(v.ptr)));
      return true;
    case KIND_UNDEFINED:
      o->type = E_UNDEF;
      // The payload of an undefined value is kept, because CompareEngine compares two undefined
      // values by it.
      o->l = v.v32;
      return true;
    default:
      VM_FatalError(frame, "DoSet :%d: Malformed variable", side);
      return false;
  }
}

// Differences of up to 1e-05 count as equal, so 1.0 and 1.000005 are equal and neither is less.
// NaN would come out as 0, that is equal, so the caller has to filter it first.
int SignOfDifference(double d) {
  const double eps = 1e-05;
  if (d < -eps) return -1;
  if (d > eps) return 1;
  return 0;
}

// Orders by bytes, so "Z" comes before "a" and "10" before "9". A null text counts as empty, and
// the result is brought to -1, 0 or 1.
int CompareTexts(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  const int c = strcmp(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The engine's own comparison (kinds 1-6): true or false.
bool CompareEngine(int kind, CmpOperand& a, CmpOperand& b, VMExecFrame* frame) {
  // Arrays can be tested for equality (3) and inequality (4), but not ordered.
  if ((a.array || b.array) && kind != 3 && kind != 4) {
    VM_FatalError(frame, "illegal array use");
    return false;
  }
  auto numeric = [](int t) { return t == E_D || t == E_I || t == E_L || t == E_B; };
  if (numeric(a.type) && numeric(b.type)) {
    double diff;
    if (a.type == E_D && b.type == E_D) {
      diff = a.d - b.d;
      // Two infinities of the same sign subtract to NaN but must compare as equal. With opposite
      // signs the difference is infinite and keeps its sign.
      if (std::isnan(diff) && std::isinf(a.d) && std::isinf(b.d)) diff = 0;
    } else if (a.type == E_D || b.type == E_D) {
      const double x = a.type == E_D ? a.d : double(a.l);
      const double y = b.type == E_D ? b.d : double(b.l);
      diff = x - y;
      // With a bool on one side only the whole part of the difference counts: true against 1.9
      // gives -0.9, cut to 0, so they are equal.
      if (a.type == E_B || b.type == E_B) diff = std::trunc(diff);
    } else {
      // Integers are subtracted as integers, since converting first would make 2^53 and 2^53 + 1
      // equal.
      diff = double(int64_t(uint64_t(a.l) - uint64_t(b.l)));
    }
    // NaN is unequal to everything and has no order, so only kind 4 holds.
    if (std::isnan(diff)) return kind == 4;
    return VM_CompareKindHolds(kind, SignOfDifference(diff));
  }
  if (a.type == E_S && b.type == E_S) return VM_CompareKindHolds(kind, CompareTexts(a.s, b.s));
  if ((a.type == E_B && b.type == E_S) || (a.type == E_S && b.type == E_B)) {
    CmpOperand& text = a.type == E_S ? a : b;
    bool parsed = false;
    // Text that is not a bool is merely unequal when testing kinds 3 and 4, but cannot be ordered,
    // so the other kinds raise.
    if (!String_ParseBool(text.s ? text.s : "", &parsed)) {
      if (kind != 3 && kind != 4)
        VM_ThrowError("unable to convert string \"%s\" to bool", text.s ? text.s : "");
      return kind == 4;
    }
    const int64_t x = a.type == E_B ? a.l : parsed, y = b.type == E_B ? b.l : parsed;
    return VM_CompareKindHolds(kind, x < y ? -1 : x > y ? 1 : 0);
  }
  if (a.type == E_UNDEF && b.type == E_UNDEF) {
    const int32_t x = int32_t(a.l), y = int32_t(b.l);
    return VM_CompareKindHolds(kind, x < y ? -1 : x > y ? 1 : 0);
  }
  // What remains are kinds with no common ground, such as a number and a string. 12 and "12" are
  // unequal here, and an ordering gives false without an error.
  return kind == 4;
}

// ECMAScript abstract relational comparison: -1 undefined (NaN), 0 false, 1 true.
int LessES(const RValue& x, const RValue& y) {
  // Two strings compare by bytes and not as numbers, so "10" is less than "9". If only one is a
  // string, both sides are converted to numbers.
  if (x.Kind() == KIND_STRING && y.Kind() == KIND_STRING)
    return CompareTexts(RValue_GetString(&x), RValue_GetString(&y)) < 0 ? 1 : 0;
  double a, b;
  if (!ToNumberES(x, &a) || !ToNumberES(y, &b))
    VM_ThrowTypeError("Could not convert operand of comparison");
  if (std::isnan(a) || std::isnan(b)) return -1;
  return a < b ? 1 : 0;
}

bool ArithIsNumberKind(uint32_t k) {
  return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64;
}

bool StrictEqualES(const RValue& x, const RValue& y) {
  const uint32_t kx = x.Kind(), ky = y.Kind();
  // Numbers are equal across their storage kinds, so int32 1 strictly equals the double 1. Bools
  // are not number kinds, so true is not strictly equal to 1.
  if (ArithIsNumberKind(kx) && ArithIsNumberKind(ky)) {
    double a, b;
    // The results can be ignored, because ToNumberES succeeds for each of the three number kinds.
    ToNumberES(x, &a);
    ToNumberES(y, &b);
    return a == b;
  }
  if (kx != ky) return false;
  switch (kx) {
    case KIND_UNDEFINED:
    case KIND_NULL:
      return true;
    case KIND_BOOL:
      return (x.val != 0) == (y.val != 0);
    case KIND_STRING:
      return CompareTexts(RValue_GetString(&x), RValue_GetString(&y)) == 0;
    // Objects, arrays and the rest are equal only when they are the same pointer.
    default:
      return x.ptr == y.ptr;
  }
}

bool LooseEqualES(const RValue& x, const RValue& y) {
  const uint32_t kx = x.Kind(), ky = y.Kind();
  const bool nullish_x = kx == KIND_UNDEFINED || kx == KIND_NULL;
  const bool nullish_y = ky == KIND_UNDEFINED || ky == KIND_NULL;
  // Undefined and null equal each other and nothing else, so null == 0 is false although null
  // converts to 0.
  if (nullish_x || nullish_y) return nullish_x && nullish_y;
  // Values of one kind need no conversion, so two strings compare as text and two objects by
  // identity.
  if (kx == ky || (ArithIsNumberKind(kx) && ArithIsNumberKind(ky))) return StrictEqualES(x, y);
  // Without a conversion hook an object cannot become a number. Comparing it with another kind
  // then gives false instead of raising the type error below.
  if ((kx == KIND_OBJECT) != (ky == KIND_OBJECT) && (kx == KIND_OBJECT || ky == KIND_OBJECT) &&
      !VM_Hooks.objectToNumber)
    return false;
  double a, b;
  if (!ToNumberES(x, &a)) VM_ThrowTypeError("Failed to convert left-hand-side of == to a number.");
  if (!ToNumberES(y, &b)) VM_ThrowTypeError("Failed to convert right-hand-side of == to a number.");
  return a == b;
}

bool HasPropertyES(VXObjectBase* object, const char* name) {
  const VariableId id = Code_Variable_Find(name);
  // A name without a variable id cannot have a cell in any object, so the chain need not be
  // walked.
  if (id < 0) return false;
  for (VXObjectBase* o = object; o; o = o->prototype) {
    RValue* cell = o->GetValueCellIfExists(id);
    // A cell that exists but is unset counts as absent, and the search goes on through the
    // prototypes.
    if (cell && cell->Kind() != KIND_UNSET) return true;
  }
  return false;
}

// Handles kinds 7 to 15: less, greater, less or equal, greater or equal, 'in', loose equal and
// unequal, strict equal and unequal. The result is a 4-byte bool.
uint8_t* SetES(int kind, uint32_t word, uint8_t* sp) {
  TwoValues t;
  sp = PopTwo(word, sp, &t);
  const bool unsetL = t.left.Kind() == KIND_UNSET, unsetR = t.right.Kind() == KIND_UNSET;
  if (unsetL || unsetR) {
    if (kind <= 10) VM_ThrowReferenceError("could not find lhs variable on assignment");
    if (kind == 11)
      VM_ThrowReferenceError(unsetL ? "could not find variable before 'in'"
                                    : "could not find variable after 'in'");
    if (kind <= 13)
      VM_ThrowReferenceError(unsetL ? "could not find variable before comparison"
                                    : "could not find variable after comparison");
    VM_ThrowReferenceError(unsetL ? "could not find variable before '==='/'!=='"
                                  : "could not find variable after '==='/'!=='");
  }
  bool r = false;
  switch (kind) {
    case 7:
      r = LessES(t.left, t.right) == 1;
      break;
    case 8:
      r = LessES(t.right, t.left) == 1;
      break;
    case 9:
      // Less-or-equal is asked as "right is not less than left". The test is for 0, not for
      // anything other than 1, because LessES gives -1 for NaN and the answer must then be false.
      r = LessES(t.right, t.left) == 0;
      break;
    case 10:
      r = LessES(t.left, t.right) == 0;
      break;
    case 11: {
      // The type is checked before the key is built, so a wrong right side raises even if the left
      // side is no sensible name.
      if (t.right.Kind() != KIND_OBJECT || !t.right.obj)
        VM_ThrowTypeError("right-hand side of in operator must be an object");
      const std::string key = ToStringES(t.left);
      r = HasPropertyES(t.right.obj, key.c_str());
      break;
    }
    case 12:
      r = LooseEqualES(t.left, t.right);
      break;
    case 13:
      r = !LooseEqualES(t.left, t.right);
      break;
    case 14:
      r = StrictEqualES(t.left, t.right);
      break;
    case 15:
      r = !StrictEqualES(t.left, t.right);
      break;
  }
  return PushBool4(sp, r);
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  const int kind = int((word >> 8) & 0xF);
  if ((word & 0x00FF0000u) == 0x00550000u && kind >= 1 && kind <= 6) {
    if (VM_KindAt(sp) == KIND_NUMBER && VM_KindAt(sp + sizeof(RValue)) == KIND_NUMBER) {
      double x, y;
      memcpy(&y, sp + offsetof(RValue, val), sizeof(double));
      memcpy(&x, sp + sizeof(RValue) + offsetof(RValue, val), sizeof(double));
      // Both slots are dropped before the push, as the result is a 4-byte bool and not a full
      // value. Plain numbers hold nothing to release.
      sp += 2 * sizeof(RValue);
      return PushBool4(sp, VM_CompareNumbers(kind, x, y));
    }
  }
  if (kind >= 7) return SetES(kind, word, sp);
  RValue heldR, heldL;
  CmpOperand right, left;
  sp = VM_PopAsValue(&heldR, VM_Type1(word), sp);
  sp = VM_PopAsValue(&heldL, VM_Type2(word), sp);
  bool ok = ReadCmp(VM_Type1(word), &heldR, &right, 1, frame) &&
            ReadCmp(VM_Type2(word), &heldL, &left, 2, frame);
  // It stays false if an operand could not be read or the kind is 0 while errors are suppressed.
  // It is pushed all the same, so the stack keeps the shape that the next instruction expects.
  bool r = false;
  try {
    if (ok) {
      if (kind == 0) {
        VM_FatalError(frame, "DoSet :: Execution Error - comparison kind 0");
      } else {
        r = CompareEngine(kind, left, right, frame);
      }
    }
  } catch (...) {
    RValue_Free(&heldR);
    RValue_Free(&heldL);
    throw;
  }
  RValue_Free(&heldR);
  RValue_Free(&heldL);
  return PushBool4(sp, r);
}
