// Script built-ins of the layer family.
#pragma once
#include <cstdint>

class CRoom;
struct CLayer;
struct RValue;

// A layer argument: a string names the layer, anything else is its id.
CLayer* Layer_FromArgument(CRoom* room, RValue* args, int i);
// instance_activate_layer, instance_deactivate_layer, layer_add_instance,
// layer_has_instance, layer_destroy_instances, layer_instance_get_instance.
void Layer_RegisterInstanceFunctions();
// The layer family's registrar.
void Layer_RegisterFunctions();
