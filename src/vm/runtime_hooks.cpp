// The pseudo-functions that code calls for language constructs.
#include "vm/runtime_hooks.h"

#include "core/accessor.h"
#include "core/console.h"
#include "core/hash_map.h"
#include "core/hook.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/structs.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

// Implements the built-in functions behind language constructs such as new, typeof, instanceof,
// throw and object or array literals. JS_RegisterVMHooks enters them in the function table by
// name, and each then receives a result cell, self, other and its arguments. Some work directly on
// values and objects; others pass the call on to g_ObjectRuntimeHooks, whose members must be set
// before such a construct runs. Failures leave as exceptions, so temporary roots and the current
// array owner are restored by destructors of small local structs.
VXObjectBase* g_GlobalScope = nullptr;
ObjectRuntimeHooks g_ObjectRuntimeHooks;

namespace {

// The key that marks a prototype as having its statics. JS_Hook_CopyStatic copies nothing into a
// prototype that holds it, and leaves the key itself out of the copy.
constexpr VariableId kStaticsInitialisedId = 99999;

// Releases what the result held before overwriting it. The object may be null, which gives a value
// of object kind with a null pointer.
void SetObject(RValue& result, VXObjectBase* object) {
  RValue_Free(&result);
  result.kind = KIND_OBJECT;
  result.obj = object;
}

bool IsNumberKind(uint32_t kind) {
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// The null test matters because a value of object kind can hold a null pointer, as
// JS_Hook_NullObject makes.
bool IsFunctionObject(const RValue& v) {
  return v.Kind() == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_METHOD;
}

// The hook gets the first chance to throw its own error object. If it is unset or returns, the
// plain runtime error follows, so callers can rely on not coming back.
[[noreturn]] void TypeError(const char* text) {
  Call(g_ObjectRuntimeHooks.ThrowTypeError, text);
  VM_ThrowErrorText(text);
}

[[noreturn]] void ReferenceError(const char* text) {
  Call(g_ObjectRuntimeHooks.ThrowReferenceError, text);
  VM_ThrowErrorText(text);
}

// The `method` built-in's routine over (undefined, index).
void MakeMethodForIndex(RValue& result, CInstance* self, CInstance* other, int32_t index) {
  // The built-in is looked up by name at each call, so its place in the function table does not
  // matter; the first match is taken.
  int found = -1;
  for (int i = 0; i < Code_Function_GetCount(); ++i) {
    if (__builtin_strcmp(Code_Function_GetRecord(i)->name, "method") == 0) {
      found = i;
      break;
    }
  }
  if (found < 0) VM_ThrowError("attempting to call invalid function with script index %d", index);
  RValue args[2];
  // args[0] keeps its default value and only the index is filled in; the index is passed as a
  // double.
  args[1] = RValue(double(index));
  RValue_Free(&result);
  Code_Function_GetRecord(found)->routine(result, self, other, 2, args);
}

bool ScriptExists(int32_t index) {
  return g_RunnerHooks.Script_Data && g_RunnerHooks.Script_Data(index) != nullptr;
}

}  // namespace

// Resolves a target number to one instance. -1, -2 and -5 give self, other and the global object;
// 100000 and above is looked up as an instance id; -3 takes the first live instance, and 0 to
// 99999 the first of that object. Other negative numbers, such as -4, give null.
CInstance* VM_FirstInstanceForTarget(CInstance* self, CInstance* other, int32_t target) {
  switch (target) {
    case -1:
      return self;
    case -2:
      return other;
    case -5:
      return GlobalObject_AsSelf();
    default:
      break;
  }
  if (target >= 100000) return Ask(g_RunnerHooks.InstanceIdMap_Find, nullptr, target);
  if (target != -3 && target < 0) return nullptr;
  // An object index names its own instances and those of its descendants; destroyed and
  // deactivated instances never match.
  struct Search {
    int32_t objectIndex;
    CInstance* found;
  } search{target, nullptr};
  // The lambda captures nothing so that it converts to the plain function pointer InstanceVisitor;
  // its state travels through the context pointer. Returning true goes on to the next instance.
  auto take = [](CInstance* instance, void* context) -> bool {
    auto* s = static_cast<Search*>(context);
    if (!instance) return true;
    if (instance->instanceFlags & 0x3) return true;
    // For target -3 this test is skipped, so any live instance matches. For an object index,
    // nothing matches while Object_IsA is unset.
    if (s->objectIndex >= 0 &&
        !(g_RunnerHooks.Object_IsA &&
          g_RunnerHooks.Object_IsA(instance->object_index, s->objectIndex))) {
      return true;
    }
    s->found = instance;
    return false;
  };
  Call(g_RunnerHooks.Room_ForEachActiveInstance, take, &search);
  return search.found;
}

namespace {

// A hook that the object runtime supplies; without it the construct cannot run.
#define KV_FORWARD_HOOK(routine, member, text)                                              \
  void routine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) { \
    if (!g_ObjectRuntimeHooks.member) VM_ThrowError("%s needs the object runtime", text);   \
    g_ObjectRuntimeHooks.member(result, self, other, argc, args);                           \
  }

// Each of these wrappers hands its arguments over unchanged. With the member unset it raises an
// error naming the construct, so the script does not run on as if the construct had worked.
KV_FORWARD_HOOK(JS_Hook_TryHook, TryHook, "@@try_hook@@")
KV_FORWARD_HOOK(JS_Hook_TryUnhook, TryUnhook, "@@try_unhook@@")
KV_FORWARD_HOOK(JS_Hook_FinishCatch, FinishCatch, "@@finish_catch@@")
KV_FORWARD_HOOK(JS_Hook_FinishFinally, FinishFinally, "@@finish_finally@@")
KV_FORWARD_HOOK(JS_Hook_ScriptRef, ScriptRef, "@@script_ref@@")
KV_FORWARD_HOOK(JS_Hook_NewArray, NewArray, "@@NewArray@@")
KV_FORWARD_HOOK(JS_Hook_ForInIterator, ForInIterator, "@@ForInIterator@@")
KV_FORWARD_HOOK(JS_Hook_ForInIteratorGetNext, ForInIteratorGetNext, "@@ForInIteratorGetNext@@")
KV_FORWARD_HOOK(JS_Hook_ForInIteratorDelete, ForInIteratorDelete, "@@ForInIteratorDelete@@")

void JS_Hook_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const char* text = argc > 0 ? VXGetString(args, 0) : "";
  if (DebugConsole) DebugConsole->Output("%s", text);
}

