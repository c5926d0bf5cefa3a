// The runner's memory manager: every buffer, array, table and text goes through it
// with the caller's source file and line. Small requests come from size-class pools,
// larger ones from the C heap behind a checked header.
#pragma once
#include <cstdint>

void* MemoryManager_Alloc(uint32_t size, const char* file, int line, bool clear);
void* MemoryManager_AllocAligned(uint32_t size, uint32_t alignment, const char* file, int line,
                                 bool clear);
void MemoryManager_Free(void* block);
void* MemoryManager_Realloc(void* block, uint32_t size, const char* file, int line);
void* MemoryManager_ReallocPtr(void** slot, uint32_t size, const char* file, int line);
bool MemoryManager_IsAllocated(void* block);

#define KV_ALLOC(size) MemoryManager_Alloc((uint32_t)(size), __FILE__, __LINE__, false)
#define KV_ALLOC_ZERO(size) MemoryManager_Alloc((uint32_t)(size), __FILE__, __LINE__, true)
#define KV_REALLOC(block, size) MemoryManager_Realloc((block), (uint32_t)(size), __FILE__, __LINE__)
#define KV_FREE(block) MemoryManager_Free(block)
