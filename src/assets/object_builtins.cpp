// The object built-ins.
#include "assets/event.h"
#include "assets/object.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Lets scripts read and change object assets by index. A built-in takes its arguments from an
// array whose first entry is the object index, and reports back through the result value. Getters
// answer with a fixed fallback when the object is missing, while the flag, sprite and mask setters
// then do nothing. The registration function at the end binds script names to these routines and
// has to run before a script can reach them by name.
void Object_RegisterFunctions();

namespace {

// Gives null when no object has this index, so callers test the result before they use it.
CObject* Arg(RValue* a) {
  return Object_FindByIndex(VXGetInt32(a, 0));
}

// The expression is evaluated only after the lookup succeeded, so it may use o freely. For a
// missing object the third macro argument becomes the result: -1 for an index, 0 for a yes/no
// answer.
#define OBJECT_GETTER(fn, expr, missing)                       \
  void fn(RValue& r, CInstance*, CInstance*, int, RValue* a) { \
    CObject* o = Arg(a);                                       \
    r = o ? double(expr) : double(missing);                    \
  }
OBJECT_GETTER(F_Exists, 1, 0)
OBJECT_GETTER(F_Sprite, o->spriteIndex, -1)
OBJECT_GETTER(F_Mask, o->maskIndex, -1)
OBJECT_GETTER(F_Parent, o->parentIndex, -1)
OBJECT_GETTER(F_Solid, (o->flags & kObjectSolid) ? 1 : 0, 0)
OBJECT_GETTER(F_Visible, (o->flags & kObjectVisible) ? 1 : 0, 0)
OBJECT_GETTER(F_Persistent, (o->flags & kObjectPersistent) ? 1 : 0, 0)
OBJECT_GETTER(F_Physics, o->Physics().enabled ? 1 : 0, 0)
OBJECT_GETTER(F_IsAncestor, o->HasAncestor(VXGetInt32(a, 1)) ? 1 : 0, 0)
#undef OBJECT_GETTER

void F_Name(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetString(&r, Object_GetName(VXGetInt32(a, 0)));
}

// Touches only the given bit, so the other flags of the object survive. With flags 5 and bit 4,
// false leaves 1 and true leaves 5.
void SetFlag(RValue* a, uint32_t bit) {
  if (CObject* o = Arg(a)) {
    if (VXGetBool(a, 1)) {
      o->flags |= bit;
    } else {
      o->flags &= ~bit;
    }
  }
}
void F_SetSolid(RValue&, CInstance*, CInstance*, int, RValue* a) {
  SetFlag(a, kObjectSolid);
}
void F_SetVisible(RValue&, CInstance*, CInstance*, int, RValue* a) {
  SetFlag(a, kObjectVisible);
}
void F_SetPersistent(RValue&, CInstance*, CInstance*, int, RValue* a) {
  SetFlag(a, kObjectPersistent);
}
void F_SetSprite(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CObject* o = Arg(a)) o->spriteIndex = VXGetInt32(a, 1);
}
void F_SetMask(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CObject* o = Arg(a)) o->maskIndex = VXGetInt32(a, 1);
}
void F_SetParent(RValue&, CInstance*, CInstance*, int, RValue* a) {
  Object_SetParentChecked(VXGetInt32(a, 0), VXGetInt32(a, 1));
}
void F_Add(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(Object_CreateInternal());
}
void F_Delete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  if (!Object_Delete(VXGetInt32(a, 0))) {
    r = 0.0;
    VM_ThrowError("Trying to delete non-existing object.");
  }
  r = 1.0;
}
void F_EventClear(RValue&, CInstance*, CInstance*, int, RValue* a) {
  CObject* o = Arg(a);
  if (!o) return;
  // The lookup takes the event type and number from arguments 1 and 2. The event lists are rebuilt
  // only when an event was really cleared.
  if (CEvent* e = o->GetOwnEvent(VXGetInt32(a, 1), VXGetInt32(a, 2))) {
    e->Clear();
    Object_RebuildEventLists();
  }
}
// Changes no object and leaves the result alone; the name stays registered with its four
// arguments, so scripts that call it get a console line.
void F_EventAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("object_event_add :: deprecated function\n");
}

}  // namespace

void Object_RegisterFunctions() {
  struct Entry {
    const char* name;
    TBuiltinRoutine f;
    int args;
  };
  // The number is the argument count and must cover the highest index the routine reads:
  // F_EventClear reads entries 0 to 2, hence 3. Two names may share one routine, as F_Name does.
  static const Entry kEntries[] = {
      {"object_exists", F_Exists, 1},
      {"object_get_name", F_Name, 1},
      {"object_name", F_Name, 1},
      {"object_get_sprite", F_Sprite, 1},
      {"object_get_mask", F_Mask, 1},
      {"object_get_parent", F_Parent, 1},
      {"object_get_solid", F_Solid, 1},
      {"object_get_visible", F_Visible, 1},
      {"object_get_persistent", F_Persistent, 1},
      {"object_get_physics", F_Physics, 1},
      {"object_is_ancestor", F_IsAncestor, 2},
      {"object_set_sprite", F_SetSprite, 2},
      {"object_set_mask", F_SetMask, 2},
      {"object_set_solid", F_SetSolid, 2},
      {"object_set_visible", F_SetVisible, 2},
      {"object_set_persistent", F_SetPersistent, 2},
      {"object_set_parent", F_SetParent, 2},
      {"object_add", F_Add, 0},
      {"object_delete", F_Delete, 1},
      {"object_event_clear", F_EventClear, 3},
      {"object_event_add", F_EventAdd, 4},
  };
  for (const Entry& e : kEntries) Function_Add(e.name, e.f, e.args);
}
