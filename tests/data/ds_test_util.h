// Calls data-structure built-ins by name, as the registry would.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_tables.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace dstest {

inline void EnsureRegistered() {
  int index = -1;
  if (!Code_Function_Find("ds_set_precision", &index)) DS_RegisterFunctions();
}

inline RValue CallN(const char* name, std::vector<RValue> args) {
  EnsureRegistered();
  int index = -1;
  EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
  RValue result;
  VX_CurrentBuiltin = record->name;
  try {
    record->routine(result, nullptr, nullptr, int(args.size()), args.data());
  } catch (...) {
    VX_CurrentBuiltin = nullptr;
    throw;
  }
  VX_CurrentBuiltin = nullptr;
  return result;
}

inline RValue Call(const char* name, std::initializer_list<RValue> args = {}) {
  return CallN(name, std::vector<RValue>(args));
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

class DsTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureRegistered(); }
  void TearDown() override { Ds_FreeAll(); }
};

}  // namespace dstest