// Serves four registered names. The text is raised without formatting, and a call without
// arguments raises an empty message.
void JS_Hook_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  VM_ThrowErrorText(argc > 0 ? VXGetString(args, 0) : "");
}

void JS_Hook_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (g_ObjectRuntimeHooks.Throw) {
    g_ObjectRuntimeHooks.Throw(result, self, other, argc, args);
    return;
  }
  // Without the hook the value is thrown directly; a throw without an argument throws undefined.
  VM_ThrowValue(argc > 0 ? args[0] : g_UndefinedConstant);
}

// args[0] is the constructor and the rest are its arguments, so new with two arguments arrives
// with argc 3 and passes on 2. A value that is set but is no object gives a type error, a missing
// or unset one a reference error.
void JS_Hook_New(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc >= 1 && args[0].Kind() == KIND_OBJECT) {
    if (!IsFunctionObject(args[0]))
      TypeError("Trying to construct something that isn't a function");
    CScriptRef* function = static_cast<CScriptRef*>(args[0].obj);
    if (!function->constructHook)
      TypeError("Trying to construct something that does not have a constructor");
    // Keeps the constructor alive while its own code runs. The destructor pops the root when the
    // construct hook throws as well, which keeps the root stack balanced.
    GC_PushRoot(function);
    struct Pop {
      ~Pop() { GC_PopRoots(1); }
    } pop;
    function->constructHook(result, function, other, argc - 1, args + 1);
    return;
  }
  if (argc >= 1 && args[0].Kind() != KIND_UNSET)
    TypeError("Trying to construct something which isn't an object");
  ReferenceError("Trying to find a constructor which does not exist");
}

void JS_Hook_Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) RValue_Free(&args[0]);
  RValue_Free(&result);
}

// The operands arrive right side first: args[0] is the constructor and args[1] the value tested.
// Missing operands are treated as unset and raise a reference error.
void JS_Hook_InstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue unset;
  RValue_SetUnset(&unset);
  RValue& rhs = argc > 0 ? args[0] : unset;
  RValue& lhs = argc > 1 ? args[1] : unset;
  if (lhs.Kind() == KIND_UNSET) ReferenceError("lhs of instanceof does not exist");
  if (rhs.Kind() == KIND_UNSET) ReferenceError("rhs of instanceof does not exist");
  RValue_Free(&result);
  result.kind = KIND_BOOL;
  // The answer starts as false, so the early return for a null right side leaves a valid boolean.
  result.val = 0.0;
  if (rhs.Kind() != KIND_OBJECT)
    TypeError("Trying to look for instances of something which isn't an object");
  if (!rhs.obj) return;
  if (rhs.obj->objectKind != OBJECT_KIND_METHOD)
    TypeError("Trying to find instances of something which isn't a function (2)");
  CScriptRef* function = static_cast<CScriptRef*>(rhs.obj);
  if (!function->instanceOfHook)
    TypeError("Trying to find instances of something which isn't a function (1)");
  // The hook answers 1 for an instance and 2 when the left side is no object, which becomes a type
  // error; other answers count as false.
  int answer = function->instanceOfHook(function, &lhs);
  if (answer == 2) TypeError("Left-hand side of instanceof is not an object");
  result.val = answer == 1 ? 1.0 : 0.0;
}

