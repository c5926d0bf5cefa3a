// Type tests, typeof and instanceof, method values and weak references.
#include <cmath>
#include <cstring>

#include "core/func_internal.h"
#include "core/func_math.h"
#include "core/func_routines.h"
#include "core/value_convert.h"
#include "vm/array_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"
#include "vm/weak_ref.h"

using kvbuiltin::Args;
using kvbuiltin::SetBool;
using kvbuiltin::SetReal;
using kvbuiltin::SetString;

namespace {

// Answers as a real 1 or 0, not as a boolean; the weak reference tests further down use SetBool
// instead.
void SetTest(RValue& result, bool yes) {
  SetReal(result, yes ? 1.0 : 0.0);
}

// Compares the stored kind field with one constant, so just that exact kind passes: an int32
// answers 0 to F_IsReal, and nothing is converted.
bool IsWhole(int argc, RValue* args, uint32_t kind) {
  Args a(argc, args, 1);
  return a[0].kind == kind;
}

// Booleans are left out on purpose of the callers: F_IsNumeric adds them itself, while F_IsMatrix
// rejects an array that holds one.
bool IsNumberKind(uint32_t kind) {
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64;
}

// The argument read as a number with errors kept quiet (the error state as it was
// before is restored): a value that cannot be read as one counts as 0.
double QuietReal(int argc, RValue* args) {
  Args a(argc, args, 1);
  bool raised = g_ErrorRaisedWhileSuppressed;
  // Declared before `quiet`, so it is destroyed after it: the old flag goes back last, whether the
  // function returns normally, through the catch or by another exception.
  struct Restore {
    bool raised;
    ~Restore() { g_ErrorRaisedWhileSuppressed = raised; }
  } restore{raised};
  VMSuppressedErrors quiet;
  try {
    return VXGetReal(a, 0);
  } catch (const VMSuppressedError&) {
    return 0.0;
  }
}

// Null stands both for a value of another kind and for an object value whose pointer is null, so
// callers need one check.
VXObjectBase* ObjectOf(const RValue& v) {
  return v.Kind() == KIND_OBJECT ? v.obj : nullptr;
}

// The test that must pass before a value's object is cast to CWeakRef.
bool IsWeakRef(const RValue& v) {
  VXObjectBase* object = ObjectOf(v);
  return object && object->objectKind == OBJECT_KIND_WEAKREF;
}

constexpr char kScriptPrefix[] = "kvl_Script_";
// sizeof counts the terminator, which must not take part in the prefix comparison; 11 characters
// remain.
constexpr size_t kScriptPrefixLength = sizeof(kScriptPrefix) - 1;
constexpr char kStructPrefix[] = "___struct___";

}  // namespace

// ---- type tests -----------------------------------------------------------------------

KV_BUILTIN(F_IsReal) {
  SetTest(result, IsWhole(argc, args, KIND_NUMBER));
}
KV_BUILTIN(F_IsString) {
  SetTest(result, IsWhole(argc, args, KIND_STRING));
}
KV_BUILTIN(F_IsArray) {
  SetTest(result, IsWhole(argc, args, KIND_ARRAY));
}
KV_BUILTIN(F_IsPtr) {
  SetTest(result, IsWhole(argc, args, KIND_PTR));
}
KV_BUILTIN(F_IsVec3) {
  SetTest(result, IsWhole(argc, args, KIND_VEC3));
}
KV_BUILTIN(F_IsVec4) {
  SetTest(result, IsWhole(argc, args, KIND_VEC4));
}
KV_BUILTIN(F_IsUndefined) {
  SetTest(result, IsWhole(argc, args, KIND_UNDEFINED));
}
KV_BUILTIN(F_IsInt32) {
  SetTest(result, IsWhole(argc, args, KIND_INT32));
}
KV_BUILTIN(F_IsInt64) {
  SetTest(result, IsWhole(argc, args, KIND_INT64));
}
KV_BUILTIN(F_IsBool) {
  SetTest(result, IsWhole(argc, args, KIND_BOOL));
}

// Looks at the kind alone, so a string of digits answers 0.
KV_BUILTIN(F_IsNumeric) {
  Args a(argc, args, 1);
  uint32_t kind = a[0].Kind();
  SetTest(result, IsNumberKind(kind) || kind == KIND_BOOL);
}

KV_BUILTIN(F_IsStruct) {
  Args a(argc, args, 1);
  SetTest(result,
          a[0].kind == KIND_OBJECT && a[0].obj && a[0].obj->objectKind == OBJECT_KIND_STRUCT);
}

// VM_IsCallable is asked just for object values with a non-null pointer; other values answer 0
// before it is reached.
KV_BUILTIN(F_IsMethod) {
  Args a(argc, args, 1);
  SetTest(result, a[0].kind == KIND_OBJECT && a[0].obj && VM_IsCallable(&a[0]));
}

// Accepts a 4x4 matrix value or a flat array of exactly 16 numbers. An array of 15, or of 16 with
// one boolean or string among them, answers 0.
KV_BUILTIN(F_IsMatrix) {
  Args a(argc, args, 1);
  const RValue& v = a[0];
  bool matrix = v.Kind() == KIND_VEC44;
  if (v.Kind() == KIND_ARRAY && v.arr && v.arr->length == 16) {
    matrix = true;
    for (int32_t i = 0; i < 16; ++i) matrix = matrix && IsNumberKind(v.arr->items[i].Kind());
  }
  SetTest(result, matrix);
}

