// The audio and game-instance records of playing sequence instances: their creation at an
// instance's start, the object overrides, sequence control of the game instances, pause,
// resume and the instance's pre-free.
#include "sequence/sequence_states.h"

#include "audio/audio_manager.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_track.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"

namespace {

// Values at or above this are instance ids: ids are handed out from 100000 on.
constexpr int32_t kSequenceStatesFirstInstanceId = 100000;

template <typename Map, typename V>
void SequenceStates_InsertAdopting(Map& map, TrackPath* path, const V& record) {
  // The map takes over the path in both cases, so the caller must neither use nor free it after
  // this call.
  const int32_t slot = map.FindSlot(path);
  if (slot >= 0) {
    // The stored path stays; the record is replaced and the caller's copy let go.
    map.entries[slot].value = record;
    TrackPath_Free(path);
    return;
  }
  map.Insert(path, record);
}

template <typename Map>
void SequenceStates_FreeAll(Map& map) {
  // The keys dangle once the loop has freed them, so the reset has to follow with no lookup in
  // between.
  int32_t position = 0;
  while (auto* e = map.GetNext(&position, nullptr)) TrackPath_Free(e->key);
  map.Reset();
}

// The walk both creations share: each track pushed, its own store's keyframes and keys
// visited for tracks of `type`, clip masks, nested sequences and sub-tracks walked into.
template <typename K, typename Visit>
void SequenceStates_Walk(CSequenceBaseTrack* first, int32_t type, Visit& visit) {
  // Pushes and pops are paired so that, when a key is visited, the evaluation stack spells out the
  // route to it: whatever the caller had pushed, then each track, keyframe, key and nested
  // sequence on the way. Snapshots of that stack are the map keys, so changing what is pushed here
  // changes which records are found.
  for (CSequenceBaseTrack* t = first; t; t = t->nextTrack) {
    SequenceEvalStack_Push(t);
    // The cast below trusts the caller to pair K with the track type, as both callers do:
    // CAudioTrackKey with audio tracks and CInstanceTrackKey with instance tracks.
    if (t->type == type) {
      if (auto* store = static_cast<CKeyFrameStore<K>*>(t->GetKeyframeStore())) {
        for (int32_t i = 0; i < store->keyframeCount; ++i) {
          Keyframe<K>* k = store->KeyframeAt(i);
          if (!k) continue;
          SequenceEvalStack_Push(k);
          int32_t position = 0;
          while (auto* e = k->channels->GetNext(&position, nullptr))
            if (e->value) visit(e->value);
          SequenceEvalStack_Pop();
        }
      }
    } else if (t->type == kTrackTypeClipMask) {
      // The mask and subject tracks hang off their own pointers, not the sub-track list, so they
      // need a walk of their own.
      auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
      SequenceStates_Walk<K>(clip->maskTrack, type, visit);
      SequenceStates_Walk<K>(clip->subjectTrack, type, visit);
    } else if (t->type == kTrackTypeSequence) {
      if (auto* store = static_cast<CKeyFrameStore<CSequenceTrackKey>*>(t->GetKeyframeStore())) {
        for (int32_t i = 0; i < store->keyframeCount; ++i) {
          Keyframe<CSequenceTrackKey>* k = store->KeyframeAt(i);
          if (!k) continue;
          SequenceEvalStack_Push(k);
          int32_t position = 0;
          while (auto* e = k->channels->GetNext(&position, nullptr)) {
            CSequenceTrackKey* key = e->value;
            if (!key || key->sequenceId == -1) continue;
            SequenceEvalStack_Push(key);
            CSequence* nested = g_SequenceManager.GetSequence(key->sequenceId);
            // A sequence already on the path is not entered again (it would never end).
            bool onPath = false;
            // Only the current route is searched. A sequence that contains itself is stopped at
            // its second entry, while one used by two separate keys is walked twice and gives two
            // distinct paths.
            for (int32_t s = 0; s < SequenceEvalStack.count; ++s)
              onPath = onPath || SequenceEvalStack.items[s] == nested;
            if (nested && !onPath) {
              SequenceEvalStack_Push(nested);
              SequenceStates_Walk<K>(nested->firstTrack, type, visit);
              SequenceEvalStack_Pop();
            }
            SequenceEvalStack_Pop();
          }
          SequenceEvalStack_Pop();
        }
      }
    }
    // Sub-tracks are walked for every track, including one whose own keys were just visited, and
    // while the parent is still on the stack.
    SequenceStates_Walk<K>(t->firstSubTrack, type, visit);
    SequenceEvalStack_Pop();
  }
}

// A game instance of the object for the sequence instance, marked as driven by it before
// its create events; null when none was made.
CInstance* SequenceStates_CreateGameInstance(CSequenceInstance* instance, int32_t objectIndex,
                                             int32_t layerId) {
  // The earlier value is put back on both the normal and the error exit, so a creation started
  // from within another creation leaves the outer one's mark intact.
  VXObjectBase* saved = InstanceCreation_SequenceInstance;
  InstanceCreation_SequenceInstance = instance;
  CInstance* made = nullptr;
  try {
    // A layer id of -1 means no layer is given, and the instance is made at depth 0 instead.
    made = layerId != -1 ? Command_InstanceCreateLayer(objectIndex, 0, 0, layerId, nullptr)
                         : Command_InstanceCreateDepth(objectIndex, 0, 0, 0, nullptr);
  } catch (...) {
    InstanceCreation_SequenceInstance = saved;
    throw;
  }
  InstanceCreation_SequenceInstance = saved;
  return made;
}

}  // namespace

