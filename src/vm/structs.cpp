// Structs, method values and static structs as compiled code makes them.
#include "vm/structs.h"

#include "core/accessor.h"
#include "core/hook.h"
#include "core/rvalue.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

// Makes structs, method values and static structs, and runs constructors for new. Static structs
// are made on first use and kept in a slot of the script or code object, so methods over one
// script share the same one. VM_MakeMethod stores that struct in the method, and
// VM_ConstructObject later makes it the prototype of each new object. Script data is reached
// through g_RunnerHooks, whose callbacks may be null.
const RValue g_UndefinedConstant;
VXObjectBase* (*g_JSNewStandardObject)() = nullptr;

namespace {

// The slot count is the one Code_Variable_Init stored from the game's instance variable count.
CScriptRef* NewScriptRef() {
  CScriptRef* ref = new CScriptRef(VM_Hooks.instanceVariableCount, KIND_UNSET);
  return ref;
}

// Overwrites the value without releasing what it held, so a caller that reuses a result must free
// it first, as VM_ConstructObject does.
void SetObject(RValue* result, VXObjectBase* object) {
  result->kind = KIND_OBJECT;
  result->obj = object;
}

// Gives null when the hook is not set or the script has no slot.
VXObjectBase* StaticStructOfScript(CScript* script) {
  VXObjectBase** slot = g_RunnerHooks.Script_StaticStructSlot
                            ? g_RunnerHooks.Script_StaticStructSlot(script)
                            : nullptr;
  if (!slot) return nullptr;
  if (!*slot) *slot = Code_NewStaticStruct();
  return *slot;
}

}  // namespace

void VM_NewStruct(RValue* result) {
  SetObject(result, VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET,
                                      OBJECT_KIND_STRUCT, false));
}

void VM_NewScriptRef(RValue* result) {
  SetObject(result, NewScriptRef());
}

// Scans the script table from the start on each call and gives null when one of the three
// callbacks it needs is missing.
CScript* Script_FindByFunction(TCompiledRoutine function) {
  if (!g_RunnerHooks.Script_GetCount || !g_RunnerHooks.Script_Data ||
      !g_RunnerHooks.Script_GetFunction)
    return nullptr;
  int count = g_RunnerHooks.Script_GetCount();
  for (int i = 0; i < count; ++i) {
    CScript* script = g_RunnerHooks.Script_Data(i);
    if (script && g_RunnerHooks.Script_GetFunction(script) == function) return script;
  }
  return nullptr;
}

// With a null self the bound self stays unset, as the CScriptRef constructor left it.
void VM_MakeMethod(RValue* result, TCompiledRoutine function, VXObjectBase* self) {
  CScriptRef* method = NewScriptRef();
  SetObject(result, method);
  if (self) {
    method->boundSelf.kind = KIND_OBJECT;
    method->boundSelf.flags = 0;
    method->boundSelf.obj = self;
    // Tells the collector about the new reference from the method to its bound self.
    GC_WriteBarrier(method, self);
  }
  method->compiledFunction = function;
  CScript* script = Script_FindByFunction(function);
  // A function that belongs to no script stays a plain method: no constructor flag and no static
  // struct.
  if (!script) return;
  if (g_RunnerHooks.Script_IsConstructor && g_RunnerHooks.Script_IsConstructor(script))
    method->flags |= OBJECT_FLAG_CONSTRUCTOR;
  VXObjectBase** slot = g_RunnerHooks.Script_StaticStructSlot
                            ? g_RunnerHooks.Script_StaticStructSlot(script)
                            : nullptr;
  if (slot && !*slot) {
    *slot = Code_NewStaticStruct();
    if (g_RunnerHooks.Script_GetName) (*slot)->className = g_RunnerHooks.Script_GetName(script);
  }
  method->staticStruct = slot ? *slot : nullptr;
}

// For id 100007 the index is 7: script 7 is tried first, then the code object whose codeIndex is
// 7.
VXObjectBase* VM_GetStaticStruct(int32_t codeId) {
  if (codeId < 100000) return nullptr;
  int32_t index = codeId - 100000;
  CScript* script = Ask(g_RunnerHooks.Script_Data, nullptr, index);
  if (script) return StaticStructOfScript(script);
  for (CCode* code = g_CodeList; code; code = code->next) {
    if (code->codeIndex == index) {
      if (!code->staticStruct) code->staticStruct = Code_NewStaticStruct();
      return code->staticStruct;
    }
  }
  return nullptr;
}

// Once the flag is set, later calls leave the name as it is.
void VM_SetStructClassName(VXObjectBase* object, const char* name) {
  if (!object || (object->flags & OBJECT_FLAG_CLASS_NAMED)) return;
  object->className = name;
  object->flags |= OBJECT_FLAG_CLASS_NAMED;
}

VXObjectBase* VM_GetStructPrototype(VXObjectBase* object) {
  return object ? object->prototype : nullptr;
}

void VM_SetStructPrototype(VXObjectBase* object, VXObjectBase* prototype) {
  if (object) object->prototype = prototype;
}

void VM_ConstructObject(RValue* result, CInstance* self, const RValue& constructor, int argc,
                        RValue** args) {
  // The cast below relies on this check, since only objects of the method kind are CScriptRef.
  if (constructor.Kind() != KIND_OBJECT || !constructor.obj ||
      constructor.obj->objectKind != OBJECT_KIND_METHOD)
    VM_ThrowError("Trying to construct something that isn't a function");
  CScriptRef* function = static_cast<CScriptRef*>(constructor.obj);
  VXObjectBase* object = g_JSNewStandardObject
                             ? g_JSNewStandardObject()
                             : VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET,
                                                 OBJECT_KIND_STRUCT, false);
  RValue_Free(result);
  SetObject(result, object);
  // Set before the constructor runs, so its body already sees the prototype.
  object->prototype = function->staticStruct;
  if (function->staticStruct) GC_WriteBarrier(object, function->staticStruct);
  // Keeps the new object alive while the constructor runs. The guard's destructor removes the root
  // on a normal return and when an exception passes through.
  GC_PushRoot(object);
  struct Pop {
    ~Pop() { GC_PopRoots(1); }
  } pop;
  function->boundSelf.obj = object;
  if (function->scriptRecord && g_RunnerHooks.Script_GetName)
    object->className = g_RunnerHooks.Script_GetName(function->scriptRecord);
  if (!(function->flags & OBJECT_FLAG_CONSTRUCTOR))
    VM_ThrowError("target function for 'new' must be a constructor");
  // The constructor's own return value lands here and is dropped, so result stays the new object.
  RValue scratch;
  VM_CallMethod(AsInstance(object), self, &scratch, argc, const_cast<RValue*>(&constructor), args);
}
