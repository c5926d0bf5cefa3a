// The one form of every game script's global script: run once at game start with the
// global object as self, it stores a method value of the script's function, bound to the
// global object, in the global variable of the script's name; its result stays undefined.
//
//   PHILTRONE_GLOBAL_SCRIPT(lerp2)   // defines kvl_GlobalScript_lerp2
#pragma once
#include "game/program_code.h"
#include "vm/compiled.h"

#define PHILTRONE_GLOBAL_SCRIPT(script)                                                           \
  RValue& kvl_GlobalScript_##script(CInstance* self, CInstance*, RValue& result, int, RValue**) { \
    static kvc::Var variable(#script);                                                            \
    kvc::Frame frame("kvl_GlobalScript_" #script, self, result);                                  \
    kvc::BindFunction(self, variable, kvl_Script_##script);                                       \
    return result;                                                                                \
  }
