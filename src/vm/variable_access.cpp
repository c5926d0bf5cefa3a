// Reading and writing variables by id on a target.
#include "vm/variable_access.h"

#include <cstring>

#include "core/accessor.h"
#include "core/hook.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/structs.h"
#include "vm/variable_registry.h"

// Turns a target plus a variable id into a value cell or a built-in routine, then reads or writes
// one element there. Object targets go straight to the two Direct functions; numeric targets are
// first resolved to instances through the runner hooks, with -3 meaning the active room, 100000
// and up an instance id, and 0 to 99999 an object index. The quiet lookups report a missing
// instance through this flag, and the throwing ones read it together with ArrayIndexError to
// choose their message, so both must be reset before a lookup starts. The global and scope
// functions at the end bypass target resolution and work on GlobalObject or the scope chain.
bool g_VariableNoInstance = false;
VXObjectBase* (*g_InterpreterStaticStruct)() = nullptr;
int32_t (*g_InterpreterSelfId)() = nullptr;
VXObjectBase* (*g_ScopeChainHead)() = nullptr;
void (*g_JSCallGetter)(VXObjectBase*, RValue*) = nullptr;
void (*g_JSCallSetter)(VXObjectBase*, RValue*) = nullptr;

namespace {

// An instance with either of these two bits is passed over by room and object-index searches.
// InstanceById tests only bit 0x1, so an instance carrying just 0x2 can still be reached by its
// id.
constexpr uint32_t kSkipFlags = 0x3;

bool Eligible(const CInstance* instance) {
  return (instance->instanceFlags & kSkipFlags) == 0;
}
bool VariableAccessIsNumberKind(uint32_t kind) {
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}
// Ids fall into three ranges: below g_FirstGlobalBuiltinVariable are per-instance built-ins, from
// there to 9999 global built-ins, and from 10000 up user variables. With a first global index of
// 40, id 12 is per-instance, 45 is global and 100003 is a user variable.
bool IsUserId(int32_t id) {
  return id >= kVariableIdBuiltinLimit;
}
bool IsGlobalBuiltin(int32_t id) {
  return id >= g_FirstGlobalBuiltinVariable && id < kVariableIdBuiltinLimit;
}

// Looks a cell up without creating one. Null objects and negative ids give null, so callers can
// pass a prototype or an optional struct without testing it first.
RValue* CellOf(VXObjectBase* object, int32_t id) {
  return (object && id >= 0) ? object->GetValueCellIfExists(id) : nullptr;
}

// The cell of a per-instance built-in's name on an object that is no instance: own by
// id, own by name, prototype by id, prototype by name.
RValue* BuiltinNameCell(VXObjectBase* object, int32_t id) {
  // The same name may also be registered as a user variable, so a value can sit under either id. A
  // negative result means there is no second id to try, and an equal one would only repeat the
  // first lookup.
  int32_t byName = Code_Variable_Find(Variable_BuiltIn_GetName(id));
  // The object itself must not be null, since its prototype is read here; a null prototype is
  // skipped. Both ids are tried on the object before the prototype, so an own value hides an
  // inherited one whichever id it is stored under.
  for (VXObjectBase* o : {object, object->prototype}) {
    if (!o) continue;
    if (RValue* cell = CellOf(o, id)) return cell;
    if (byName >= 0 && byName != id) {
      if (RValue* cell = CellOf(o, byName)) return cell;
    }
  }
  return nullptr;
}

bool ReadElement(VXObjectBase* holder, RValue* cell, int32_t arrayIndex, RValue* result,
                 bool create, bool flags) {
  // The holder is published for the duration of the element read and must be the object that owns
  // the cell, which may be a prototype or static struct rather than the object first asked.
  VM_CurrentVariableHolder = holder;
  bool answer = RValue_GetArrayEntry(result, cell, AsInstance(holder), arrayIndex, create, flags);
  VM_CurrentVariableHolder = nullptr;
  return answer;
}

// Common path for stores into a cell. The object is kept as a collector root while the value layer
// works, because the assignment can run further code; the local destructor pops that root on
// leaving the function.
void StoreInto(VXObjectBase* object, RValue* cell, const RValue* value, int32_t arrayIndex) {
  GC_PushRoot(object);
  struct Pop {
    ~Pop() { GC_PopRoots(1); }
  } pop;
  VM_CurrentVariableHolder = object;
  RValue_SetIndexed(cell, value, AsInstance(object), arrayIndex);
  VM_CurrentVariableHolder = nullptr;
}

// A user variable's cell on an object: own, then prototype; with create, a new array
// becomes the own cell.
bool ReadUserVariable(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result,
                      bool create, bool flags, bool withStatic) {
  // The holder follows the cell through each fallback so that ReadElement publishes the right
  // owner. Only a null from CellOf moves the search on; the kind of value in a found cell is not
  // examined here.
  VXObjectBase* holder = object;
  RValue* cell = CellOf(object, id);
  if (!cell && object->prototype) {
    holder = object->prototype;
    cell = CellOf(holder, id);
  }
  // The static struct of the running frame comes last, and only for callers that ask for it. Reads
  // by number pass false, so they stop at the prototype.
  if (!cell && withStatic && g_InterpreterStaticStruct) {
    holder = g_InterpreterStaticStruct();
    cell = CellOf(holder, id);
  }
  if (!cell) {
    if (!create) return false;
    // The fallbacks may have left the holder pointing at the prototype, the static struct or null,
    // so it goes back to the object before the new cell is made there. An inherited cell never
    // gets this far, even with create set.
    holder = object;
    cell = object->GetValueCell(id);
    RValue_Free(cell);
    RValue_MakeArray(cell);
    // The object now refers to a freshly made array, and the collector has to be told of that new
    // reference.
    GC_WriteBarrier(object, reinterpret_cast<VXObjectBase*>(cell->arr));
  }
  return ReadElement(holder, cell, arrayIndex, result, create, flags);
}

struct FirstEligible {
  CInstance* found = nullptr;
};
// Callback for the runner's instance walks: true asks for the next instance, false ends the walk.
// A null instance ends it with nothing found, and a skipped one lets it continue.
bool TakeFirstEligible(CInstance* instance, void* context) {
  if (!instance) return false;
  if (!Eligible(instance)) return true;
  static_cast<FirstEligible*>(context)->found = instance;
  return false;
}

CInstance* FirstInRoom() {
  FirstEligible first;
  Call(g_RunnerHooks.Room_ForEachActiveInstance, TakeFirstEligible, &first);
  return first.found;
}

// Without the ancestry hook only an exact object match counts, even when ancestors are requested.
bool ObjectIs(int32_t objectIndex, int32_t target, bool withAncestors) {
  if (objectIndex == target) return true;
  return withAncestors && g_RunnerHooks.Object_IsA && g_RunnerHooks.Object_IsA(objectIndex, target);
}

// Finds the first usable instance of an object, trying the runner's own walk before the two
// pending lists. The ancestor flag affects only the pending lists, because the runner's walk
// receives nothing but the object index.
CInstance* FirstOfObject(int32_t objectIndex, bool withAncestors) {
  FirstEligible first;
  Call(g_RunnerHooks.Object_ForEachInstance, objectIndex, TakeFirstEligible, &first);
  if (first.found) return first.found;
  if (!g_RunnerHooks.PendingInstances_Count || !g_RunnerHooks.PendingInstances_Get) return nullptr;
  for (int list = 0; list < 2; ++list) {
    int count = g_RunnerHooks.PendingInstances_Count(list);
    for (int i = 0; i < count; ++i) {
      CInstance* instance = g_RunnerHooks.PendingInstances_Get(list, i);
      if (instance && Eligible(instance) &&
          ObjectIs(instance->object_index, objectIndex, withAncestors))
        return instance;
    }
  }
  return nullptr;
}

// Gives null both for an unknown id and for an instance with bit 0x1 set, so callers that must
// tell the two apart have to query the map themselves.
CInstance* InstanceById(int32_t id) {
  CInstance* instance = Ask(g_RunnerHooks.InstanceIdMap_Find, nullptr, id);
  return (instance && !(instance->instanceFlags & 0x1)) ? instance : nullptr;
}

const char* ObjectName(int32_t index) {
  const char* name = Ask(g_RunnerHooks.Object_GetName, nullptr, index);
  return name ? name : "(null)";
}

// Picks the most specific message: an index out of range wins over a missing instance, which wins
// over the general failure. Callers clear ArrayIndexError before the read, or an old index error
// would be reported here. For target 5, id 100003 and index 7 into an array of length 4, the text
// ends "[7] out of range [4] - 5.100003(100003,7)".
[[noreturn]] void ReportGetFailure(int32_t target, int32_t id, int32_t arrayIndex) {
  if (ArrayIndexError.error) {
    VM_ThrowError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index,
                  ArrayIndexError.length, target, id, id, arrayIndex);
  }
  if (g_VariableNoInstance) {
    VM_ThrowError("Unable to find any instance for object index '%d' name '%s'", target,
                  ObjectName(target));
  }
  int32_t shown = target;
  // A target of -1 stands for the current self, so the message shows the real self id when an
  // interpreter is there to supply it.
  if (target == -1 && g_InterpreterSelfId) shown = g_InterpreterSelfId();
  VM_ThrowError("Variable Get %d (%d, %d)", shown, id, arrayIndex);
}

