// The ECMAScript-style object layer (ECMA-262 5.1) over the collected objects: property
// attributes, the three property hooks and their dispatch, descriptors, accessor pairs,
// the generic get/put/define/delete, function objects and their calls, the arguments
// object and the property iterator.
#pragma once
#include <cstdint>

#include "core/rvalue.h"
#include "vm/js/js_convert.h"
#include "vm/object_base.h"

class CScriptRef;
class CInstance;
struct CScript;

// Attributes of a property: the flags word of its value cell.
enum : uint32_t {
  JS_ATTR_ENUMERABLE = 0x1,
  JS_ATTR_CONFIGURABLE = 0x2,
  JS_ATTR_WRITABLE = 0x4,
  JS_ATTR_ALL = 0x7,
  JS_ATTR_METHOD = 0x6,  // built-in methods: writable and configurable, not enumerable
};

// Internal slots: cells under ids that no name of this layer maps to.
constexpr VariableId JS_SLOT_0 = 0;  // function: prototype object; accessor pair: getter
constexpr VariableId JS_SLOT_1 = 1;  // accessor pair: setter; Array/Arguments: element store

// Results of define: rejected, done, rejected and the caller throws a TypeError.
enum : int { JS_DEFINE_REJECTED = 0, JS_DEFINE_DONE = 1, JS_DEFINE_THROW = 2 };

// The process-wide prototypes. Each initialiser of a standard object sets its own; they
// live for the rest of the process (members of the collector's root container).
extern VXObjectBase* JS_ObjectPrototype;
extern VXObjectBase* JS_FunctionPrototype;
extern VXObjectBase* JS_ArrayPrototype;
extern VXObjectBase* JS_StringPrototype;
extern VXObjectBase* JS_BooleanPrototype;
extern VXObjectBase* JS_NumberPrototype;
extern VXObjectBase* JS_DatePrototype;
extern VXObjectBase* JS_RegExpPrototype;

// Services of the standard objects (Array, String, Number, Boolean) that the core uses.
// The standard objects register them in their initialisers; while one is null the core
// behaves as if that standard object did not exist.
struct JSStandardObjectHooks {
  // new Number(v), new String(v), new Boolean(v) as object values.
  void (*newNumberObject)(RValue* out, const RValue* value);
  void (*newStringObject)(RValue* out, const RValue* value);
  void (*newBooleanObject)(RValue* out, const RValue* value);
  // A new Array object holding copies of the values.
  void (*createArrayObject)(RValue* out, int count, const RValue* values);
  // [[Put]] by name of an Array object's own data property.
  void (*arrayPut)(VXObjectBase* array, RValue* value, const char* name);
};
extern JSStandardObjectHooks JS_StandardObjects;

// Services of the byte-code interpreter, registered by it at start-up (the interpreter
// is built after this layer). While null, byte-code functions run nothing.
struct JSInterpreterHooks {
  // Runs a byte-code function object: a fresh locals object (enclosed by the function's
  // scope), the arguments object when the code asks for one, the profiler section, the
  // execution, and the release of the locals. argc/args are already extended.
  void (*runFunction)(CScriptRef* function, CInstance* self, CInstance* other, RValue* result,
                      int argc, RValue* args, bool accessorCall);
};
extern JSInterpreterHooks JS_Interpreter;

// ---- values and descriptors ---------------------------------------------------------

inline bool JS_IsUnset(const RValue& v) {
  return v.Kind() == KIND_UNSET;
}
// Absent for the define operation: KIND_UNSET or KIND_UNDEFINED.
inline bool JS_IsAbsent(const RValue& v) {
  return v.Kind() == KIND_UNSET || v.Kind() == KIND_UNDEFINED;
}
bool JS_IsAccessorPair(const RValue& v);
bool JS_IsDataDescriptor(const RValue& d);
bool JS_IsAbsentDescriptor(const RValue& d);
bool JS_SameValue(const RValue& a, const RValue& b);

// Releases what the cell holds and makes it a value copy of `value` (references taken,
// write barrier against the top of the root stack), attributes taken from `value`.
void JS_StoreCell(RValue* cell, const RValue* value);

// ---- property hooks -----------------------------------------------------------------

void JS_DefaultGetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
int JS_DefaultDefineOwnProperty(VXObjectBase* object, const char* name, RValue* desc,
                                bool throwing);
// The default define as the object model's hook type stores it: true when done.
bool JS_DefaultDefineOwnPropertyHook(VXObjectBase* object, const char* name, RValue* desc,
                                     bool throwing);
bool JS_DefaultDeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool throwing);

// Dispatch: a hook missing on the object comes from the nearest prototype that has one.
void JS_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
int JS_DefineOwnProperty(VXObjectBase* object, const char* name, RValue* desc, bool throwing);
int JS_DefineOwnPropertyByValue(VXObjectBase* object, const RValue* name, RValue* desc,
                                bool throwing);