void JS_Hook_Null(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  result.kind = KIND_NULL;
  result.v64 = 0;
}

// Differs from JS_Hook_Null in kind: this is an object value with a null pointer, not KIND_NULL.
// JS_Hook_TypeOf answers "object" for both.
void JS_Hook_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetObject(result, nullptr);
}

void JS_Hook_Global(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetObject(result, GlobalObject);
}

void JS_Hook_GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Until a separate global scope is set, the global object stands in for it.
  SetObject(result, g_GlobalScope ? g_GlobalScope : GlobalObject);
}

void JS_Hook_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args) {
  // A missing argument becomes -4, for which VM_FirstInstanceForTarget gives null.
  int32_t target = argc > 0 ? RValue_ToInt32(&args[0]) : -4;
  SetObject(result, AsObject(VM_FirstInstanceForTarget(self, other, target)));
}

// The arguments are name and value pairs. With argc 5 the loop handles the pairs at 0 and 2 and
// ignores the lone fifth argument.
void JS_Hook_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  VXObjectBase* object = g_JSNewStandardObject
                             ? g_JSNewStandardObject()
                             : VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET,
                                                 OBJECT_KIND_STRUCT, false);
  SetObject(result, object);
  // Rooted because adding variables can allocate while the new object is still being filled.
  GC_PushRoot(object);
  struct Pop {
    ~Pop() { GC_PopRoots(1); }
  } pop;
  for (int i = 0; i + 1 < argc; i += 2) {
    const char* name = RValue_GetStringOrEmpty(&args[i]);
    RValue* cell = object->GetValueCell(Code_Variable_FindOrAdd(name));
    *cell = args[i + 1];
    // Set after the value, so that these flags stand whatever the assignment did to the cell.
    cell->flags = 7;
  }
}

void JS_Hook_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The pair has two cells, getter at 0 and setter at 1, while the arguments come the other way
  // round: args[0] is the setter and args[1] the getter. An argument that is missing or no object
  // leaves its half null.
  VXObjectBase* pair = VXObject_Allocate(2, KIND_UNSET, OBJECT_KIND_ACCESSOR_PAIR, true);
  SetObject(result, pair);
  RValue* getter = pair->GetValueCell(0);
  RValue* setter = pair->GetValueCell(1);
  getter->kind = KIND_ACCESSOR;
  getter->obj = argc > 1 && args[1].Kind() == KIND_OBJECT ? args[1].obj : nullptr;
  setter->kind = KIND_ACCESSOR;
  setter->obj = argc > 0 && args[0].Kind() == KIND_OBJECT ? args[0].obj : nullptr;
  // The pointers were stored straight into the cells, so the collector has to be told of each new
  // reference from the pair.
  if (getter->obj) GC_WriteBarrier(pair, getter->obj);
  if (setter->obj) GC_WriteBarrier(pair, setter->obj);
}

// Copies a script's static variables into the prototype of self. Script references carry an offset
// of 100000, so 100003 and 3 both name script 3.
void JS_Hook_CopyStatic(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  int32_t index = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
  if (index >= 100000) index -= 100000;
  CScript* script = Ask(g_RunnerHooks.Script_Data, nullptr, index);
  VXObjectBase** slot = script && g_RunnerHooks.Script_StaticStructSlot
                            ? g_RunnerHooks.Script_StaticStructSlot(script)
                            : nullptr;
  VXObjectBase* statics = slot ? *slot : nullptr;
  VXObjectBase* object = AsObject(self);
  VXObjectBase* prototype = object ? object->prototype : nullptr;
  // Nothing is copied when the script has no static struct, self has no prototype, or the
  // prototype already holds the marker key.
  if (!statics || !prototype || prototype->FindValue(kStaticsInitialisedId)) return;
  GC_PushRoot(prototype);
  struct Pop {
    ~Pop() { GC_PopRoots(1); }
  } pop;
  if (statics->propertyMap) {
    int32_t position = 0;
    int key = 0;
    while (auto* entry = statics->propertyMap->GetNext(&position, &key)) {
      if (key == kStaticsInitialisedId) continue;
      *prototype->FindOrAllocValue(key) = *entry->value;
    }
  }
  object->prototype = prototype;
}

}  // namespace

