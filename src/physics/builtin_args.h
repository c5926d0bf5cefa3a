// The typed reads of a built-in's arguments that the physics and particle built-ins share.
#pragma once
#include <cstdint>

struct RValue;

// A built-in's arguments as the caller passed them. A read past the count gives 0 (the
// physics built-ins take a missing argument as 0); `Need` refuses, before any is read, a
// call with fewer arguments than a built-in reads (the particle built-ins).
struct PhysicsArgs {
  RValue* v;
  int n;
  int32_t I(int i) const;
  uint32_t U(int i) const;
  float F(int i) const;
  bool B(int i) const;
  // "<running built-in>() - wrong number of arguments" when fewer than `wanted` were passed.
  void Need(int wanted) const;
};

// The built-in's result as a number, whatever it held before.
void PhysicsArgs_SetNumber(RValue& result, double value);
