// The typed reads of a built-in's arguments shared by the physics and particle built-ins.
#include "physics/builtin_args.h"

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Checks each index against the passed count before touching the argument array, so a missing
// argument reads as zero or false, never as memory past the end.
int32_t PhysicsArgs::I(int i) const {
  return i < n ? VXGetInt32(v, i) : 0;
}
uint32_t PhysicsArgs::U(int i) const {
  return i < n ? VXGetUint32(v, i) : 0;
}
float PhysicsArgs::F(int i) const {
  return i < n ? VXGetFloat(v, i) : 0.0f;
}
bool PhysicsArgs::B(int i) const {
  return i < n ? VXGetBool(v, i) : false;
}

void PhysicsArgs::Need(int wanted) const {
  if (n >= wanted) return;
  BuiltinFunctionRecord* r = Code_Function_Current();
  VM_ThrowError("%s() - wrong number of arguments", r ? r->name : "part");
}

void PhysicsArgs_SetNumber(RValue& result, double value) {
  // Lets go of what the old value held before it is overwritten.
  RValue_Free(&result);
  result = RValue(value);
}