bool JS_DeleteProperty(VXObjectBase* object, RValue* out, const char* name, bool throwing);
// Defines a data property with attributes (throw off): the common case of initialisers.
void JS_DefineValue(VXObjectBase* object, const char* name, const RValue& value,
                    uint32_t attributes);

void JS_GetProperty(VXObjectBase* object, RValue* out, const char* name);
void JS_Get(VXObjectBase* object, RValue* out, const char* name);
bool JS_CanPut(VXObjectBase* object, const char* name);
void JS_Put(VXObjectBase* object, RValue* value, const char* name, bool throwing);

int JS_ToPropertyDescriptor(RValue* out, const RValue* object);
void JS_FromPropertyDescriptor(RValue* out, const RValue* desc);

// Internal slots.
RValue* JS_InternalSlot(VXObjectBase* object, VariableId slot);
VXObjectBase* JS_InternalSlotObject(VXObjectBase* object, VariableId slot);
void JS_SetInternalSlotObject(VXObjectBase* object, VariableId slot, VXObjectBase* value,
                              uint32_t attributes);

// Installs the default hooks, the object model's hooks into this layer, and nothing else;
// safe to call more than once. Start-up and tests call it before any object is made.
void JS_RegisterObjectModelHooks();

// ---- standard objects and function objects --------------------------------------------

// Replaces an object's prototype, with the collector's write barrier.
void JS_SetPrototype(VXObjectBase* object, VXObjectBase* prototype);
// Gives an object the standard-object template: the Object prototype, extensible,
// class "Object" and the default hooks.
void JS_SetStandardObject(VXObjectBase* object);
// Makes a standard object of class "Object" (prototype the Object prototype).
VXObjectBase* JS_NewStandardObject();
void JS_NewStandardObject(RValue* out);
// Turns the object of a new struct into a struct of the shared "[[Object]]" prototype.
void JS_MakeStandardObject(RValue* object);
void JS_ConstructPlainObject(RValue& result, VXObjectBase* function, CInstance* other, int argc,
                             RValue* args);
CScriptRef* JS_NewBuiltinFunction(TBuiltinRoutine routine, int length, bool constructible);
// A built-in method (attributes 6) on a prototype or constructor.
void JS_AddMethod(VXObjectBase* object, const char* name, TBuiltinRoutine routine, int length);

// Routines of the native accessors of instances and the global object.
using TNativeAccessor = bool (*)(CInstance* self, int arrayIndex, RValue* value);
CScriptRef* JS_NewNativeAccessorFunction(TNativeAccessor routine, bool isSetter);
VXObjectBase* JS_NewNativeAccessorPair(TNativeAccessor getter, TNativeAccessor setter);
VXObjectBase* JS_NewBuiltinAccessorPair(TBuiltinRoutine getter, TBuiltinRoutine setter);
VXObjectBase* JS_NewAccessorPair();

// ---- calls ---------------------------------------------------------------------------

int JS_CallFunction(CInstance* self, CInstance* other, RValue* result, CScriptRef* function,
                    int argc, RValue* args);
int JS_CallMethod(CInstance* self, RValue* result, const RValue* function, int argc, RValue* args);
void JS_CallGetter(CInstance* self, RValue* result, const RValue* accessor);
void JS_CallSetter(CInstance* self, RValue* value, const RValue* accessor);

void JS_CreateArgumentsObject(RValue* out, CScriptRef* function, int argc, RValue* args,
                              bool withoutCallee);
void JS_ArgumentsGetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
void JS_ArgumentsPut(VXObjectBase* object, RValue* value, const char* name);

// The "toString" of the shared "[[Object]]" prototype.
void JS_StructToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A name of decimal digits only; *index gets its value (saturating above INT32_MAX).
bool JS_IsDigitName(const char* name, bool allowEmpty, int64_t* index);

// ---- enumeration --------------------------------------------------------------------

class JS_PropertyIterator {
 public:
  explicit JS_PropertyIterator(VXObjectBase* object);
  JS_PropertyIterator(VXObjectBase* object, int mask);
  ~JS_PropertyIterator();
  JS_PropertyIterator(const JS_PropertyIterator&) = delete;
  JS_PropertyIterator& operator=(const JS_PropertyIterator&) = delete;

  // The next visible name (a string value); false at the end.
  bool GetNext(RValue* name);
  // One raw step: a name and its cell; false when done.
  bool Next(RValue* name, RValue* value);

  VXObjectBase* object;
  int32_t state = 0;  // 0 named properties, 1 indexed elements, 2 done
  int32_t position = 0;
  int32_t mask;
  bool walkPrototypes = false;
  bool showInternal = false;
  VXObjectBase* start = nullptr;
  JS_PropertyIterator* prototypeIterator = nullptr;
};
