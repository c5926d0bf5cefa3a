// The data file's integrity value and its check against the stored one.
#include "assets/integrity.h"

uint64_t GameData_IntegrityValue(const uint8_t* header, uint32_t roomOrderEnd) {
  uint64_t h = 0xcbf29ce484222325ull;
  const uint32_t end = roomOrderEnd + kIntegrityTrailerSize;
  for (uint32_t i = 0; i < end; ++i) {
    if (i >= kIntegrityStoredOffset && i < kIntegrityStoredOffset + 8) continue;
    h ^= header[i];
    h *= 0x100000001b3ull;
  }
  return h;
}
