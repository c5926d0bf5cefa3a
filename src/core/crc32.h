// CRC-32 (reflected, polynomial 0xEDB88320) without the final inversion.
#pragma once
#include <cstdint>

// Kept for the start-up sequence; the table is built at compile time, so this does nothing.
void CRC32_InitTable();
// Register starts at 0xFFFFFFFF and is returned as it stands; length below 1 gives
// 0xFFFFFFFF.
uint32_t CRC32_Compute(const uint8_t* data, int32_t length);
// The same over a zero-terminated string; null or empty gives 0xFFFFFFFF.
uint32_t CRC32_String(const char* s);