SequenceAudioState* AudioStates_Find(SequenceAudioStateMap& map, TrackPath* path) {
  return map.count > 0 ? map.Find(path) : nullptr;
}

// The pointer returned leads into the map's own entries, so it must not be kept across an
// insertion or removal. The slot is -1 when nothing is found.
SequenceInstanceState* InstanceStates_Find(SequenceInstanceStateMap& map, TrackPath* path,
                                           int32_t* slot) {
  const int32_t s = map.count > 0 ? map.FindSlot(path) : -1;
  if (slot) *slot = s;
  return s >= 0 ? &map.entries[s].value : nullptr;
}

void AudioStates_Insert(SequenceAudioStateMap& map, TrackPath* path,
                        const SequenceAudioState& record) {
  SequenceStates_InsertAdopting(map, path, record);
}

void InstanceStates_Insert(SequenceInstanceStateMap& map, TrackPath* path,
                           const SequenceInstanceState& record) {
  SequenceStates_InsertAdopting(map, path, record);
}

// A slot of -1 from a failed find is accepted and does nothing, and a hash of 0 marks an empty
// slot. Only the record goes; destroying the game instance is left to the caller.
void InstanceStates_RemoveAt(SequenceInstanceStateMap& map, int32_t slot) {
  if (slot < 0 || slot >= map.capacity || map.entries[slot].hash == 0) return;
  TrackPath_Free(map.entries[slot].key);
  map.DeleteSlot(slot);
}

void AudioStates_FreeAll(SequenceAudioStateMap& map) {
  SequenceStates_FreeAll(map);
}
void InstanceStates_FreeAll(SequenceInstanceStateMap& map) {
  SequenceStates_FreeAll(map);
}

void SequenceInstance_CreateAudioStates(CSequenceInstance* instance, CSequenceBaseTrack* first) {
  if (!instance) return;
  auto visit = [instance](CAudioTrackKey* key) {
    if (key->soundIndex == -1) return;
    // The key itself must be on the stack before the snapshot, or all keys of one keyframe would
    // share a path and so a single record.
    SequenceEvalScope keyScope(key);
    TrackPath* path = SequenceEvalStack_Snapshot();
    // A key that already has a record keeps its emitter, so calling this again makes emitters only
    // for keys still without one.
    if (AudioStates_Find(instance->audioStates, path)) {
      TrackPath_Free(path);
      return;
    }
    const int32_t emitter = Audio_CreateEmitter();
    if (emitter == -1) {
      TrackPath_Free(path);
      return;
    }
    // The record starts with voice -1, which pause and resume read as nothing to act on.
    AudioStates_Insert(instance->audioStates, path, SequenceAudioState{-1, 1.0f, emitter});
  };
  SequenceStates_Walk<CAudioTrackKey>(first, kTrackTypeAudio, visit);
}

