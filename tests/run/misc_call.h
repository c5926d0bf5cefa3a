// Calls the built-ins of the miscellaneous family through the built-in table, as
// compiled code does: by name, with borrowed arguments.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "run/function_misc.h"
#include "support/builtin_call.h"
#include "vm/runtime_error.h"

namespace kvtest {

// Registers the family when the table does not hold it (other tests empty the table).
inline void EnsureMiscFunctions() {
  EnsureBuiltins("extension_get_string", Function_Misc);
}

inline RValue CallMiscN(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
                        CInstance* other = nullptr) {
  EnsureMiscFunctions();
  return CallBuiltin(name, std::move(args), self, other);
}

inline RValue CallMisc(const char* name, std::initializer_list<RValue> args = {},
                       CInstance* self = nullptr, CInstance* other = nullptr) {
  return CallMiscN(name, std::vector<RValue>(args), self, other);
}

}  // namespace kvtest
