// variable_global_*, variable_instance_* and variable_struct_*: reflective access to the
// variables of the global object, of instances named by a target and of structs. The
// instance and struct forms of each operation share one routine.
#include <string>

#include "assets/instance_iterator.h"
#include "core/accessor.h"
#include "core/func_internal.h"
#include "core/hash_map.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "run/misc_builtins.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/object_base.h"
#include "vm/variable_access.h"
#include "vm/variable_registry.h"

namespace {

using kvbuiltin::Args;
using kvbuiltin::SetBool;
using kvbuiltin::SetReal;

constexpr uint32_t kDestroyedOrDeactivated = 0x3;

bool IsNamedId(VariableId id) {
  return id >= kVariableIdBuiltinLimit;
}

bool IsNumberKind(uint32_t kind) {
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// The name argument as text: a string as it stands, a number as its text. False for
// anything else, which names no variable.
bool NameOf(const RValue& value, std::string* name) {
  if (value.Kind() == KIND_STRING) {
    *name = RValue_GetStringOrEmpty(&value);
    return true;
  }
  if (!IsNumberKind(value.Kind())) return false;
  *name = VXGetString(const_cast<RValue*>(&value), 0);
  return true;
}

// The id to read a name with: the built-in index, else the named id (-1 for a name
// never used).
VariableId ReadId(const std::string& name) {
  const int builtin = Variable_BuiltIn_Find(name.c_str());
  return builtin >= 0 ? builtin : Code_Variable_Find(name.c_str());
}

// The id to write a name with: the built-in index, else the named id, added when new.
VariableId WriteId(const std::string& name) {
  const int builtin = Variable_BuiltIn_Find(name.c_str());
  return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name.c_str());
}

RValue* OwnCell(VXObjectBase* object, VariableId id) {
  if (!object || id < 0) return nullptr;
  if (object->slots) return id < object->slotCount ? object->slots + id : nullptr;
  return object->FindValue(id);
}

// The object a target names: a struct value's object, or the first instance the
// target gives (destroyed and deactivated ones included).
VXObjectBase* Holder(CInstance* self, CInstance* other, const RValue& target) {
  if (target.Kind() == KIND_OBJECT) return target.obj;
  if (!IsNumberKind(target.Kind())) return nullptr;
  CInstanceIterator it;
  it.Init(RValue_ToInt32(&target), self, other, true);
  return it.Current();
}

// Reads a variable on its holder into an unset-free result (undefined when absent).
void ReadVariable(VXObjectBase* holder, VariableId id, RValue* result) {
  RValue_Free(result);
  result->kind = KIND_UNDEFINED;
  if (!holder || id < 0) return;
  if (IsNamedId(id) && holder != GlobalObject) {
    // The object's own cell, else its prototype's, read with the object the script named
    // as self: an accessor on the prototype (a nine-slice's "left") reads that object, not
    // the plain prototype struct.
    RValue* cell = OwnCell(holder, id);
    if (!cell && holder->prototype) cell = OwnCell(holder->prototype, id);
    if (cell) {
      VM_CurrentVariableHolder = holder;
      RValue_GetArrayEntry(result, cell, AsInstance(holder), ARRAY_INDEX_NONE, false, false);
      VM_CurrentVariableHolder = nullptr;
    }
  } else {
    Variable_GetValue_Direct(holder, id, ARRAY_INDEX_NONE, result, false, false);
  }
  if (result->Kind() == KIND_UNSET) {
    RValue_Free(result);
    result->kind = KIND_UNDEFINED;
  }
}

void WriteVariable(VXObjectBase* holder, VariableId id, RValue* value) {
  if (IsNamedId(id) && holder != GlobalObject) {
    // Objects with a slot array (accessor pairs, array stores) have no named cells.
    if (holder->slots) return;
    RValue* cell = holder->GetValueCell(id);
    GC_PushRoot(holder);
    struct Pop {
      ~Pop() { GC_PopRoots(1); }
    } pop;
    VM_CurrentVariableHolder = holder;
    RValue_SetIndexed(cell, value, AsInstance(holder), ARRAY_INDEX_NONE);
    VM_CurrentVariableHolder = nullptr;
    return;
  }
  Variable_SetValue_Direct(holder, id, ARRAY_INDEX_NONE, value);
}

bool HoldsVariable(VXObjectBase* holder, VariableId id, const std::string& name) {
  if (holder->objectKind == OBJECT_KIND_INSTANCE) {
    RValue value;
    const bool read = Variable_GetValue_Direct(holder, id, ARRAY_INDEX_NONE, &value, false, false);
    return read && value.Kind() != KIND_UNSET;
  }
  const VariableId named = IsNamedId(id) ? id : Code_Variable_Find(name.c_str());
  for (VXObjectBase* o : {holder, holder->prototype}) {
    if (!o) continue;
    if (OwnCell(o, id) || (named >= 0 && OwnCell(o, named))) return true;
  }
  return false;
}

// ---- the global object --------------------------------------------------------------

void F_GlobalExists(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  std::string name;
  const VariableId id = NameOf(a[0], &name) ? ReadId(name) : kVariableIdNone;
  bool exists = false;
  if (id >= 0 && GlobalObject) {
    RValue value;
    exists = Variable_GetValue_Direct(GlobalObject, id, ARRAY_INDEX_NONE, &value, false, false) &&
             value.Kind() != KIND_UNSET;
  }
  SetBool(result, exists);
}

void F_GlobalGet(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  std::string name;
  if (!NameOf(a[0], &name) || Variable_BuiltIn_Find(name.c_str()) >= 0) return;
  ReadVariable(GlobalObject, Code_Variable_Find(name.c_str()), &result);
}

void F_GlobalSet(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  std::string name;
  if (!NameOf(a[0], &name) || Variable_BuiltIn_Find(name.c_str()) >= 0 || !GlobalObject) return;
  WriteVariable(GlobalObject, Code_Variable_FindOrAdd(name.c_str()), &a[1]);
}

// ---- instances and structs ----------------------------------------------------------

void F_Exists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  std::string name;
  const VariableId id = NameOf(a[1], &name) ? ReadId(name) : kVariableIdNone;
  bool exists = false;
  if (id >= 0 && a[0].Kind() == KIND_OBJECT) {
    exists = a[0].obj && HoldsVariable(a[0].obj, id, name);
  } else if (id >= 0 && IsNumberKind(a[0].Kind())) {
    CInstanceIterator it;
    it.Init(RValue_ToInt32(&a[0]), self, other, false);
    for (CInstance* i = it.Current(); i && !exists; it.Advance(), i = it.Current()) {
      // The target may name the global object (or self may be a struct): no instance
      // flags to read there.
      const bool gone = Instance_OfSelf(i) && (i->instanceFlags & kDestroyedOrDeactivated);
      if (!gone) exists = HoldsVariable(i, id, name);
    }
  }
  SetBool(result, exists);
}