void SequenceInstance_CreateInstanceStates(CSequenceInstance* instance, CSequenceBaseTrack* first,
                                           int32_t filter, int32_t value, int32_t layerId) {
  if (!instance) return;
  auto visit = [&](CInstanceTrackKey* key) {
    if (key->objectIndex == -1) return;
    SequenceEvalScope keyScope(key);
    TrackPath* path = SequenceEvalStack_Snapshot();
    int32_t slot = -1;
    SequenceInstanceState* record = InstanceStates_Find(instance->instanceStates, path, &slot);
    // A filter of -3 matches every key that names an object, and any other filter matches keys of
    // that object only. Matching keys get an override record and no new instance; all others go on
    // to the creation below. As keys with object -1 were already skipped, a filter of -1 matches
    // none.
    if (filter == -3 || filter == key->objectIndex) {
      if (record) {
        // The held instance is looked up before the removal because the record lives in the slot
        // being deleted. An instance that was supplied by id is not owned and is left alive.
        CInstance* held = record->owned ? InstanceIdMap_Find(record->instanceId) : nullptr;
        InstanceStates_RemoveAt(instance->instanceStates, slot);
        if (held) Command_InstanceDestroy(held);
      }
      SequenceInstanceState made;
      made.key = key;
      // A value of 12 is taken as an object to create later and the record owns the result; 100003
      // is taken as an existing instance, which the record only borrows.
      if (value < kSequenceStatesFirstInstanceId) {
        made.overrideObject = value;
        made.owned = 1;
      } else {
        made.instanceId = value;
        made.owned = 0;
      }
      InstanceStates_Insert(instance->instanceStates, path, made);
      return;
    }
    if (!record) {
      // The path is filed only once the instance exists: its creation may raise an error.
      CInstance* made = nullptr;
      try {
        made = SequenceStates_CreateGameInstance(instance, key->objectIndex, layerId);
      } catch (...) {
        TrackPath_Free(path);
        throw;
      }
      if (made)
        InstanceStates_Insert(instance->instanceStates, path,
                              SequenceInstanceState{key, -1, made->id, 1});
      else
        TrackPath_Free(path);
      return;
    }
    // The key already has a record, so this snapshot served only for the lookup.
    TrackPath_Free(path);
    // An override is still waiting while it has an object but no instance id. Once the id is
    // filled in, further calls leave the record alone.
    if (record->overrideObject != -1 && record->instanceId == -1) {
      // The object index is copied out first, since the record pointer may no longer hold after
      // the creation.
      const int32_t overrideObject = record->overrideObject;
      CInstance* made = SequenceStates_CreateGameInstance(instance, overrideObject, layerId);
      // The map may have been changed by the create events; find the record again.
      TrackPath* again = SequenceEvalStack_Snapshot();
      SequenceInstanceState* now = InstanceStates_Find(instance->instanceStates, again);
      TrackPath_Free(again);
      if (made && now) now->instanceId = made->id;
    }
  };
  SequenceStates_Walk<CInstanceTrackKey>(first, kTrackTypeInstance, visit);
}

// Mode 0 releases the game instances, clearing both flag and link. Mode 1 sets the flag and links
// them to this sequence instance. Any other mode sets the flag but leaves the link null.
void SequenceInstance_SetInstancesInSequence(CSequenceInstance* instance, int32_t mode) {
  if (!instance || instance->instanceStates.count <= 0) return;
  int32_t position = 0;
  while (auto* e = instance->instanceStates.GetNext(&position, nullptr)) {
    // A negative id belongs to an override whose instance has not been made yet.
    if (e->value.instanceId < 0) continue;
    CInstance* inst = InstanceIdMap_Find(e->value.instanceId);
    if (!inst) continue;
    if (mode == 0) {
      inst->instanceFlags &= ~kInstanceFlagSequenceDriven;
      // Releasing clears the link only where extras exist, so no extras are made just to hold a
      // null.
      if (inst->extras) inst->extras->sequenceInstance = nullptr;
    } else {
      inst->instanceFlags |= kInstanceFlagSequenceDriven;
      inst->ExtrasForWrite().sequenceInstance = mode == 1 ? instance : nullptr;
    }
    GC_WriteBarrier(inst, inst->Extras().sequenceInstance);
  }
}

void SequenceInstance_Pause(CSequenceInstance* instance) {
  if (!instance || instance->paused) return;
  // The flag makes a second pause do nothing, and resume acts only when it is set.
  instance->paused = true;
  int32_t position = 0;
  while (auto* e = instance->audioStates.GetNext(&position, nullptr))
    if (e->value.voice != -1 && !Audio_IsPaused(e->value.voice)) Audio_PauseSound(e->value.voice);
  SequenceInstance_SetInstancesInSequence(instance, 0);
}

void SequenceInstance_Resume(CSequenceInstance* instance) {
  if (!instance || !instance->paused) return;
  instance->paused = false;
  int32_t position = 0;
  while (auto* e = instance->audioStates.GetNext(&position, nullptr))
    if (e->value.voice != -1 && Audio_IsPaused(e->value.voice)) Audio_ResumeSound(e->value.voice);
}

void CSequenceInstance::PreFree() {
  // Sounds are stopped while the records still exist, because the voice and emitter handles are
  // read from them.
  int32_t position = 0;
  while (auto* e = audioStates.GetNext(&position, nullptr)) {
    Audio_StopSound(e->value.voice);
    if (e->value.emitter >= 0) Audio_StopEmitterSounds(e->value.emitter);
  }
  AudioStates_FreeAll(audioStates);
  // This drops the records and their paths without destroying the game instances they name.
  InstanceStates_FreeAll(instanceStates);
  VXObjectBase::PreFree();
}
