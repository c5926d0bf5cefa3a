// Registers the sequence module: the sequence and curve look-ups of the asset support
// routines, the room reader's sequence list, and the shutdown and process-exit frees.
#pragma once

struct LayerBuiltinTable;

// Fills the module's slots. Called once by the executable's module registration before
// the runner starts.
void Sequence_RegisterModule();

// The sequence and animation-curve built-ins, in the family's order; only a game marked for
// the newer runtime has them. Called at the family's place by the asset registrar.
void Sequence_RegisterBuiltins();

// The layer family's sequence element built-ins, for its registrar (sequence_layer_builtins.cpp).
LayerBuiltinTable Sequence_LayerBuiltins();
