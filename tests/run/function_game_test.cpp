/*
 * Provides a few game functions from two separate lists, registers the family and checks which
 * entries reach the registry and at what index.
 */
#include "run/function_game.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/rvalue.h"

namespace {

void RoutineA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void RoutineB(RValue&, CInstance*, CInstance*, int, RValue*) {}

int FunctionGameIndexOf(const char* name) {
  for (int i = 0; i < Code_Function_GetCount(); ++i)
    if (std::strcmp(Code_Function_GetRecord(i)->name, name) == 0) return i;
  return -1;
}

TEST(FunctionGame, RegistersProvidedNamesInTheFamilyOrderAndSkipsTheRest) {
  Code_Function_FreeAll();
  FunctionGame_ClearProvided();
  // Provided out of order, by two modules; the later provider of a name wins.
  const GameFunctionEntry later[] = {{"room_goto", RoutineA, 1}, {"move_random", RoutineA, 2}};
  const GameFunctionEntry earlier[] = {{"move_random", RoutineB, 2}};
  FunctionGame_Provide(later, 2);
  FunctionGame_Provide(earlier, 1);
  // Registration follows the family's order, so move_random gets index 0 although it was provided
  // after room_goto.
  Function_Game();
  ASSERT_EQ(Code_Function_GetCount(), 2);
  EXPECT_EQ(FunctionGameIndexOf("move_random"), 0);
  EXPECT_EQ(FunctionGameIndexOf("room_goto"), 1);
  EXPECT_EQ(Code_Function_GetRecord(0)->routine, &RoutineB);
  EXPECT_EQ(Code_Function_GetRecord(1)->argumentCount, 1);
  EXPECT_EQ(FunctionGameIndexOf("place_free"), -1);
  // The name list covers the whole family, so its count stays 99 with just two names provided.
  int32_t count = 0;
  FunctionGame_Names(&count);
  EXPECT_EQ(count, 99);
  // Registry and provided entries outlive the test, so both are emptied again.
  Code_Function_FreeAll();
  FunctionGame_ClearProvided();
}

}  // namespace