void JS_Hook_This(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  SetObject(result, AsObject(self));
}

void JS_Hook_Other(RValue& result, CInstance*, CInstance* other, int, RValue*) {
  SetObject(result, AsObject(other));
}

// All number kinds share one name, and a call without arguments answers "undefined". Kinds without
// a case of their own answer "[[unknown]]".
void JS_Hook_TypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const char* name = "undefined";
  if (argc > 0) {
    switch (args[0].Kind()) {
      case KIND_UNSET:
      case KIND_UNDEFINED:
        name = "undefined";
        break;
      case KIND_NUMBER:
      case KIND_INT32:
      case KIND_INT64:
        name = "number";
        break;
      case KIND_STRING:
        name = "string";
        break;
      case KIND_BOOL:
        name = "boolean";
        break;
      case KIND_OBJECT:
        name = IsFunctionObject(args[0]) ? "function" : "object";
        break;
      case KIND_NULL:
        name = "object";
        break;
      default:
        name = "[[unknown]]";
        break;
    }
  }
  RValue_SetString(&result, name);
}

void JS_Hook_NewKVLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue_Free(&result);
  RValue_MakeArray(&result);
  Array_IncRef(result.arr);
  int64_t savedOwner = Array_CurrentOwner;
  // The owner is set to 0 while the elements are stored and put back by the destructor below, even
  // when a store throws. The caller's owner must not stay changed, as it is shared state.
  Array_CurrentOwner = 0;
  GC_PushRoot(AsObject(self));
  struct Restore {
    int64_t owner;
    ~Restore() {
      GC_PopRoots(1);
      Array_CurrentOwner = owner;
    }
  } restore{savedOwner};
  // The first store goes to the highest index, so no later one lies beyond it; with three
  // arguments the order is 2, 1, 0.
  for (int i = argc - 1; i >= 0; --i) Array_SetValue(&result, &args[i], self, i);
}

// args[0] names the constructor, either as a method object or as a script index from 100000 up. An
// index is turned into a method, which is kept as a global variable under the script's short name,
// and the object is then built with the remaining arguments.
void JS_Hook_NewKVLObject(RValue& result, CInstance* self, CInstance* other, int argc,
                          RValue* args) {
  if (argc == 0 || args[0].Kind() == KIND_UNSET)
    ReferenceError("Trying to find a constructor which does not exist");
  RValue constructor;
  if (args[0].Kind() == KIND_OBJECT) {
    constructor = args[0];
  } else {
    constructor = args[0];
    int32_t index = IsNumberKind(args[0].Kind()) ? RValue_ToInt32(&args[0]) : -1;
    // Smaller numbers and scripts that do not exist keep constructor as a number, which the
    // function check further down turns into a type error.
    if (index >= 100000 && ScriptExists(index - 100000) && GlobalObject) {
      CScript* script = g_RunnerHooks.Script_Data(index - 100000);
      const char* name = Ask(g_RunnerHooks.Script_GetName, "", script);
      // Drops the first 11 characters of the script's name, so a name of 15 characters keeps its
      // last 4.
      const char* shortName = __builtin_strlen(name) > 11 ? name + 11 : "";
      VariableId id = Code_Variable_FindSlot(nullptr, shortName);
      RValue* cell = id >= 0 ? GlobalObject->GetValueCellIfExists(id) : nullptr;
      // A value already stored under the short name is used as the constructor, whatever its kind;
      // the check below rejects it if it is not a function.
      if (cell && cell->Kind() != KIND_UNSET) {
        constructor = *cell;
      } else {
        RValue made;
        MakeMethodForIndex(made, self, other, index);
        // Stored on the global object so that a later construction can find this method instead of
        // making another.
        GlobalObject->AddValue(shortName, made, 0);
        constructor = made;
      }
    }
  }
  if (!IsFunctionObject(constructor))
    TypeError("Trying to construct something that isn't a function");
  // argc is at least 1 here, since the first check has ruled out 0. The array lives on this
  // routine's stack and points into args, so it is valid only during the call below.
  RValue** pointers = static_cast<RValue**>(__builtin_alloca(sizeof(RValue*) * argc));
  for (int i = 1; i < argc; ++i) pointers[i - 1] = &args[i];
  VM_ConstructObject(&result, self, constructor, argc - 1, pointers);
}

