// What a playing sequence instance owns outside the sequences: the emitters of its audio
// keys and the game instances of its instance keys, one record per key path.
#pragma once
#include <cstdint>

#include "sequence/sequence_object.h"

class CSequenceBaseTrack;

// The record of a path, or null; *slot (when given) receives its entry index or -1.
SequenceAudioState* AudioStates_Find(SequenceAudioStateMap& map, TrackPath* path);
SequenceInstanceState* InstanceStates_Find(SequenceInstanceStateMap& map, TrackPath* path,
                                           int32_t* slot = nullptr);
// Files the record under the path, which the map takes over; an equal path already present
// has its record replaced (and the given path is freed).
void AudioStates_Insert(SequenceAudioStateMap& map, TrackPath* path,
                        const SequenceAudioState& record);
void InstanceStates_Insert(SequenceInstanceStateMap& map, TrackPath* path,
                           const SequenceInstanceState& record);
void InstanceStates_RemoveAt(SequenceInstanceStateMap& map, int32_t slot);
// Every path copy and the entry storage freed.
void AudioStates_FreeAll(SequenceAudioStateMap& map);
void InstanceStates_FreeAll(SequenceInstanceStateMap& map);

// An emitter for each audio key that has no record yet (the instance's sequence pushed on
// the evaluation stack by the caller).
void SequenceInstance_CreateAudioStates(CSequenceInstance* instance, CSequenceBaseTrack* first);
// The instance keys' records: keys of the object `filter` (every key for -3) get `value`
// as their override (an object index below 100000, else an instance id driven as it is);
// other keys without a record get a game instance of their object, on layer `layerId` or,
// for -1, at depth 0.
void SequenceInstance_CreateInstanceStates(CSequenceInstance* instance, CSequenceBaseTrack* first,
                                           int32_t filter, int32_t value, int32_t layerId);
// Mode 0 releases the instance's game instances from sequence control, 1 gives them this
// instance, any other mode marks them driven without an owner.
void SequenceInstance_SetInstancesInSequence(CSequenceInstance* instance, int32_t mode);
void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Resume(CSequenceInstance* instance);
