// The global environment (ECMA-262 5.1 clause 15.1): building order, the global object,
// the library and resource objects, and the global functions.
#include "vm/js/js_global.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vm/constants.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/js/js_internal.h"
#include "vm/js/js_object.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

using js_internal::SetBool;
using js_internal::SetNumber;

// Builds the object layer's global environment and implements its number-parsing and
// number-testing functions. JS_InitGlobalEnvironment drives the build: hooks first, then the
// Function object, then the global and library objects, then the standard objects. The order
// matters because JS_InitGlobalObject publishes the constructor that JS_InitFunctionObject has
// just stored, and it sets the g_GlobalScope that other code falls back on. Names resolve along a
// scope chain from the global object to the library. JS_CreateResourceObject is a separate step
// that adds asset names to the global object.
bool JS_ObjectRuntimeEnabled = false;
VXObjectBase* JS_LibraryObject = nullptr;
VXObjectBase* JS_ResourceObject = nullptr;
CScriptRef* JS_FunctionConstructor = nullptr;
JSStandardInitialisers JS_Initialisers = {};
JSResourceTables JS_Resources = {};

namespace {

// Runs when the Function prototype object is itself called. The old value is released before the
// kind is overwritten, since afterwards its type would be lost.
void MakeResultUndefined(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  result.kind = KIND_UNDEFINED;
}

void DoNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
void ConstructNothing(RValue&, VXObjectBase*, CInstance*, int, RValue*) {}

void Run(void (*initialiser)()) {
  if (initialiser) initialiser();
}

// The argument, or undefined when the call did not supply it.
const RValue* GlobalArg(int argc, RValue* args, int i) {
  return i < argc ? &args[i] : &JS_UndefinedValue;
}

}  // namespace

void JS_InitFunctionObject() {
  CScriptRef* proto = js_internal::NewScriptRef();
  proto->flags |= OBJECT_FLAG_EXTENSIBLE;
  js_internal::SetDefaultHooks(proto);
  proto->className = "[[Function]]";
  // JS_FunctionPrototype is reassigned only below, so this links to the value it held before and
  // proto does not become its own prototype.
  JS_SetPrototype(proto, JS_FunctionPrototype);
  proto->builtinFunction = MakeResultUndefined;
  proto->AddNumber("length", 0, 0);
  GC_AddRootObject(proto);
  // Set before the first method is added, so function objects made from here on can find the new
  // prototype.
  JS_FunctionPrototype = proto;
  JS_AddMethod(proto, "toString", JS_Function_toString, 0);
  JS_AddMethod(proto, "apply", JS_Function_apply, 1);
  JS_AddMethod(proto, "call", JS_Function_call, 1);
  JS_AddMethod(proto, "bind", JS_Function_bind, 1);

  CScriptRef* constructor = JS_NewBuiltinFunction(DoNothing, 0, false);
  constructor->constructHook = ConstructNothing;
  // JS_HasInstance reads this same slot, so an instanceof test against Function looks for proto on
  // the value's prototype chain.
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, JS_ATTR_METHOD);
  GC_AddRootObject(constructor);
  JS_FunctionConstructor = constructor;
  proto->AddObject("constructor", constructor, 0);
}

