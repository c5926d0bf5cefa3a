// The names of the game's own variables, global and per instance.
#include <cstring>

#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

namespace {

// Maps the names of game variables to ids and back. Instance names live in an array indexed by
// slot, and a hash map from text to id is filled along with it; global names have only an array.
// Code_Variable_Init empties both arrays and the map for a new game, after which names come from
// Code_Variable_AddName or, at run time, from Code_Variable_FindOrAdd. A separate list holds the
// local variable names of each code entry until it is cleared.
constexpr const char* kSource = "Files\\Code\\Code_Variable";

// A growable array of owned name copies; empty positions hold null.
struct NameArray {
  char** names = nullptr;
  int32_t used = 0;
  int32_t capacity = 0;

  // Drops the old names and reserves room for size entries, but used stays 0, so the first free
  // slot is 0 whatever the size.
  void Reset(int32_t size) {
    for (int32_t i = 0; i < used; ++i) VXFree(names[i]);
    MemoryManager_Free(names);
    names = nullptr;
    used = 0;
    capacity = 0;
    Reserve(size);
  }
  void Reserve(int32_t size) {
    if (size <= capacity) return;
    names = static_cast<char**>(
        MemoryManager_Realloc(names, uint32_t(size) * sizeof(char*), kSource, 40));
    // Find, FirstEmpty and Set read the cells and take null as empty, so the newly gained ones
    // must be cleared.
    std::memset(names + capacity, 0, size_t(size - capacity) * sizeof(char*));
    capacity = size;
  }
  void Set(int32_t index, const char* name) {
    // Grows to at least double: with capacity 4, index 4 gives 8, while index 20 gives 21.
    if (index >= capacity) Reserve(index + 1 > capacity * 2 ? index + 1 : capacity * 2);
    VXFree(names[index]);
    names[index] = VXStrDup(name);
    if (used < index + 1) used = index + 1;
  }
  int32_t Find(const char* name) const {
    for (int32_t i = 0; i < used; ++i) {
      if (names[i] && std::strcmp(names[i], name) == 0) return i;
    }
    return -1;
  }
  // Reuses the first gap below used; without a gap it gives used, and Set then extends the array.
  int32_t FirstEmpty() const {
    for (int32_t i = 0; i < used; ++i) {
      if (!names[i]) return i;
    }
    return used;
  }
};

NameArray g_globalNames;
NameArray g_instanceNames;
CHashMap<const char*, int>* g_nameMap = nullptr;
// Map keys are copies that live as long as the process (names are never removed).
CodeLocalsEntry* g_codeLocals = nullptr;
int32_t g_codeLocalsCount = 0;

// Creates the map on demand, so lookups also work before Code_Variable_Init or after a shutdown.
CHashMap<const char*, int>& NameMap() {
  if (!g_nameMap) g_nameMap = new CHashMap<const char*, int>(128);
  return *g_nameMap;
}

// Frees the name map with its key copies. Only done when a game file's registry starts
// anew or at shutdown: ids of the old game mean nothing afterwards.
void FreeNameMap() {
  if (!g_nameMap) return;
  for (int32_t i = 0; i < g_nameMap->capacity; ++i) {
    auto& entry = g_nameMap->entries[i];
    // A hash of 0 marks an empty entry. The keys are the map's own copies, so they are freed
    // before the map goes.
    if (entry.hash != 0) VXFree(const_cast<char*>(entry.key));
  }
  delete g_nameMap;
  g_nameMap = nullptr;
}

// A known name only gets its id replaced, which keeps one key copy per name.
void MapInsert(const char* name, int id) {
  int* present = NameMap().Find(name);
  if (present) {
    *present = id;
    return;
  }
  NameMap().Insert(VXStrDup(name), id);
}

}  // namespace

bool g_ByteCodeVersion15 = true;
int (*g_GameFileStringFind)(const char* text) = nullptr;
bool (*g_InterpreterFrameRunning)() = nullptr;

void Code_Variable_Init(int globalCount, int instanceCount) {
  g_globalNames.Reset(globalCount > 0 ? globalCount : 0);
  g_instanceNames.Reset(instanceCount > 0 ? instanceCount : 0);
  FreeNameMap();
  g_nameMap = new CHashMap<const char*, int>(128);
  // New structs and method values take their slot count from here.
  VM_Hooks.instanceVariableCount = instanceCount > 0 ? instanceCount : 0;
}

// The scope decides the id range: for -1, -5 and -16, index 3 gives kVariableIdUserBase + 3 and
// records the name.
VariableId Code_Variable_AddName(const char* name, int scope, int index) {
  switch (scope) {
    case -1:
    case -5:
    case -16:
      g_instanceNames.Set(index, name);
      MapInsert(name, kVariableIdUserBase + index);
      return kVariableIdUserBase + index;
    // Here the scope is not settled, so existing meanings win in order: a global's array position,
    // an id already in the map, then a built-in. Only a name found in none of them gets an id from
    // the separate unknown-scope base.
    case -6: {
      int global = g_globalNames.Find(name);
      if (global >= 0) return global;
      int* known = NameMap().Find(name);
      if (known && *known >= 0) return *known;
      int builtin = Variable_BuiltIn_Find(name);
      if (builtin >= 0) return builtin;
      g_instanceNames.Set(index, name);
      MapInsert(name, kVariableIdUnknownScopeBase + index);
      return kVariableIdUnknownScopeBase + index;
    }
    default:
      // Other scopes get an id by position, but no name is recorded.
      return kVariableIdUserBase + index;
  }
}

