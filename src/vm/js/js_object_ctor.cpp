// The Object constructor, its functions and the Object prototype (ECMA-262 5.1 clause
// 15.2), and the registration of the standard objects.
#include "vm/js/js_object_ctor.h"

#include <pcre.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/gc_hooks.h"
#include "vm/js/js_array.h"
#include "vm/js/js_boolean.h"
#include "vm/js/js_date.h"
#include "vm/js/js_error.h"
#include "vm/js/js_global.h"
#include "vm/js/js_json.h"
#include "vm/js/js_math.h"
#include "vm/js/js_number.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/js/js_regexp.h"
#include "vm/js/js_string.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

using namespace js_std;

// Implements Object as a callable, constructible function, together with its static functions and
// the prototype at the root of the object chains. Script calls arrive in routines that check the
// first argument, convert names with F_JS_ToString, and then read or change properties through the
// object layer's own-property and define operations. Failures are raised with JS_ThrowTypeError,
// which returns to its caller, so each routine has to leave by itself afterwards.
// JS_RegisterStandardObjects puts the initialisers in the core's table; JS_InitObjectObject then
// builds the prototype before the constructor that refers to it.
RValue JS_ObjectConstructorValue;

namespace {

// The own property of O by name, through its get-own-property hook.
void OwnProperty(VXObjectBase* o, RValue* out, const char* name) {
  // Unset is the answer for "no such property", so it is put in place first and holds even if the
  // hook writes nothing. Callers pass the cell of a RawView, because the hook may answer with a
  // view of the property's cell instead of a counted copy.
  out->kind = KIND_UNSET;
  JS_GetOwnProperty(o, out, name);
}

// Raises the TypeError itself, so a caller only has to return on false. The pointer is tested as
// well as the kind, since GetPrototypeOf can produce a KIND_OBJECT value whose pointer is null.
bool ObjectArgument(int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() != KIND_OBJECT || !args[0].obj) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  return true;
}

// ---- constructor -----------------------------------------------------------------------

void ObjectCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // Undefined, null and a missing argument skip the conversion and give a new empty object, so the
  // nonzero answer of JS_WrapPrimitive is left for kinds it cannot wrap.
  if (argc > 0 && args[0].Kind() != KIND_UNDEFINED && args[0].Kind() != KIND_NULL) {
    if (JS_WrapPrimitive(result, self, other, 1, &args[0]) != 0) JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_NewStandardObject(&result);
}

// Runs for "new Object(v)", while ObjectCall serves the plain call. An object argument is handed
// back as the same object, not cloned; undefined, null and any kind not listed here fall through
// to a new empty object.
void ObjectConstruct(RValue& result, VXObjectBase*, CInstance*, int argc, RValue* args) {
  if (argc > 0) {
    const uint32_t k = args[0].Kind();
    if (k == KIND_NUMBER || k == KIND_STRING || k == KIND_INT32 || k == KIND_INT64 ||
        k == KIND_BOOL) {
      if (F_JS_ToObject(&result, &args[0]) != JS_OK)
        JS_ThrowTypeError("Could not convert argument to new Object");
      return;
    }
    if (k == KIND_OBJECT) {
      result = args[0];
      return;
    }
  }
  JS_NewStandardObject(&result);
}

// ---- prototype -------------------------------------------------------------------------

void ProtoToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  char text[256];
  // A class name of "Array" gives "[object Array]". A missing self or class name gives "[object
  // ]", and snprintf cuts a name too long for the buffer.
  snprintf(text, sizeof text, "[object %s]", o && o->className ? o->className : "");
  SetString(&result, text);
}

void ProtoToLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!o) return JS_ThrowTypeError("NoMessage");
  js_internal::RawView view;  // the lookup answers a raw view of the cell
  JS_GetProperty(o, &view.v, "toString");
  const RValue& f = view.v;
  if (!JS_IsCallable(&f)) return JS_ThrowTypeError("NoMessage");
  if (f.Kind() == KIND_OBJECT && f.obj->objectKind == OBJECT_KIND_METHOD)
    JS_CallFunction(self, self, &result, static_cast<CScriptRef*>(f.obj), 0, nullptr);
}

void ProtoValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  SetObjectValue(&result, SelfObject(self));
}

void ProtoHasOwnProperty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* o = SelfObject(self);
  RValue name;
  js_internal::RawView own;
  F_JS_ToString(&name, Arg(argc, args, 0));
  if (o) OwnProperty(o, &own.v, RValue_GetStringOrEmpty(&name));
  // The test is on KIND_UNSET alone, so a property that exists with the value undefined still
  // counts as an own property.
  SetBool(&result, o && own.v.Kind() != KIND_UNSET);
}

void ProtoIsPrototypeOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() != KIND_OBJECT || !args[0].obj) return SetNumber(&result, 0);
  VXObjectBase* o = SelfObject(self);
  bool found = false;
  // The walk starts one step above the argument, so an object is not its own prototype. With a ->
  // b -> null, b.isPrototypeOf(a) is true and a.isPrototypeOf(a) is false. A null self matches
  // nothing, because the loop ends before comparing a null p.
  for (VXObjectBase* p = args[0].obj->prototype; p && !found; p = p->prototype) found = p == o;
  SetBool(&result, found);
}

void ProtoPropertyIsEnumerable(RValue& result, CInstance* self, CInstance*, int argc,
                               RValue* args) {
  VXObjectBase* o = SelfObject(self);
  RValue name;
  js_internal::RawView own;
  F_JS_ToString(&name, Arg(argc, args, 0));
  if (o) OwnProperty(o, &own.v, RValue_GetStringOrEmpty(&name));
  const bool enumerable = o && own.v.Kind() != KIND_UNSET && own.v.Kind() != KIND_UNDEFINED &&
                          (own.v.flags & JS_ATTR_ENUMERABLE);
  SetNumber(&result, enumerable ? 1 : 0);
}

// ---- constructor functions -------------------------------------------------------------

void GetPrototypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  // The fields are written directly below, so whatever the result held must be released first. At
  // the end of a chain the answer keeps KIND_OBJECT with a null pointer.
  RValue_Free(&result);
  result.obj = args[0].obj->prototype;
  result.kind = KIND_OBJECT;
}

void GetOwnPropertyDescriptor(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  RValue name;
  const int r = F_JS_ToString(&name, Arg(argc, args, 1));
  if (r == JS_FAILED) return JS_ThrowTypeError("Could not convert property name to a string");
  // An error is already on its way out here, so no second one is raised over it.
  if (r == JS_UNWINDING) return;
  js_internal::RawView own;
  OwnProperty(args[0].obj, &own.v, RValue_GetStringOrEmpty(&name));
  JS_FromPropertyDescriptor(&result, &own.v);
}

// Fills the result with a new array of the object's names. A mask of 0 lists them whatever their
// attributes; JS_ATTR_ENUMERABLE limits the list to enumerable ones.
void ListNames(RValue& result, VXObjectBase* o, int mask) {
  JS_CreateArrayObject(result, nullptr, nullptr, 0, nullptr);
  VXObjectBase* store = JS_ArrayStore(result.obj);
  // The iteration below creates name strings and grows the store, so the array is held as a root
  // until the list is finished.
  RootGuard root(result.obj);
  JS_PropertyIterator it(o, mask);
  RValue name;
  uint32_t n = 0;
  while (it.GetNext(&name)) {
    const char* text = RValue_GetStringOrEmpty(&name);
    // Names starting with "[[" are internal and stay out of the list; n does not advance for them,
    // so the array has no holes.
    if (text[0] == '[' && text[1] == '[') continue;
    JS_ArrayStore_Set(store, n, &name);
    // The flags can be set only after JS_ArrayStore_Set, which makes slot n exist. The slots
    // pointer is read afresh through the store each time, as growing may move it.
    store->slots[n++].flags = JS_ATTR_ALL;
  }
}

void GetOwnPropertyNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  ListNames(result, args[0].obj, 0);
}

void Keys(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  ListNames(result, args[0].obj, JS_ATTR_ENUMERABLE);
}

// defineProperties (O, Properties): descriptors are all read before any is defined.
bool DefineProperties(VXObjectBase* o, const RValue* properties) {
  RValue props;
  if (JS_ToObjectNoWrap(&props, properties) != JS_OK || props.Kind() != KIND_OBJECT) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  struct Record {
    RValue name;
    RValue desc;
  };
  // With properties a, b and c, a malformed descriptor for b ends the first pass with nothing
  // defined on the object. If b is refused in the second pass instead, a is already defined and
  // stays so.
  std::vector<Record> records;
  {
    JS_PropertyIterator it(props.obj, JS_ATTR_ENUMERABLE);
    RValue name;
    while (it.GetNext(&name)) {
      RValue descObject;
      JS_Get(props.obj, &descObject, RValue_GetStringOrEmpty(&name));
      if (descObject.Kind() == KIND_UNSET) continue;
      Record record;
      record.name = name;
      if (JS_ToPropertyDescriptor(&record.desc, &descObject) != JS_OK) {
        JS_ThrowTypeError("NoMessage");
        return false;
      }
      records.push_back(record);
    }
  }
  for (Record& r : records) {
    // Only JS_DEFINE_THROW stops the loop; any other result moves on to the next record.
    if (JS_DefineOwnProperty(o, RValue_GetStringOrEmpty(&r.name), &r.desc, true) ==
        JS_DEFINE_THROW) {
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  return true;
}

void Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || (args[0].Kind() != KIND_OBJECT && args[0].Kind() != KIND_NULL))
    return JS_ThrowTypeError("NoMessage");
  VXObjectBase* obj = JS_NewStandardObject();
  SetObjectValue(&result, obj);
  // The result is set and the object rooted before anything else, since reading and defining the
  // properties can allocate.
  RootGuard root(obj);
  // A null argument gives an object without a prototype, and so does a KIND_OBJECT value with a
  // null pointer.
  JS_SetPrototype(obj, args[0].Kind() == KIND_OBJECT ? args[0].obj : nullptr);
  // The return value is not needed: on failure the TypeError has already been raised inside.
  if (argc > 1) DefineProperties(obj, &args[1]);
}

void DefineProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  RValue name, desc;
  if (F_JS_ToString(&name, Arg(argc, args, 1)) != JS_OK) return JS_ThrowTypeError("NoMessage");
  if (JS_ToPropertyDescriptor(&desc, Arg(argc, args, 2)) != JS_OK)
    return JS_ThrowTypeError("NoMessage");
  if (JS_DefineOwnProperty(args[0].obj, RValue_GetStringOrEmpty(&name), &desc, true) ==
      JS_DEFINE_THROW)
    return JS_ThrowTypeError("NoMessage");
  // Answers the same object that was passed in, and only once the define has gone through.
  result = args[0];
}

void DefinePropertiesRoutine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  if (DefineProperties(args[0].obj, Arg(argc, args, 1))) result = args[0];
}

// seal and freeze: every own property loses the given attributes.
void Restrict(RValue& result, int argc, RValue* args, uint32_t cleared) {
  if (!ObjectArgument(argc, args)) return;
  VXObjectBase* o = args[0].obj;
  // The names are copied out first, so the iterator is finished before any property is redefined.
  std::vector<RValue> names;
  {
    JS_PropertyIterator it(o, 0);
    RValue name;
    while (it.GetNext(&name)) names.push_back(name);
  }
  for (RValue& name : names) {
    const char* text = RValue_GetStringOrEmpty(&name);
    js_internal::RawView own;
    OwnProperty(o, &own.v, text);
    // The copy takes its own references and carries the attributes along, so the value is defined
    // again unchanged with fewer rights.
    RValue desc(own.v);
    // Starting from all attributes (7), seal clears 2 and leaves 5, enumerable and writable;
    // freeze clears 6 and leaves 1, enumerable only.
    desc.flags &= ~cleared;
    // Calls the default define directly, not the object's own hook. A throw here leaves the
    // earlier names restricted and the object still extensible, since that flag is cleared last.
    if (JS_DefaultDefineOwnProperty(o, text, &desc, true) == JS_DEFINE_THROW)
      return JS_ThrowTypeError("NoMessage");
  }
  o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  result = args[0];
}

void Seal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Restrict(result, argc, args, JS_ATTR_CONFIGURABLE);
}

void Freeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Restrict(result, argc, args, JS_ATTR_CONFIGURABLE | JS_ATTR_WRITABLE);
}

void PreventExtensions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  args[0].obj->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  result = args[0];
}

void TestRestricted(RValue& result, int argc, RValue* args, bool frozen) {
  if (!ObjectArgument(argc, args)) return;
  VXObjectBase* o = args[0].obj;
  JS_PropertyIterator it(o, JS_ATTR_ENUMERABLE);
  RValue name;
  while (it.GetNext(&name)) {
    js_internal::RawView own;
    OwnProperty(o, &own.v, RValue_GetStringOrEmpty(&name));
    const uint32_t flags = own.v.flags;
    const bool accessor = JS_IsAccessorPair(own.v);
    if (flags & JS_ATTR_CONFIGURABLE) return SetBool(&result, false);
    // Writable matters only to the frozen test and only for data properties, as an accessor pair
    // has no writable state of its own. Flags of 5 therefore pass as sealed but not as frozen,
    // while flags of 1 pass both.
    if (frozen && !accessor && (flags & JS_ATTR_WRITABLE)) return SetBool(&result, false);
  }
  // Restricted properties are not enough: the object must also refuse new ones. With no property
  // to visit, this alone decides.
  SetBool(&result, !o->IsExtensible());
}

void IsSealed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  TestRestricted(result, argc, args, false);
}

void IsFrozen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  TestRestricted(result, argc, args, true);
}

void IsExtensible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!ObjectArgument(argc, args)) return;
  SetBool(&result, args[0].obj->IsExtensible());
}

// pcre_free is a variable holding a function pointer, so the wrapper reads it at each release
// instead of fixing its value at registration.
void FreeRegex(void* block) {
  pcre_free(block);
}

}  // namespace

