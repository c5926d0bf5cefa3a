// What the files of the platform family share: their registration tables and the
// argument conversions of bodies that read arguments only to discard them.
#pragma once
#include <cstddef>

#include "vm/function_registry.h"

struct PlatformBuiltin {
  const char* name;
  TBuiltinRoutine routine;
  int argumentCount;  // -1: any number
};

// Registers the entries in their order.
template <size_t N>
void Platform_AddBuiltins(const PlatformBuiltin (&entries)[N]) {
  for (const PlatformBuiltin& e : entries) Function_Add(e.name, e.routine, e.argumentCount);
}

// Converts the arguments that were given, one letter each: 's' as text, 'n' as a number,
// 'b' as a truth value, '-' not read. The conversions raise their own errors.
void Platform_ConvertArgs(int argc, RValue* args, const char* kinds);