// Visits the instances a write by number reaches.
template <typename Visit>
void ForEachWriteTarget(int32_t target, bool pendingWithAncestors, bool bothPendingLists,
                        Visit visit) {
  // The runner takes a plain function pointer with a void pointer, so the lambda below cannot
  // capture anything; the visitor travels through this struct instead.
  struct Context {
    Visit* visit;
  } context{&visit};
  auto trampoline = [](CInstance* instance, void* c) -> bool {
    if (!instance) return false;
    if (Eligible(instance)) (*static_cast<Context*>(c)->visit)(instance);
    return true;
  };
  // For -3 only the active room instances are visited; the pending lists are not consulted.
  if (target == -3) {
    Call(g_RunnerHooks.Room_ForEachActiveInstance, trampoline, &context);
    return;
  }
  Call(g_RunnerHooks.Object_ForEachInstance, target, trampoline, &context);
  if (!g_RunnerHooks.PendingInstances_Count || !g_RunnerHooks.PendingInstances_Get) return;
  // List 0 is always scanned, list 1 only on request. Each count is taken before the first visit
  // to that list, so instances appended during a visit are not reached.
  for (int list = 0; list < (bothPendingLists ? 2 : 1); ++list) {
    int count = g_RunnerHooks.PendingInstances_Count(list);
    for (int i = 0; i < count; ++i) {
      CInstance* instance = g_RunnerHooks.PendingInstances_Get(list, i);
      if (instance && Eligible(instance) &&
          ObjectIs(instance->object_index, target, pendingWithAncestors))
        visit(instance);
    }
  }
}

}  // namespace

