/*
 * Looks built-ins up by name in the runner's table, to call them, replace them or register them
 * when absent, and turns their results and errors into plain C++ values that a test can compare.
 */
#include "builtin_call.h"

#include <gtest/gtest.h>

#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace kvtest {

StandInRoutine SetBuiltin(const char* name, StandInRoutine routine) {
  int index = -1;
  if (Code_Function_Find(name, &index) && index >= 0 && index < kFunctionIndexScriptBase) {
    // The old routine has to be read before the replacement overwrites it in the record.
    const StandInRoutine own = Code_Function_GetRecord(index)->routine;
    Function_Replace(name, routine);
    return own;
  }
  Function_Add(name, routine, -1);
  return nullptr;
}

void EnsureBuiltins(const char* probe, void (*registrar)()) {
  int index = -1;
  if (!Code_Function_Find(probe, &index)) registrar();
}

RValue CallBuiltin(const char* name, std::vector<RValue> args, CInstance* self, CInstance* other) {
  int index = -1;
  RValue result;
  EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
  if (!record) return result;
  VX_CurrentBuiltin = record->name;
  try {
    record->routine(result, self, other, int(args.size()), args.data());
  } catch (...) {
    // The name is cleared on the error path too, so that it does not linger into later calls; the
    // rethrow lets ErrorOf catch the error.
    VX_CurrentBuiltin = nullptr;
    throw;
  }
  VX_CurrentBuiltin = nullptr;
  return result;
}

double Num(const RValue& v) {
  return RValue_ToReal(&v);
}

std::string Str(const RValue& v) {
  return RValue_GetStringOrEmpty(&v);
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const VMError& e) {
    return e.what();
  }
  return "";
}

}  // namespace kvtest
