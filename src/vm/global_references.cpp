// Flags that tell the interpreter a local-scope access to a user variable goes to the
// global variable instead; byte n belongs to id 100000 + n.
#include <cstring>

#include "core/memory_manager.h"
#include "vm/variable_registry.h"

namespace {

constexpr int kDefaultCount = 10000;
uint8_t* g_flags = nullptr;
int32_t g_flagCount = 0;

}  // namespace

void Variable_FreeGlobalReferences() {
  MemoryManager_Free(g_flags);
  g_flags = nullptr;
  g_flagCount = 0;
}

void Variable_ResizeGlobalReferences(int count) {
  Variable_FreeGlobalReferences();
  if (count <= 0) return;
  g_flags = static_cast<uint8_t*>(
      MemoryManager_Alloc(uint32_t(count), "Files\\Code\\Code_Variable", 300, true));
  g_flagCount = count;
}

void Variable_InitGlobalReferences() {
  Variable_ResizeGlobalReferences(kDefaultCount);
}

uint8_t Variable_IsGlobalReference(VariableId id) {
  int64_t n = int64_t(id) - kVariableIdUserBase;
  if (n < 0 || n >= g_flagCount) return 0;
  return g_flags[n];
}

void Variable_SetGlobalReference(VariableId id, bool value) {
  int64_t n = int64_t(id) - kVariableIdUserBase;
  if (n < 0 || n >= g_flagCount) return;
  g_flags[n] = value ? 1 : 0;
}

int Variable_GetGlobalReferenceCount() {
  return g_flagCount;
}