// Reads a variable from one known object. The result is made unset first, so the early failures
// leave it unset rather than holding an old value. Failure is returned, not thrown, and
// g_VariableNoInstance is left alone.
bool Variable_GetValue_Direct(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result,
                              bool create, bool flags) {
  RValue_SetUnset(result);
  if (!object || id < 0) return false;
  // Global built-ins are handled before the object kind is looked at, so they can be read through
  // a struct as well as an instance.
  if (IsGlobalBuiltin(id)) return Variable_BuiltIn_Get(AsInstance(object), id, arrayIndex, result);
  if (IsUserId(id)) return ReadUserVariable(object, id, arrayIndex, result, create, flags, true);
  if (object->objectKind == OBJECT_KIND_INSTANCE)
    return Variable_BuiltIn_Get(AsInstance(object), id, arrayIndex, result);
  // On an object that is not an instance, a per-instance built-in id is just a name, and the value
  // is an ordinary cell.
  RValue* cell = BuiltinNameCell(object, id);
  if (!cell) return false;
  return ReadElement(object, cell, arrayIndex, result, create, flags);
}

// Writes a variable on one known object. User variables and built-in names on non-instances go
// into cells; everything else goes through the built-in's setter, whose answer is returned.
bool Variable_SetValue_Direct(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value) {
  if (!object || id < 0) return false;
  if (IsUserId(id)) {
    RValue* cell = CellOf(object, id);
    if (!cell && object->prototype) {
      RValue* inherited = CellOf(object->prototype, id);
      // An inherited property object receives the assignment itself, and no own cell is made. Any
      // other inherited value is left untouched: the write creates an own cell that hides it from
      // then on.
      if (inherited && inherited->Kind() == KIND_OBJECT && inherited->obj &&
          inherited->obj->objectKind == OBJECT_KIND_PROPERTY) {
        GC_PushRoot(object);
        struct Pop {
          ~Pop() { GC_PopRoots(1); }
        } pop;
        RValue_Assign(inherited, value, AsInstance(object), arrayIndex);
        return true;
      }
    }
    if (!cell) cell = object->GetValueCell(id);
    StoreInto(object, cell, value, arrayIndex);
    return true;
  }
  if (object->objectKind != OBJECT_KIND_INSTANCE && !IsGlobalBuiltin(id)) {
    RValue* cell = BuiltinNameCell(object, id);
    VXObjectBase* holder = object;
    if (!cell) {
      // The new cell is filed under the built-in id, which BuiltinNameCell tries first on the next
      // read.
      cell = object->GetValueCell(id);
    } else if (!CellOf(object, id) && object->prototype) {
      holder = object->prototype;
    }
    StoreInto(holder, cell, value, arrayIndex);
    return true;
  }
  // Reached for per-instance built-ins on real instances and for global built-ins on any object.
  // An unregistered id and a read-only variable raise the same error, so the setter is called only
  // on a writable record.
  BuiltinVariableRecord* record = Variable_BuiltIn_GetRecord(id);
  if (!record || !record->writable)
    VM_ThrowError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(id));
  return record->setter(AsInstance(object), arrayIndex, value);
}

