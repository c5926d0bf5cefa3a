// Method values: method, method_get_index, method_get_self and the function index of a
// method value.
#include <cstring>

#include "core/accessor.h"
#include "core/func_internal.h"
#include "core/func_math.h"
#include "core/func_routines.h"
#include "core/hook.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"
#include "vm/structs.h"
#include "vm/vm_hooks.h"

using kvbuiltin::Args;
using kvbuiltin::SetReal;

namespace {

// The one id that F_Method lets through when the instance lookup finds nothing: the method value
// is then left unbound, where any other id that finds nothing raises an error.
constexpr int32_t kNoOneBound = -16;

// The prototype that every method value made here shares: made on first use and kept
// alive as a collector root.
VXObjectBase* g_MethodPrototype = nullptr;

// Gives the cached prototype or builds it. The toString entry depends on the newBuiltinFunction
// hook being set at the first call: a prototype built without the hook is cached as it is, and
// later calls don't add the entry.
VXObjectBase* MethodPrototype() {
  if (g_MethodPrototype) return g_MethodPrototype;
  VXObjectBase* prototype = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  prototype->flags |= OBJECT_FLAG_EXTENSIBLE;
  prototype->prototype = nullptr;
  prototype->className = "[[Method]]";
  prototype->getOwnPropertyHook = VM_Hooks.defaultGetOwnProperty;
  if (VM_Hooks.newBuiltinFunction) {
    VXObjectBase* toString = VM_Hooks.newBuiltinFunction(Method_toString, "toString", 0);
    if (toString) prototype->AddObject("toString", toString, 6);
  }
  GC_AddRootObject(prototype);
  g_MethodPrototype = prototype;
  return prototype;
}

}  // namespace

// Clears the pointer without freeing the object or taking it off the collector's roots, so it
// belongs with the teardown of the run's objects. The next F_Method call that makes a script
// method then builds and roots a fresh prototype.
void Method_ForgetPrototype() {
  g_MethodPrototype = nullptr;
}

namespace {

// Answers null for a non-object, a null object or an object of another kind. The objectKind test
// is what makes the downcast valid, so callers go through here before they touch CScriptRef
// fields.
CScriptRef* AsMethod(const RValue& v) {
  if (v.Kind() != KIND_OBJECT || !v.obj || v.obj->objectKind != OBJECT_KIND_METHOD) return nullptr;
  return static_cast<CScriptRef*>(v.obj);
}

// The script of a function index below the script base: the first script whose code
// object carries that code index.
CScript* ScriptForCodeIndex(int32_t codeIndex) {
  // The runner hooks are optional pointers. With one of the three missing no script can be found,
  // and F_Method then leaves its result alone.
  if (!g_RunnerHooks.Script_GetCount || !g_RunnerHooks.Script_Data ||
      !g_RunnerHooks.Script_GetCode) {
    return nullptr;
  }
  int count = g_RunnerHooks.Script_GetCount();
  for (int i = 0; i < count; ++i) {
    CScript* script = g_RunnerHooks.Script_Data(i);
    CCode* code = script ? g_RunnerHooks.Script_GetCode(script) : nullptr;
    if (code && code->codeIndex == codeIndex) return script;
  }
  return nullptr;
}

}  // namespace

int32_t Method_GetFunctionIndex(const RValue* method) {
  CScriptRef* ref = AsMethod(*method);
  if (!ref) return kFunctionIndexNone;
  // With neither a script record nor a compiled function, the method wraps a built-in, which is
  // identified by its routine pointer in the function table.
  if (!ref->scriptRecord && !ref->compiledFunction) {
    // Runs from the top down, so a routine registered under several indices answers with the
    // highest one.
    for (int i = Code_Function_GetCount() - 1; i >= 0; --i) {
      if (Code_Function_GetRecord(i)->routine == ref->builtinFunction) return i;
    }
    return kFunctionIndexNone;
  }
  if (!g_RunnerHooks.Script_GetCount || !g_RunnerHooks.Script_Data) return kFunctionIndexNone;
  for (int i = g_RunnerHooks.Script_GetCount() - 1; i >= 0; --i) {
    CScript* script = g_RunnerHooks.Script_Data(i);
    if (!script) continue;
    // Mirrors the end of F_Method: a script with a code object was stored as scriptRecord and is
    // matched by identity, one without was stored as its compiled function and is matched by that
    // pointer.
    bool hasCode = g_RunnerHooks.Script_GetCode && g_RunnerHooks.Script_GetCode(script);
    bool matches = hasCode ? script == ref->scriptRecord
                           : g_RunnerHooks.Script_GetFunction &&
                                 g_RunnerHooks.Script_GetFunction(script) == ref->compiledFunction;
    // Script indices are offset so that they can't be confused with built-in indices: script 5
    // answers kFunctionIndexScriptBase + 5, which F_Method turns back into script 5.
    if (matches) return kFunctionIndexScriptBase + i;
  }
  return kFunctionIndexNone;
}

