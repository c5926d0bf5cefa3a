// The instance id map (one chained hash of 512 buckets keyed by id, never resized) and
// the resolution of a number that names either an object or an instance.
#pragma once
#include <cstdint>

#include "core/hash.h"

class CInstance;

extern Hash<CInstance> g_InstanceIdMap;

// Null for a negative id or an id not in the map; the first node of the id wins.
CInstance* InstanceIdMap_Find(int32_t id);
// Appends at the tail of the id's bucket; no duplicate check.
void InstanceIdMap_Insert(int32_t id, CInstance* instance);
// Unlinks the first node of the id; false when absent.
bool InstanceIdMap_Remove(int32_t id);

// An object index (below 100000) gives the first live instance of the object or of a
// descendant, preferring instances changed or (de)activated this step; anything else is
// looked up as an id. Raises "Unable to find any instance ..." when nothing is found.
CInstance* Instance_FindForId(int32_t value);