// Failure depends on the kind of target: an object leaves the result unset without an error, a
// number raises one through Variable_GetValueById, and any other kind leaves the result untouched.
void Variable_GetValueOnTarget(const RValue* target, int32_t id, int32_t arrayIndex,
                               RValue* result) {
  uint32_t kind = target->Kind();
  if (kind == KIND_OBJECT) {
    Variable_GetValue_Direct(target->obj, id, arrayIndex, result, false, false);
  } else if (VariableAccessIsNumberKind(kind)) {
    Variable_GetValueById(RValue_ToInt32(target), id, arrayIndex, result);
  }
}

// For objects and numbers this either returns true or raises an error. False comes back only for a
// target of another kind, whose result is not touched.
bool Variable_GetValueOnTargetEx(const RValue* target, int32_t id, int32_t arrayIndex,
                                 RValue* result, bool create, bool flags) {
  g_VariableNoInstance = false;
  uint32_t kind = target->Kind();
  if (kind == KIND_OBJECT) {
    if (Variable_GetValue_Direct(target->obj, id, arrayIndex, result, create, flags)) return true;
  } else if (VariableAccessIsNumberKind(kind)) {
    return Variable_GetValueByIdEx(RValue_ToInt32(target), id, arrayIndex, result, create, flags);
  } else {
    return false;
  }
  VXObjectBase* object = target->obj;
  // The messages show an object index, which only instances have; other objects, and null, appear
  // as -1.
  int32_t shown = -1;
  if (object && object->objectKind == OBJECT_KIND_INSTANCE)
    shown = static_cast<CInstance*>(object)->object_index;
  if (ArrayIndexError.error) {
    VM_ThrowError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index,
                  ArrayIndexError.length, shown, id, id, arrayIndex);
  }
  if (g_VariableNoInstance) {
    VM_ThrowError("Unable to find any instance for object index '%d' name '%s'", shown,
                  ObjectName(shown));
  }
  VM_ThrowError("Unable to get variable %s from object %p\n", Code_Variable_GetName(nullptr, 0, id),
                static_cast<void*>(object));
}

// Any target that is not an object is converted to a number, without a check of its kind, and the
// outcome of the write is dropped. Use the OrError form when a missing instance must be noticed.
void Variable_SetValueOnTarget(const RValue* target, int32_t id, int32_t arrayIndex,
                               RValue* value) {
  if (target->Kind() == KIND_OBJECT) {
    Variable_SetValue_Direct(target->obj, id, arrayIndex, value);
  } else {
    Variable_SetValueById(RValue_ToInt32(target), id, arrayIndex, value);
  }
}

bool Variable_SetValueOnTargetOrError(const RValue* target, int32_t id, int32_t arrayIndex,
                                      RValue* value) {
  uint32_t kind = target->Kind();
  if (kind == KIND_OBJECT) return Variable_SetValue_Direct(target->obj, id, arrayIndex, value);
  if (VariableAccessIsNumberKind(kind))
    return Variable_SetValueByIdOrError(RValue_ToInt32(target), id, arrayIndex, value);
  return false;
}

