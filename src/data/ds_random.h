// The random index of shuffles: a uniform integer in 0 .. |n| - 1 (n is never 0).
#pragma once
#include <cstdint>

// The runtime's random generator registers itself here at start-up (the math module
// is built later); until then a generator of this module's own is used.
extern int32_t (*Ds_RandomIndexHook)(int32_t n);
int32_t Ds_RandomIndex(int32_t n);
