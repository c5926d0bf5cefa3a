// Calls the built-ins of the miscellaneous family through the built-in table, as
// compiled code does: by name, with borrowed arguments.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "run/function_misc.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace kvtest {

// Registers the family when the table does not hold it (other tests empty the table).
inline void EnsureMiscFunctions() {
  int index = -1;
  if (!Code_Function_Find("extension_get_string", &index)) Function_Misc();
}

inline RValue CallMiscN(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
                        CInstance* other = nullptr) {
  EnsureMiscFunctions();
  int index = -1;
  RValue result;
  EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
  if (!record) return result;
  VX_CurrentBuiltin = record->name;
  try {
    record->routine(result, self, other, int(args.size()), args.data());
  } catch (...) {
    VX_CurrentBuiltin = nullptr;
    throw;
  }
  VX_CurrentBuiltin = nullptr;
  return result;
}

inline RValue CallMisc(const char* name, std::initializer_list<RValue> args = {},
                       CInstance* self = nullptr, CInstance* other = nullptr) {
  return CallMiscN(name, std::vector<RValue>(args), self, other);
}

inline double Num(const RValue& v) {
  return RValue_ToReal(&v);
}
inline std::string Str(const RValue& v) {
  return RValue_GetStringOrEmpty(&v);
}

// The message of the runtime error the call raises, or "" when it raises none.
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const VMError& e) {
    return e.what();
  }
  return "";
}

}  // namespace kvtest
