// The process's one pseudo-random generator (WELL512a over sixteen 32-bit words,
// seeded by a 16-bit linear congruential fill). Every subsystem that draws random
// numbers uses it, so one seed reproduces the whole run. Main thread only.
#pragma once
#include <cstdint>

// Stores the seed and refills the state; answers the seed.
uint32_t Random_SetSeed(uint32_t seed);
// The last seed given to Random_SetSeed (0 at start).
uint32_t Random_GetSeed();
// The next 32-bit number.
uint32_t Random_Next();
// The next n numbers, as n calls of Random_Next would give them, in one pass over the
// generator's state (a shuffle of a large structure draws billions).
void Random_NextBlock(uint32_t* out, int64_t n);
// Random_Next() modulo |n|, in [0, |n|); n = 0 answers 0 without drawing.
uint32_t Random_Index(int32_t n);
// Random_Next() * 2^-32, times n unless n is exactly 1: in [0, n) for n > 0.
double Random_Real(double n);
// A 63-bit draw reduced modulo |n|, with the sign of n; n = 0 answers 0 without drawing.
int64_t Random_Int64Range(int64_t n);

// Where randomize takes its seed from: null (the product) reads the clock; a test pins it.
extern uint32_t (*g_RandomizeSeedSource)();
