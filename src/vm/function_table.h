// The built-in function table itself, for the call path of compiled code, which looks a
// record up on every call, and the one way every caller hands a routine its arguments:
// everything else goes through function_registry.h.
#pragma once
#include <cstdint>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "vm/function_registry.h"

namespace function_table {
extern BuiltinFunctionRecord* g_functions;
extern int32_t g_functionCount;

inline BuiltinFunctionRecord* Record(int index) {
  return unsigned(index) < unsigned(g_functionCount) ? &g_functions[index] : nullptr;
}

// A routine may read this many argument slots when it takes any number of arguments,
// whatever argc it was given; one of a fixed count may read that count. Slots past argc
// are undefined values, as a short argument list holds nothing past its end.
constexpr int kAnyCountReadableSlots = 16;

inline int ReadableSlots(int32_t argumentCount) {
  return argumentCount >= 0 ? argumentCount : kAnyCountReadableSlots;
}

// Calls `routine` with its `argc` arguments copied side by side in front of undefined
// values, `slots` of them at least (a null `args` gives none of its own).
void RunPadded(TBuiltinRoutine routine, int slots, RValue& result, CInstance* self,
               CInstance* other, int argc, RValue* args);

// Calls a routine registered with `argumentCount` (-1: any number): it always gets a
// non-null array of every slot it may read, argc staying the real count. A list long
// enough goes straight through.
inline void Invoke(TBuiltinRoutine routine, int32_t argumentCount, RValue& result, CInstance* self,
                   CInstance* other, int argc, RValue* args) {
  const int slots = ReadableSlots(argumentCount);
  if (args && argc >= slots) [[likely]] {
    routine(result, self, other, argc, args);
    return;
  }
  RunPadded(routine, slots, result, self, other, argc, args);
}

// Runs a built-in's routine with the built-in named as the current one (which argument
// readers print in their errors) until it returns or an exception leaves it.
inline void Run(const BuiltinFunctionRecord* record, RValue& result, CInstance* self,
                CInstance* other, int argc, RValue* args) {
  struct Current {
    const void* saved;
    explicit Current(const BuiltinFunctionRecord* named) : saved(VX_CurrentBuiltin) {
      VX_CurrentBuiltin = named;
    }
    ~Current() { VX_CurrentBuiltin = saved; }
  } current(record);
  Invoke(record->routine, record->argumentCount, result, self, other, argc, args);
}
}  // namespace function_table