int JS_WrapPrimitive(RValue& result, CInstance*, CInstance*, int, const RValue* value) {
  // Gives the constructors an argument separate from the result, so writing the result cannot
  // disturb it.
  RValue copy(*value);
  switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_INT32:
      JS_NewNumberObject(result, nullptr, nullptr, 1, &copy);
      return 0;
    case KIND_STRING:
      JS_NewStringObject(result, nullptr, nullptr, 1, &copy);
      return 0;
    case KIND_BOOL:
      JS_NewBooleanObject(result, nullptr, nullptr, 1, &copy);
      return 0;
    case KIND_OBJECT:
      result = *value;
      return 0;
    case KIND_UNDEFINED:
    case KIND_NULL:
      return 1;
    default:
      // Kinds without a wrapper object also answer 1, which tells the caller that no object was
      // stored.
      VM_ThrowError("Calling ToObject on an unhandled type %d", value->kind);
      return 1;
  }
}

void JS_InitObjectObject() {
  VXObjectBase* proto = JS_NewStandardObject();
  // Rooted before the allocations that follow, which could otherwise collect it.
  GC_AddRootObject(proto);
  // This object ends the chains, so the template's prototype link is cleared.
  proto->prototype = nullptr;
  proto->className = "[[Object]]";
  // While the members are added below, the object has no hooks, and without a prototype there is
  // none to inherit. They are set again afterwards, which lets any object whose chain ends here
  // find a hook.
  proto->getOwnPropertyHook = nullptr;
  proto->defineOwnPropertyHook = nullptr;
  proto->deletePropertyHook = nullptr;
  // Must be set before further objects are made, because new standard objects take their prototype
  // from this variable.
  JS_ObjectPrototype = proto;

  CScriptRef* constructor = JS_NewBuiltinFunction(ObjectCall, 1, false);
  // Separates "new Object(v)" from "Object(v)", which runs ObjectCall.
  constructor->constructHook = ObjectConstruct;
  // Slot 0 of a function is its prototype object; with the "constructor" member below, the two
  // refer to each other.
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, JS_ATTR_METHOD);
  proto->AddObject("constructor", constructor, JS_ATTR_METHOD);
  JS_AddMethod(proto, "toString", ProtoToString, 0);
  JS_AddMethod(proto, "toLocaleString", ProtoToLocaleString, 0);
  JS_AddMethod(proto, "valueOf", ProtoValueOf, 0);
  JS_AddMethod(proto, "hasOwnProperty", ProtoHasOwnProperty, 0);
  JS_AddMethod(proto, "isPrototypeOf", ProtoIsPrototypeOf, 0);
  JS_AddMethod(proto, "propertyIsEnumerable", ProtoPropertyIsEnumerable, 0);
  proto->getOwnPropertyHook = JS_DefaultGetOwnProperty;
  proto->defineOwnPropertyHook = JS_DefaultDefineOwnPropertyHook;
  proto->deletePropertyHook = JS_DefaultDeleteProperty;
  // The Function prototype may already exist by now, in which case it is linked under this one
  // here.
  if (JS_FunctionPrototype) JS_SetPrototype(JS_FunctionPrototype, proto);

  // The number is the function's reported length, not a required argument count: create lists 2
  // but works with 1.
  const struct {
    const char* name;
    TBuiltinRoutine routine;
    int length;
  } functions[] = {
      {"getPrototypeOf", GetPrototypeOf, 1},
      {"getOwnPropertyDescriptor", GetOwnPropertyDescriptor, 2},
      {"getOwnPropertyNames", GetOwnPropertyNames, 1},
      {"create", Create, 2},
      {"defineProperty", DefineProperty, 3},
      {"defineProperties", DefinePropertiesRoutine, 2},
      {"seal", Seal, 1},
      {"freeze", Freeze, 1},
      {"preventExtensions", PreventExtensions, 1},
      {"isSealed", IsSealed, 1},
      {"isFrozen", IsFrozen, 1},
      {"isExtensible", IsExtensible, 1},
      {"keys", Keys, 1},
  };
  for (const auto& f : functions) JS_AddMethod(constructor, f.name, f.routine, f.length);
  JS_ObjectConstructorValue = ObjectValue(constructor);
  // Without a global object only the global name is left out; the constructor value above is still
  // set.
  if (GlobalObject) GlobalObject->AddValue("Object", JS_ObjectConstructorValue, 0);
}

void JS_RegisterStandardObjects() {
  JS_Initialisers.object = JS_InitObjectObject;
  JS_Initialisers.array = JS_InitArrayObject;
  JS_Initialisers.string = JS_InitStringObject;
  JS_Initialisers.math = JS_InitMathObject;
  JS_Initialisers.boolean = JS_InitBooleanObject;
  JS_Initialisers.number = JS_InitNumberObject;
  JS_Initialisers.date = JS_InitDateObject;
  JS_Initialisers.regexp = JS_InitRegExpObject;
  JS_Initialisers.json = JS_InitJsonObject;
  VM_Hooks.regexFree = FreeRegex;
}
