// What the files of the layer built-in family share: the routine signature, the tables
// each file hands to the registrar, and the argument and result conventions.
#pragma once
#include <cstdint>

#include "core/builtin_signature.h"
#include "core/rvalue.h"
#include "vm/function_registry.h"

class CRoom;
struct CLayer;
struct CLayerElementBase;

// A body of the family by its script name; the registrar puts the names in order.
struct LayerBuiltin {
  const char* name;
  TBuiltinRoutine routine;
};
struct LayerBuiltinTable {
  const LayerBuiltin* entries;
  int count;
};
template <int N>
constexpr LayerBuiltinTable LayerBuiltin_Table(const LayerBuiltin (&entries)[N]) {
  return {entries, N};
}

LayerBuiltinTable LayerBuiltins_Instances();  // layer_builtins.cpp
LayerBuiltinTable LayerBuiltins_General();    // layer_builtins_general.cpp
LayerBuiltinTable LayerBuiltins_Elements();   // layer_element_builtins.cpp
LayerBuiltinTable LayerBuiltins_TileSets();   // layer_builtins_tileset.cpp
LayerBuiltinTable LayerBuiltins_Tiles();      // tile_builtins.cpp
// The sequence element built-ins work on sequence instances, which live in the sequence
// module above this one: that module fills the hook with its table of bodies (defined in
// layer_register.cpp). Until it has, those names answer -1.
struct RoomSequenceElementHooks {
  LayerBuiltinTable (*Bodies)() = nullptr;
};
extern RoomSequenceElementHooks g_RoomSequenceElementHooks;

// Raises "<name>() - wrong number of arguments" unless argc is `wanted`.
void LayerBuiltin_CheckCount(int argc, int wanted, const char* name);
inline void LayerBuiltin_SetNumber(RValue& result, double value) {
  RValue_Free(&result);
  result = RValue(value);
}
// The element of that id in the target room when it is of `kind`, else null.
CLayerElementBase* LayerBuiltin_ElementOfKind(RValue* args, int i, int32_t kind);
