// Small pieces the game's object events share: the pre-create that only performs the
// parent's, and the element reads and writes of built-in arrays (alarm[n], view_camera[n]).
#pragma once
#include "game/program_code.h"
#include "vm/compiled.h"

namespace philtrone {

// self.name[index] and self.name[index] = value, for the built-in array variables.
RValue GetAt(CInstance* self, const kvc::Var& var, int32_t index);
void SetAt(CInstance* self, const kvc::Var& var, int32_t index, const RValue& value);

// Performs the parent object's pre-create handler.
void InheritPreCreate(CInstance* self, CInstance* other);

}  // namespace philtrone

// Defines kvl_Object_<object>_PreCreate_0, which only performs its parent's.
#define PHILTRONE_OBJECT_PRE_CREATE(object)                                                    \
  RValue& kvl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other, RValue& result, \
                                            int, RValue**) {                                   \
    kvc::Frame frame("kvl_Object_" #object "_PreCreate_0", self, result);                      \
    philtrone::InheritPreCreate(self, other);                                                  \
    return result;                                                                             \
  }
