// A struct as a json-c object tree, for the JSON text writer of the data structures.
#include <json-c/json.h>

#include "core/hash_map.h"
#include "vm/js/js_support.h"
#include "vm/object_base.h"
#include "vm/vm_hooks.h"

// Turns a struct's own variables into a json-c object by walking its property map, with each value
// converted through a hook that another module installs.
json_object* (*JS_JsonFromValueHook)(const RValue* value) = nullptr;

json_object* JS_StructToJson(VXObjectBase* object) {
  json_object* json = json_object_new_object();
  if (!object || !object->propertyMap) return json;
  PropertyMapIterator it;
  VariableId id;
  while (auto* entry = PropertyMap_Next(object->propertyMap, &it, &id)) {
    const RValue* cell = entry->value;
    if (cell->Kind() == KIND_UNSET) continue;
    if (cell->Kind() == KIND_OBJECT && cell->obj && cell->obj->objectKind == OBJECT_KIND_METHOD)
      continue;
    const char* name = VM_VariableGetName(id);
    if (!name) continue;
    // A null result, or no hook at all, still adds the name, and json-c writes that member as
    // null. The add hands ownership of the member to the parent object.
    json_object* member = JS_JsonFromValueHook ? JS_JsonFromValueHook(cell) : nullptr;
    json_object_object_add(json, name, member);
  }
  return json;
}
