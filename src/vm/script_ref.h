// Method and function values: a compiled function or built-in with its bound self.
#pragma once
#include "vm/object_base.h"

// The script record of the asset tables (name, compiled function, code object...).
struct CScript;
// The object runtime's instance-of and construct operations of a function object.
using TInstanceOfHook = int (*)(VXObjectBase* object, RValue* value);
using TConstructHook = void (*)(RValue& result, VXObjectBase* function, CInstance* other, int argc,
                                RValue* args);

class CScriptRef : public VXObjectBase {
 public:
  CScriptRef(int32_t slotCount, uint32_t defaultKind);
  ~CScriptRef() override;

  CScript* scriptRecord = nullptr;
  TBuiltinRoutine builtinFunction = nullptr;
  TCompiledRoutine compiledFunction = nullptr;
  RValue scope;
  RValue boundSelf;
  VXObjectBase* staticStruct = nullptr;
  TInstanceOfHook instanceOfHook = nullptr;
  TConstructHook constructHook = nullptr;
  const char* name = nullptr;
};
