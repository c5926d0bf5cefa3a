// The sequence module's registration: every slot it fills, in one place.
#include "sequence/sequence_module.h"

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/tags.h"
#include "assets/timeline.h"
#include "core/hook.h"
#include "room/layer_builtins_util.h"
#include "room/layer_draw.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/async_events.h"
#include "run/frame_hooks.h"
#include "run/game_clock.h"
#include "run/instance_variables.h"
#include "run/runner_slots.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_draw.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_playback.h"
#include "sequence/sequence_sprites.h"
#include "sprite/sprite.h"

void Sequence_RegisterModule() {
  Fill(g_ResourceSupportHooks.SequenceByName, [](const char* name) -> VXObjectBase* {
    return g_SequenceManager.FindSequenceByName(name);
  });
  Fill(g_ResourceSupportHooks.SequenceByIndex,
       [](int32_t index) -> VXObjectBase* { return g_SequenceManager.GetSequence(index); });
  Fill(g_ResourceSupportHooks.AnimCurveById,
       [](int32_t id) -> VXObjectBase* { return g_AnimCurveManager.GetCurve(id); });
  Fill(g_ResourceFamilyHooks.Sequences, Sequence_RegisterBuiltins);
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
  Fill(g_SpriteSequenceHooks.GetSpeed, [](const void* sequence, float* speed, int32_t* type) {
    const auto* s = static_cast<const CSequence*>(sequence);
    *speed = s->playbackSpeed;
    *type = s->playbackSpeedType;
  });
  Fill(g_SpriteSequenceHooks.SetSpeed, [](void* sequence, float speed, int32_t type) {
    auto* s = static_cast<CSequence*>(sequence);
    s->playbackSpeed = speed;
    s->playbackSpeedType = type;
  });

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
  Fill(g_LayerSpriteFrameHooks.step, Sequence_StepSpriteElement);
  Fill(g_FrameHooks.AdvanceSequenceSprite, Sequence_AdvanceSpriteInstance);

  // The sequence instances of the current room in the frame step: their begin-step, step
  // and end-step members, the per-frame update, and the sprites' collected messages.
  Fill(g_FrameHooks.SequencesBeginStep, [] { Sequence_PerformEventAll(g_RunRoom, 3, 1); });
  Fill(g_FrameHooks.SequencesUpdate,
       [] { Sequence_UpdateInstances(g_RunRoom, g_GameClock.GetFps()); });
  Fill(g_FrameHooks.SequencesStep, [] { Sequence_PerformEventAll(g_RunRoom, 3, 0); });
  Fill(g_FrameHooks.SequencesBroadcast, [] {
    Sequence_DispatchSpriteMessages();
    Sequence_ClearSpriteMessages();
  });
  Fill(g_FrameHooks.SequencesEndStep, [] { Sequence_PerformEventAll(g_RunRoom, 3, 2); });
  Fill(g_AsyncEventHooks.SequencesPerformEvent,
       [](int32_t type, int32_t number) { Sequence_PerformEventAll(g_RunRoom, type, number); });
  Fill(g_RunnerSlots.Sequence_Prepare, Sequence_Prepare);

  // The layer family's sequence element built-ins, and the drawing of those elements.
  Fill(g_RoomSequenceElementHooks.Bodies, Sequence_LayerBuiltins);
  Fill(g_LayerDrawHooks.DrawSequence, DrawLayer_Sequence);

  // A sequence element's instance: made with the element's head and speed scale and its
  // create member run; its clean-up member run before it is freed.
  Fill(g_LayerSequenceHooks.create, [](CLayerSequenceElement* e) -> int32_t {
    CSequenceInstance* si = g_SequenceManager.NewInstance();
    if (!si) return -1;
    si->sequenceId = e->sequence;
    si->headPosition = e->headPosition;
    si->speedScale = e->speedScale;
    si->elementID = e->id;
    Sequence_PerformEvent(si, 0, 0);
    return si->id;
  });
  Fill(g_LayerSequenceHooks.free, [](int32_t id) {
    CSequenceInstance* si = g_SequenceManager.GetInstance(id);
    if (!si) return;
    Sequence_PerformEvent(si, 12, 0);
    // The clean-up code may already have let it go.
    if (g_SequenceManager.GetInstance(id) == si) g_SequenceManager.FreeInstance(si);
  });
}
