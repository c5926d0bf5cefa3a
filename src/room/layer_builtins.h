// Script built-ins of the layer family.
#pragma once
#include <cstdint>

class CRoom;
struct CLayer;
struct RValue;

// A layer argument: a string names the layer, anything else is its id.
CLayer* Layer_FromArgument(CRoom* room, RValue* args, int i);
// The layer family's registrar: the layer, background, sprite, instance, tile, tile-map
// and sequence built-ins in their fixed order (layer_register.cpp).
void Layer_RegisterFunctions();
// The names in registration order with their argument counts, for the registrar and
// for checks of the order.
struct LayerFunctionName {
  const char* name;
  int argumentCount;
};
int Layer_FunctionNames(const LayerFunctionName** names);
