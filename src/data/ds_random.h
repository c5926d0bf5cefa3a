// The random index of shuffles: a uniform integer in 0 .. |n| - 1 (0 for n = 0), drawn
// from the runtime's one generator so that random_set_seed reproduces shuffles too.
#pragma once
#include <cstdint>

int32_t Ds_RandomIndex(int32_t n);
