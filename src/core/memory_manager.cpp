// Provisional heap-only manager; the pooled manager replaces it.
#include "core/memory_manager.h"

#include <cstdlib>
#include <cstring>

void* MemoryManager_Alloc(uint32_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  return clear ? calloc(1, size) : malloc(size);
}
void* MemoryManager_AllocAligned(uint32_t size, uint32_t alignment, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  void* p = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p && clear) memset(p, 0, size);
  return p;
}
void MemoryManager_Free(void* block) { free(block); }
void* MemoryManager_Realloc(void* block, uint32_t size, const char*, int) {
  return realloc(block, size);
}
void* MemoryManager_ReallocPtr(void** slot, uint32_t size, const char* file, int line) {
  *slot = MemoryManager_Realloc(*slot, size, file, line);
  return *slot;
}
bool MemoryManager_IsAllocated(void* block) { return block != nullptr; }
