// The game family of built-ins (movement, motion planning, collision queries, instance,
// room and game commands) is built by several modules; each hands its routines over at
// start-up and Function_Game registers them in the family's fixed order.
#pragma once
#include <cstdint>

#include "vm/function_registry.h"

struct GameFunctionEntry {
  const char* name;
  TBuiltinRoutine routine;
  int32_t argumentCount;  // -1: any number
};

// Called before the built-in families are registered. A later entry of the same name
// replaces an earlier one.
void FunctionGame_Provide(const GameFunctionEntry* entries, int32_t count);
// Registers, in the family's order, every name some module provided; the others are
// skipped until their module exists.
void Function_Game();
// The family's names in registration order.
const char* const* FunctionGame_Names(int32_t* count);
// Forgets every provided routine (tests).
void FunctionGame_ClearProvided();