// Installs the handler for uncaught exceptions and returns the previous one. A function index is
// made into a method first, undefined removes the handler, and other values must be callable. The
// checks come before the global is touched, so a rejected argument leaves the old handler in
// place.
void JS_Hook_SetUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc,
                                 RValue* args) {
  RValue handler = argc > 0 ? args[0] : g_UndefinedConstant;
  if (IsNumberKind(handler.Kind())) {
    int32_t i = RValue_ToInt32(&handler);
    // Two ranges are accepted: indices below the count of built-in functions, and 100000 or more
    // when that script exists, so 100007 needs script 7.
    bool valid =
        i >= 0 && (i < Code_Function_GetCount() || (i >= 100000 && ScriptExists(i - 100000)));
    if (!valid) VM_ThrowError("attempting to call invalid function with script index %d", i);
    RValue made;
    MakeMethodForIndex(made, self, other, i);
    handler = made;
  } else if (handler.Kind() != KIND_UNDEFINED) {
    bool callable = g_ObjectRuntimeHooks.IsCallable ? g_ObjectRuntimeHooks.IsCallable(&handler)
                                                    : IsFunctionObject(handler);
    if (!callable) VM_ThrowError("argument needs to be callable");
  }
  // The old handler's root is removed before the new one is added. In the other order, setting the
  // same method again could take away the root just added.
  if (g_UnhandledExceptionHandler.Kind() == KIND_OBJECT && g_UnhandledExceptionHandler.obj)
    GC_RemoveRootObject(g_UnhandledExceptionHandler.obj);
  if (handler.Kind() == KIND_OBJECT && handler.obj) GC_AddRootObject(handler.obj);
  // The previous handler has to reach the result before the next line overwrites it.
  result = g_UnhandledExceptionHandler;
  g_UnhandledExceptionHandler = handler;
}

// Must run before code that uses these names is called. Several constructs registered with a count
// of 0, such as @@NewObject@@ and @@NewKVLArray@@, still take arguments: their routines go by the
// argc of the call.
void JS_RegisterVMHooks() {
  struct Entry {
    const char* name;
    int argc;
    TBuiltinRoutine routine;
  };
  static const Entry kHooks[] = {
      {"$PRINT", 1, JS_Hook_Print},
      {"$FAIL", 1, JS_Hook_Fail},
      {"$ERROR", 1, JS_Hook_Fail},
      {"ERROR", 1, JS_Hook_Fail},
      {"testFailed", 1, JS_Hook_Fail},
      {"@@typeof@@", 1, JS_Hook_TypeOf},
      {"@@new@@", 1, JS_Hook_New},
      {"@@delete@@", 1, JS_Hook_Delete},
      {"@@try_hook@@", 2, JS_Hook_TryHook},
      {"@@try_unhook@@", 0, JS_Hook_TryUnhook},
      {"exception_unhandled_handler", 1, JS_Hook_SetUnhandledHandler},
      {"@@throw@@", 1, JS_Hook_Throw},
      {"@@finish_catch@@", 0, JS_Hook_FinishCatch},
      {"@@finish_finally@@", 0, JS_Hook_FinishFinally},
      {"@@script_ref@@", 0, JS_Hook_ScriptRef},
      {"@@instanceof@@", 2, JS_Hook_InstanceOf},
      {"@@This@@", 0, JS_Hook_This},
      {"@@Null@@", 0, JS_Hook_Null},
      {"@@NullObject@@", 0, JS_Hook_NullObject},
      {"@@Other@@", 0, JS_Hook_Other},
      {"@@Global@@", 0, JS_Hook_Global},
      {"@@GetInstance@@", 1, JS_Hook_GetInstance},
      {"@@GlobalScope@@", 0, JS_Hook_GlobalScope},
      {"@@NewKVLArray@@", 0, JS_Hook_NewKVLArray},
      {"@@NewArray@@", 0, JS_Hook_NewArray},
      {"@@NewObject@@", 0, JS_Hook_NewObject},
      {"@@NewKVLObject@@", 0, JS_Hook_NewKVLObject},
      {"@@NewProperty@@", 0, JS_Hook_NewProperty},
      {"@@CopyStatic@@", 1, JS_Hook_CopyStatic},
      {"@@ForInIterator@@", 0, JS_Hook_ForInIterator},
      {"@@ForInIteratorGetNext@@", 0, JS_Hook_ForInIteratorGetNext},
      {"@@ForInIteratorDelete@@", 0, JS_Hook_ForInIteratorDelete},
  };
  for (const Entry& hook : kHooks) Function_Add(hook.name, hook.routine, hook.argc);
}
