// The sequence module's registration: every slot it fills, in one place.
#include "sequence/sequence_module.h"

#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/timeline.h"
#include "core/hook.h"
#include "run/runner_slots.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"

void Sequence_RegisterModule() {
  Fill(g_ResourceSupportHooks.SequenceByName, [](const char* name) -> VXObjectBase* {
    return g_SequenceManager.FindSequenceByName(name);
  });
  Fill(g_ResourceSupportHooks.SequenceByIndex,
       [](int32_t index) -> VXObjectBase* { return g_SequenceManager.GetSequence(index); });
  Fill(g_ResourceSupportHooks.AnimCurveById,
       [](int32_t id) -> VXObjectBase* { return g_AnimCurveManager.GetCurve(id); });
  Fill(g_RoomHooks.BuildSequences, Sequence_BuildRoomSequences);
  // The runner's shutdown: the managers' tables, then the time-line table.
  Fill(g_RunnerFreeSteps.SequenceObjects, [] {
    SequenceManagers_FreeAll();
    TimeLine_Free();
  });
  Fill(g_RunnerFreeSteps.Sequences, Sequences_FreeAtExit);
}