// Sets g_VariableNoInstance when no instance matches but does not clear it on success;
// Variable_FindValueById clears it beforehand. With no instance the result is not written.
bool Variable_FindValueOnInstanceId(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                                    bool create, bool flags) {
  CInstance* instance = InstanceById(target);
  if (!instance) {
    g_VariableNoInstance = true;
    return false;
  }
  return Variable_GetValue_Direct(instance, id, arrayIndex, result, create, flags);
}

bool Variable_FindValueOnObjectIndex(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                                     bool create, bool flags) {
  // Pending instances of descendant objects count as matches here, unlike in
  // Variable_GetValueOnObjectIndexEx.
  CInstance* instance = FirstOfObject(target, true);
  if (!instance) {
    g_VariableNoInstance = true;
    return false;
  }
  return Variable_GetValue_Direct(instance, id, arrayIndex, result, create, flags);
}

// Quiet lookup by number: it sets the flag and returns false where the Get functions raise an
// error. Target 100042 is taken as an instance id, 7 as an object index, and negatives other than
// -3 match nothing.
bool Variable_FindValueById(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                            bool create, bool flags) {
  g_VariableNoInstance = false;
  if (target == -3) {
    // Only the first usable instance is asked. If it lacks the variable the read fails, even when
    // a later instance has it.
    CInstance* instance = FirstInRoom();
    if (!instance) {
      g_VariableNoInstance = true;
      return false;
    }
    return Variable_GetValue_Direct(instance, id, arrayIndex, result, create, flags);
  }
  if (target < 0) {
    g_VariableNoInstance = true;
    return false;
  }
  if (target >= 100000)
    return Variable_FindValueOnInstanceId(target, id, arrayIndex, result, create, flags);
  return Variable_FindValueOnObjectIndex(target, id, arrayIndex, result, create, flags);
}

void Variable_GetValueById(int32_t target, int32_t id, int32_t arrayIndex, RValue* result) {
  // Cleared before the lookup so that an index error seen afterwards belongs to this read.
  ArrayIndexError.error = 0;
  if (Variable_FindValueById(target, id, arrayIndex, result, false, false)) return;
  // A target that names no instance at all is a plain failed read, not a missing object.
  if (target < 0 && target != -3) g_VariableNoInstance = false;
  ReportGetFailure(target, id, arrayIndex);
}

// Reads by way of cells alone: built-in ids are not sent to their getters and the static struct is
// not searched. A missing instance returns false before the result is touched.
bool Variable_GetValueOnInstanceIdEx(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                                     bool create, bool flags) {
  CInstance* instance = InstanceById(target);
  if (!instance) return false;
  RValue_SetUnset(result);
  return ReadUserVariable(instance, id, arrayIndex, result, create, flags, false);
}

bool Variable_GetValueOnObjectIndexEx(int32_t target, int32_t id, int32_t arrayIndex,
                                      RValue* result, bool create, bool flags) {
  CInstance* instance = FirstOfObject(target, false);
  if (!instance) return false;
  RValue_SetUnset(result);
  return ReadUserVariable(instance, id, arrayIndex, result, create, flags, false);
}

// Either returns true or raises an error through ReportGetFailure; a false answer never reaches
// the caller.
bool Variable_GetValueByIdEx(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                             bool create, bool flags) {
  g_VariableNoInstance = false;
  ArrayIndexError.error = 0;
  bool answer = false;
  if (target == -3) {
    // Carries the arguments into the callback, which cannot capture because the hook takes a plain
    // function pointer.
    struct Context {
      int32_t id, arrayIndex;
      RValue* result;
      bool create, flags, any;
    } context{id, arrayIndex, result, create, flags, false};
    if (g_RunnerHooks.Room_ForEachActiveInstance) {
      g_RunnerHooks.Room_ForEachActiveInstance(
          [](CInstance* instance, void* c) -> bool {
            auto* ctx = static_cast<Context*>(c);
            if (!instance) return false;
            if (!Eligible(instance)) return true;
            // Instances without the variable are skipped before ReadUserVariable is called, so
            // create does not add arrays to them.
            if (!CellOf(instance, ctx->id) && !CellOf(instance->prototype, ctx->id)) return true;
            // Each matching instance overwrites the result, so the last one wins: with values 1,
            // none and 3 in walk order, the result is 3. The earlier value is released first,
            // which means the caller must pass in a result that already holds a valid value.
            RValue_Free(ctx->result);
            if (ReadUserVariable(instance, ctx->id, ctx->arrayIndex, ctx->result, ctx->create,
                                 ctx->flags, false))
              ctx->any = true;
            return true;
          },
          &context);
    }
    answer = context.any;
  } else if (target == -4) {
    RValue_Free(result);
    return true;
  } else if (target >= 100000) {
    answer = Variable_GetValueOnInstanceIdEx(target, id, arrayIndex, result, create, flags);
  } else if (target >= 0) {
    answer = Variable_GetValueOnObjectIndexEx(target, id, arrayIndex, result, create, flags);
    // A failed read can mean no instance or no such variable. Searching again separates the two so
    // the right message is chosen, and an index error makes the question moot.
    if (!answer && !ArrayIndexError.error) g_VariableNoInstance = !FirstOfObject(target, false);
  }
  if (!answer) ReportGetFailure(target, id, arrayIndex);
  return true;
}

