// The pseudo-functions that compiled code and byte code call for language constructs
// (new, typeof, throw, self, other, struct and array literals ...), registered in the
// built-in table like every built-in.
#pragma once
#include "vm/function_registry.h"

// Registers the 32 hooks in their fixed order (the platform family's registrar runs it
// as its last step).
void JS_RegisterVMHooks();

// The first instance an iteration over `target` yields: -1 self, -2 other, -3 the
// room's active instances, -5 the global object, an object index (descendants
// included) or an instance id; null when none matches.
CInstance* VM_FirstInstanceForTarget(CInstance* self, CInstance* other, int32_t target);

// The global-scope object (the global object once the game file is loaded).
extern VXObjectBase* g_GlobalScope;

// Parts of the hooks that belong to the object runtime (errors of its seven classes,
// the try machinery, function objects, Array objects, for-in iteration); registered by
// it. While a routine is null its hook raises a runtime error, except "@@throw@@",
// which throws its argument as a script exception.
struct ObjectRuntimeHooks {
  void (*ThrowTypeError)(const char* text) = nullptr;
  void (*ThrowReferenceError)(const char* text) = nullptr;
  bool (*IsCallable)(const RValue* value) = nullptr;
  TBuiltinRoutine TryHook = nullptr;
  TBuiltinRoutine TryUnhook = nullptr;
  TBuiltinRoutine Throw = nullptr;
  TBuiltinRoutine FinishCatch = nullptr;
  TBuiltinRoutine FinishFinally = nullptr;
  TBuiltinRoutine ScriptRef = nullptr;
  TBuiltinRoutine NewArray = nullptr;
  TBuiltinRoutine ForInIterator = nullptr;
  TBuiltinRoutine ForInIteratorGetNext = nullptr;
  TBuiltinRoutine ForInIteratorDelete = nullptr;
};
extern ObjectRuntimeHooks g_ObjectRuntimeHooks;

void JS_Hook_This(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Hook_Other(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Hook_NewKVLObject(RValue& result, CInstance* self, CInstance* other, int argc,
                          RValue* args);
void JS_Hook_NewKVLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Hook_SetUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc,
                                 RValue* args);
void JS_Hook_TypeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
