// Calls from compiled code: built-ins by index, and function values (method objects or
// numbers holding a function index).
#include <cstring>
#include <new>

#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/function_table.h"
#include "vm/gc_hooks.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

namespace {

// Decides whether a callee is treated as a function index. A boolean counts, so it takes the index
// route in VM_CallMethod instead of being turned away as not a method.
bool IsNumberKind(uint32_t kind) {
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// The `method` built-in's routine, looked up once.
TBuiltinRoutine MethodRoutine() {
  // Only a routine that was found is kept. After a failed search the pointer is still null, so the
  // next call searches the registry again.
  static TBuiltinRoutine routine = nullptr;
  if (!routine) {
    int index = -1;
    for (int i = 0; i < Code_Function_GetCount(); ++i) {
      if (std::strcmp(Code_Function_GetRecord(i)->name, "method") == 0) {
        index = i;
        break;
      }
    }
    if (index >= 0) routine = Code_Function_GetRecord(index)->routine;
  }
  return routine;
}

// Takes the index with kFunctionIndexScriptBase already subtracted. Without the Script_Data hook
// no script exists, and its index is reported as invalid.
bool ScriptExists(int scriptIndex) {
  return g_RunnerHooks.Script_Data && g_RunnerHooks.Script_Data(scriptIndex) != nullptr;
}

}  // namespace

// Null until set. Once set, it takes the calls of methods that have no compiled function, ahead of
// their built-in routine.
void (*g_JSCallFunction)(CInstance* self, CInstance* other, RValue* result, VXObjectBase* function,
                         int argc, RValue* args) = nullptr;

// Gives a routine at least `slots` readable arguments while argc still tells it the real count.
// With argc 1 and slots 4, padded[0] is the caller's value, padded[1] to padded[3] are empty, and
// the routine sees argc 1.
void function_table::RunPadded(TBuiltinRoutine routine, int slots, RValue& result, CInstance* self,
                               CInstance* other, int argc, RValue* args) {
  const int given = args && argc > 0 ? argc : 0;
  const int count = given > slots ? given : slots;
  // Raw bytes, so no destructor runs on the borrowed values, which would release what the caller
  // still owns.
  alignas(RValue) unsigned char fixed[sizeof(RValue) * kAnyCountReadableSlots];
  RValue* padded =
      count <= kAnyCountReadableSlots
          ? reinterpret_cast<RValue*>(fixed)
          : static_cast<RValue*>(__builtin_alloca_with_align(sizeof(RValue) * size_t(count), 128));
  // The given ones are borrowed as they are; the rest hold nothing to release.
  if (given > 0) std::memcpy(static_cast<void*>(padded), args, sizeof(RValue) * size_t(given));
  for (int i = given; i < count; ++i) new (&padded[i]) RValue();
  routine(result, self, other, argc, padded);
}

BuiltinFunctionRecord* Code_Function_Current() {
  return static_cast<BuiltinFunctionRecord*>(const_cast<void*>(VX_CurrentBuiltin));
}

// Takes the arguments as one contiguous block. The old result is released first, so the routine
// writes into a slot that owns nothing.
RValue* VM_CallBuiltinFlat(CInstance* self, CInstance* other, RValue* result, int argc, int index,
                           RValue* args) {
  BuiltinFunctionRecord* record = function_table::Record(index);
  if (!record) [[unlikely]] {
    VM_ThrowError("unable to call built-in function with index %d (not a registered built-in)",
                  index);
  }
  RValue_Free(result);
  function_table::Run(record, *result, self, other, argc, args);
  return result;
}

RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int argc, int index,
                       RValue** args) {
  // Flat copies in the caller's frame: the routine only borrows them. The usual few fit in
  // a fixed block; more take stack space of their size.
  constexpr int kFixedArgs = 8;
  alignas(RValue) unsigned char fixed[sizeof(RValue) * kFixedArgs];
  RValue* copies = nullptr;
  if (argc > 0) {
    // Eight arguments still fit the fixed block; a ninth moves all of them to the stack
    // allocation, whose 128 is an alignment in bits, 16 bytes.
    copies = argc <= kFixedArgs
                 ? reinterpret_cast<RValue*>(fixed)
                 : static_cast<RValue*>(__builtin_alloca_with_align(sizeof(RValue) * argc, 128));
    for (int i = 0; i < argc; ++i)
      std::memcpy(static_cast<void*>(&copies[i]), args[i], sizeof(RValue));
  }
  return VM_CallBuiltinFlat(self, other, result, argc, index, copies);
}

// Turns a number into a method object first, so both kinds of callee share the path below.
// Compiled functions get the caller's argument pointers; the others get a flat block of copies.
RValue* VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int argc, RValue* method,
                      RValue** args) {
  uint32_t kind = method->Kind();
  // Declared at function level because `method` may point to it until the call is over.
  RValue made;
  if (IsNumberKind(kind)) {
    int32_t i = RValue_ToInt32(method);
    bool builtin = i >= 0 && i < Code_Function_GetCount();
    // Script indexes start at kFunctionIndexScriptBase: base + 3 asks for script 3.
    bool script = i >= kFunctionIndexScriptBase && i < kFunctionIndexExtensionBase &&
                  ScriptExists(i - kFunctionIndexScriptBase);
    if (!builtin && !script)
      VM_ThrowError("attempting to call invalid function with script index %d", i);
    TBuiltinRoutine makeMethod = MethodRoutine();
    if (!makeMethod) VM_ThrowError("attempting to call invalid function with script index %d", i);
    RValue methodArgs[2];
    // The first argument stays a default value, so no instance is named for the method; the second
    // is the function index.
    methodArgs[1] = RValue(double(i));
    makeMethod(made, self, other, 2, methodArgs);
    method = &made;
    kind = method->Kind();
  }
  if (kind != KIND_OBJECT || !method->obj || method->obj->objectKind != OBJECT_KIND_METHOD)
    VM_ThrowError("argument is not a method, unable to call");
  CScriptRef* ref = static_cast<CScriptRef*>(method->obj);
  RValue_Free(result);
  if (ref->compiledFunction) {
    CInstance* callSelf = self;
    // Without an object bound to the method, the function runs on the caller's self.
    if (ref->boundSelf.Kind() == KIND_OBJECT)
      callSelf = reinterpret_cast<CInstance*>(ref->boundSelf.obj);
    ref->compiledFunction(callSelf, other, *result, argc, args);
    return result;
  }
  // Built-in routines and functions of the object runtime take full copies.
  RValue* copies = nullptr;
  if (argc > 0) {
    copies = static_cast<RValue*>(__builtin_alloca_with_align(sizeof(RValue) * argc, 128));
    for (int i = 0; i < argc; ++i) {
      // Constructed before the copy, since the stack block holds arbitrary bytes and
      // RValue_CopyInto needs a real value as its target.
      new (&copies[i]) RValue();
      RValue_CopyInto(&copies[i], args[i]);
    }
  }
  // Destroys the copies on leaving the scope, also when a C++ exception unwinds it. With no
  // arguments the loop never touches the null pointer.
  struct ReleaseCopies {
    RValue* copies;
    int argc;
    ~ReleaseCopies() {
      for (int i = 0; i < argc; ++i) copies[i].~RValue();
    }
  } release{copies, argc};
  if (g_JSCallFunction) {
    g_JSCallFunction(self, other, result, ref, argc, copies);
  } else if (ref->builtinFunction) {
    function_table::Invoke(ref->builtinFunction, -1, *result, self, other, argc, copies);
  }
  return result;
}
