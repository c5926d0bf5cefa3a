// Placeholder until the collision queries are built: nothing is ever met.
#include "run/collision_queries.h"

bool Command_PlaceFree(CInstance*, float, float) { return true; }
bool Command_PlaceEmpty(CInstance*, float, float, int32_t) { return true; }
CInstance* Command_InstancePlace(CInstance*, float, float, int32_t, CDS_List*) {
  return nullptr;
}
bool Command_PlaceMeeting(CInstance*, int32_t, float, float) { return false; }
CInstance* Command_InstancePosition(float, float, int32_t, CDS_List*) { return nullptr; }
