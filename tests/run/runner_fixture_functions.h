// The compiled functions of the fixture runner, in code-entry order. The fixture runner
// builds its table from this list and the tests write the code entries of their game
// files from it, so the two always bind.
#pragma once

// Events of obj_walker: step, game start, room start and game end.
#define KV_FIXTURE_FUNCTIONS(X)    \
  X(kvl_Script_fixture_ok)         \
  X(kvl_Script_fixture_fault)      \
  X(kvl_Script_fixture_throw)      \
  X(kvl_Object_obj_walker_Step_0)  \
  X(kvl_Object_obj_walker_Other_2) \
  X(kvl_Object_obj_walker_Other_4) \
  X(kvl_Object_obj_walker_Other_3)

enum FixtureCode {
#define KV_FIXTURE_ENUM(name) kFixture_##name,
  KV_FIXTURE_FUNCTIONS(KV_FIXTURE_ENUM)
#undef KV_FIXTURE_ENUM
      kFixtureCodeCount
};

#define KV_FIXTURE_NAME(name) #name,
inline const char* const kFixtureNames[] = {KV_FIXTURE_FUNCTIONS(KV_FIXTURE_NAME)};
#undef KV_FIXTURE_NAME
