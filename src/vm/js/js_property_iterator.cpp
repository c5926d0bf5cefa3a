// The property walk of for-in and the Object functions.
#include <cstdio>
#include <cstring>

#include "core/hash_map.h"
#include "vm/js/js_object.h"
#include "vm/vm_hooks.h"

// Walks the properties of one object and, on request, of its prototype chain, handing out one name
// per call. Next is the raw step: it goes through the property map (state 0), then through the
// elements of an array kept in slot 1 (state 1), and ends in state 2. GetNext loops over Next,
// drops what the mask or the name rules out, and then hands the walk to a nested iterator for the
// prototype. The position field is first the map's cursor and afterwards the element index.
JS_PropertyIterator::JS_PropertyIterator(VXObjectBase* o) : object(o), mask(JS_ATTR_ENUMERABLE) {
  if (!o || o->slotCount == 0 || !o->propertyMap) state = 2;
}

JS_PropertyIterator::JS_PropertyIterator(VXObjectBase* o, int m) : object(o), mask(m) {
  if (!o || !o->propertyMap) state = 2;
}

JS_PropertyIterator::~JS_PropertyIterator() {
  delete prototypeIterator;
}

bool JS_PropertyIterator::Next(RValue* name, RValue* value) {
  RValue_Free(name);
  // Just the kind is reset: value holds a raw view of a cell, and freeing it would release what
  // the object still owns.
  value->kind = KIND_UNSET;
  if (state == 0) {
    PropertyMap* map = object->propertyMap;
    VariableId id = 0;
    auto* entry = map ? map->GetNext(&position, &id) : nullptr;
    if (entry) {
      // The internal slots (ids 0 and 1) have no name of this layer.
      const char* text = id > JS_SLOT_1 ? VM_VariableGetName(id) : nullptr;
      if (text) {
        RValue_SetString(name, text);
      } else if (id > JS_SLOT_1) {
        RValue_SetString(name, "");
      }
      memcpy(static_cast<void*>(value), entry->value, sizeof(RValue));
      return true;
    }
    position = 0;
    // Control falls through to the next test, so the call that exhausts the map can already answer
    // element 0.
    state = object->slotCount >= 2 ? 1 : 2;
  }
  if (state == 1) {
    RValue* store = object->GetValueCellIfExists(JS_SLOT_1);
    if (object->slotCount >= 2 && store && store->Kind() == KIND_OBJECT && store->obj &&
        store->obj->slotCount > 0 && object->className &&
        (strcmp(object->className, "Array") == 0 || strcmp(object->className, "Arguments") == 0)) {
      VXObjectBase* elements = store->obj;
      char text[16];
      snprintf(text, sizeof text, "%d", position);
      RValue_SetString(name, text);
      if (RValue* cell = elements->GetValueCellIfExists(position))
        memcpy(static_cast<void*>(value), cell, sizeof(RValue));
      // With 3 elements, the call that answers "2" already sets state 2. A hole answers true with
      // an unset value, which GetNext skips.
      if (++position >= elements->slotCount) state = 2;
      return true;
    }
    state = 2;
    return false;
  }
  return false;
}

bool JS_PropertyIterator::GetNext(RValue* name) {
  RValue value;  // raw views of cells: released by nobody
  while (state != 2) {
    const bool stepped = Next(name, &value);
    const bool keep = stepped && name->Kind() == KIND_STRING && !JS_IsUnset(value) &&
                      (mask == 0 || (value.flags & static_cast<uint32_t>(mask)) != 0);
    const char* text = keep ? RValue_GetStringOrEmpty(name) : "";
    const bool internal = strlen(text) >= 3 && text[0] == '[' && text[1] == '[';
    value.kind = KIND_UNSET;
    if (!keep || (internal && !showInternal)) continue;
    if (!start) return true;
    // A prototype's name counts only when the starting object sees this very value.
    RValue fromStart, fromHere;
    JS_GetProperty(start, &fromStart, text);
    JS_GetProperty(object, &fromHere, text);
    const bool same = fromStart.Kind() == fromHere.Kind() && fromStart.v64 == fromHere.v64;
    fromStart.kind = fromHere.kind = KIND_UNSET;
    if (same) return true;
  }
  if (!walkPrototypes || !object->prototype) {
    RValue_Free(name);
    return false;
  }
  if (!prototypeIterator) {
    prototypeIterator = new JS_PropertyIterator(object->prototype, mask);
    prototypeIterator->walkPrototypes = true;
    prototypeIterator->showInternal = showInternal;
    // The first object is passed down the whole chain, so a name shadowed anywhere below is
    // compared with what that object sees.
    prototypeIterator->start = start ? start : object;
  }
  if (prototypeIterator->GetNext(name)) return true;
  delete prototypeIterator;
  prototypeIterator = nullptr;
  walkPrototypes = false;  // the chain is exhausted
  return false;
}
