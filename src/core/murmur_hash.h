// MurmurHash3, 32-bit x86 variant: the hash of the text-keyed maps.
#pragma once
#include <cstdint>

uint32_t MurmurHash3_x86_32(const void* data, int32_t length, uint32_t seed);
