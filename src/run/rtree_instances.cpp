// Placeholder until the spatial index is built: the instance entry points do nothing.
#include "run/rtree.h"

void RTree_AddInstance(CInstance*) {}
void RTree_MarkInstanceDirty(CInstance*) {}
void RTree_UpdateInstance(CInstance*) {}
void RTree_RemoveInstance(CInstance*) {}
void RTree_FlushDirty() {}
void RTree_Reset() {}
void RTree_Rebuild(int32_t) {}
