// Built-in class prototypes of runner objects and their "toString".
#include <string>

#include "core/accessor.h"
#include "core/hash_map.h"
#include "core/value_array.h"
#include "core/value_text.h"
#include "vm/gc_hooks.h"
#include "vm/vm_hooks.h"

// Gives a runner object its default property hooks and a shared, lazily built prototype, then
// renders such objects as text. Setup fills the object, creates the prototype on the first call
// for a slot and links the object to it. The prototype's "toString" is the second function here,
// which walks from the object up its prototype links and writes "name : value" pairs into one
// buffer. VM_Hooks must be filled in before the first setup, since the hooks and the prototype's
// size are read from it.
void VXObject_SetupBuiltinPrototype(VXObjectBase* object, VXObjectBase** prototypeSlot,
                                    const char* className, const char* prototypeClassName,
                                    const VXBuiltinAccessor* accessors, int count) {
  object->flags |= OBJECT_FLAG_EXTENSIBLE;
  object->className = className;
  object->getOwnPropertyHook = VM_Hooks.defaultGetOwnProperty;
  object->deletePropertyHook = VM_Hooks.defaultDeleteProperty;
  object->defineOwnPropertyHook = VM_Hooks.defaultDefineOwnProperty;
  // The prototype is built once per slot. Later calls with a filled slot ignore
  // prototypeClassName, accessors and count, so the first caller decides what the prototype holds.
  // A null slot leaves the object's prototype untouched.
  if (prototypeSlot && !*prototypeSlot) {
    VXObjectBase* p =
        VXObject_Allocate(VM_Hooks.instanceVariableCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    p->flags |= OBJECT_FLAG_EXTENSIBLE;
    p->prototype = nullptr;
    p->className = prototypeClassName;
    if (VM_Hooks.newBuiltinFunction) {
      VXObjectBase* fn = VM_Hooks.newBuiltinFunction(BuiltinPrototype_toString, "toString", 0);
      if (fn) p->AddObject("toString", fn, 6);
    }
    p->getOwnPropertyHook = VM_Hooks.defaultGetOwnProperty;
    for (int i = 0; i < count; ++i) {
      p->AddAccessor(accessors[i].name, true, accessors[i].getter, accessors[i].setter, 0);
    }
    GC_AddRootObject(p);
    *prototypeSlot = p;
  }
  if (prototypeSlot) {
    object->prototype = *prototypeSlot;
    GC_WriteBarrier(object, object->prototype);
  }
}

void BuiltinPrototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  uint32_t capacity = 256;
  char* base = static_cast<char*>(VXAlloc(capacity));
  base[0] = 0;
  char* cursor = base;
  RValue_AppendCString(cursor, base, capacity, "{ ");
  VXObjectBase* start = AsObject(self);
  bool first = true;
  try {
    for (VXObjectBase* object = start; object; object = object->prototype) {
      if (object != start) {
        // Each prototype takes over the stamp of the starting object, so the recursion test below
        // compares against the same value at every level of the chain.
        object->textVisitStamp = start->textVisitStamp;
        RValue_AppendCString(cursor, base, capacity, ", ");
        // The separator between levels has just been written, so the first property of this level
        // must not add another.
        first = true;
      }
      // Skipping an object without a map still moves on to its prototype.
      if (!object->propertyMap) continue;
      PropertyMapIterator it;
      int32_t id = 0;
      while (auto* entry = PropertyMap_Next(object->propertyMap, &it, &id)) {
        RValue* cell = entry->value;
        if (cell->Kind() == KIND_UNSET) continue;
        if (!first) RValue_AppendCString(cursor, base, capacity, ", ");
        first = false;
        const char* name = VM_VariableGetName(id);
        if (name) RValue_AppendCString(cursor, base, capacity, name);
        RValue_AppendCString(cursor, base, capacity, " : ");
        if (cell->Kind() == KIND_UNDEFINED) {
          RValue_AppendCString(cursor, base, capacity, "undefined");
        } else if (cell->Kind() == KIND_OBJECT && cell->obj &&
                   cell->obj->textVisitStamp >= object->textVisitStamp) {
          // A nested object whose stamp has already reached that of the holder is replaced by this
          // fixed text instead of being expanded, which ends cycles such as a struct that holds
          // itself.
          RValue_AppendCString(cursor, base, capacity, "\"Warning: recursive struct found\"");
        } else {
          RValue value;
          RValue_GetArrayEntry(&value, cell, self, ARRAY_INDEX_NONE, false, false);
          RValue_AppendText(cursor, base, capacity, &value);
        }
      }
    }
  } catch (...) {
    // The buffer is a plain allocation with no owner object, so an error thrown while a value is
    // read or converted has to release it here before travelling on.
    VXFree(base);
    throw;
  }
  RValue_AppendCString(cursor, base, capacity, " }");
  RValue_SetString(&result, base);
  VXFree(base);
}