// Writes straight into each instance's own cell, creating it if needed, without built-in setters
// or inherited properties. A valid target that matches no instance still returns true; only
// negatives other than -3 return false.
bool Variable_SetValueById(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  if (target < 0 && target != -3) return false;
  auto store = [&](CInstance* instance) {
    StoreInto(instance, instance->GetValueCell(id), value, arrayIndex);
  };
  if (target >= 100000) {
    if (CInstance* instance = InstanceById(target)) store(instance);
    return true;
  }
  // Covers exact object matches in pending list 0 only, a narrower set than
  // Variable_SetValueByIdOrError reaches.
  ForEachWriteTarget(target, false, false, store);
  return true;
}

bool Variable_SetValueByIdOrError(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  if (target < 0 && target != -3) return false;
  if (target >= 100000) {
    // The map is queried directly, not through InstanceById, because the two misses differ: an
    // unknown id raises an error, while an instance with bit 0x1 set returns false quietly.
    CInstance* instance = Ask(g_RunnerHooks.InstanceIdMap_Find, nullptr, target);
    if (!instance) VM_ThrowError("Unable to find any instance for object index '%d'", target);
    if (instance->instanceFlags & 0x1) return false;
    return Variable_SetValue_Direct(instance, id, arrayIndex, value);
  }
  bool any = false;
  bool answer = false;
  ForEachWriteTarget(target, true, true, [&](CInstance* instance) {
    any = true;
    // Every visited instance is written, but the answer kept is that of the last one.
    answer = Variable_SetValue_Direct(instance, id, arrayIndex, value);
  });
  if (!any) {
    if (target == -3) VM_ThrowError("Unable to find any instance for object index '%d'", -3);
    VM_ThrowError("Unable to find any instance for object index '%d' name '%s'", target,
                  ObjectName(target));
  }
  return answer;
}

// Gives a display name for a target. Instances are named after their object, and the name returned
// for other classes points into className, so it is not a separate copy to be freed.
const char* Variable_GetTargetTypeName(VXObjectBase* self, VXObjectBase* other, int32_t target) {
  VXObjectBase* object = nullptr;
  if (target == -1) {
    object = self;
  } else if (target == -2) {
    object = other;
  } else if (target == -3) {
    object = FirstInRoom();
  } else if (target == -5) {
    object = GlobalObject;
  } else if (target >= 100000) {
    object = InstanceById(target);
  } else if (target >= 0) {
    object = FirstOfObject(target, true);
  }
  if (object) {
    if (object->objectKind == OBJECT_KIND_INSTANCE)
      return ObjectName(static_cast<CInstance*>(object)->object_index);
    if (object->objectKind == OBJECT_KIND_METHOD) return "function";
    if (object->objectKind == OBJECT_KIND_ACCESSOR_PAIR) return "accessor";
    if (object->className) {
      const char* name = object->className;
      // The script prefix has to come off first, since the struct marker may follow it:
      // "kvl_Script____struct___5" becomes "___struct___5" and then "struct", while
      // "kvl_Script_Vec" gives "Vec".
      if (std::strncmp(name, "kvl_Script_", 11) == 0) name += 11;
      if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
      return name;
    }
  }
  // Also reached when an object was found but has no className, not only when the target matched
  // nothing.
  g_VariableNoInstance = true;
  return "<unknown_object>";
}

