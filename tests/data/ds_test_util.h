// Calls data-structure built-ins by name, as the registry would.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "data/ds_builtins.h"
#include "data/ds_tables.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace dstest {

inline void EnsureRegistered() {
  kvtest::EnsureBuiltins("ds_set_precision", DS_RegisterFunctions);
}

inline RValue CallN(const char* name, std::vector<RValue> args) {
  // Repeated here so that calls also work outside the fixture.
  EnsureRegistered();
  return kvtest::CallBuiltin(name, std::move(args));
}

// The default empty list lets create functions be called by name alone.
inline RValue Call(const char* name, std::initializer_list<RValue> args = {}) {
  return CallN(name, std::vector<RValue>(args));
}

using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

class DsTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureRegistered(); }
  // The structure tables are shared between tests, so emptying them here lets the next test expect
  // its first index to be 0.
  void TearDown() override { Ds_FreeAll(); }
};

}  // namespace dstest
