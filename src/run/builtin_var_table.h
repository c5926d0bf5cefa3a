// The names of the built-in variables in registration order, each with whether it can be
// set. A variable's id is its position here, so the loader's name binding depends on this
// order never changing: the per-instance group first, then the globals, then the
// platform's read-only facts.
#pragma once
#include <cstdint>

struct BuiltinVarEntry {
  const char* name;
  bool canSet;
};

const BuiltinVarEntry* BuiltinVarTable_Instance(int32_t* count);
const BuiltinVarEntry* BuiltinVarTable_Global(int32_t* count);
const BuiltinVarEntry* BuiltinVarTable_Platform(int32_t* count);