void F_Get(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  std::string name;
  VXObjectBase* holder = Holder(self, other, a[0]);
  if (!holder || !NameOf(a[1], &name)) return;
  ReadVariable(holder, ReadId(name), &result);
}

// variable_*_set and its two struct forms, which answer the value before (post) or
// after (pre) the assignment.
enum class SetAnswer { kNone, kBefore, kAfter };

template <SetAnswer Answer>
void F_Set(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 3);
  std::string name;
  VXObjectBase* holder = Holder(self, other, a[0]);
  if (!holder || !NameOf(a[1], &name)) return;
  const VariableId id = WriteId(name);
  if (Answer == SetAnswer::kBefore) ReadVariable(holder, id, &result);
  WriteVariable(holder, id, &a[2]);
  if (Answer == SetAnswer::kAfter) ReadVariable(holder, id, &result);
}

void F_GetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  VXObjectBase* holder = Holder(self, other, a[0]);
  RValue_MakeArray(&result);
  PropertyMap* map = holder ? holder->propertyMap : nullptr;
  if (!map) return;
  Array_Resize(result.arr, map->count);
  int32_t position = 0, n = 0;
  VariableId id;
  while (map->GetNext(&position, &id) && n < map->count)
    RValue_SetString(Array_Entry(result.arr, n++), Code_Variable_GetName(nullptr, 0, id));
}

void F_NamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  VXObjectBase* holder = Holder(self, other, a[0]);
  if (!holder) {
    SetReal(result, -1);
  } else {
    SetReal(result, holder->propertyMap ? holder->propertyMap->count : 0);
  }
}

void F_Remove(RValue&, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  std::string name;
  VXObjectBase* holder = Holder(self, other, a[0]);
  if (!holder || !holder->propertyMap || !NameOf(a[1], &name)) return;
  PropertyMap* map = holder->propertyMap;
  const VariableId id = ReadId(name);
  int32_t slot = id >= 0 ? map->FindSlot(id) : -1;
  if (slot < 0 && !IsNamedId(id)) {
    const VariableId named = Code_Variable_Find(name.c_str());
    if (named >= 0) slot = map->FindSlot(named);
  }
  if (slot < 0) return;
  RValue* cell = map->entries[slot].value;
  RValue_Free(cell);
  cell->flags = 0;
  cell->kind = KIND_UNDEFINED;
  map->DeleteSlot(slot);
  ValueCell_Release(cell, nullptr);
}

}  // namespace

void VariableFunctions_Register() {
  struct Entry {
    const char* name;
    TBuiltinRoutine routine;
    int argumentCount;
  };
  const Entry entries[] = {
      {"variable_global_exists", F_GlobalExists, 1},
      {"variable_global_get", F_GlobalGet, 1},
      {"variable_global_set", F_GlobalSet, 2},
      {"variable_instance_exists", F_Exists, 2},
      {"variable_instance_get", F_Get, 2},
      {"variable_instance_set", F_Set<SetAnswer::kNone>, 3},
      {"variable_instance_get_names", F_GetNames, 1},
      {"variable_instance_names_count", F_NamesCount, 1},
      {"variable_struct_exists", F_Exists, 2},
      {"variable_struct_get", F_Get, 2},
      {"variable_struct_set", F_Set<SetAnswer::kNone>, 3},
      {"variable_struct_set_pre", F_Set<SetAnswer::kAfter>, 3},
      {"variable_struct_set_post", F_Set<SetAnswer::kBefore>, 3},
      {"variable_struct_get_names", F_GetNames, 1},
      {"variable_struct_names_count", F_NamesCount, 1},
      {"variable_struct_remove", F_Remove, 2},
  };
  for (const Entry& e : entries) Function_Add(e.name, e.routine, e.argumentCount);
}
