// One list of compiled functions, in code-entry order, generates both the executable's
// table of compiled functions and the names that the game data file's code entries
// must carry, so the two cannot drift apart. A list is a macro that applies its
// argument to every function name:
//
//   #define GAME_CODE(X) X(kvl_Script_Vec2) X(kvl_Object_o_pot_Create_0)
//   KV_COMPILED_DECLARE(GAME_CODE)                      // prototypes, positions, code ids
//   CompiledFunctionEntry table[] = {GAME_CODE(KV_COMPILED_ROW)};
//   const char* const names[] = {GAME_CODE(KV_COMPILED_NAME)};
//
// Each function gets a code-id entry `<name>_CodeId` holding 100000 + its position,
// which the loader replaces by the script's function index.
#pragma once

#define KV_COMPILED_PROTOTYPE(name) \
  RValue& name(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
#define KV_COMPILED_POSITION(name) kv_position_##name,
#define KV_COMPILED_CODE_ID(name) \
  inline CodeIdEntry name##_CodeId{#name, 100000 + kv_position_##name};
#define KV_COMPILED_ROW(name) {#name, &name, &name##_CodeId},
#define KV_COMPILED_NAME(name) #name,

#define KV_COMPILED_DECLARE(LIST)      \
  LIST(KV_COMPILED_PROTOTYPE)          \
  enum { LIST(KV_COMPILED_POSITION) }; \
  LIST(KV_COMPILED_CODE_ID)
