// CRC-32 of byte ranges.
#include "core/crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    table[i] = r;
  }
  return table;
}

// Built by the compiler: every thread can use it from the start, without a first-use race.
constexpr std::array<uint32_t, 256> kTable = BuildTable();

}  // namespace

void CRC32_InitTable() {}

uint32_t CRC32_Compute(const uint8_t* data, int32_t length) {
  uint32_t reg = 0xFFFFFFFFu;
  if (data == nullptr) return reg;
  for (int32_t i = 0; i < length; ++i) reg = (reg >> 8) ^ kTable[(reg ^ data[i]) & 0xFF];
  return reg;
}

uint32_t CRC32_String(const char* s) {
  if (s == nullptr) return 0xFFFFFFFFu;
  return CRC32_Compute(reinterpret_cast<const uint8_t*>(s), int32_t(strlen(s)));
}
