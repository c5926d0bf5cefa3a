// The placement and collision queries shared by the movement commands, motion planning
// and the collision built-ins. `obj` is an object index, an instance id or all (-3).
#pragma once
#include <cstdint>

class CDS_List;
class CInstance;

// Each raises "current self is not an instance" when self is not an instance.
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t obj);
// The first instance of obj that self would meet at (x, y), null when none; with a list,
// every such instance is appended to it.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t obj,
                                 CDS_List* list);
bool Command_PlaceMeeting(CInstance* self, int32_t obj, float x, float y);
// The first instance of obj whose shape holds the point, null when none; with a list,
// every such instance is appended to it.
CInstance* Command_InstancePosition(float x, float y, int32_t obj, CDS_List* list);