KV_BUILTIN(F_Method) {
  Args a(argc, args, 2);
  // 1. The bound self.
  VXObjectBase* bound = nullptr;
  // An object is bound as it is and undefined binds nothing. Anything else is read as an id and
  // resolved against the caller's self and other.
  if (a[0].Kind() == KIND_OBJECT) {
    bound = a[0].obj;
  } else if (a[0].Kind() != KIND_UNDEFINED) {
    int32_t id = VXGetInt32(a, 0);
    bound = AsObject(VM_FirstInstanceForTarget(self, other, id));
    if (!bound && id != kNoOneBound) VM_ThrowError("Unable to find instance for id %d", id);
  }
  // 2 and 3. The script.
  CScript* script = nullptr;
  if (a[1].Kind() == KIND_OBJECT) {
    CScriptRef* source = AsMethod(a[1]);
    if (!source) return;
    // Making a method from a method takes over its script but not its binding: the new value is
    // bound to the first argument alone.
    script = source->scriptRecord ? source->scriptRecord
                                  : Script_FindByFunction(source->compiledFunction);
  } else {
    int32_t n = VXGetInt32(a, 1);
    if (n == -1) return;
    // The low 24 bits hold the index, so 0x1000005 gives 5. Built-ins are tried first. If 5 lies
    // beyond the built-in table, the set bit 24 ends the call below without a result.
    int32_t i = n & 0xFFFFFF;
    if (i < Code_Function_GetCount()) {
      BuiltinFunctionRecord* record = Code_Function_GetRecord(i);
      VXObjectBase* function =
          VM_Hooks.newBuiltinFunction
              ? VM_Hooks.newBuiltinFunction(record->routine, record->name, record->argumentCount)
              : nullptr;
      if (!function) {
        // Without the object runtime a method value over the built-in stands in.
        CScriptRef* ref = new CScriptRef(0, KIND_UNSET);
        ref->builtinFunction = record->routine;
        ref->name = record->name;
        function = ref;
      }
      result.obj = function;
      result.flags = 1;
      result.kind = KIND_OBJECT;
      return;
    }
    if (n & (1 << 24)) return;
    // From the script base upwards the index counts scripts; below it, it is a code index that has
    // to be searched for among the scripts.
    if (i >= kFunctionIndexScriptBase) {
      script = Ask(g_RunnerHooks.Script_Data, nullptr, i - kFunctionIndexScriptBase);
    } else {
      script = ScriptForCodeIndex(i);
    }
  }
  if (!script) return;
  // 4. A new, unbound method value.
  CCode* code = Ask(g_RunnerHooks.Script_GetCode, nullptr, script);
  VM_NewScriptRef(&result);
  result.flags = 0;
  auto* ref = static_cast<CScriptRef*>(result.obj);
  ref->className = "method";
  // 5. The static struct: the script's, else the code object's, else a new one named
  // after the script; both then hold it.
  const char* name = Ask(g_RunnerHooks.Script_GetName, nullptr, script);
  VXObjectBase** scriptSlot = g_RunnerHooks.Script_StaticStructSlot
                                  ? g_RunnerHooks.Script_StaticStructSlot(script)
                                  : nullptr;
  VXObjectBase** codeSlot = code ? &code->staticStruct : nullptr;
  VXObjectBase* staticStruct = scriptSlot ? *scriptSlot : nullptr;
  if (!staticStruct && codeSlot) staticStruct = *codeSlot;
  // Every method value made from one script has to see the same statics, so the struct is created
  // once and written back to both slots below. A later call finds it there.
  if (!staticStruct) {
    staticStruct = Code_NewStaticStruct();
    staticStruct->className = name;
  }
  if (scriptSlot) *scriptSlot = staticStruct;
  if (codeSlot) *codeSlot = staticStruct;
  // 6 to 9.
  ref->prototype = MethodPrototype();
  // The collector is told of each object reference stored in the new method value; the bound self
  // below gets the same call.
  GC_WriteBarrier(ref, ref->prototype);
  ref->name = name;
  ref->staticStruct = staticStruct;
  if (g_RunnerHooks.Script_IsConstructor && g_RunnerHooks.Script_IsConstructor(script)) {
    ref->flags |= OBJECT_FLAG_CONSTRUCTOR;
  }
  if (bound) {
    // Releases what the slot holds before its fields are overwritten one by one.
    RValue_Free(&ref->boundSelf);
    ref->boundSelf.obj = bound;
    ref->boundSelf.flags = 0;
    ref->boundSelf.kind = KIND_OBJECT;
    GC_WriteBarrier(ref, bound);
  }
  // Stores one of the two and not both. Method_GetFunctionIndex and the method-from-method path
  // above rely on this split to find the script again.
  if (!code) {
    ref->compiledFunction = Ask(g_RunnerHooks.Script_GetFunction, nullptr, script);
  } else {
    ref->scriptRecord = script;
  }
}

KV_BUILTIN(F_MethodGetIndex) {
  Args a(argc, args, 1);
  // A value that can't be called leaves the result as the caller set it. A callable value that is
  // not a method object gets kFunctionIndexNone.
  if (!VM_IsCallable(&a[0])) return;
  SetReal(result, Method_GetFunctionIndex(&a[0]));
}

KV_BUILTIN(F_MethodGetSelf) {
  Args a(argc, args, 1);
  if (!VM_IsCallable(&a[0])) return;
  CScriptRef* ref = AsMethod(a[0]);
  if (!ref || ref->boundSelf.Kind() != KIND_OBJECT || !ref->boundSelf.obj) return;
  VXObjectBase* bound = ref->boundSelf.obj;
  // A bound instance is answered by its id and any other bound object by reference. F_Method
  // accepts both forms as its first argument.
  if (bound->objectKind == OBJECT_KIND_INSTANCE) {
    SetReal(result, static_cast<CInstance*>(bound)->id);
    return;
  }
  result.obj = bound;
  result.flags = 0;
  result.kind = KIND_OBJECT;
}