void JS_InitGlobalObject() {
  VXObjectBase* global = GlobalObject;
  JS_SetStandardObject(global);
  VXObjectBase* library = JS_NewStandardObject();
  library->enclosingScope = nullptr;
  GC_AddRootObject(library);
  JS_LibraryObject = library;
  g_GlobalScope = global;
  // The library ends the scope chain, as its own enclosingScope is null. A name absent from the
  // global object can therefore still be found among the built-ins.
  global->enclosingScope = library;
  // enclosingScope is a plain pointer store, so the collector has to be told of it separately.
  GC_WriteBarrier(global, library);

  global->AddObject("Function", JS_FunctionConstructor, 0);
  global->AddValue("undefined", JS_UndefinedValue, 0);
  global->AddValue("NaN", JS_NaNValue, 0);
  global->AddValue("Infinity", JS_InfinityValue, 0);
  // The four URI names are present as functions, but calling one throws a ReferenceError.
  const struct {
    const char* name;
    TBuiltinRoutine routine;
  } functions[] = {
      {"isNaN", JS_Global_isNaN},
      {"isFinite", JS_Global_isFinite},
      {"parseInt", JS_Global_parseInt},
      {"parseFloat", JS_Global_parseFloat},
      {"decodeURI", JS_Global_Unimplemented},
      {"decodeURIComponent", JS_Global_Unimplemented},
      {"encodeURI", JS_Global_Unimplemented},
      {"encodeURIComponent", JS_Global_Unimplemented},
  };
  for (const auto& f : functions) JS_AddMethod(global, f.name, f.routine, 0);
  global->AddObject("kv", library, JS_ATTR_ENUMERABLE);
  // The global object holds itself under this name, so code that walks its enumerable properties
  // recursively must expect a cycle.
  global->AddObject("global", global, JS_ATTR_ENUMERABLE);

  // The library: every built-in function, constant and reserved built-in variable.
  const int functionCount = Code_Function_GetCount();
  for (int i = 0; i < functionCount; ++i) {
    BuiltinFunctionRecord* record = nullptr;
    TBuiltinRoutine routine = nullptr;
    int argumentCount = 0;
    // Function numbers for which no information is available are skipped, so a gap in the registry
    // does not end the loop.
    if (!Code_Function_GetInfo(i, &record, &routine, &argumentCount)) continue;
    library->AddObject(record->name, JS_NewBuiltinFunction(routine, argumentCount, false),
                       JS_ATTR_ENUMERABLE);
  }
  const int constantCount = Code_Constant_GetCount();
  for (int i = 0; i < constantCount; ++i) {
    const char* name = Code_Constant_GetName(i);
    const RValue* value = Code_Constant_GetValueAt(i);
    // A constant called global is left out of the library; that name belongs to the self-reference
    // on the global object.
    if (!name || !value || strcmp(name, "global") == 0) continue;
    library->AddValue(name, *value, JS_ATTR_ENUMERABLE);
  }
  const int variableCount = Variable_BuiltIn_GetCount();
  for (int i = 0; i < variableCount; ++i) {
    const BuiltinVariableRecord* record = Variable_BuiltIn_GetRecord(i);
    if (!record || !Variable_IsBuiltInName(record->name)) continue;
    // A constant is stored as a value, but a built-in variable becomes a getter and setter pair,
    // so each access runs the engine's routines instead of using a number captured at start-up.
    VXObjectBase* pair = JS_NewNativeAccessorPair(record->getter, record->setter);
    library->AddObject(record->name, pair, JS_ATTR_ENUMERABLE);
  }
}

void JS_InitGlobalEnvironment() {
  JS_RegisterObjectModelHooks();
  JS_ObjectRuntimeEnabled = true;
  JS_InitFunctionObject();
  JS_InitGlobalObject();
  Run(JS_Initialisers.object);
  Run(JS_Initialisers.array);
  Run(JS_Initialisers.string);
  Run(JS_Initialisers.math);
  Run(JS_Initialisers.boolean);
  // The error objects are built by a direct call, not through the table, and sit between the
  // boolean and number initialisers.
  JS_InitErrorObjects();
  Run(JS_Initialisers.number);
  Run(JS_Initialisers.date);
  Run(JS_Initialisers.regexp);
  Run(JS_Initialisers.json);
}

void JS_CreateResourceObject() {
  VXObjectBase* resource = JS_NewStandardObject();
  GC_AddRootObject(resource);
  JS_ResourceObject = resource;
  // If the table services were not registered, the resource object is still created and published,
  // only empty.
  if (JS_Resources.count && JS_Resources.name) {
    for (int table = 0; table < 10; ++table) {
      const int count = JS_Resources.count(table);
      for (int i = 0; i < count; ++i) {
        // The value is the index within its own table: a sprite at index 2 gives its name the
        // value 2. Null names are skipped without shifting the later indices.
        if (const char* name = JS_Resources.name(table, i))
          resource->AddNumber(name, i, JS_ATTR_ENUMERABLE);
      }
    }
  }
  if (GlobalObject) GlobalObject->AddObject("resource", resource, JS_ATTR_ENUMERABLE);
}