// Built-ins are tried first, so a built-in's name takes no user slot here.
VariableId Code_Variable_Resolve(const char* name) {
  int builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  // Through the same map and name array as names added at run time, so that a name
  // resolved here and the same name looked up later by text get one id.
  return Code_Variable_FindOrAdd(name);
}

// With three names and no gap, a new name takes slot 3 and id kVariableIdUserBase + 3. Array and
// map are updated together so that lookups in both directions agree.
VariableId Code_Variable_FindOrAdd(const char* name) {
  int* known = NameMap().Find(name);
  if (known && *known >= 0) return *known;
  int slot = g_instanceNames.FirstEmpty();
  g_instanceNames.Set(slot, name);
  MapInsert(name, kVariableIdUserBase + slot);
  return kVariableIdUserBase + slot;
}

VariableId Code_Variable_Find(const char* name) {
  if (!name) return kVariableIdNone;
  int* known = NameMap().Find(name);
  return known ? *known : kVariableIdNone;
}

VariableId Code_Variable_FindSlot(void*, const char* name) {
  return Code_Variable_Find(name);
}

// Ids below the user base are built-ins. Others are read from the array by slot; an id past its
// end is searched by value through the whole map.
const char* Code_Variable_GetName(void*, int, VariableId id) {
  if (id < kVariableIdUserBase) return Variable_BuiltIn_GetName(id);
  int32_t n = id - kVariableIdUserBase;
  if (n < g_instanceNames.used) return g_instanceNames.names[n];
  if (g_nameMap) {
    const char* found = nullptr;
    for (int32_t i = 0; i < g_nameMap->capacity; ++i) {
      const auto& entry = g_nameMap->entries[i];
      if (entry.hash != 0 && entry.value == id) found = entry.key;
    }
    if (found) return found;
  }
  return "<unknown variable>";
}

// Built-ins answer for every scope. Scopes 0, 1 and 4 then consult the name map, and 2 and 4 may
// fall back to the game file's strings.
VariableId Code_Variable_FindForDebugger(const char* name, int scope) {
  int builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  VariableId answer = kVariableIdNone;
  if (scope == 1 || scope == 4) answer = Code_Variable_Find(name);
  if (answer < 0 && (scope == 0 || scope == 4)) answer = Code_Variable_Find(name);
  // This fallback needs a running interpreter frame and both callbacks; a string at position 5
  // gives kVariableIdUserBase + 5.
  if (answer < 0 && (scope == 2 || scope == 4) && g_InterpreterFrameRunning &&
      g_InterpreterFrameRunning() && g_GameFileStringFind) {
    int position = g_GameFileStringFind(name);
    if (position >= 0) answer = kVariableIdUserBase + position;
  }
  return answer;
}

// Counts reserved places, not names set: right after Code_Variable_Init with 10 globals it gives
// 10.
int Code_Variable_GetGlobalCount() {
  return g_globalNames.capacity;
}
int Code_Variable_GetInstanceCount() {
  return g_instanceNames.used;
}
const char* Code_Variable_GetSlotName(int slot) {
  return slot >= 0 && slot < g_instanceNames.used ? g_instanceNames.names[slot] : nullptr;
}

void Code_Variable_AddGlobalName(const char* name) {
  g_globalNames.Set(g_globalNames.FirstEmpty(), name);
}

// Code_Variable_Init leaves the code locals alone, so they are released here as well.
void Code_Variable_Shutdown() {
  FreeNameMap();
  g_globalNames.Reset(0);
  g_instanceNames.Reset(0);
  Code_Variable_ClearCodeLocals();
}

// Frees each entry's strings before the arrays that hold them, then zeroes the count so that a
// second call does nothing.
void Code_Variable_ClearCodeLocals() {
  for (int32_t i = 0; i < g_codeLocalsCount; ++i) {
    VXFree(g_codeLocals[i].codeName);
    for (int32_t j = 0; j < g_codeLocals[i].localCount; ++j) VXFree(g_codeLocals[i].localNames[j]);
    MemoryManager_Free(g_codeLocals[i].localNames);
  }
  MemoryManager_Free(g_codeLocals);
  g_codeLocals = nullptr;
  g_codeLocalsCount = 0;
}

// Names are copied, so the caller keeps its own. Growing the list may move it, which ends the use
// of pointers from Code_Variable_GetCodeLocals.
void Code_Variable_AddCodeLocals(const char* codeName, int32_t localCount,
                                 const char* const* localNames) {
  if (localCount < 0) localCount = 0;
  g_codeLocals = static_cast<CodeLocalsEntry*>(MemoryManager_Realloc(
      g_codeLocals, uint32_t(g_codeLocalsCount + 1) * sizeof(CodeLocalsEntry), kSource, 200));
  CodeLocalsEntry& entry = g_codeLocals[g_codeLocalsCount++];
  entry.codeName = VXStrDup(codeName);
  entry.localCount = localCount;
  // Asks for at least one cell, so an entry without locals never requests zero bytes.
  entry.localNames = static_cast<char**>(MemoryManager_Alloc(
      uint32_t(localCount ? localCount : 1) * sizeof(char*), kSource, 210, true));
  for (int32_t j = 0; j < localCount; ++j) entry.localNames[j] = VXStrDup(localNames[j]);
}

int Code_Variable_GetCodeLocalsCount() {
  return g_codeLocalsCount;
}

const CodeLocalsEntry* Code_Variable_GetCodeLocals(int index) {
  if (index < 0 || index >= g_codeLocalsCount) return nullptr;
  return &g_codeLocals[index];
}
