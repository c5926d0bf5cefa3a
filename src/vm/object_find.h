// The first look of a variable read in an object's property map, inline where reads are
// many: the entry where the id was last found in any map. Objects made alike (instances of
// one object, structs of one constructor) add their variables in one order, so the entry
// found for one is mostly the entry of the next; a stale position costs nothing but the
// search that VXObjectBase::FindValue makes.
#pragma once
#include <cstdint>

#include "core/hash_map.h"
#include "vm/object_base.h"

inline constexpr int32_t kVariableFoundAtSize = 4096;
extern int32_t g_VariableFoundAt[kVariableFoundAtSize];

inline int32_t* VXObject_FoundAt(VariableId id) {
  return &g_VariableFoundAt[uint32_t(id) & (kVariableFoundAtSize - 1)];
}

// The cell that the entry last found for the id holds, when that entry is the id's; null
// when the object has no map entries or the entry holds another key.
inline RValue* VXObject_CellWhereLastFound(const VXObjectBase* object, VariableId id) {
  const PropertyMap* map = object->propertyMap;
  if (!map || !map->entries) return nullptr;
  // Relaxed: any thread's last position is as good a guess as this one's.
  const PropertyMap::Entry& guess =
      map->entries[__atomic_load_n(VXObject_FoundAt(id), __ATOMIC_RELAXED) & map->mask];
  return guess.hash != 0 && guess.key == id ? guess.value : nullptr;
}