// Returns 1 for an instance, 0 for none, and 2 when the function has no object in slot 0 to
// compare with. A non-object value gives 0 before the slot is looked at, so 2 arises only for
// objects.
int JS_HasInstance(VXObjectBase* function, RValue* value) {
  if (value->Kind() != KIND_OBJECT || !value->obj) return 0;
  VXObjectBase* o = JS_InternalSlotObject(function, JS_SLOT_0);
  if (!o) return 2;
  // The walk starts at the value's prototype, not at the value, so an object is not an instance
  // merely by being the slot object itself.
  for (VXObjectBase* v = value->obj->prototype; v; v = v->prototype) {
    if (v == o) return 1;
  }
  return 0;
}

// ---- global functions ----------------------------------------------------------------------

void JS_Global_isNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A missing argument is read as undefined, which converts to NaN, so isNaN() gives true and
  // isFinite() false.
  SetBool(&result, std::isnan(JS_ToNumberValue(GlobalArg(argc, args, 0))));
}

void JS_Global_isFinite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetBool(&result, std::isfinite(JS_ToNumberValue(GlobalArg(argc, args, 0))));
}

namespace {

bool IsParseSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The text of the first argument, or false after the TypeError.
bool ParseText(RValue* text, int argc, RValue* args, const char* failText) {
  text->kind = KIND_UNSET;
  const int r = F_JS_ToString(text, GlobalArg(argc, args, 0));
  // Only JS_FAILED raises the TypeError here; any other result but JS_OK just returns false, and
  // the caller keeps its NaN.
  if (r == JS_FAILED) JS_ThrowTypeError(failText);
  return r == JS_OK;
}

}  // namespace

void JS_Global_parseInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // NaN is stored first, so each early return below leaves it as the answer.
  SetNumber(&result, std::nan(""));
  if (argc < 1) return;
  RValue text;
  if (!ParseText(&text, argc, args, "parseInt expects a string as the first argument")) return;
  const char* p = RValue_GetStringOrEmpty(&text);
  while (IsParseSpace(*p)) ++p;
  int sign = 1;
  if (*p == '-') sign = -1;
  if (*p == '-' || *p == '+') ++p;
  RValue radixValue;
  radixValue.kind = KIND_UNSET;
  // A missing radix is read as undefined and converts to 0, which selects the automatic choice
  // below.
  if (JS_ToInt32(&radixValue, GlobalArg(argc, args, 1)) != JS_OK) return;
  int radix = static_cast<int>(radixValue.val);
  // Tested after the sign is consumed, so "-0x10" gives -16. p[1] is read only when p[0] is '0',
  // which keeps the test within the terminated string.
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (radix == 0) {
    radix = 10;
    if (hexPrefix) {
      radix = 16;
      p += 2;
    }
  } else if (radix == 16) {
    if (hexPrefix) p += 2;
  } else if (radix < 2 || radix > 36) {
    return;
  }
  // At least one digit is required: "0x" alone has its prefix skipped, finds no digit and stays
  // NaN. Trailing text is no error, so "12px" gives 12.
  if (!JS_IsRadixDigit(*p, radix)) return;
  uint32_t n = 0;
  for (; JS_IsRadixDigit(*p, radix); ++p)
    n = n * static_cast<uint32_t>(radix) + static_cast<uint32_t>(JS_RadixDigitValue(*p, radix));
  // The sign is applied in unsigned arithmetic: for "-12", 12 times 4294967295 wraps to
  // 4294967284, which the cast turns into -12.
  SetNumber(&result, static_cast<int32_t>(n * static_cast<uint32_t>(sign)));
}

void JS_Global_parseFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetNumber(&result, std::nan(""));
  if (argc < 1) return;
  RValue text;
  if (!ParseText(&text, argc, args, "parseFloat expects a string as the first argument")) return;
  const char* p = RValue_GetStringOrEmpty(&text);
  while (IsParseSpace(*p)) ++p;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise be mistaken for a new one.
  errno = 0;
  const double d = strtod(p, &end);
  // No progress means no number was found. The isinf test separates overflow from underflow, which
  // may also report ERANGE: "1e999" stays NaN, while a tiny result is kept.
  if (end == p || (errno == ERANGE && std::isinf(d))) return;
  SetNumber(&result, d);
}

void JS_Global_Unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) {
  JS_ThrowReferenceError("unimplemented function");
}
