// The rule of the data-file integrity value: one 64-bit value derived from the header
// chunk. The writer of game data files stores it in the header; the runner derives it
// again when it reads the header and compares the two once per run.
#pragma once
#include <cstdint>

// Offset in the header chunk of the stored value (8 bytes).
inline constexpr uint32_t kIntegrityStoredOffset = 92;
// Bytes of integrity data after the room order.
inline constexpr uint32_t kIntegrityTrailerSize = 40;

// FNV-1a (64 bit) over the header bytes [0, roomOrderEnd + 40) with the stored value's
// eight bytes left out. `header` must hold at least roomOrderEnd + 40 bytes, and
// roomOrderEnd must be at least 100.
uint64_t GameData_IntegrityValue(const uint8_t* header, uint32_t roomOrderEnd);
