// The spatial index of the current room's instances: an R-tree over their boxes that the
// collision events and the collision queries search instead of walking every instance.
#pragma once
#include <cstdint>

class CInstance;

void RTree_AddInstance(CInstance* instance);
void RTree_MarkInstanceDirty(CInstance* instance);
void RTree_UpdateInstance(CInstance* instance);
void RTree_RemoveInstance(CInstance* instance);
// Re-files every instance whose box changed since the last flush.
void RTree_FlushDirty();
// Empties the tree and its lists, keeping the node memory.
void RTree_Reset();
// Files every instance of the current room again; `force` rebuilds even when nothing is
// marked.
void RTree_Rebuild(int32_t force);
