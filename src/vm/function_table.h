// The built-in function table itself, for the call path of compiled code, which looks a
// record up on every call: everything else goes through function_registry.h.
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
  record->routine(result, self, other, argc, argc > 0 ? args : nullptr);
}
}  // namespace function_table
