// The one signature every built-in routine has, as a macro for declaring and defining them.
#pragma once

struct RValue;
class CInstance;

// Matches TBuiltinRoutine (vm/object_base.h): the result, the calling instance and the
// other instance, then the arguments.
#define KV_BUILTIN(name) \
  void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
