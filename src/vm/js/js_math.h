// The Math object of the object layer (ECMA-262 5.1 clause 15.8).
#pragma once

void JS_InitMathObject();

// The runner's shared random generator: a number uniformly in [0, range). Registered by
// the math built-ins at start-up (they are built after this layer); while null, Math.random
// draws from a generator of its own.
extern double (*JS_RandomRealHook)(double range);
