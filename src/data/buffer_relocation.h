// A buffer's data block can move (a grow buffer writing past its end, buffer_resize) or
// go (the buffer is deleted or given other memory; the new block is then null, size 0).
// Sounds made from a buffer play its bytes in place, so the audio manager, which comes
// later in the module order, registers this hook to follow the move. The buffer calls it
// once the new block holds the kept bytes and before the old block is freed, so whatever
// points into the old block can be re-pointed while both are valid.
#pragma once
#include <cstdint>

class IBuffer;

using BufferRelocationHook = void (*)(IBuffer* buffer, const uint8_t* oldData,
                                      const uint8_t* newData, int32_t newSize);
inline BufferRelocationHook g_BufferRelocationHook = nullptr;

inline void Buffer_NotifyRelocation(IBuffer* buffer, const uint8_t* oldData, const uint8_t* newData,
                                    int32_t newSize) {
  if (g_BufferRelocationHook) g_BufferRelocationHook(buffer, oldData, newData, newSize);
}
