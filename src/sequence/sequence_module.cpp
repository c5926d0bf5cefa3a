// The sequence module's registration: every slot it fills, in one place.
#include "sequence/sequence_module.h"

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/tags.h"
#include "assets/timeline.h"
#include "core/hook.h"
#include "room/layers.h"
#include "run/instance_variables.h"
#include "run/runner_slots.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sprite/sprite.h"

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

  // The game data's curve and sequence chunks, and a sprite record's own sequence.
  GameData_RegisterChunkReader(ChunkTag("ACRV"), AnimCurve_Load);
  GameData_RegisterChunkReader(ChunkTag("SEQN"), Sequence_Load);
  Fill(g_SpriteSequenceHooks.Read,
       [](uint32_t offset, const GameImage& image, const char** fault, int32_t* x,
          int32_t* y) -> void* { return Sequence_ReadSpriteSequence(offset, image, fault, x, y); });
  Fill(g_SpriteSequenceHooks.Release,
       [](void* sequence) { Sequence_ReleaseSpriteSequence(static_cast<CSequence*>(sequence)); });

  // Asset look-ups by name and by index.
  Fill(g_AssetHooks.SequenceFind,
       [](const char* name) { return g_SequenceManager.FindIndexByName(name); });
  Fill(g_AssetHooks.SequenceName, [](int32_t id) { return g_SequenceManager.GetName(id); });
  Fill(g_AssetHooks.AnimCurveFind,
       [](const char* name) { return g_AnimCurveManager.FindIndexByName(name); });
  Fill(g_AssetHooks.AnimCurveName, [](int32_t id) { return g_AnimCurveManager.GetName(id); });

  // The frames track of a sprite's sequence times its frames on layers and instances.
  Fill(g_LayerSpriteFrameHooks.keyCount, Sequence_SpriteFrameKeyCount);
  Fill(g_LayerSpriteFrameHooks.key, Sequence_SpriteFrameKey);
  Fill(g_InstanceSpriteHooks.timingKeyframeCount, Sequence_SpriteFrameKeyCount);
  Fill(g_InstanceSpriteHooks.timingKeyframe, Sequence_SpriteFrameKey);
}