// A value that cannot be read as a number arrives here as 0, so it answers 0 rather than raising
// an error.
KV_BUILTIN(F_IsNaN) {
  SetTest(result, std::isnan(QuietReal(argc, args)));
}
KV_BUILTIN(F_IsInfinity) {
  SetTest(result, std::isinf(QuietReal(argc, args)));
}

KV_BUILTIN(F_TypeOf) {
  Args a(argc, args, 1);
  SetString(result, RValue_KindName(&a[0]));
}

// For a value that is no object, or an object kind not listed below, the function returns without
// writing the result.
KV_BUILTIN(F_InstanceOf) {
  if (argc != 1) VM_ThrowError("too many arguments to instanceof");
  VXObjectBase* object = ObjectOf(args[0]);
  if (!object) return;
  switch (object->objectKind) {
    case OBJECT_KIND_STRUCT: {
      const char* name = object->className;
      // The name must be known to exist before strncmp reads it; the global object is recognised
      // by its address.
      if (!name) {
        SetString(result, object == GlobalObject ? "global" : "<unknown>");
        return;
      }
      // The whole prefix must match before it is removed.
      if (std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0) name += kScriptPrefixLength;
      // Tested on the name after the script prefix is gone: "kvl_Script____struct___12" becomes
      // "___struct___12" and answers "struct", while "kvl_Script_Enemy" answers "Enemy".
      SetString(result, std::strncmp(name, kStructPrefix, sizeof(kStructPrefix) - 1) == 0 ? "struct"
                                                                                          : name);
      return;
    }
    case OBJECT_KIND_INSTANCE:
      SetString(result, "instance");
      return;
    case OBJECT_KIND_ACCESSOR_PAIR:
      SetString(result, "accessor");
      return;
    case OBJECT_KIND_METHOD:
      SetString(result, "function");
      return;
    case OBJECT_KIND_WEAKREF:
      SetString(result, "weakref");
      return;
    default:
      return;
  }
}

KV_BUILTIN(F_VxAsm) {
  Args a(argc, args, 1);
  VXGetString(a, 0);
}

// ---- weak references --------------------------------------------------------------------

KV_BUILTIN(F_WeakRefCreate) {
  if (argc != 1) VM_ThrowError("incorrect number of arguments to weak_ref_create");
  VXObjectBase* target = ObjectOf(args[0]);
  if (!target) VM_ThrowError("invalid argument passed to weak_ref_create");
  CWeakRef* weakRef = new CWeakRef();
  // The link is recorded on both sides: the reference holds its target, and the target is told
  // which reference points at it.
  weakRef->SetTarget(target);
  target->AddWeakRef(weakRef);
  result.obj = weakRef;
  result.flags = 0;
  result.kind = KIND_OBJECT;
}

KV_BUILTIN(F_WeakRefAlive) {
  if (argc != 1) VM_ThrowError("incorrect number of arguments to weak_ref_alive");
  // A value that is no weak reference leaves the result unwritten, which differs from the false
  // given for a dead target.
  if (!IsWeakRef(args[0])) return;
  SetBool(result, static_cast<CWeakRef*>(args[0].obj)->LiveTarget() != nullptr);
}

KV_BUILTIN(F_WeakRefAnyAlive) {
  if (argc < 1 || argc > 3) VM_ThrowError("incorrect number of arguments to weak_ref_any_alive");
  if (args[0].Kind() != KIND_ARRAY)
    VM_ThrowError("first argument to weak_ref_any_alive is not an array");
  RefDynamicArrayOfRValue* array = args[0].arr;
  if (!array || !array->items) VM_ThrowError("array passed to weak_ref_any_alive is invalid");
  int64_t length = array->length;
  // 64-bit arithmetic keeps start + count from overflowing, as both can come from arbitrary 32-bit
  // arguments.
  int64_t start = 0, count = length;
  if (argc >= 2) start = VXGetInt32(args, 1);
  if (argc >= 3) count = VXGetInt32(args, 2);
  // The part of the range before index 0 is cut off: start -2 with count 4 becomes start 0 with
  // count 2.
  if (start < 0) {
    count += start;
    start = 0;
  }
  // Also catches the empty array. Here and for a count below 1 the result is not written.
  if (start >= length) return;
  // Trims the range to the array's end: with length 5, start 3 and count 9, the count becomes 2.
  if (start + count >= length) count = length - start;
  if (count < 1) return;
  // False is the answer unless the loop finds a live target; the loop then changes single fields
  // of this result.
  SetBool(result, false);
  // There is no early exit, since an element of the wrong type later in the range still changes
  // the result's kind. Once undefined, the kind stays so even if a live reference follows.
  for (int64_t k = start; k < start + count; ++k) {
    const RValue& element = array->items[k];
    if (!IsWeakRef(element)) {
      result.kind = KIND_UNDEFINED;  // its number stays
    } else if (static_cast<CWeakRef*>(element.obj)->LiveTarget()) {
      result.val = 1.0;
    }
  }
}