// Returns false only when there is no global object or it has no slots. Otherwise it returns true
// even if the variable holds nothing, so callers must check the result's kind.
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* result, bool create, bool flags) {
  VXObjectBase* global = GlobalObject;
  if (!global || global->slotCount <= 0) return false;
  RValue* cell = global->GetValueCell(id);
  // With create set, any value that is not an array is discarded and replaced by a new one.
  if (create && cell->Kind() != KIND_ARRAY) {
    RValue_Free(cell);
    RValue_MakeArray(cell);
  }
  RValue_SetUnset(result);
  ReadElement(global, cell, arrayIndex, result, create, flags);
  // A global that holds nothing may still name a built-in function. In that case the result
  // becomes a reference to its routine; indices from kFunctionIndexScriptBase up are not accepted.
  if (result->Kind() == KIND_UNSET) {
    int index = -1;
    const char* name = Code_Variable_GetName(nullptr, -5, id);
    if (name && Code_Function_Find(name, &index) && index >= 0 &&
        index < kFunctionIndexScriptBase) {
      VM_NewScriptRef(result);
      static_cast<CScriptRef*>(result->obj)->builtinFunction =
          Code_Function_GetRecord(index)->routine;
    }
  }
  return true;
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, RValue* value) {
  VXObjectBase* global = GlobalObject;
  if (!global) return;
  RValue* cell = global->GetValueCell(id);
  // Has to be read before the store, which fills the cell. Only the first assignment sets the
  // flags; later ones leave that step out.
  bool wasUnset = cell->Kind() == KIND_UNSET;
  StoreInto(global, cell, value, arrayIndex);
  if (wasUnset) cell->flags = 7;
}

// Walks outward from the head of the chain and uses the first cell that is not unset, so an unset
// cell does not hide an outer variable.
bool Variable_GetInScope(int32_t id, int32_t arrayIndex, RValue* result) {
  RValue_SetUnset(result);
  for (VXObjectBase* scope = g_ScopeChainHead ? g_ScopeChainHead() : nullptr; scope;
       scope = scope->enclosingScope) {
    RValue* cell = CellOf(scope, id);
    if (!cell || cell->Kind() == KIND_UNSET) continue;
    if (cell->Kind() == KIND_OBJECT && cell->obj &&
        cell->obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR) {
      // For an accessor pair the getter supplies the value and the index is not used. Without a
      // registered getter the result stays unset, yet the lookup still counts as found.
      if (g_JSCallGetter) g_JSCallGetter(cell->obj, result);
      return true;
    }
    return ReadElement(scope, cell, arrayIndex, result, false, false);
  }
  return false;
}

void Variable_SetInScope(int32_t id, int32_t arrayIndex, RValue* value) {
  VXObjectBase* head = g_ScopeChainHead ? g_ScopeChainHead() : nullptr;
  if (!head) return;
  // A variable found in no scope is created on the head of the chain.
  VXObjectBase* target = head;
  for (VXObjectBase* scope = head; scope; scope = scope->enclosingScope) {
    RValue* cell = CellOf(scope, id);
    if (cell && cell->Kind() != KIND_UNSET) {
      target = scope;
      break;
    }
  }
  RValue* cell = target->GetValueCell(id);
  if (cell->Kind() == KIND_OBJECT && cell->obj &&
      cell->obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR) {
    // The setter takes the place of the store, so the accessor pair stays in its cell.
    if (g_JSCallSetter) g_JSCallSetter(cell->obj, value);
    return;
  }
  bool wasUnset = cell->Kind() == KIND_UNSET;
  // An existing variable gets its own flags back after the store. A new one receives 7, which
  // includes bit 0x2, the bit Variable_DeleteInScope requires before it will delete.
  uint32_t keptFlags = cell->flags;
  StoreInto(target, cell, value, arrayIndex);
  cell->flags = wasUnset ? 7 : keptFlags;
}

// Deletes the nearest set variable. A name found in no scope counts as success; false means the
// variable exists but lacks bit 0x2.
bool Variable_DeleteInScope(int32_t id, int32_t) {
  for (VXObjectBase* scope = g_ScopeChainHead ? g_ScopeChainHead() : nullptr; scope;
       scope = scope->enclosingScope) {
    RValue* cell = CellOf(scope, id);
    if (!cell || cell->Kind() == KIND_UNSET) continue;
    if (!(cell->flags & 0x2)) return false;
    RValue_Free(cell);
    // The cell stays in place but unset, so later lookups pass over it and can find a variable of
    // the same id further out.
    RValue_SetUnset(cell);
    return true;
  }
  return true;
}
