// Cached lists of the current room's live instances, active and deactivated, that the
// activation commands walk, and the activation commands themselves. A list is rebuilt
// only when it is marked stale; whatever adds, destroys, (de)activates or frees
// instances marks it.
#pragma once
#include <cstdint>

class CInstance;

struct InstanceSnapshot {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

extern bool ActiveSnapshotStale;
extern bool DeactivatedSnapshotStale;

// Every live active instance, then (while the activation-changed list is not empty) the
// live instances of the deactivated list that were activated this step. With a visit,
// the list is rebuilt and each instance is visited as it is added.
const InstanceSnapshot& InstanceSnapshot_Active(void (*visit)(CInstance*, void*) = nullptr,
                                                void* context = nullptr);
// Every instance that is deactivated and not destroyed: first those of the active list
// (deactivated this step, while the activation-changed list is not empty), then those of
// the deactivated list.
const InstanceSnapshot& InstanceSnapshot_Deactivated(void (*visit)(CInstance*, void*) = nullptr,
                                                     void* context = nullptr);
// Marks both stale: a room ends or its lists were replaced.
void InstanceSnapshot_MarkStale();
// Frees both lists (shutdown).
void InstanceSnapshot_Free();

// To (de)activate an instance: put it on the activation-changed list and set the flag.
void Instance_Deactivate(CInstance* instance);
void Instance_Activate(CInstance* instance);

void Command_InstanceDeactivateAll(CInstance* self, bool notMe);
void Command_InstanceDeactivateObject(CInstance* self, CInstance* other, int32_t target);
void Command_InstanceDeactivateRegion(CInstance* self, float left, float top, float width,
                                      float height, bool inside, bool notMe);
void Command_InstanceActivateAll();
void Command_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target);
void Command_InstanceActivateRegion(float left, float top, float width, float height, bool inside);
