// Calling the math family's built-ins by name, as compiled code does through the
// built-in table, with helpers to build and read values.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/func_math.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "value_test_util.h"
#include "vm/array_object.h"
#include "vm/function_registry.h"

namespace bt {

// Arrays and objects belong to the collector, which these tests do not run: their
// addresses are parked where the leak checker can still see them.
inline void Park(const RValue& v) {
  static auto* parked = new std::vector<const void*>();
  uint32_t kind = v.Kind();
  if ((kind == KIND_ARRAY || kind == KIND_OBJECT) && v.ptr) parked->push_back(v.ptr);
}

inline TBuiltinRoutine Routine(const char* name) {
  static bool registered = [] {
    Function_Math_Init();
    return true;
  }();
  (void)registered;
  int index = -1;
  EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
  return record ? record->routine : nullptr;
}

// Calls with exactly the given arguments: the array holds no more than argc values.
inline RValue CallN(const char* name, std::vector<RValue> args) {
  RValue result;
  TBuiltinRoutine routine = Routine(name);
  if (routine) {
    // The registry names the running built-in for the argument messages.
    int index = -1;
    Code_Function_Find(name, &index);
    const void* saved = VX_CurrentBuiltin;
    VX_CurrentBuiltin = Code_Function_GetRecord(index);
    struct Restore {
      const void* saved;
      ~Restore() { VX_CurrentBuiltin = saved; }
    } restore{saved};
    routine(result, nullptr, nullptr, static_cast<int>(args.size()),
            args.empty() ? nullptr : args.data());
  }
  Park(result);
  return result;
}

inline RValue Call(const char* name, std::initializer_list<RValue> args) {
  return CallN(name, std::vector<RValue>(args));
}

inline double Num(const RValue& v) {
  EXPECT_EQ(v.Kind(), KIND_NUMBER);
  return v.val;
}

inline std::string Text(const RValue& v) {
  EXPECT_EQ(v.Kind(), KIND_STRING);
  const char* t = RValue_GetString(&v);
  return t ? std::string(t, static_cast<size_t>(v.str->length)) : std::string();
}

inline RValue Arr(std::initializer_list<RValue> items) {
  RValue a;
  RValue_MakeArray(&a);
  Park(a);
  int32_t i = 0;
  for (const RValue& item : items) Array_SetValue(&a, &item, nullptr, i++);
  return a;
}

inline int32_t Length(const RValue& a) {
  return a.arr ? a.arr->length : -1;
}
inline RValue& At(const RValue& a, int32_t i) {
  return a.arr->items[i];
}

// The numbers of a flat array, for comparisons.
inline std::vector<double> Numbers(const RValue& a) {
  std::vector<double> out;
  for (int32_t i = 0; i < Length(a); ++i) out.push_back(At(a, i).val);
  return out;
}

}  // namespace bt
