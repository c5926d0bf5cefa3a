// The global environment of the object layer: its building order, the global object's
// properties and functions, the library and resource objects, and the Function object.
#pragma once
#include "core/rvalue.h"
#include "vm/object_base.h"

class CInstance;
class CScriptRef;

// Bit 15 of the game file header's info flags switches the object layer on; the game
// data reader sets this flag and then calls JS_InitGlobalEnvironment.
constexpr uint32_t JS_INFO_FLAG_OBJECT_RUNTIME = 1u << 15;
extern bool JS_ObjectRuntimeEnabled;

extern VXObjectBase* JS_LibraryObject;
extern VXObjectBase* JS_ResourceObject;
extern CScriptRef* JS_FunctionConstructor;

// The initialisers of the standard objects built after the error family's predecessors.
// Each is set by its standard object before the environment is built; a null entry is
// skipped. They run in the member order, which is the building order.
struct JSStandardInitialisers {
  void (*object)();
  void (*array)();
  void (*string)();
  void (*math)();
  void (*boolean)();
  void (*number)();
  void (*date)();
  void (*regexp)();
  void (*json)();
};
extern JSStandardInitialisers JS_Initialisers;

// Services of the asset tables for the resource object, registered by the game-data
// module: for table t (0 objects, 1 sprites, 2 sounds, 3 backgrounds, 4 paths, 5 fonts,
// 6 time lines, 7 scripts, 8 rooms, 9 shaders) the number of entries and the name of an
// existing entry (null when none).
struct JSResourceTables {
  int (*count)(int table);
  const char* (*name)(int table, int index);
};
extern JSResourceTables JS_Resources;

// Builds the environment around the global object (GlobalObject must exist).
void JS_InitGlobalEnvironment();
void JS_InitFunctionObject();
void JS_InitGlobalObject();
void JS_CreateResourceObject();

int JS_HasInstance(VXObjectBase* function, RValue* value);

void JS_Global_isNaN(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Global_isFinite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Global_parseInt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Global_parseFloat(RValue& result, CInstance* self, CInstance* other, int argc,
                          RValue* args);
void JS_Global_Unimplemented(RValue& result, CInstance* self, CInstance* other, int argc,
                             RValue* args);

void JS_Function_toString(RValue& result, CInstance* self, CInstance* other, int argc,
                          RValue* args);
void JS_Function_apply(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_bind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ThrowTypeErrorRoutine(RValue& result, CInstance* self, CInstance* other, int argc,
                              RValue* args);
