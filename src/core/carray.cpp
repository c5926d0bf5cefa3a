// Growable arrays over the memory manager.
#include "core/carray.h"

#include <cstring>

// Backs the arrays' storage: the manager's realloc keeps the old bytes, and only the tail beyond
// oldBytes is zeroed, so new pointer slots start null.
void* Container_Resize(void* block, uint32_t oldBytes, uint32_t newBytes, const char* file,
                       int line) {
  if (newBytes == 0) {
    MemoryManager_Free(block);
    return nullptr;
  }
  void* grown = MemoryManager_Realloc(block, newBytes, file, line);
  if (grown != nullptr && newBytes > oldBytes) {
    memset(static_cast<char*>(grown) + oldBytes, 0, newBytes - oldBytes);
  }
  return grown;
}
